// One DWORD under a volatile key, and the serial driver's parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/yol_lib_core.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using namespace platform::win32;
using platform::RootKey;

constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Scratch";

class SvcRegValueTest : public testing::MachineTest {};

TEST_F(SvcRegValueTest, WritesAndReadsADwordInAVolatileKey) {
    std::uint32_t value = 0xDEADBEEF;
    ASSERT_EQ(Yol_GetSetSvcRegValue(kKey, "Answer", 1, &value), ERROR_SUCCESS);
    std::uint32_t read = 0;
    ASSERT_EQ(Yol_GetSetSvcRegValue(kKey, "answer", 0, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, 0xDEADBEEFu);

    platform::RegKey key;
    ASSERT_EQ(machine().Registry().Open(RootKey::LocalMachine, kKey, key), ERROR_SUCCESS);
    EXPECT_TRUE(key.IsVolatile());
}

TEST_F(SvcRegValueTest, MissingValueReadsZeroWithItsCode) {
    std::uint32_t read = 55;
    EXPECT_EQ(Yol_GetSetSvcRegValue(kKey, "Nothing", 0, &read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read, 0u);
}

TEST_F(SvcRegValueTest, ValueLongerThanADwordReadsZero) {
    platform::RegKey key;
    ASSERT_EQ(machine().Registry().Create(RootKey::LocalMachine, kKey, key), ERROR_SUCCESS);
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(key.SetValue("Wide", REG_BINARY, eight), ERROR_SUCCESS);
    std::uint32_t read = 55;
    EXPECT_EQ(Yol_GetSetSvcRegValue(kKey, "Wide", 0, &read), ERROR_MORE_DATA);
    EXPECT_EQ(read, 0u);
}

// Values of another type or a shorter size are not numbers of the record: they read as 0.
struct NotADword {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
};
const NotADword kNotADword[] = {
    {"text", REG_SZ, {'1', 0}},
    {"one byte", REG_BINARY, {1}},
    {"three bytes", REG_DWORD, {1, 2, 3}},
};

TEST_F(SvcRegValueTest, ValueThatIsNotADwordReadsZero) {
    platform::RegKey key;
    ASSERT_EQ(machine().Registry().Create(RootKey::LocalMachine, kKey, key), ERROR_SUCCESS);
    for (const NotADword& c : kNotADword) {
        ASSERT_EQ(key.SetValue("Odd", c.type, c.bytes), ERROR_SUCCESS) << c.name;
        std::uint32_t read = 55;
        EXPECT_EQ(Yol_GetSetSvcRegValue(kKey, "Odd", 0, &read), ERROR_INVALID_DATA) << c.name;
        EXPECT_EQ(read, 0u) << c.name;
    }
}

TEST_F(SvcRegValueTest, KeyPathMustFitThePathBuffer) {
    std::uint32_t value = 1;
    const std::string segment(50, 'k');
    std::string longest = segment;
    for (int i = 0; i < 4; ++i) {
        longest += "\\" + segment;
    }
    longest += "\\last";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(Yol_GetSetSvcRegValue(longest.c_str(), "v", 1, &value), ERROR_SUCCESS);
    const std::string tooLong = longest + "x";
    EXPECT_EQ(Yol_GetSetSvcRegValue(tooLong.c_str(), "v", 1, &value), 206u);
    EXPECT_EQ(Yol_GetSetSvcRegValue(nullptr, "v", 1, &value), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Yol_GetSetSvcRegValue(kKey, "v", 0, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(debug().CountExact("Yol_GetSetSvcRegValue: Write driver parameters failed.\n"), 3u);
}

class SerialParameterTest : public testing::MachineTest {
  protected:
    void InstallSerialDriver() {
        platform::RegKey key;
        ASSERT_EQ(
            machine().Registry().Create(RootKey::LocalMachine, core::kSerialParametersKey, key),
            ERROR_SUCCESS);
        key.SetDword("COMBAUDRATE", 9600);
        key.SetDword("SCREENTYPE", 0x0101);
    }
};

TEST_F(SerialParameterTest, ReadsOneValueOfTheSerialDriver) {
    InstallSerialDriver();
    std::uint32_t baud = 0;
    Yol_GetSerialParameter("COMBAUDRATE", &baud);
    EXPECT_EQ(baud, 9600u);
    std::uint32_t missing = 77;
    Yol_GetSerialParameter("NoSuchValue", &missing);
    EXPECT_EQ(missing, 0u);
}

TEST_F(SerialParameterTest, WithoutTheDriverTheOutputIsUntouched) {
    std::uint32_t value = 77;
    Yol_GetSerialParameter("COMBAUDRATE", &value);
    EXPECT_EQ(value, 77u);
    Yol_GetSerialParameter("COMBAUDRATE", nullptr);
}

// The serial driver takes only a REG_DWORD of 4 bytes; anything else is not its setting.
TEST_F(SerialParameterTest, ValueThatIsNotADwordReadsZero) {
    InstallSerialDriver();
    platform::RegKey key;
    ASSERT_EQ(machine().Registry().Create(RootKey::LocalMachine, core::kSerialParametersKey, key),
              ERROR_SUCCESS);
    for (const NotADword& c : kNotADword) {
        ASSERT_EQ(key.SetValue("SCREENTYPE", c.type, c.bytes), ERROR_SUCCESS) << c.name;
        std::uint32_t read = 55;
        Yol_GetSerialParameter("SCREENTYPE", &read);
        EXPECT_EQ(read, 0u) << c.name;
        EXPECT_EQ(Yol_IsSerialSinglePoint(0x82), 0) << c.name;
    }
}

TEST_F(SerialParameterTest, SinglePointTestByProductId) {
    EXPECT_EQ(Yol_IsSerialSinglePoint(0x82), 0);  // driver not installed
    EXPECT_EQ(Yol_IsSerialSinglePoint(0x84), 0xFF);
    EXPECT_FALSE(machine().Registry().KeyExists(RootKey::LocalMachine, core::kSerialParametersKey));
    InstallSerialDriver();
    EXPECT_EQ(Yol_IsSerialSinglePoint(0x82), 1);  // low byte of SCREENTYPE
    EXPECT_EQ(Yol_IsSerialSinglePoint(0x83), 1);
    EXPECT_EQ(Yol_IsSerialSinglePoint(0x01), 0xFF);
}

}  // namespace
}  // namespace yol
