// The scenes every 0x85 engine must get right, on any path from a scene to contacts: the engine
// rig, or the simulated controller through the driver, the HID class and the system's reader.
// Fingers are 7.5 mm discs; a contact matches a finger within one light pitch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/scene.h"

namespace enginetest::table85 {

using sim::scan::DiscAt;
using sim::scan::Scene;
using sim::scan::TouchDisc;

struct Seen {
    int id;  // slot, or the report's contact id
    int x;   // 0..32767
    int y;
};

// One way from a scene to contacts. Each call plays the scene's frame at `timeMs` (10 ms apart)
// and returns the contacts that frame reported.
class Path85 {
  public:
    virtual ~Path85() = default;
    virtual std::vector<Seen> Frame(const Scene& scene, std::uint32_t timeMs) = 0;
    virtual bool EngineB() const = 0;
    virtual double WidthMm() const = 0;  // first light to last
    virtual double HeightMm() const = 0;
    // The engine's margins (lights) and scales (output units per light).
    virtual double MarginX() const = 0;
    virtual double MarginY() const = 0;
    virtual double ScaleX() const = 0;
    virtual double ScaleY() const = 0;
    // What a report carries for this engine output (the calibration mapping, if any).
    virtual Seen Reported(double outX, double outY) const = 0;
};

constexpr double kPitchMm = 6.35;

// Where a finger at (x, y) mm should be reported, and one light pitch there on each axis.
struct Expected {
    Seen at;
    double pitchX;
    double pitchY;
};

inline Expected ExpectedAt(const Path85& path, double xMm, double yMm) {
    const double ex = (xMm / kPitchMm + path.MarginX()) * path.ScaleX();
    const double ey = (yMm / kPitchMm + path.MarginY()) * path.ScaleY();
    const Seen at = path.Reported(ex, ey);
    const Seen nextX = path.Reported(ex + path.ScaleX(), ey);
    const Seen nextY = path.Reported(ex, ey + path.ScaleY());
    return Expected{at, std::fabs(nextX.x - at.x) + 1.0, std::fabs(nextY.y - at.y) + 1.0};
}

inline constexpr double kFinger = 7.5;
inline constexpr std::uint32_t kFrameMs = 10;

inline TouchDisc Finger(double x, double y, std::uint32_t downMs = 0, double vx = 0, double vy = 0,
                        std::uint32_t upMs = UINT32_MAX) {
    return TouchDisc{x, y, kFinger, vx, vy, downMs, upMs};
}

// Frames of `scene` from `fromMs` for `frames` frames, each frame's contacts.
inline std::vector<std::vector<Seen>> Play(Path85& path, const Scene& scene, int frames,
                                           std::uint32_t fromMs = 0) {
    std::vector<std::vector<Seen>> seen;
    for (int f = 0; f < frames; ++f)
        seen.push_back(path.Frame(scene, fromMs + static_cast<std::uint32_t>(f) * kFrameMs));
    return seen;
}

inline bool Near(const Path85& path, const Seen& c, const DiscAt& d) {
    const Expected e = ExpectedAt(path, d.xMm, d.yMm);
    return std::fabs(c.x - e.at.x) <= e.pitchX && std::fabs(c.y - e.at.y) <= e.pitchY;
}

inline bool NearAny(const Path85& path, const Seen& c, const std::vector<DiscAt>& discs) {
    return std::any_of(discs.begin(), discs.end(),
                       [&](const DiscAt& d) { return Near(path, c, d); });
}

inline std::string Describe(const std::vector<Seen>& seen) {
    std::string s;
    for (const Seen& c : seen)
        s += "[" + std::to_string(c.id) + ": " + std::to_string(c.x) + ", " + std::to_string(c.y) +
             "] ";
    return s.empty() ? "nothing" : s;
}

inline void NoTouch(Path85& path) {
    for (const auto& frame : Play(path, Scene{}, 10))
        EXPECT_TRUE(frame.empty()) << Describe(frame);
}

// One finger moving 100 mm, then still: one contact with one id, ending on the finger.
inline void OneFingerMoving(Path85& path) {
    const double x0 = path.WidthMm() * 0.3;
    const double y0 = path.HeightMm() * 0.4;
    Scene scene{{Finger(x0, y0, 0, 200, 0, UINT32_MAX)}};
    std::vector<std::vector<Seen>> frames = Play(path, scene, 50);
    Scene still{{Finger(x0 + 100, y0)}};
    for (const auto& f : Play(path, still, 30, 500))
        frames.push_back(f);
    ASSERT_EQ(frames.front().size(), 1u) << "reported from its first frame";
    const int id = frames.front()[0].id;
    for (const auto& f : frames) {
        ASSERT_EQ(f.size(), 1u) << Describe(f);
        EXPECT_EQ(f[0].id, id);
    }
    EXPECT_TRUE(Near(path, frames.back()[0], still.At(0)[0])) << Describe(frames.back());
}

// Two fingers apart (the first down before the second): engine B reports both and no ghost,
// engine F stays on the first.
inline void TwoApart(Path85& path, bool antiDiagonal) {
    const double w = path.WidthMm();
    const double h = path.HeightMm();
    const TouchDisc first = Finger(w * 0.3, antiDiagonal ? h * 0.7 : h * 0.3);
    const TouchDisc second = Finger(w * 0.65, antiDiagonal ? h * 0.3 : h * 0.7, 50);
    const Scene scene{{first, second}};
    const auto frames = Play(path, scene, 40);
    const std::vector<DiscAt> discs = scene.At(1000);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_LE(f.size(), path.EngineB() ? 2u : 1u) << i << ": " << Describe(f);
        for (const Seen& c : f)
            EXPECT_TRUE(NearAny(path, c, discs)) << "ghost at frame " << i << ": " << Describe(f);
        if (!path.EngineB() && !f.empty()) {
            EXPECT_TRUE(Near(path, f[0], discs[0])) << i << ": " << Describe(f);
        }
    }
    EXPECT_EQ(frames.back().size(), path.EngineB() ? 2u : 1u) << Describe(frames.back());
}

// 5 or 10 fingers on a diagonal: engine B within 4 frames two contacts, at the end fingers, never
// more; engine F one.
inline void CrowdOnADiagonal(Path85& path, int fingers) {
    Scene scene;
    const double w = path.WidthMm();
    const double h = path.HeightMm();
    for (int i = 0; i < fingers; ++i)
        scene.touches.push_back(Finger(w * 0.12 + 55 * i, h * 0.12 + 35 * i));
    const auto frames = Play(path, scene, 20);
    const std::vector<DiscAt> discs = scene.At(0);
    const std::vector<DiscAt> ends = {discs.front(), discs.back()};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_LE(f.size(), path.EngineB() ? 2u : 1u) << i << ": " << Describe(f);
        if (path.EngineB() && i >= 3) {
            ASSERT_EQ(f.size(), 2u) << i << ": " << Describe(f);
            for (const Seen& c : f)
                EXPECT_TRUE(NearAny(path, c, ends)) << i << ": " << Describe(f);
        }
    }
    if (!path.EngineB()) {
        EXPECT_EQ(frames.back().size(), 1u);
    }
}

// Two fingers that start apart and come so close that their shadows merge on the horizontal
// side: engine B keeps both with their ids, engine F one.
inline void TwoMerging(Path85& path) {
    const double x = path.WidthMm() * 0.5;
    const double y = path.HeightMm() * 0.4;
    // The second finger closes 36 mm of horizontal distance in 300 ms, 80 mm below the first.
    const Scene moving{{Finger(x, y), Finger(x + 40, y + 80, 0, -120, 0)}};
    std::vector<std::vector<Seen>> frames = Play(path, moving, 30);
    const Scene still{{Finger(x, y), Finger(x + 4, y + 80)}};
    for (const auto& f : Play(path, still, 30, 300))
        frames.push_back(f);
    int idOfFirst = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_LE(f.size(), path.EngineB() ? 2u : 1u) << i << ": " << Describe(f);
        if (!path.EngineB())
            continue;
        ASSERT_EQ(f.size(), 2u) << i << ": " << Describe(f);
        // The upper contact keeps the id it started with.
        const Seen& upper = f[0].y < f[1].y ? f[0] : f[1];
        if (idOfFirst < 0)
            idOfFirst = upper.id;
        EXPECT_EQ(upper.id, idOfFirst) << i << ": " << Describe(f);
    }
    if (path.EngineB()) {
        for (const Seen& c : frames.back())
            EXPECT_TRUE(NearAny(path, c, still.At(0))) << Describe(frames.back());
    } else {
        EXPECT_EQ(frames.back().size(), 1u);
    }
}

// A palm: one 40 mm disc gives one contact at its centre.
inline void PalmDisc(Path85& path) {
    const Scene scene{{TouchDisc{path.WidthMm() * 0.5, path.HeightMm() * 0.5, 20}}};
    const auto frames = Play(path, scene, 15);
    for (const auto& f : frames)
        ASSERT_EQ(f.size(), 1u) << Describe(f);
    EXPECT_TRUE(Near(path, frames.back()[0], scene.At(0)[0])) << Describe(frames.back());
}

// A palm of four discs on a diagonal within 20 lights: engine B nothing for up to three frames,
// then one contact; engine F one.
inline void PalmOfDiscs(Path85& path) {
    Scene scene;
    for (int i = 0; i < 4; ++i)
        scene.touches.push_back(
            Finger(path.WidthMm() * 0.4 + 25 * i, path.HeightMm() * 0.3 + 25 * i));
    const auto frames = Play(path, scene, 12);
    int silent = 0;
    while (silent < static_cast<int>(frames.size()) && frames[silent].empty())
        ++silent;
    EXPECT_LE(silent, path.EngineB() ? 3 : 0);
    for (std::size_t i = static_cast<std::size_t>(silent); i < frames.size(); ++i)
        EXPECT_EQ(frames[i].size(), 1u) << i << ": " << Describe(frames[i]);
}

// A finger on the first or the last light reaches the end of the range.
inline void FingerOnTheEdges(Path85& path) {
    struct Edge {
        double x, y;
        bool onX;
        int expected;
    };
    const double w = path.WidthMm();
    const double h = path.HeightMm();
    // The engine's ends of the range, as a report carries them.
    const Seen low = path.Reported(0, 0);
    const Seen high = path.Reported(32767, 32767);
    const Edge edges[] = {{0, h / 2, true, low.x},
                          {w, h / 2, true, high.x},
                          {w / 2, 0, false, low.y},
                          {w / 2, h, false, high.y}};
    std::uint32_t t = 0;
    for (const Edge& e : edges) {
        SCOPED_TRACE(std::to_string(e.x) + ", " + std::to_string(e.y));
        const Scene scene{{Finger(e.x, e.y)}};
        std::vector<std::vector<Seen>> frames = Play(path, scene, 5, t);
        t += 5 * kFrameMs;
        ASSERT_EQ(frames.back().size(), 1u);
        EXPECT_EQ(e.onX ? frames.back()[0].x : frames.back()[0].y, e.expected);
        for (const auto& f : Play(path, Scene{}, 3, t))
            EXPECT_TRUE(f.empty());
        t += 3 * kFrameMs;
    }
}

// A jump of more than the largest step: engine B lifts, stays silent one frame and starts a new
// contact; engine F lifts and starts the new contact on the next frame.
inline void Jump(Path85& path) {
    const double lights = path.EngineB() ? 26 : 56;
    const double x0 = path.WidthMm() * 0.1;
    const double y0 = path.HeightMm() * 0.5;
    const Scene before{{Finger(x0, y0)}};
    const Scene after{{Finger(x0 + lights * 6.35, y0)}};
    std::vector<std::vector<Seen>> frames = Play(path, before, 10);
    ASSERT_EQ(frames.back().size(), 1u);
    const auto later = Play(path, after, 5, 100);
    EXPECT_TRUE(later[0].empty()) << "lifted: " << Describe(later[0]);
    int first = path.EngineB() ? 2 : 1;
    if (path.EngineB()) {
        EXPECT_TRUE(later[1].empty()) << "silent: " << Describe(later[1]);
    }
    for (std::size_t i = static_cast<std::size_t>(first); i < later.size(); ++i) {
        ASSERT_EQ(later[i].size(), 1u) << i;
        EXPECT_TRUE(Near(path, later[i][0], after.At(0)[0])) << Describe(later[i]);
    }
}

}  // namespace enginetest::table85
