// The bit-grid operations give the same cells and the same blobs as the byte-grid operations
// they stand in for, on random images and random lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "yolusb/engines/bit_grid_ops.h"

namespace yolusb::engines {
namespace {

constexpr int kWidth = 150;  // three words, the last one partly used
constexpr int kHeight = 60;
constexpr int kWords = BitWordsFor(kWidth);

struct Images {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kWidth * kHeight);
    std::vector<std::uint8_t> byteScratch = std::vector<std::uint8_t>(kWidth * kHeight);
    std::vector<std::uint64_t> bits = std::vector<std::uint64_t>(kWords * kHeight);
    std::vector<std::uint64_t> bitScratch = std::vector<std::uint64_t>(kWords * kHeight);
    GridView image{bytes.data(), kWidth, kWidth, kHeight};
    GridView scratch{byteScratch.data(), kWidth, kWidth, kHeight};
    BitGridView bitImage{bits.data(), kWords, kWidth, kHeight};
    BitGridView bitScratchView{bitScratch.data(), kWords, kWidth, kHeight};

    // Three cells in four set, at random.
    explicit Images(std::mt19937& random) {
        for (int row = 0; row < kHeight; ++row) {
            for (int col = 0; col < kWidth; ++col) {
                if (random() % 4 != 0) {
                    image.Set(col, row);
                    bitImage.Set(col, row);
                }
            }
        }
    }
    bool Same() const {
        for (int row = 0; row < kHeight; ++row) {
            for (int col = 0; col < kWidth; ++col) {
                if ((image.At(col, row) != 0) != bitImage.At(col, row)) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST(BitGridOps, WholeImagePassesMatchTheByteGrid) {
    std::mt19937 random(26);
    const CellRect all{0, 0, kWidth - 1, kHeight - 1};
    for (int i = 0; i < 50; ++i) {
        Images erode(random);
        ErodeCrossWhole(erode.image, erode.scratch);
        ErodeBitsCrossWhole(erode.bitImage, erode.bitScratchView);
        EXPECT_TRUE(erode.Same()) << "erosion, image " << i;

        Images dilate(random);
        DilateCrossWhole(dilate.image, dilate.scratch);
        DilateBitsCrossWhole(dilate.bitImage, dilate.bitScratchView);
        EXPECT_TRUE(dilate.Same()) << "dilation, image " << i;

        Images outline(random);
        KeepOutline(outline.image, outline.scratch, Shrunk(all), all);
        KeepBitOutlineWhole(outline.bitImage, outline.bitScratchView);
        EXPECT_TRUE(outline.Same()) << "outline, image " << i;

        Images trace(random);
        BlobRecord byteBlobs[64];
        BlobRecord bitBlobs[64];
        const CellRect scan{1, 1, kWidth - 1, kHeight - 1};
        const int n = TraceOutlines(trace.image, trace.scratch, scan, byteBlobs, 0);
        ASSERT_EQ(TraceBitOutlines(trace.bitImage, trace.bitScratchView, scan, bitBlobs, 0), n);
        EXPECT_EQ(std::memcmp(byteBlobs, bitBlobs, sizeof(BlobRecord) * n), 0) << "image " << i;
    }
}

TEST(BitGridOps, ClippedLinesClearTheSameCells) {
    std::mt19937 random(5);
    const int bx = 13, by = 9;  // the bit image is this window of the byte grid
    std::vector<std::uint8_t> bytes(200 * 150);
    const GridView grid{bytes.data(), 200, 200, 150};
    Images bitsOnly(random);
    const CellRect window{bx, by, bx + kWidth - 1, by + kHeight - 1};
    for (int i = 0; i < 5000; ++i) {
        std::fill(bytes.begin(), bytes.end(), 1);
        FillBits(bitsOnly.bitImage, true);
        const int c0 = static_cast<int>(random() % 200), r0 = static_cast<int>(random() % 150);
        const int c1 = static_cast<int>(random() % 200), r1 = static_cast<int>(random() % 150);
        ClearLineWithin(grid, c0, r0, c1, r1, window);
        ClearBitLineWithin(bitsOnly.bitImage, c0 - bx, r0 - by, c1 - bx, r1 - by,
                           CellRect{0, 0, kWidth - 1, kHeight - 1});
        bool same = true;
        for (int row = 0; row < kHeight && same; ++row) {
            for (int col = 0; col < kWidth && same; ++col) {
                same = (grid.At(col + bx, row + by) != 0) == bitsOnly.bitImage.At(col, row);
            }
        }
        ASSERT_TRUE(same) << "line " << c0 << "," << r0 << " to " << c1 << "," << r1;
    }
}

}  // namespace
}  // namespace yolusb::engines
