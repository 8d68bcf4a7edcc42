// Registry semantics: names, volatile keys, access rights, error codes, concurrency.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/registry.h"
#include "platform/core/thread.h"

namespace platform {
namespace {

using namespace win32;

class RegistryTest : public ::testing::Test {
  protected:
    Machine machine_;
    MachineScope scope_{machine_};
    Registry& registry_ = machine_.Registry();
};

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheCaseFirstWritten) {
    RegKey key;
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "SOFTWARE\\YolTouch\\Settings", key),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("RightClickTime", 7), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("RIGHTCLICKTIME", 9), ERROR_SUCCESS);  // same value, renamed never

    RegKey again;
    bool created = true;
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "software\\YOLTOUCH\\settings", again,
                               KEY_ALL_ACCESS, false, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.Path(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\YolTouch\\Settings");
    std::uint32_t value = 0;
    EXPECT_EQ(again.GetDword("rightclicktime", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 9u);
    std::string name;
    ASSERT_EQ(again.EnumValue(0, name, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, "RightClickTime");
    EXPECT_EQ(again.EnumValue(1, name, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, VolatileKeysVanishOnRestartAndTheRestStays) {
    RegKey parameters;
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "SYSTEM\\Svc\\Parameters", parameters),
              ERROR_SUCCESS);
    ASSERT_EQ(parameters.SetDword("Mode", 2), ERROR_SUCCESS);
    RegKey info;
    ASSERT_EQ(parameters.CreateSubKey("CalbrateInfor", info, KEY_ALL_ACCESS, true), ERROR_SUCCESS);
    ASSERT_EQ(info.SetDword("count", 4), ERROR_SUCCESS);
    EXPECT_TRUE(info.IsVolatile());

    // A saved key cannot hang under a volatile one; a volatile one can.
    RegKey child;
    EXPECT_EQ(info.CreateSubKey("Saved", child), ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(info.CreateSubKey("Scratch", child, KEY_ALL_ACCESS, true), ERROR_SUCCESS);

    machine_.Restart();

    EXPECT_FALSE(
        registry_.KeyExists(RootKey::LocalMachine, "SYSTEM\\Svc\\Parameters\\CalbrateInfor"));
    std::uint32_t mode = 0;
    EXPECT_EQ(parameters.GetDword("Mode", mode), ERROR_SUCCESS);
    EXPECT_EQ(mode, 2u);
    std::uint32_t count = 0;
    EXPECT_EQ(info.GetDword("count", count), ERROR_KEY_DELETED);  // stale handle
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked) {
    RegKey writable;
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "SOFTWARE\\Yol", writable), ERROR_SUCCESS);
    ASSERT_EQ(writable.SetDword("Beep", 1), ERROR_SUCCESS);

    RegKey readOnly;
    ASSERT_EQ(registry_.Open(RootKey::LocalMachine, "SOFTWARE\\Yol", readOnly, KEY_READ),
              ERROR_SUCCESS);
    std::uint32_t beep = 0;
    EXPECT_EQ(readOnly.GetDword("Beep", beep), ERROR_SUCCESS);
    RegKey sub;
    EXPECT_EQ(readOnly.SetDword("Beep", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.DeleteValue("Beep"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.CreateSubKey("New", sub), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.DeleteTree(""), ERROR_ACCESS_DENIED);

    RegKey writeOnly;
    ASSERT_EQ(registry_.Open(RootKey::LocalMachine, "SOFTWARE\\Yol", writeOnly, KEY_WRITE),
              ERROR_SUCCESS);
    EXPECT_EQ(writeOnly.GetDword("Beep", beep), ERROR_ACCESS_DENIED);
    std::string name;
    EXPECT_EQ(writeOnly.EnumSubKey(0, name), ERROR_ACCESS_DENIED);
    EXPECT_EQ(writeOnly.SetDword("Beep", 0), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ErrorCodesOfTheCommonFailures) {
    RegKey key;
    EXPECT_EQ(registry_.Open(RootKey::LocalMachine, "SOFTWARE\\Missing", key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "SOFTWARE\\Yol\\Sub", key), ERROR_SUCCESS);
    std::uint32_t dword = 0;
    EXPECT_EQ(key.GetDword("Missing", dword), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue("Missing"), ERROR_FILE_NOT_FOUND);

    // A short buffer: ERROR_MORE_DATA, the size needed, the buffer left alone.
    ASSERT_EQ(key.SetString("Name", "touch"), ERROR_SUCCESS);
    std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = 0;
    EXPECT_EQ(key.QueryValue("Name", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 0xAA);
    // No buffer: just the size.
    size = 0;
    EXPECT_EQ(key.QueryValue("Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(key.QueryValue("Name", &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.GetDword("Name", dword), ERROR_UNSUPPORTED_TYPE);

    std::string name;
    RegKey parent;
    ASSERT_EQ(registry_.Open(RootKey::LocalMachine, "SOFTWARE\\Yol", parent, KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    EXPECT_EQ(parent.EnumSubKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(parent.EnumSubKey(1, name), ERROR_NO_MORE_ITEMS);
    RegKey root = registry_.Root(RootKey::LocalMachine);
    EXPECT_EQ(root.DeleteSubKey("SOFTWARE\\Yol"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(root.DeleteSubKey("SOFTWARE\\Yol\\Sub"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword("x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(root.DeleteTree("SOFTWARE\\Classes"), ERROR_ACCESS_DENIED);  // behind a root

    RegKey closed;
    EXPECT_EQ(closed.SetDword("x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry_.Create(RootKey::LocalMachine, std::string(256, 'k'), key),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValuesKeepTheirBytesExactlyAsWritten) {
    RegKey key;
    ASSERT_EQ(registry_.Create(RootKey::CurrentUser, "Software\\Yol", key), ERROR_SUCCESS);
    const std::uint8_t unterminated[] = {'a', 'b', 'c'};
    ASSERT_EQ(key.SetValue("Raw", REG_SZ, unterminated), ERROR_SUCCESS);
    RegValue value;
    ASSERT_EQ(key.GetValue("Raw", value), ERROR_SUCCESS);
    EXPECT_EQ(value, (RegValue{REG_SZ, {'a', 'b', 'c'}}));
    // HKEY_CURRENT_USER is the logged-on user's key under HKEY_USERS.
    EXPECT_TRUE(key.Path().starts_with("HKEY_USERS\\S-1-5-21-"));
}

TEST_F(RegistryTest, SubkeysEnumerateInNameOrder) {
    RegKey key;
    ASSERT_EQ(registry_.Create(RootKey::LocalMachine, "SOFTWARE\\Order", key), ERROR_SUCCESS);
    RegKey sub;
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        ASSERT_EQ(key.CreateSubKey(name, sub), ERROR_SUCCESS);
    }
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; key.EnumSubKey(i, name) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
}

TEST_F(RegistryTest, TwoThreadsWritingAtOnceLoseNothing) {
    constexpr int kPerThread = 400;
    {
        std::vector<Thread> writers;
        for (int t = 0; t < 2; ++t) {
            writers.emplace_back(machine_, "writer", [&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    RegKey key;
                    // Both threads create the same keys and write into one shared key too.
                    ASSERT_EQ(registry_.Create(RootKey::LocalMachine,
                                               "SOFTWARE\\Race\\K" + std::to_string(i % 20), key),
                              ERROR_SUCCESS);
                    ASSERT_EQ(key.SetDword("T" + std::to_string(t) + "_" + std::to_string(i), i),
                              ERROR_SUCCESS);
                }
            });
        }
    }
    RegKey race;
    ASSERT_EQ(registry_.Open(RootKey::LocalMachine, "SOFTWARE\\Race", race), ERROR_SUCCESS);
    RegKeyInfo info;
    ASSERT_EQ(race.QueryInfo(info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 20u);
    std::uint32_t values = 0;
    for (int k = 0; k < 20; ++k) {
        RegKey key;
        ASSERT_EQ(race.OpenSubKey("K" + std::to_string(k), key), ERROR_SUCCESS);
        ASSERT_EQ(key.QueryInfo(info), ERROR_SUCCESS);
        values += info.values;
    }
    EXPECT_EQ(values, 2u * kPerThread);
}

}  // namespace
}  // namespace platform
