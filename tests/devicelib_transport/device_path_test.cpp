// Path entries, same-device comparison and the recorded DevPath.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devicelib/discovery/device_path.h"
#include "devicelib/discovery/devpath_registry.h"
#include "devicelib/discovery/report_id_choice.h"
#include "platform/core/machine.h"
#include "platform/core/win32_registry.h"

namespace devicelib {
namespace {

constexpr const char* kGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::string PathOf(const char* product, const char* collection, const char* instance) {
    return std::string("\\\\?\\hid#vid_7c19&pid_") + product + "&" + collection + "#" + instance +
           "#" + kGuid;
}

class DevicePath : public ::testing::Test {
  protected:
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
};

TEST_F(DevicePath, SameDeviceComparison) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        int same;
    };
    const Case cases[] = {
        {"sibling collections", PathOf("0084", "col04", "7&2a5f7c1b&0&0003"),
         PathOf("0084", "col01", "7&2a5f7c1b&0&0000"), 1},
        {"case is ignored", PathOf("0084", "COL04", "7&2A5F7C1B&0&0003"),
         PathOf("0084", "col01", "7&2a5f7c1b&0&0000"), 1},
        {"another device", PathOf("0084", "col04", "7&2a5f7c1b&0&0003"),
         PathOf("0084", "col01", "7&11111111&0&0000"), 0},
        {"same instance under another product id", PathOf("0084", "col04", "7&2a5f7c1b&0&0003"),
         PathOf("0085", "col04", "7&2a5f7c1b&0&0003"), 0},
        {"no collection part", "\\\\?\\hid#vid_7c19&pid_0084#7&2a5f7c1b&0&0003",
         PathOf("0084", "col01", "7&2a5f7c1b&0&0000"), 0},
        {"nothing after the collection", "\\\\?\\hid#vid_7c19&pid_0084&col04",
         "\\\\?\\hid#vid_7c19&pid_0084&col04", 0},
        {"instance no longer than its suffix", PathOf("0084", "col04", "0&0003"),
         PathOf("0084", "col01", "0&0000"), 0},
        {"shorter second path", PathOf("0084", "col04", "7&2a5f7c1b&0&0003"),
         "\\\\?\\hid#vid_7c19&pid_0084&", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareDevicePath(c.a.c_str(), c.b.c_str()), c.same);
    }
}

TEST_F(DevicePath, ComparisonWritesItsLine) {
    CompareDevicePath(PathOf("0084", "col04", "7&2a5f7c1b&0&0003").c_str(),
                      PathOf("0084", "col01", "7&2a5f7c1b&0&0000").c_str());
    const std::string rest = std::string("7&2a5f7c1b&0&0003#") + kGuid;
    const std::string restB = std::string("7&2a5f7c1b&0&0000#") + kGuid;
    EXPECT_EQ(machine_.DebugOutput().CountExact(rest + "." + restB + ".comLen:11.result:1\r\n"),
              1u);
}

TEST_F(DevicePath, OverlongPathsAreCutTo259Characters) {
    // A path past the entry size: the entry holds 259 characters and the terminator, and the
    // comparison reads no further than that.
    const std::string instance = "7&2a5f7c1b&0&0003" + std::string(300, 'x');
    const std::string longA = PathOf("0084", "col04", instance.c_str());
    char entry[kDevicePathBufferSize + 8];
    std::memset(entry, 0x7F, sizeof entry);
    CopyPathToEntry(longA.c_str(), entry);
    EXPECT_EQ(std::strlen(entry), 259u);
    EXPECT_EQ(std::string(entry), longA.substr(0, 259));
    EXPECT_EQ(entry[260], 0x7F) << "nothing written past the entry";

    EXPECT_EQ(CompareDevicePath(longA.c_str(), longA.c_str()), 1);
}

class DevPathValue : public DevicePath {
  protected:
    void Store(const void* data, platform::win32::DWORD size,
               platform::win32::DWORD type = platform::win32::REG_SZ) {
        using namespace platform::win32;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDevPathKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(RegSetValueExA(key, kDevPathValue, 0, type, static_cast<const BYTE*>(data), size),
                  0);
        RegCloseKey(key);
    }
    char buffer_[kDevicePathBufferSize + 4];
    void SetUp() override { std::memset(buffer_, 0x7F, sizeof buffer_); }
};

TEST_F(DevPathValue, MissingKeyGivesMinusOne) {
    EXPECT_EQ(ReadDevPathFromRegistry(buffer_), -1);
    EXPECT_EQ(buffer_[0], 0x7F);
}

TEST_F(DevPathValue, StoredPathIsRead) {
    const std::string path = PathOf("0084", "col01", "7&2a5f7c1b&0&0000");
    Store(path.c_str(), static_cast<platform::win32::DWORD>(path.size() + 1));
    EXPECT_EQ(ReadDevPathFromRegistry(buffer_), 0);
    EXPECT_EQ(std::string(buffer_), path);
}

TEST_F(DevPathValue, UnreadableValuesLeaveTheBufferAndWriteTheLine) {
    struct Case {
        const char* name;
        std::string data;
        platform::win32::DWORD type;
        const char* line;
    };
    const Case cases[] = {
        {"longer than the buffer", std::string(300, 'a'), platform::win32::REG_SZ,
         "RegQueryValueEx Error code = 000000EA.\n"},
        {"not a text", "abcd", platform::win32::REG_DWORD,
         "RegQueryValueEx Error code = 0000000D.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine_.DebugOutput().Clear();
        SetUp();
        Store(c.data.data(), static_cast<platform::win32::DWORD>(c.data.size()), c.type);
        EXPECT_EQ(ReadDevPathFromRegistry(buffer_), 0);
        EXPECT_EQ(buffer_[0], 0x7F);
        EXPECT_EQ(machine_.DebugOutput().CountExact(c.line), 1u);
    }
}

TEST_F(DevPathValue, TextWithoutTerminatorIsEndedInsideTheBuffer) {
    struct Case {
        std::size_t chars;
        std::size_t expected;
    };
    for (const Case c : {Case{40, 40}, Case{259, 259}, Case{260, 259}}) {
        SCOPED_TRACE(c.chars);
        SetUp();
        const std::string text(c.chars, 'p');
        Store(text.data(), static_cast<platform::win32::DWORD>(text.size()));
        EXPECT_EQ(ReadDevPathFromRegistry(buffer_), 0);
        EXPECT_EQ(std::strlen(buffer_), c.expected);
        EXPECT_EQ(buffer_[kDevicePathBufferSize], 0x7F);
    }
}

TEST(ReportIdChoice, ProbeResultAndWantedId) {
    struct Case {
        int probe;
        std::uint8_t wanted;
        std::uint8_t id;
        const char* line;
    };
    const Case cases[] = {
        {1, 0x36, 0x36, "GetReportIDWithDes...Use 0xAA open and SetMode success,use 0x36\n"},
        {1, 0x30, 0xAA, "GetReportIDWithDes...Use 0xAA open and SetMode success,use 0xAA\n"},
        {82, 0x36, 0x52, "GetReportIDWithDes...Use 0x52 open and SetMode success,use 0x52\n"},
        {82, 0xAA, 0x52, "GetReportIDWithDes...Use 0x52 open and SetMode success,use 0x52\n"},
        {0, 0x36, 0x36, "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x36\n"},
        {0, 0xAA, 0x30, "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x30\n"},
    };
    for (const auto& c : cases) {
        const ReportIdChoice choice = ChooseReportId(c.probe, c.wanted);
        EXPECT_EQ(choice.reportId, c.id);
        EXPECT_STREQ(choice.debugLine, c.line);
    }
}

}  // namespace
}  // namespace devicelib
