// The registry's text form: round trips and the loader's checks.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/registry.h"

namespace platform {
namespace {

using namespace win32;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> bytes;
    for (int b : list) {
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return bytes;
}

struct NamedValue {
    const char* name;
    RegValue value;
};

// Every type the machine keeps, including strings the plain form cannot carry.
const std::vector<NamedValue>& SampleValues() {
    static const std::vector<NamedValue> values = {
        {"Text", {REG_SZ, Bytes({'C', ':', '\\', '"', 'q', '"', 0})}},
        {"", {REG_SZ, Bytes({'d', 'e', 'f', 0})}},
        {"NoTerminator", {REG_SZ, Bytes({'a', 'b', 'c'})}},
        {"EmbeddedZero", {REG_SZ, Bytes({'a', 0, 'b', 0})}},
        {"LineBreak", {REG_SZ, Bytes({'a', '\n', 0})}},
        {"EmptySz", {REG_SZ, {}}},
        {"Ten", {REG_DWORD, Bytes({0x0a, 0, 0, 0})}},
        {"Max", {REG_DWORD, Bytes({0xff, 0xff, 0xff, 0xff})}},
        {"ShortDword", {REG_DWORD, Bytes({1, 2, 3})}},
        {"Expand", {REG_EXPAND_SZ, Bytes({'%', 'T', 'E', 'M', 'P', '%', 0})}},
        {"Binary", {REG_BINARY, std::vector<std::uint8_t>(70, 0x5a)}},
        {"EmptyBinary", {REG_BINARY, {}}},
        {"Multi", {REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0})}},
        {"Qword", {REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}},
        {"Odd \"name\" \\ here", {REG_NONE, Bytes({0})}},
    };
    return values;
}

void Seed(Registry& registry) {
    RegKey key;
    ASSERT_EQ(registry.Create(RootKey::LocalMachine, "SOFTWARE\\Yol\\Values", key), ERROR_SUCCESS);
    for (const NamedValue& v : SampleValues()) {
        ASSERT_EQ(key.SetValue(v.name, v.value.type, v.value.data), ERROR_SUCCESS) << v.name;
    }
    RegKey empty;
    ASSERT_EQ(registry.Create(RootKey::LocalMachine, "SOFTWARE\\Yol\\Empty Key", empty),
              ERROR_SUCCESS);
    RegKey user;
    ASSERT_EQ(registry.Create(RootKey::CurrentUser, "Software\\Yol", user), ERROR_SUCCESS);
    ASSERT_EQ(user.SetDword("Lang", 1033), ERROR_SUCCESS);
    RegKey scratch;
    ASSERT_EQ(key.CreateSubKey("Scratch", scratch, KEY_ALL_ACCESS, true), ERROR_SUCCESS);
    ASSERT_EQ(scratch.SetDword("gone", 1), ERROR_SUCCESS);
}

TEST(RegistryFileTest, RoundTripKeepsEveryTypeAndUnterminatedStrings) {
    Machine original;
    Seed(original.Registry());
    const std::filesystem::path file = original.Files().Root() / "machine.reg";
    ASSERT_TRUE(original.Registry().SaveFile(file).ok);

    Machine copy;
    const RegFileResult loaded = copy.Registry().LoadFile(file);
    ASSERT_TRUE(loaded.ok) << loaded.line << ": " << loaded.message;

    RegKey key;
    ASSERT_EQ(copy.Registry().Open(RootKey::LocalMachine, "SOFTWARE\\Yol\\Values", key),
              ERROR_SUCCESS);
    for (std::uint32_t i = 0; i < SampleValues().size(); ++i) {
        const NamedValue& expected = SampleValues()[i];
        std::string name;
        RegValue value;
        ASSERT_EQ(key.EnumValue(i, name, &value), ERROR_SUCCESS);
        EXPECT_EQ(name, expected.name);
        EXPECT_EQ(value, expected.value) << expected.name;
    }
    EXPECT_TRUE(copy.Registry().KeyExists(RootKey::LocalMachine, "SOFTWARE\\Yol\\Empty Key"));
    EXPECT_TRUE(copy.Registry().KeyExists(RootKey::CurrentUser, "Software\\Yol"));
    EXPECT_FALSE(
        copy.Registry().KeyExists(RootKey::LocalMachine, "SOFTWARE\\Yol\\Values\\Scratch"));
    EXPECT_EQ(copy.Registry().ExportText(), original.Registry().ExportText());
}

TEST(RegistryFileTest, TextUsesTheEditorForms) {
    Machine machine;
    Seed(machine.Registry());
    const std::string text = machine.Registry().ExportText();
    for (const char* line : {
             "Windows Registry Editor Version 5.00\n",
             "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Yol\\Values]\n",
             "\"Text\"=\"C:\\\\\\\"q\\\"\"\n",
             "@=\"def\"\n",
             "\"NoTerminator\"=hex(1):61,62,63\n",
             "\"Ten\"=dword:0000000a\n",
             "\"ShortDword\"=hex(4):01,02,03\n",
             "\"Expand\"=hex(2):25,54,45,4d,50,25,00\n",
             "\"Multi\"=hex(7):61,00,62,00,00\n",
             "\"EmptyBinary\"=hex:\n",
             "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("Scratch"), std::string::npos);  // volatile
}

TEST(RegistryFileTest, LoaderAcceptsWrappedHexCommentsAndDeletions) {
    Machine machine;
    const RegFileResult result = machine.Registry().ImportText(
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; seeded by a test\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed]\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Small\"=dword:a\r\n"
        "\"Gone\"=\"x\"\r\n"
        "\"Gone\"=-\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed\\Drop]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Seed\\Drop]\r\n");
    ASSERT_TRUE(result.ok) << result.line << ": " << result.message;
    RegKey key;
    ASSERT_EQ(machine.Registry().Open(RootKey::LocalMachine, "SOFTWARE\\Seed", key), ERROR_SUCCESS);
    RegValue blob;
    ASSERT_EQ(key.GetValue("Blob", blob), ERROR_SUCCESS);
    EXPECT_EQ(blob, (RegValue{REG_BINARY, Bytes({1, 2, 3, 4})}));
    std::uint32_t small = 0;
    EXPECT_EQ(key.GetDword("Small", small), ERROR_SUCCESS);
    EXPECT_EQ(small, 10u);
    EXPECT_EQ(key.GetValue("Gone", blob), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(machine.Registry().KeyExists(RootKey::LocalMachine, "SOFTWARE\\Seed\\Drop"));
}

struct MalformedCase {
    const char* what;
    const char* body;  // after the header line
    std::size_t line;

    friend void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.what; }
};

class RegistryFileRejectTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RegistryFileRejectTest, RejectsWithALineAndChangesNothing) {
    Machine machine;
    Seed(machine.Registry());
    const std::string before = machine.Registry().ExportText();
    const std::string text = std::string("Windows Registry Editor Version 5.00\n") +
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Yol\\Values]\n"
                             "\"Ten\"=dword:00000063\n" +
                             GetParam().body;
    const RegFileResult result = machine.Registry().ImportText(text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, GetParam().line) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(machine.Registry().ExportText(), before);  // "Ten" kept its 10 too
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, RegistryFileRejectTest,
    ::testing::Values(
        MalformedCase{"dword too long", "\"a\"=dword:000000001\n", 4},
        MalformedCase{"dword not hex", "\"a\"=dword:0000000g\n", 4},
        MalformedCase{"dword empty", "\"a\"=dword:\n", 4},
        MalformedCase{"hex byte too long", "\"a\"=hex:01,123\n", 4},
        MalformedCase{"hex byte not hex", "\"a\"=hex:0x\n", 4},
        MalformedCase{"hex empty item", "\"a\"=hex:01,,02\n", 4},
        MalformedCase{"hex type too long", "\"a\"=hex(123456789):00\n", 4},
        MalformedCase{"hex type unclosed", "\"a\"=hex(2:00\n", 4},
        MalformedCase{"unterminated string", "\"a\"=\"abc\n", 4},
        MalformedCase{"unknown escape", "\"a\"=\"a\\nb\"\n", 4},
        MalformedCase{"text after string", "\"a\"=\"abc\" x\n", 4},
        MalformedCase{"unknown data", "\"a\"=qword:1\n", 4},
        MalformedCase{"no equals", "\"a\" dword:1\n", 4},
        MalformedCase{"unquoted name", "a=dword:1\n", 4},
        MalformedCase{"unknown root", "[HKEY_NOWHERE\\X]\n", 4},
        MalformedCase{"unclosed section", "[HKEY_LOCAL_MACHINE\\X\n", 4},
        MalformedCase{"empty key name", "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 4},
        MalformedCase{
            "key name too long",
            "[HKEY_LOCAL_MACHINE\\"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa]\n",
            4},
        MalformedCase{"deleting a root", "[-HKEY_LOCAL_MACHINE]\n", 4},
        MalformedCase{"deleting a root's target", "[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n", 4},
        MalformedCase{"value after a deleted key", "[-HKEY_LOCAL_MACHINE\\X]\n\"a\"=dword:1\n", 5},
        MalformedCase{"saved key under a volatile key",
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Yol\\Values\\Scratch\\Child]\n", 4}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(RegistryFileTest, RejectsAFileWithoutTheHeader) {
    Machine machine;
    EXPECT_FALSE(machine.Registry().ImportText("").ok);
    const RegFileResult result = machine.Registry().ImportText("REGEDIT4\n[HKEY_USERS\\X]\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 1u);
    EXPECT_FALSE(machine.Registry().KeyExists(RootKey::Users, "X"));
    EXPECT_FALSE(machine.Registry().LoadFile(machine.Files().Root() / "missing.reg").ok);
}

}  // namespace
}  // namespace platform
