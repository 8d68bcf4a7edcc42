#include "devicelib/discovery/hid_report_ids.h"

#include <algorithm>
#include <array>

#include "platform/hid/win32_hid.h"

namespace devicelib {
namespace {

using namespace platform::win32;

constexpr USHORT kCapsPerList = 32;

// Frees the preparsed data however the function leaves.
class PreparsedData {
  public:
    explicit PreparsedData(HANDLE handle) {
        if (!HidD_GetPreparsedData(handle, &data_)) {
            data_ = nullptr;
        }
    }
    ~PreparsedData() {
        if (data_ != nullptr) {
            HidD_FreePreparsedData(data_);
        }
    }
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    PHIDP_PREPARSED_DATA Get() const { return data_; }

  private:
    PHIDP_PREPARSED_DATA data_ = nullptr;
};

template <class Caps>
bool ListHasReportId(const std::array<Caps, kCapsPerList>& caps, USHORT count,
                     std::uint8_t reportId) {
    const USHORT scanned = std::min(count, kCapsPerList);
    return std::any_of(caps.begin(), caps.begin() + scanned,
                       [reportId](const Caps& c) { return c.ReportID == reportId; });
}

bool ButtonsHaveReportId(HIDP_REPORT_TYPE type, USHORT announced, PHIDP_PREPARSED_DATA data,
                         std::uint8_t reportId) {
    if (announced == 0) {
        return false;
    }
    std::array<HIDP_BUTTON_CAPS, kCapsPerList> caps{};
    USHORT count = kCapsPerList;
    if (HidP_GetSpecificButtonCaps(type, 0, 0, 0, caps.data(), &count, data) !=
        HIDP_STATUS_SUCCESS) {
        return false;
    }
    return ListHasReportId(caps, count, reportId);
}

bool ValuesHaveReportId(HIDP_REPORT_TYPE type, USHORT announced, PHIDP_PREPARSED_DATA data,
                        std::uint8_t reportId) {
    if (announced == 0) {
        return false;
    }
    std::array<HIDP_VALUE_CAPS, kCapsPerList> caps{};
    USHORT count = kCapsPerList;
    if (HidP_GetSpecificValueCaps(type, 0, 0, 0, caps.data(), &count, data) !=
        HIDP_STATUS_SUCCESS) {
        return false;
    }
    return ListHasReportId(caps, count, reportId);
}

}  // namespace

bool HidDeviceHasReportId(void* handle, std::uint8_t reportId, std::uint32_t* inputLength) {
    const PreparsedData data(handle);
    if (data.Get() == nullptr) {
        return false;
    }
    HIDP_CAPS caps{};
    if (HidP_GetCaps(data.Get(), &caps) != HIDP_STATUS_SUCCESS) {
        return false;
    }
    const bool found =
        ButtonsHaveReportId(HidP_Input, caps.NumberInputButtonCaps, data.Get(), reportId) ||
        ButtonsHaveReportId(HidP_Output, caps.NumberOutputButtonCaps, data.Get(), reportId) ||
        ButtonsHaveReportId(HidP_Feature, caps.NumberFeatureButtonCaps, data.Get(), reportId) ||
        ValuesHaveReportId(HidP_Input, caps.NumberInputValueCaps, data.Get(), reportId) ||
        ValuesHaveReportId(HidP_Output, caps.NumberOutputValueCaps, data.Get(), reportId) ||
        ValuesHaveReportId(HidP_Feature, caps.NumberFeatureValueCaps, data.Get(), reportId);
    if (found && inputLength != nullptr) {
        *inputLength = caps.InputReportByteLength;
    }
    return found;
}

}  // namespace devicelib
