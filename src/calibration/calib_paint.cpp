// The calibration window's picture, drawn into a memory bitmap and copied to the window: the
// background colour, the close box, the background image, the current target with the resize
// handles, and the status line.
#include <algorithm>
#include <string>
#include <utility>

#include "calibration/calib_control.h"
#include "calibration/calib_placement.h"
#include "platform/desktop/win32_gdiplus.h"

namespace yol::calib {

namespace {

namespace gp = platform::win32::Gdiplus;

// The close cross is centred kCloseInset pixels in from the right and top edges, with arms
// reaching kCloseReach pixels each way; RecordCloseBox reports the same centre and reach to the
// touch reader.
constexpr int kCloseInset = 15;
constexpr int kCloseReach = 8;
// How far the drawn target (its cross) and a drawn resize handle (its squares) reach.
constexpr int kTargetReach = 26;
constexpr int kResizerReach = 16;

// The outline colour of the drawn shapes: the text colour, opaque.
gp::Pen OutlinePen() {
    return gp::Pen(gp::Color(255, 255, 250, 250), 1.0f);
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The image of that name from the settings folder, when it is there and loads.
std::unique_ptr<gp::Image> LoadImage(const char* name) {
    // The file is looked up and decoded anew on every call, so an image added or changed while the
    // window is open shows on the next paint.
    const auto path = FindCalibFile(name);
    if (!path) {
        return nullptr;
    }
    auto image = std::make_unique<gp::Image>(Wide(*path).c_str());
    // A failed or zero-sized image counts as missing, so the callers fall back to their drawn
    // shapes.
    if (image->GetLastStatus() != gp::Ok || image->GetWidth() == 0 || image->GetHeight() == 0) {
        return nullptr;
    }
    return image;
}

// Half-open test: rectangles that only share an edge do not overlap, and an empty rectangle
// overlaps nothing.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A box of 2 * half pixels around a point.
RECT Around(int x, int y, int half) {
    return {x - half, y - half, x + half, y + half};
}

}  // namespace

// Records where each changing part lies now, so Refresh can invalidate only the parts that moved.
// The next target is at index acceptedCount, which is read under the module lock because the
// reader thread changes it. While confirming, or once every point is taken, there is no target.
CalibControl::Scene CalibControl::SceneNow() {
    Scene scene;
    GetClientRect(&scene.client);
    const RECT& client = scene.client;
    int accepted = 0;
    {
        std::lock_guard lock(module_.mutex);
        accepted = module_.shared.acceptedCount;
    }
    if (!confirming_ && accepted < area_.pointCount && accepted < kMaxTargets) {
        const TargetPoint target = module_.targets.points[static_cast<std::size_t>(accepted)];
        // The drawn shapes reach 26 pixels from the centre; an image its own half size.
        const int half = std::max({kTargetReach, handleWidth_ / 2, handleHeight_ / 2}) + 2;
        // Touch units map linearly onto the client: a target at half of kTouchUnits in an
        // 800-pixel-wide client gets its centre at x 400.
        scene.target =
            Around(static_cast<int>(std::int64_t{target.x} * client.right / kTouchUnits),
                   static_cast<int>(std::int64_t{target.y} * client.bottom / kTouchUnits), half);
        // Resize handles appear only before the first point of a run with areas. They sit at the
        // middles of the four edges, each box 2 * half pixels square and flush with its edge.
        if (accepted == 0 && area_.areaCount > 0) {
            const int half = std::max({kResizerReach, handleWidth_ / 2, handleHeight_ / 2,
                                       resizerWidth_ / 2, resizerHeight_ / 2}) +
                             2;
            const int cx = client.right / 2;
            const int cy = client.bottom / 2;
            scene.resizers = {RECT{0, cy - half, 2 * half, cy + half},
                              RECT{cx - half, 0, cx + half, 2 * half},
                              RECT{client.right - 2 * half, cy - half, client.right, cy + half},
                              RECT{cx - half, client.bottom - 2 * half, cx + half, client.bottom}};
        }
    }
    scene.statusText = status_;
    scene.status = StatusRect(client);
    return scene;
}

// Where DrawText puts the status line (centred on one line in the client area), with room for
// glyphs that reach past their advance.
RECT CalibControl::StatusRect(const RECT& client) {
    // An empty status gives an empty rectangle, which Refresh never invalidates.
    if (status_.empty()) {
        return {};
    }
    HDC dc = platform::win32::GetDC(m_hWnd);
    // Without a device context to measure with, the whole client counts as the status area.
    if (dc == nullptr) {
        return client;
    }
    if (font_ != nullptr) {
        SelectObject(dc, font_);
    }
    RECT text{};
    // DT_CALCRECT only measures: with the text starting at (0, 0), right and bottom come back as
    // its width and height.
    DrawTextA(dc, status_.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    platform::win32::ReleaseDC(m_hWnd, dc);
    // Centred like the DT_CENTER | DT_VCENTER call in Paint, then widened by kOverhang pixels on
    // each side.
    const int left = (client.right - text.right) / 2;
    const int top = (client.bottom - text.bottom) / 2;
    constexpr int kOverhang = 4;
    return {left - kOverhang, top - kOverhang, left + text.right + kOverhang,
            top + text.bottom + kOverhang};
}

// Keeps shown_ as the scene last drawn. A changed client size repaints everything. Otherwise each
// part whose rectangle (or, for the status, whose text) changed has both its old and its new
// rectangle invalidated, which erases the old picture and draws the new one.
void CalibControl::Refresh() {
    const Scene now = SceneNow();
    const Scene before = std::exchange(shown_, now);
    if (!SameRect(now.client, before.client)) {
        Invalidate(FALSE);
        return;
    }
    const auto change = [this](const RECT& was, const RECT& is, bool sameContent) {
        if (SameRect(was, is) && sameContent) {
            return;
        }
        for (const RECT* part : {&was, &is}) {
            if (part->right > part->left && part->bottom > part->top) {
                InvalidateRect(m_hWnd, part, FALSE);
            }
        }
    };
    change(before.target, now.target, true);
    for (std::size_t i = 0; i < now.resizers.size(); ++i) {
        change(before.resizers[i], now.resizers[i], true);
    }
    change(before.status, now.status, before.statusText == now.statusText);
}

void CalibControl::Paint() {
    PAINTSTRUCT paint{};
    HDC windowDc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    bool fresh = false;
    // Fit hands back the memory DC of a back buffer at least 1 by 1 pixel and sets fresh when it
    // had to make a new one; without a DC nothing is painted.
    HDC dc = buffer_.Fit(windowDc, width, height, fresh);
    if (dc == nullptr) {
        EndPaint(m_hWnd, &paint);
        return;
    }
    // A fresh buffer is drawn whole; a kept one only where the window was invalid.
    const RECT area = fresh ? RECT{0, 0, width, height} : paint.rcPaint;
    // Clipping to the area leaves the rest of a kept buffer as it was.
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);

    HBRUSH background = CreateSolidBrush(kBackgroundColour);
    FillRect(dc, &area, background);
    DeleteObject(background);

    gp::Graphics graphics(dc);
    gp::Pen pen = OutlinePen();
    const int crossX = client.right - kCloseInset;
    const int crossY = kCloseInset;
    graphics.DrawLine(&pen, crossX - kCloseReach, crossY - kCloseReach, crossX + kCloseReach,
                      crossY + kCloseReach);
    graphics.DrawLine(&pen, crossX - kCloseReach, crossY + kCloseReach, crossX + kCloseReach,
                      crossY - kCloseReach);
    // Runs on each paint, so the close box the reader tests stays in step with the window's
    // current place on screen.
    RecordCloseBox(client);

    if (auto image = LoadImage(kBackgroundImage)) {
        graphics.DrawImage(image.get(), (client.right - static_cast<int>(image->GetWidth())) / 2,
                           (client.bottom - static_cast<int>(image->GetHeight())) / 2);
    }

    // Recomputed rather than taken from shown_, so what is drawn matches the current points even
    // before Refresh runs.
    const Scene scene = SceneNow();
    if (scene.target.right > scene.target.left && Overlaps(area, scene.target)) {
        PaintTarget(dc, (scene.target.left + scene.target.right) / 2,
                    (scene.target.top + scene.target.bottom) / 2);
    }
    // All four handles are redrawn together when any of them touches the area.
    if (std::any_of(scene.resizers.begin(), scene.resizers.end(),
                    [&area](const RECT& part) { return Overlaps(area, part); })) {
        PaintResizers(dc, client);
    }

    if (font_ != nullptr) {
        SelectObject(dc, font_);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColour);
    RECT textRect = client;
    DrawTextA(dc, status_.c_str(), -1, &textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // IntersectClipRect narrows any clip already selected, so leaving this clip in place would
    // shrink the next paint's area.
    SelectClipRgn(dc, nullptr);

    BitBlt(windowDc, area.left, area.top, area.right - area.left, area.bottom - area.top, dc,
           area.left, area.top, SRCCOPY);
    EndPaint(m_hWnd, &paint);
    if (fresh) {
        shown_ = SceneNow();  // all of it is drawn
    } else {
        Refresh();  // an image drawn for the first time may have changed the size of a part
    }
}

// A touch-point image also sets handleWidth_ and handleHeight_, which SceneNow and the drawn
// resizers size from. Without the image, the target is rings of diameter 40, 30 and 20 and a
// 50-pixel cross, all within kTargetReach.
void CalibControl::PaintTarget(HDC dc, int x, int y) {
    gp::Graphics graphics(dc);
    if (auto image = LoadImage(kTouchPointImage)) {
        handleWidth_ = static_cast<int>(image->GetWidth());
        handleHeight_ = static_cast<int>(image->GetHeight());
        graphics.DrawImage(image.get(), x - handleWidth_ / 2, y - handleHeight_ / 2);
        return;
    }
    gp::Pen pen = OutlinePen();
    for (const double share : {0.8, 0.6, 0.4}) {
        const int diameter = static_cast<int>(50 * share);
        graphics.DrawEllipse(&pen, x - diameter / 2, y - diameter / 2, diameter, diameter);
    }
    graphics.DrawRectangle(&pen, x - 25, y - 1, 50, 1);
    graphics.DrawRectangle(&pen, x - 1, y - 25, 1, 50);
}

// With a resizer image, a copy sits flush against the middle of each edge. Without it, each handle
// is a 4 by 4 grid of 4-pixel squares on an 8-pixel pitch, placed by the touch-point image's size
// (0 while that image has never loaded).
void CalibControl::PaintResizers(HDC dc, const RECT& client) {
    gp::Graphics graphics(dc);
    const int cx = client.right / 2;
    const int cy = client.bottom / 2;
    if (auto image = LoadImage(kResizerImage)) {
        const int w = static_cast<int>(image->GetWidth());
        const int h = static_cast<int>(image->GetHeight());
        graphics.DrawImage(image.get(), 0, cy - h / 2);
        graphics.DrawImage(image.get(), cx - w / 2, 0);
        graphics.DrawImage(image.get(), client.right - w, cy - h / 2);
        graphics.DrawImage(image.get(), cx - w / 2, client.bottom - h);
        return;
    }
    const int hw = handleWidth_;
    const int hh = handleHeight_;
    // 2 * (hw / 2) drops an odd pixel: a 41-pixel handle gives 40.
    const POINT corners[] = {{0, cy - hh / 2},
                             {cx - hw / 2, 0},
                             {client.right - 2 * (hw / 2), cy - hh / 2},
                             {cx - hw / 2, client.bottom - 2 * (hh / 2)}};
    gp::Pen pen = OutlinePen();
    for (const POINT& corner : corners) {
        for (int dy = 0; dy < 32; dy += 8) {
            for (int dx = 0; dx < 32; dx += 8) {
                graphics.DrawRectangle(&pen, corner.x + dx, corner.y + dy, 4, 4);
            }
        }
    }
}

// Converts the cross's centre to screen pixels, relative to the chosen monitor when shift is set,
// then to that monitor's touch units; a monitor size of 0 gives 0. With kTouchUnits at 32768 and a
// 1920-pixel monitor, x 1905 becomes 32512. A null caller keeps ChooseMonitor silent.
void CalibControl::RecordCloseBox(const RECT& client) {
    const ChosenMonitor chosen = ChooseMonitor(module_, nullptr);
    POINT centre{client.right - kCloseInset, kCloseInset};
    ClientToScreen(m_hWnd, &centre);
    const MonitorEntry& monitor = chosen.monitor;
    const std::int64_t x = centre.x - (chosen.shift ? monitor.left : 0);
    const std::int64_t y = centre.y - (chosen.shift ? monitor.top : 0);
    const auto units = [](std::int64_t pixels, int size) {
        return size <= 0 ? 0 : static_cast<std::int32_t>(pixels * kTouchUnits / size);
    };
    std::lock_guard lock(module_.mutex);
    module_.shared.closeBox = {true, units(x, monitor.width), units(y, monitor.height),
                               units(kCloseReach, monitor.width),
                               units(kCloseReach, monitor.height)};
}

}  // namespace yol::calib
