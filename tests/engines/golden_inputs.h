// What several engines' golden checks feed alike: their kinds of scene, the drifting lattice of
// discs, random touches and runs of random frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "scan/scene.h"

namespace enginetest {

enum class Kind { Lattice, RandomTouches, RandomBits };

struct SceneKind {
    const char* name;
    Kind kind;
    int touches;
    double radiusMm;
};

// Discs on a 5 x 2 lattice over a panel of `widthMm` x `heightMm` (one disc in the middle when
// `touches` is 1), each drifting and some lifting part-way through; all down from `downMs`.
inline sim::scan::Scene LatticeScene(double widthMm, double heightMm, int touches, double radius,
                                     std::uint32_t downMs = 0) {
    sim::scan::Scene scene;
    for (int i = 0; i < touches; ++i) {
        const double fx = touches == 1 ? 0.45 : 0.12 + 0.18 * (i % 5);
        const double fy = touches == 1 ? 0.45 : (i < 5 ? 0.3 : 0.7);
        const std::uint32_t up = i % 3 == 2 ? 600u : 2000u;
        scene.touches.push_back(sim::scan::TouchDisc{widthMm * fx, heightMm * fy, radius,
                                                     20.0 + 15 * i, 10.0 - 7 * i, downMs, up});
    }
    return scene;
}

// Ten discs of random size anywhere on the panel, moving fast.
inline sim::scan::Scene RandomTouchScene(std::mt19937& random, double widthMm, double heightMm) {
    std::uniform_real_distribution<double> unit(0, 1);
    sim::scan::Scene scene;
    for (int i = 0; i < 10; ++i) {
        scene.touches.push_back(sim::scan::TouchDisc{
            widthMm * unit(random), heightMm * unit(random), 4 + 6 * unit(random),
            300 * unit(random) - 150, 300 * unit(random) - 150});
    }
    return scene;
}

// Frame `index` of a run of random frames. Early frames are noise everywhere; later ones mostly
// received with sparse gaps, which leaves small shadows the way fingers do.
inline void FillRandomFrame(std::mt19937& random, std::span<std::uint8_t> frame, int index) {
    for (std::uint8_t& b : frame) {
        const auto bits = static_cast<std::uint8_t>(random());
        b = index < 16 ? bits : static_cast<std::uint8_t>(bits | random() | random());
    }
}

// Flicker to lay over a run of frames, one mask of `bytes` per frame: each a copy of the one
// before with a few bits turned, so that some beams change at every frame and most do not; every
// `noiseEvery` frames one of pure noise, after which the flicker starts again from none. Byte 0
// (a frame's type) is never turned.
inline std::vector<std::vector<std::uint8_t>> FlickerMasks(std::size_t bytes, std::mt19937& random,
                                                           int count, int noiseEvery) {
    std::vector<std::vector<std::uint8_t>> masks;
    std::vector<std::uint8_t> mask(bytes);
    std::uniform_int_distribution<std::size_t> byte(1, bytes - 1);
    for (int f = 0; f < count; ++f) {
        if (f % noiseEvery == noiseEvery - 1) {
            std::vector<std::uint8_t> noise(bytes);
            for (std::size_t i = 1; i < bytes; ++i) {
                noise[i] = static_cast<std::uint8_t>(random());
            }
            masks.push_back(noise);
            std::fill(mask.begin(), mask.end(), std::uint8_t{0});
            continue;
        }
        for (int k = static_cast<int>(random() % 8); k >= 0; --k) {
            mask[byte(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        masks.push_back(mask);
    }
    return masks;
}

// Hashes each panel's run of each kind of scene, seeded by its place from `seedBase`, against the
// recorded table; on a mismatch prints the table as it now is.
template <class Panel, std::size_t P, std::size_t S, class HashRun>
void ExpectRecordedTable(const Panel (&panels)[P], const SceneKind (&scenes)[S],
                         const std::uint64_t (&recorded)[P][S], std::uint64_t seedBase,
                         HashRun hashRun) {
    std::string table;
    for (std::size_t p = 0; p < P; ++p) {
        for (std::size_t s = 0; s < S; ++s) {
            const std::uint64_t seed = seedBase + 16 * p + s;
            const std::uint64_t value =
                hashRun(panels[p], scenes[s], static_cast<std::uint32_t>(seed));
            EXPECT_EQ(value, recorded[p][s]) << panels[p].name << " " << scenes[s].name;
            char text[32];
            std::snprintf(text, sizeof(text), "0x%016llxull, ",
                          static_cast<unsigned long long>(value));
            table += text;
        }
        table += "\n";
    }
    if (::testing::Test::HasFailure()) {
        std::printf("recorded table now:\n%s", table.c_str());
    }
}

}  // namespace enginetest
