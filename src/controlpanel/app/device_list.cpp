// The main window's list of touchscreens: reading them (on a worker when devices come and go),
// the list item, the selection and the selected one's version line.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/report_run.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/framework/wait_cursor.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// Number of GetDeviceConfig attempts before ReadDeviceConfig gives up.
constexpr int kConfigTries = 10;
// Number of GetFirewareVersion attempts in UpdateVersionLine.
constexpr int kVersionTries = 10;
// DeviceID and MonitorID values above this are replaced by 0.
constexpr std::uint8_t kMaxDeviceNumber = 16;
// Bytes for each path buffer handed to Yol_EnumTouchScreen.
constexpr std::size_t kPathSize = 260;

// A device's text of at most `size` bytes, cut at its first terminator.
std::string Bounded(const void* bytes, std::size_t size) {
    // strnlen stops at size, so a text with no terminator still yields exactly size bytes. For
    // example, "AB\0C" with size 4 gives "AB".
    const auto* text = static_cast<const char*>(bytes);
    return std::string(text, strnlen(text, size));
}

// ASCII case-insensitive comparison. Paths of different length are unequal at once, and "ABC"
// matches "abc". Only A to Z are folded.
bool SamePath(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The touchscreens' paths as the library lists them.
std::vector<std::string> ListPaths() {
    // One zero-filled buffer per possible touchscreen, so any path the library leaves unwritten
    // reads as an empty string.
    std::vector<std::array<char, kPathSize>> buffers(kMaxTouchscreens);
    std::vector<char*> pointers;
    for (auto& buffer : buffers) {
        buffer.fill('\0');
        pointers.push_back(buffer.data());
    }
    std::uint32_t count = 0;
    Yol_EnumTouchScreen(pointers.data(), &count);
    std::vector<std::string> paths;
    // The reported count is clamped to the number of buffers.
    for (std::uint32_t i = 0; i < count && i < kMaxTouchscreens; ++i) {
        paths.push_back(Bounded(buffers[i].data(), kPathSize));
    }
    return paths;
}

// The touchscreen's DeviceConfig with up to ten tries; the information line's text after it.
std::string ReadDeviceConfig(YolDeviceHandle handle, yol::DeviceConfig& config) {
    // A null handle never calls the library; it just uses up all ten tries. After a success,
    // failures holds the number of failed tries, so a success on the third call logs "times = 2".
    int failures = 0;
    while (failures < kConfigTries &&
           (handle == nullptr || GetDeviceConfig(handle, &config) == 0)) {
        ++failures;
    }
    // On total failure the ID, monitor and calibration-status fields are zeroed, so the device
    // counts as uncalibrated on monitor 0.
    if (failures == kConfigTries) {
        OutputDebugStringA("Get Device Config failed.\n");
        config.DeviceID = 0;
        config.MonitorID = 0;
        config.CalibrateStatus = 0;
        return "Get Device config failed.";
    }
    char line[64];
    std::snprintf(line, sizeof line, "Get Device Config Success. times = %d\n", failures);
    OutputDebugStringA(line);
    std::string message;
    // When both IDs are out of range, both are zeroed and the MonitorID message is returned,
    // because it is assigned last. An empty return means the config was read and is in range.
    if (config.DeviceID > kMaxDeviceNumber) {
        config.DeviceID = 0;
        message = "Device config DeviceID greater than 16.";
    }
    if (config.MonitorID > kMaxDeviceNumber) {
        config.MonitorID = 0;
        message = "Device config MonitorID greater than 16.";
    }
    return message;
}

}  // namespace

// The new list counts as unchanged when it has the same length as devices and each new path
// matches some existing path. Order is ignored, so {B, A} against {A, B} is unchanged. The records
// carry only their paths; config and serial are left empty for ReadTouchscreens to fill.
bool CYolCplDlg::EnumTouchScreens(RefreshResult& result) {
    const std::vector<std::string> paths = ListPaths();
    bool same = paths.size() == devices.size();
    for (std::size_t i = 0; same && i < paths.size(); ++i) {
        same = std::any_of(devices.begin(), devices.end(), [&paths, i](const auto& device) {
            return SamePath(device.path, paths[i]);
        });
    }
    result.changed = !same;
    result.touchscreens.clear();
    for (const std::string& path : paths) {
        result.touchscreens.push_back({path, {}, {}});
    }
    return result.changed;
}

// A worker refresh that found no change returns before any device is opened; its record list holds
// only paths and the information line is not set. Otherwise each device is opened, read and closed
// in turn. Because the information line is overwritten for each device, the last device's message
// wins.
RefreshResult CYolCplDlg::ReadTouchscreens(bool fromThread, bool listEmpty) {
    RefreshResult result;
    result.fromThread = fromThread;
    EnumTouchScreens(result);
    if (!result.changed && fromThread) {
        return result;
    }
    for (std::size_t i = 0; i < result.touchscreens.size(); ++i) {
        TouchscreenRecord& record = result.touchscreens[i];
        YolDeviceHandle handle = nullptr;
        // A handle of -1 is treated as a failed open, just like null.
        const bool open = Yol_OpenTouchScreen(record.path.c_str(), &handle) != 0 &&
                          handle != nullptr && handle != reinterpret_cast<YolDeviceHandle>(-1);
        const std::string message = ReadDeviceConfig(open ? handle : nullptr, record.config);
        result.informationLine = message;
        result.setInformationLine = true;
        char serial[64] = {};
        std::uint32_t length = 0;
        // For this call a zero return means the serial was read.
        if (open && Yol_GetProductSN(handle, serial, &length) == 0) {  // 0: read
            record.serial = Bounded(serial, sizeof serial);
        } else {
            OutputDebugStringA("Get serial number failed.\n");
        }
        if (open) {
            Yol_CloseTouchScreen(handle);
        }
        // Counts devices beyond the list's capacity, but only when the list will be rebuilt: it is
        // empty, or this is a worker refresh. For example, 12 devices with a ten-entry list give
        // 2.
        if ((listEmpty || fromThread) && i >= static_cast<std::size_t>(kListedTouchscreens)) {
            ++result.outOfRange;
        }
    }
    return result;
}

// Runs the read on the calling thread. The wait cursor lasts only for the read, and ApplyRefresh
// decides whether the window is enabled again.
void CYolCplDlg::RefreshDeviceList(bool fromThread) {
    EnableWindow(m_hWnd, FALSE);
    RefreshResult result;
    {
        platform::framework::CWaitCursor wait;
        result = ReadTouchscreens(fromThread, items[kTouchscreenListItem].list.count == 0);
    }
    ApplyRefresh(std::move(result));
}

// The atomic exchange allows only one worker refresh at a time; ApplyRefresh clears the flag when
// it applies a worker result. A finished earlier worker is joined before its thread object is
// replaced.
void CYolCplDlg::StartRefresh() {
    if (refreshRunning_.exchange(true)) {
        return;
    }
    if (refreshThread_.Joinable()) {
        refreshThread_.Join();
    }
    EnableWindow(m_hWnd, FALSE);
    // The worker reads the devices only; the interface thread applies what it found.
    const bool listEmpty = items[kTouchscreenListItem].list.count == 0;
    refreshThread_ = platform::Thread("YolCpl refresh", [this, listEmpty] {
        RefreshResult result = ReadTouchscreens(true, listEmpty);
        {
            // Results are queued under resultMutex_ before kRefreshDone is posted, so the result
            // is already queued by the time the window handles that message.
            std::lock_guard lock(resultMutex_);
            results_.push_back(std::move(result));
        }
        PostMessageA(m_hWnd, kRefreshDone, 0, 0);
    });
}

// A changed result replaces devices. For a worker result, the changed list is also closed and
// cleared so it can be refilled. A synchronous result with no change copies fresh configs and
// serials onto the existing records by index.
void CYolCplDlg::ApplyRefresh(RefreshResult result) {
    SkinList& list = items[kTouchscreenListItem].list;
    const bool listWasEmpty = list.count == 0;
    if (result.changed) {
        devices = std::move(result.touchscreens);
        if (result.fromThread) {
            CloseList();
            skin::ResetSkinList(list);
        }
    } else if (!result.fromThread) {
        // Nothing new on a first read: the tables keep what they hold, with fresh configs.
        for (std::size_t i = 0; i < devices.size() && i < result.touchscreens.size(); ++i) {
            devices[i].config = result.touchscreens[i].config;
            devices[i].serial = result.touchscreens[i].serial;
        }
    }
    // Whether the list is refilled. A worker refresh refills only when something changed. A
    // synchronous refresh refills only when the list was empty, for example on the first read. A
    // synchronous refresh with a non-empty list leaves the entries alone, even if devices were
    // replaced.
    const bool rebuild =
        (result.changed || !result.fromThread) && (listWasEmpty || result.fromThread);
    if (rebuild) {
        // Entries are appended until the list's capacity is reached and read "No.1 <serial>",
        // "No.2 <serial>" and so on. The selection then goes to the first entry, or to -1 when
        // there is none.
        for (std::size_t i = 0; i < devices.size() && list.count < kListedTouchscreens; ++i) {
            char entry[96];
            std::snprintf(entry, sizeof entry, "No.%d %s", static_cast<int>(i) + 1,
                          devices[i].serial.c_str());
            list.entries[static_cast<std::size_t>(list.count)] = entry;
            ++list.count;
        }
        list.selectedEntry = list.count > 0 ? 0 : -1;
    }
    if (result.setInformationLine) {
        items[kInformationLineItem].text = result.informationLine;
    }
    if (result.outOfRange > 0) {
        // One box for all the touchscreens beyond the list's ten.
        MessageBoxA(m_hWnd, "Out of range", "YolCpl", MB_OK);
    }
    // currentDevice follows the list's selection, or becomes -1 when that entry is not held or has
    // no device.
    currentDevice = list.HoldsEntry(list.selectedEntry) &&
                            static_cast<std::size_t>(list.selectedEntry) < devices.size()
                        ? list.selectedEntry
                        : -1;
    const TouchscreenRecord* selected = SelectedDevice();
    items[kResetItem].enabled =
        selected != nullptr && selected->config.CalibrateStatus != 0 ? 1 : 0;
    if (currentTab == kTabSetting) {
        SettingInit(false);
    }
    UpdateVersionLine();
    // After a worker refresh the information line is cleared again, so the line set above shows
    // only after a synchronous refresh.
    if (result.fromThread) {
        items[kInformationLineItem].text.clear();
    }
    Invalidate(TRUE);
    EnableWindow(m_hWnd, diagnose_ == nullptr ? TRUE : FALSE);  // a report keeps it disabled
    if (result.fromThread) {
        // Cleared last, so StartRefresh cannot begin a new worker before this result is fully
        // applied.
        refreshRunning_ = false;
    }
}

// Returns null for -1 and for any index at or past the end of devices.
const TouchscreenRecord* CYolCplDlg::SelectedDevice() const {
    return currentDevice >= 0 && static_cast<std::size_t>(currentDevice) < devices.size()
               ? &devices[static_cast<std::size_t>(currentDevice)]
               : nullptr;
}

// Builds one line from language texts and the selected device's firmware, cable, barcode and
// product ID. With no selection it shows fixed placeholders. Any part whose read fails stays
// empty, and the line is still written.
void CYolCplDlg::UpdateVersionLine() {
    std::string line = panelshared::GetLanguageText(83) + panelshared::GetLanguageText(84) + ", ";
    const TouchscreenRecord* selected = SelectedDevice();
    if (selected == nullptr) {
        line += panelshared::GetLanguageText(85) + "0.00.0000, " +
                panelshared::GetLanguageText(86) + "0.0, " + panelshared::GetLanguageText(87) +
                "XXXXXXX-XXX-XX-XXXX-XXXXXXXXX, " + panelshared::GetLanguageText(174) + "0000";
        items[kVersionLineItem].text = line;
        return;
    }
    YolDeviceHandle handle = nullptr;
    const bool open =
        Yol_OpenTouchScreen(selected->path.c_str(), &handle) != 0 && handle != nullptr;
    std::string firmware;
    int failures = 0;
    // One byte beyond the 64 read, so the text always ends in a terminator.
    char text[65] = {};
    while (open && failures < kVersionTries && GetFirewareVersion(handle, 0, text, nullptr) == 0) {
        ++failures;
    }
    if (!open || failures == kVersionTries) {
        OutputDebugStringA("Get MCU version failed.\n");
    } else {
        char note[64];
        std::snprintf(note, sizeof note, "Get MCU version Success. times = %d\n", failures);
        OutputDebugStringA(note);
        firmware = Bounded(text, 64);
    }
    std::string cable;
    std::uint16_t cableVersion = 0;
    if (open && GetUSBCableVersion(handle, &cableVersion) != 0) {
        if (cableVersion != 0) {
            char version[16];
            // High byte, dot, low byte, both in hex. 0x0102 gives "1.2"; a version of 0 leaves the
            // text empty.
            std::snprintf(version, sizeof version, "%x.%x", cableVersion >> 8, cableVersion & 0xFF);
            cable = version;
        }
    } else {
        OutputDebugStringA("Get USB version failed.\n");
    }
    std::string barcode;
    std::uint8_t extended[58] = {};
    if (open && Yol_GetProductBarcodeSNEx(handle, extended) == 0) {  // 0: read
        barcode = Bounded(extended, sizeof extended);
    } else {
        OutputDebugStringA("Get Barcode failed.\n");
    }
    // The extended barcode is kept only when it ends in 'S' or 'N'. Otherwise the 32-byte barcode
    // is read, and a failed read gives an empty text.
    if (barcode.empty() || (barcode.back() != 'S' && barcode.back() != 'N')) {
        std::uint8_t classic[32] = {};
        barcode = open && Yol_GetProductBarcodeSN(handle, classic) == 0
                      ? Bounded(classic, sizeof classic)
                      : std::string();
    }
    if (open) {
        Yol_CloseTouchScreen(handle);
    }
    std::string product;
    std::uint16_t productId = 0;
    // Read by path, so this works even when the open above failed. A product ID of 0xA1 prints as
    // "00A1".
    if (GetProductID_P(selected->path.c_str(), &productId) != 0) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", productId);
        product = id;
    } else {
        OutputDebugStringA("Get ProductID failed.\n");
    }
    line += panelshared::GetLanguageText(85) + firmware + ", " + panelshared::GetLanguageText(86) +
            cable + ", " + panelshared::GetLanguageText(87) + barcode + ", " +
            panelshared::GetLanguageText(174) + product;
    items[kVersionLineItem].text = line;
}

// --- The list item ----------------------------------------------------------------------------

void CYolCplDlg::OnListPress(POINT p) {
    // The first press on a closed list only opens it; a later press picks a row.
    skin::SkinItem& item = items[kTouchscreenListItem];
    SkinList& list = item.list;
    if (list.open == 0) {
        // The rows hang below the first one where it is drawn, which a theme may set off the
        // list's own place; the list then covers them all.
        const RECT row = list.rowRect;
        // For example, a row from top 100 to bottom 120 with 3 entries makes the item span 100 to
        // 180, so presses on any entry row reach this item.
        item.rect = {row.left, row.top, row.right,
                     row.bottom + list.count * (row.bottom - row.top)};
        list.open = 1;
        return;
    }
    SelectDevice(ListRowAt(p), true);
}

// Row 0 is the first row, which the entries hang below. Rows 1 to count are the entries. With the
// first row at 100 and a height of 20, a press at y 145 is row 2, which is entry 1. Returns -1
// outside all rows or when the row height is not positive.
int CYolCplDlg::ListRowAt(POINT p) const {
    const SkinList& list = items[kTouchscreenListItem].list;
    const int height = list.rowRect.bottom - list.rowRect.top;
    for (int row = 0; row <= list.count && height > 0; ++row) {
        const RECT box{list.rowRect.left, list.rowRect.top + row * height, list.rowRect.right,
                       list.rowRect.top + (row + 1) * height};
        if (skin::Inside(box, p)) {
            return row;
        }
    }
    return -1;
}

void CYolCplDlg::SelectDevice(int row, bool closeWhenNone) {
    SkinList& list = items[kTouchscreenListItem].list;
    // A press on the first row or outside the rows closes the list only when the caller asks for
    // it.
    if (row < 1) {
        if (closeWhenNone) {
            CloseList();
        }
        return;
    }
    CloseList();
    const int entry = row - 1;
    // Re-picking the current entry changes nothing, and neither does an entry with no device.
    if (!list.HoldsEntry(entry) || entry == list.selectedEntry ||
        static_cast<std::size_t>(entry) >= devices.size()) {
        return;
    }
    list.selectedEntry = entry;
    currentDevice = entry;
    UpdateVersionLine();
    TouchscreenRecord& device = devices[static_cast<std::size_t>(entry)];
    YolDeviceHandle handle = nullptr;
    // The config is reread for the newly selected device. On a failed read the stored config is
    // kept, so the reset item below follows the last known CalibrateStatus.
    if (Yol_OpenTouchScreen(device.path.c_str(), &handle) != 0 && handle != nullptr) {
        yol::DeviceConfig config{};
        if (GetDeviceConfig(handle, &config) != 0) {
            device.config = config;
        }
        Yol_CloseTouchScreen(handle);
    }
    SettingInit(false);
    items[kResetItem].enabled = device.config.CalibrateStatus != 0 ? 1 : 0;
}

}  // namespace controlpanel::app
