// Checks for engines that keep beam counts from frame to frame: one rig keeps them, another
// carves every frame whole, both are fed the same frames and must answer bit for bit alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace enginetest {

// The blobs of both engine areas and both touch tables are the same after frame `frame`.
template <class Rig, class Area>
void ExpectSameCarve(Rig& kept, Rig& whole, const Area& a, const Area& b, int frame) {
    ASSERT_EQ(a.blobCount, b.blobCount) << "frame " << frame;
    EXPECT_EQ(std::memcmp(a.blobs, b.blobs, sizeof(a.blobs[0]) * a.blobCount), 0)
        << "frame " << frame;
    EXPECT_EQ(std::memcmp(kept.Table().data(), whole.Table().data(), sizeof(kept.Table())), 0)
        << "frame " << frame;
}

// Turns the bits of `mask` in `frame`.
inline void Flick(std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& mask) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] ^= mask[i];
    }
}

}  // namespace enginetest
