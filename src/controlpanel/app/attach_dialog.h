// The touch-to-monitor mapping window: it covers the whole desktop, asks on one monitor after
// the other for a touch, tells through raw input which touchscreen was touched, and on Enter
// stores the numbers in each touchscreen's DeviceConfig, Windows' touch-to-display mapping and
// the panel's own monitor tables. A worker walks the monitors; a low-level keyboard hook on the
// interface thread takes Enter and Esc.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "panelshared/windows_flags.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/framework/dialog.h"
#include "platform/rawinput/raw_input_types.h"
#include "platform/window/keyboard_hooks.h"

namespace controlpanel::app {

struct TouchscreenRecord;

inline constexpr platform::win32::UINT kAttachFinished = platform::win32::WM_USER + 1;
inline constexpr int kMaxMonitorRecords = 64;
inline constexpr int kMaxMapResults = 64;

class CAttachDlg : public platform::framework::CDialog {
  public:
    using HWND = platform::win32::HWND;
    using UINT = platform::win32::UINT;
    using WPARAM = platform::win32::WPARAM;
    using LPARAM = platform::win32::LPARAM;
    using LRESULT = platform::win32::LRESULT;
    using BOOL = platform::win32::BOOL;

    struct MonitorRecord {
        int left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
        std::string name;  // the monitor's device interface path
    };
    struct MapResult {
        int monitor = -1;
        int touchscreen = -1;
        bool changed = false;
    };
    // Where the close mark of a monitor lies: pixels of the window, and touch units 0..32768 of
    // the monitor.
    struct CloseMark {
        int x = 0, y = 0;
        int touchX = 0, touchY = 0, touchRadius = 0;
    };

    CAttachDlg();
    ~CAttachDlg() override;

    // Made once, hidden, by the main window; `table` is the main window's list of touchscreens.
    bool Create(platform::framework::CWnd* owner, panelshared::WindowsFlags flags,
                std::vector<TouchscreenRecord>* table);

    // True when the mapping started (the window is shown).
    bool StartAttach();
    void StopAttach();
    bool Init();
    void EnumMonitors();
    void SaveMultiDisplayInfo();
    void OnInput(WPARAM wParam, platform::win32::HRAWINPUT input);
    void ApplyMapResult();
    void WriteDigimonMapping(int touchscreen, int monitor);
    void SaveDeviceMonitorMap();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnAttachFinished();
    static LRESULT KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // What the mapping shows and found, for the main window and its readers.
    bool IsActive() const { return active_.load(); }
    int CurrentMonitor() const { return currentMonitor_.load(); }
    int WalkState() const { return walkState_.load(); }
    bool MappingChanged() const { return mappingChanged_; }
    std::vector<MonitorRecord> Monitors() const;
    std::vector<MapResult> Results() const;
    CloseMark MarkOf(int monitor) const;

  private:
    void AttachThreadProc();
    void StopWalker();
    bool WaitFor(platform::Event& event);
    void OnPaint();
    void DrawPromptText(platform::win32::HDC dc, platform::win32::RECT rect,
                        const std::string& text, int height, int weight);
    platform::win32::RECT MonitorInWindow(int monitor) const;
    bool HitsCloseMark(const platform::win32::RAWINPUT& header, const std::uint8_t* record,
                       std::uint16_t productId);
    int FindTouchscreen(const std::string& name) const;
    void HideCursor();
    void RestoreCursor();

    panelshared::WindowsFlags flags_;
    std::vector<TouchscreenRecord>* table_ = nullptr;

    // Set on the interface thread while no walker runs; read by the walker.
    std::vector<std::string> paths_;
    std::vector<std::uint8_t> deviceIds_;
    std::vector<std::uint8_t> monitorIds_;
    std::vector<MonitorRecord> monitors_;
    platform::win32::POINT origin_{0, 0};  // the desktop's top-left corner

    mutable std::mutex resultsMutex_;
    std::vector<MapResult> results_;

    bool mappingChanged_ = false;
    bool cursorHidden_ = false;
    std::atomic<int> currentMonitor_{-1};
    std::atomic<int> touchedDevice_{-1};
    std::atomic<bool> skipMonitor_{false};
    std::atomic<int> walkState_{1};
    std::atomic<bool> active_{false};
    std::atomic<bool> stopWalk_{false};
    platform::win32::HHOOK hook_ = nullptr;
    std::unique_ptr<platform::Event> touchEvent_;
    std::unique_ptr<platform::Event> confirmEvent_;
    platform::Thread walker_;
};

}  // namespace controlpanel::app
