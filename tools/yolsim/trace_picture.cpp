/*
 * Draws a run's touch traces into a PNG with cairo, keeping every point in picture pixels. The
 * constructor fits the bounding box of all monitors into the largest picture size. ToPicture and
 * FromReport map desktop and report coordinates through that one scale. AddScript turns scripted
 * millimetre waypoints into report units first, so the grey true paths pass through the same
 * mapping as what the system read. Touch grows one path per contact under the mutex, and Write
 * takes the same mutex while drawing those paths over the monitors and grey paths.
 */
#include "trace_picture.h"

#include <cairo.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace yolsim {
namespace {

constexpr double kMargin = 8;
// Largest report coordinate: a report axis runs 0..32767 across the device's monitor.
constexpr double kTraceReportUnits = 32767.0;

struct Rgb {
    double r, g, b;
};
// Colours told apart on the dark monitor, one per contact path in turn.
constexpr Rgb kPalette[] = {{0.95, 0.33, 0.25}, {0.25, 0.65, 0.95}, {0.35, 0.85, 0.35},
                            {0.98, 0.78, 0.20}, {0.80, 0.45, 0.95}, {0.20, 0.90, 0.85},
                            {0.98, 0.55, 0.75}, {0.70, 0.85, 0.25}};

// These deleters let unique_ptr free the cairo surface and context on each return from Write.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// cairo's PNG writer calls this for each chunk; returning a write error once the stream fails
// makes the PNG write fail with it.
cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ofstream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

TracePicture::TracePicture(const std::vector<Monitor>& monitors, std::vector<DeviceView> devices)
    : monitors_(monitors), devices_(std::move(devices)), truePaths_() {
    // These defaults stand only when there are no monitors, giving a 1 by 1 box; otherwise the
    // first monitor replaces them.
    double left = 0, top = 0, right = 1, bottom = 1;
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const Monitor& m = monitors_[i];
        left = i == 0 ? m.x : std::min<double>(left, m.x);
        top = i == 0 ? m.y : std::min<double>(top, m.y);
        right = i == 0 ? m.x + m.width : std::max<double>(right, m.x + m.width);
        bottom = i == 0 ? m.y + m.height : std::max<double>(bottom, m.y + m.height);
    }
    // One scale for both axes keeps the aspect ratio; one 1920x1080 monitor gives min(944/1920,
    // 524/1080) = 0.4852.
    scale_ = std::min((kTraceMaxWidth - 2 * kMargin) / (right - left),
                      (kTraceMaxHeight - 2 * kMargin) / (bottom - top));
    originX_ = left;
    originY_ = top;
    // Rounded up with the margins added back: that monitor gives ceil(931.6 + 16) = 948 by 540.
    width_ = static_cast<int>(std::ceil((right - left) * scale_ + 2 * kMargin));
    height_ = static_cast<int>(std::ceil((bottom - top) * scale_ + 2 * kMargin));
}

TracePicture::Point TracePicture::ToPicture(double desktopX, double desktopY) const {
    return {static_cast<float>(kMargin + (desktopX - originX_) * scale_),
            static_cast<float>(kMargin + (desktopY - originY_) * scale_)};
}

TracePicture::Point TracePicture::FromReport(std::size_t device, unsigned x, unsigned y) const {
    const Monitor& m = devices_[device].monitor;
    // Report 0 lands on the monitor's first pixel and 32767 on its last; x 32767 on a 1920-wide
    // monitor gives m.x + 1919.
    return ToPicture(m.x + x * (m.width - 1) / kTraceReportUnits,
                     m.y + y * (m.height - 1) / kTraceReportUnits);
}

void TracePicture::AddScript(std::size_t device, const sim::player::TouchScript& script) {
    const DeviceView& view = devices_.at(device);
    // A device without a physical size cannot place millimetres, so its strokes are skipped.
    if (view.widthMm <= 0 || view.heightMm <= 0)
        return;
    auto place = [&](double xMm, double yMm) {
        // Clamping puts waypoints outside the screen on its edge; 150 mm on a 300 mm screen gives
        // 0.5 × 32767, rounded to 16384.
        const double x = std::clamp(xMm / view.widthMm, 0.0, 1.0) * kTraceReportUnits;
        const double y = std::clamp(yMm / view.heightMm, 0.0, 1.0) * kTraceReportUnits;
        return FromReport(device, static_cast<unsigned>(std::lround(x)),
                          static_cast<unsigned>(std::lround(y)));
    };
    for (const sim::player::Stroke& stroke : script.strokes) {
        std::vector<Point> path;
        for (const sim::player::Waypoint& w : stroke.path)
            if (w.tMs <= stroke.upMs)
                path.push_back(place(w.xMm, w.yMm));
        truePaths_.push_back(std::move(path));
    }
}

void TracePicture::Touch(std::size_t device, unsigned contact, bool down, unsigned x, unsigned y) {
    std::lock_guard lock(mutex_);
    if (device >= devices_.size())
        return;
    // Searching from the newest path finds the contact's current path and passes over its older,
    // closed ones.
    auto open = std::find_if(paths_.rbegin(), paths_.rend(), [&](const Path& p) {
        return p.open && p.device == device && p.contact == contact;
    });
    if (open == paths_.rend()) {
        // Only a down starts a path, and none start once the point cap is reached, so later
        // contacts are not drawn at all.
        if (!down || points_ >= kTraceMaxPoints)
            return;  // a lift of a path not drawn
        paths_.push_back(Path{device, contact, {}, true});
        open = paths_.rbegin();
    }
    const Point p = FromReport(device, x, y);
    // Points closer than half a pixel add nothing to the picture.
    const bool near = !open->points.empty() &&
                      std::hypot(open->points.back().x - p.x, open->points.back().y - p.y) < 0.5;
    // A point dropped here still lets a lift close the path below.
    if (!near && points_ < kTraceMaxPoints) {
        open->points.push_back(p);
        ++points_;
    }
    if (!down)
        open->open = false;
}

// Layers are drawn back to front: background, monitors, grey true paths, then the reported paths.
bool TracePicture::Write(const std::filesystem::path& path, std::string& error) const {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_));
    std::unique_ptr<cairo_t, ContextDeleter> owned(cairo_create(surface.get()));
    cairo_t* cr = owned.get();
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
    cairo_paint(cr);
    for (const Monitor& m : monitors_) {
        const Point a = ToPicture(m.x, m.y);
        cairo_rectangle(cr, a.x, a.y, m.width * scale_, m.height * scale_);
        cairo_set_source_rgb(cr, 0.13, 0.14, 0.16);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.47, 0.50);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 0.50, 0.50, 0.50);
    // The wide grey line with round caps lies under the 2-pixel coloured traces.
    cairo_set_line_width(cr, 9);
    for (const auto& truePath : truePaths_) {
        for (const Point& p : truePath)
            cairo_line_to(cr, p.x, p.y);
        if (truePath.size() == 1)
            cairo_rel_line_to(cr, 0, 0);  // a tap: a round dot
        cairo_stroke(cr);
    }
    // Only the reported paths need the lock, since Touch may still be adding to them.
    std::lock_guard lock(mutex_);
    std::size_t colour = 0;
    for (const Path& path : paths_) {
        if (path.points.empty())
            continue;
        // The colour index advances only for paths that are drawn, so eight paths get eight
        // colours and the ninth repeats the first.
        const Rgb c = kPalette[colour++ % std::size(kPalette)];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2);
        for (const Point& p : path.points)
            cairo_line_to(cr, p.x, p.y);
        cairo_stroke(cr);
        // A filled dot marks the down; a ring marks the last point only once a lift has closed the
        // path.
        cairo_arc(cr, path.points.front().x, path.points.front().y, 4, 0, 2 * M_PI);
        cairo_fill(cr);
        if (!path.open) {
            cairo_set_line_width(cr, 1.5);
            cairo_arc(cr, path.points.back().x, path.points.back().y, 5.5, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
    }
    // Flushing finishes cairo's drawing before the surface's pixels are encoded.
    cairo_surface_flush(surface.get());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // A failed encode and a failed final flush both give the same write error.
    if (cairo_surface_write_to_png_stream(surface.get(), WriteToStream, &out) !=
            CAIRO_STATUS_SUCCESS ||
        !out.flush()) {
        error = "cannot write " + path.string() + ": write failed";
        return false;
    }
    return true;
}

}  // namespace yolsim
