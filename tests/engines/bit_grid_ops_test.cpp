// The bit-grid operations give the same cells and the same blobs as the byte-grid operations
// they stand in for, on random images and random lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "yolusb/engines/beam_cover.h"
#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/line_walk.h"
#include "yolusb/engines/outline_trace.h"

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

    // Three cells in four set, at random (or one in `sparse`).
    explicit Images(std::mt19937& random, unsigned sparse = 0) {
        for (int row = 0; row < kHeight; ++row) {
            for (int col = 0; col < kWidth; ++col) {
                if (sparse == 0 ? random() % 4 != 0 : random() % sparse == 0) {
                    image.Set(col, row);
                    bitImage.Set(col, row);
                }
            }
        }
    }

    // The bit image alone made dense: fifteen cells in sixteen set, so that some outlast three
    // erosions.
    void MakeBitsDense(std::mt19937& random) {
        for (int row = 0; row < kHeight; ++row) {
            for (int col = 0; col < kWidth; ++col) {
                if (random() % 16 == 0) {
                    bitImage.Row(row)[col / 64] &= ~(std::uint64_t{1} << col % 64);
                } else {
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

        // Dense images walk long outlines round holes; sparse ones many short ones, to the
        // view's edges and across word boundaries.
        for (unsigned sparse : {0u, 2u, 3u}) {
            Images trace(random, sparse);
            BlobRecord byteBlobs[256];
            BlobRecord bitBlobs[256];
            const CellRect scan{1, 1, kWidth - 1, kHeight - 1};
            const int n = TraceOutlines(trace.image, trace.scratch, scan, byteBlobs, 0);
            ASSERT_EQ(TraceBitOutlines(trace.bitImage, trace.bitScratchView, scan, bitBlobs, 0), n);
            EXPECT_EQ(std::memcmp(byteBlobs, bitBlobs, sizeof(BlobRecord) * n), 0)
                << "image " << i << " sparse " << sparse;
        }
    }
}

TEST(BitGridOps, SetBitsAreCountedOverEveryWord) {
    const std::uint64_t words[] = {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, 0x8001, 0xF0F0};
    EXPECT_EQ(CountSetBits(words, 0), 0);
    EXPECT_EQ(CountSetBits(words, 2), 64);
    EXPECT_EQ(CountSetBits(words, 5), 64 + 1 + 2 + 8);
}

// A walk stops counting where the blob's sums could overflow: the bit walk stops where the byte
// walk does, whatever count the blob starts from, on an outline that crosses a word boundary.
TEST(BitGridOps, OutlineWalksStopAtTheSameCountBound) {
    std::mt19937 random(7);
    Images ring(random, 1u << 30);  // no random cells
    const CellRect box{55, 10, 75, 30};
    for (int row = box.row0; row <= box.row1; ++row) {
        for (int col = box.col0; col <= box.col1; ++col) {
            ring.image.Set(col, row);
            ring.bitImage.Set(col, row);
        }
    }
    const std::int32_t maxCount = INT32_MAX / kWidth;
    for (const std::int32_t start : {1, maxCount - 30, maxCount - 1, maxCount, maxCount + 5}) {
        SCOPED_TRACE(start);
        BlobRecord byteBlob{box.col0, box.row0, box.col0, box.row0, 0, 0, start};
        BlobRecord bitBlob = byteBlob;
        detail::FollowOutline(ring.image, ring.scratch, box.col0, box.row0, byteBlob);
        detail::FollowOutline(ring.bitImage, ring.bitScratchView, box.col0, box.row0, bitBlob);
        EXPECT_EQ(std::memcmp(&byteBlob, &bitBlob, sizeof byteBlob), 0);
        EXPECT_EQ(bitBlob.count, std::max(start, std::min(start + 79, maxCount)));
    }
}

// The passes told which rows hold set cells give what the whole-image passes give, and the
// rows they report hold every set cell left.
TEST(BitGridOps, PassesOverSetRowsMatchTheWholeImage) {
    std::mt19937 random(14);
    using Pass = BitRows (*)(const BitGridView&, const BitGridView&, BitRows);
    using Whole = void (*)(const BitGridView&, const BitGridView&);
    const struct {
        const char* name;
        Pass pass;
        Whole whole;
    } kPasses[] = {{"erosion", ErodeBitsCross, ErodeBitsCrossWhole},
                   {"dilation", DilateBitsCross, DilateBitsCrossWhole},
                   {"outline", KeepBitOutline, KeepBitOutlineWhole}};
    // Bands of set rows: inside, touching the first and the last row, one row, none.
    const BitRows kBands[] = {
        {20, 35}, {0, 7}, {kHeight - 5, kHeight - 1}, {30, 30}, {kHeight, -1}};
    for (const auto& p : kPasses) {
        for (const BitRows band : kBands) {
            Images banded(random);
            for (int row = 0; row < kHeight; ++row) {
                if (row < band.first || row > band.last) {
                    std::fill_n(banded.bitImage.Row(row), kWords, std::uint64_t{0});
                }
            }
            Images whole = banded;
            whole.bitImage.words = whole.bits.data();
            whole.bitScratchView.words = whole.bitScratch.data();
            const BitRows left = p.pass(banded.bitImage, banded.bitScratchView, band);
            p.whole(whole.bitImage, whole.bitScratchView);
            EXPECT_EQ(banded.bits, whole.bits) << p.name << ", rows " << band.first;
            EXPECT_EQ(SetBitRows(banded.bitImage).first, left.first) << p.name;
            EXPECT_EQ(SetBitRows(banded.bitImage).last, left.last) << p.name;
        }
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

// A line prepared for counting plans, by its prepared divisions, the walk the clipped walk plans
// by division: lines steep and shallow, either way, short and up to the longest counted, with
// ends off the clip and clips the line misses.
TEST(BitGridOps, PreparedLinesPlanTheClippedWalks) {
    std::mt19937 random(7);
    const auto any = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % (hi - lo + 1));
    };
    for (int i = 0; i < 20000; ++i) {
        const int reach = i % 4 == 0 ? 4000 : 300;
        const int c0 = any(-50, 300), r0 = any(-50, 300);
        const int c1 = c0 + any(-reach, reach), r1 = r0 + any(-reach / 4, reach / 4);
        const bool swap = i % 2 == 1;  // rows and columns the other way round
        const int col0 = swap ? r0 : c0, row0 = swap ? c0 : r0;
        const int col1 = swap ? r1 : c1, row1 = swap ? c1 : r1;
        detail::CountedLine line(col0, row0, col1, row1);
        if (!line.Countable())
            continue;
        line.PrepareCounting();
        const int x = any(0, 250), y = any(0, 250);
        const CellRect clip{x, y, x + any(0, 60), y + any(0, 60)};
        const detail::ClippedWalk want = detail::PlanClippedWalk(col0, row0, col1, row1, clip);
        const detail::ClippedWalk got = line.WalkWithin(clip);
        const auto fields = [](const detail::ClippedWalk& w) {
            return w.steps < 0
                       ? std::vector<int>{-1}
                       : std::vector<int>{w.alongColumns, w.col,   w.row,       w.steps,
                                          w.minorStep,    w.error, w.errorMove, w.errorStay};
        };
        ASSERT_EQ(fields(got), fields(want))
            << "line " << col0 << "," << row0 << " to " << col1 << "," << row1 << " clip "
            << clip.col0 << "," << clip.row0 << " - " << clip.col1 << "," << clip.row1;
    }
}

// Random ascending, disjoint spans inside 0..cells-1, and their index.
struct RandomSpans {
    std::vector<CellSpan> spans;
    std::vector<std::uint16_t> next;
    RandomSpans(std::mt19937& random, int cells, int gapMax, int lengthMax) : next(cells) {
        for (int at = static_cast<int>(random() % gapMax);;) {
            const int last = at + static_cast<int>(random() % lengthMax);
            if (last >= cells) {
                break;
            }
            spans.push_back(CellSpan{at, last});
            at = last + 2 + static_cast<int>(random() % gapMax);
        }
        IndexSpans(spans.data(), static_cast<int>(spans.size()), cells, next.data());
    }
};

// Clearing a line, or a fan of lines from one cell to one far side, across the crossings of
// spans clears what walking it across every crossing rectangle clears: few wide spans and many
// narrow ones, steep and shallow lines, ends off the grid.
TEST(BitGridOps, LinesAndFansAcrossSpanPairsClearTheSameCells) {
    std::mt19937 random(11);
    Images expected(random);
    Images actual(random);
    for (int i = 0; i < 600; ++i) {
        const int gap = i % 2 == 0 ? 40 : 4;
        const RandomSpans cols(random, kWidth, gap, gap);
        const RandomSpans rows(random, kHeight, gap / 2 + 1, gap / 2 + 1);
        const SpanPairs pairs{cols.spans.data(),
                              rows.spans.data(),
                              cols.next.data(),
                              rows.next.data(),
                              static_cast<int>(cols.spans.size()),
                              static_cast<int>(rows.spans.size())};
        FillBits(expected.bitImage, true);
        FillBits(actual.bitImage, true);
        const bool alongRows = i % 4 < 2;  // far ends on one row, or on one column
        BeamFan fan{};
        fan.nearCol = alongRows ? static_cast<int>(random() % kWidth) - 2 : -1;
        fan.nearRow = alongRows ? kHeight : static_cast<int>(random() % kHeight);
        fan.count = static_cast<int>(random() % (kMaxFanBeams + 1));
        for (int k = 0; k < fan.count; ++k) {
            fan.farCol[k] = alongRows ? static_cast<int>(random() % (kWidth + 40)) - 20 : kWidth;
            fan.farRow[k] = alongRows ? -1 : static_cast<int>(random() % (kHeight + 20)) - 10;
            for (const CellSpan& c : cols.spans) {
                for (const CellSpan& r : rows.spans) {
                    ClearBitLineWithin(expected.bitImage, fan.nearCol, fan.nearRow, fan.farCol[k],
                                       fan.farRow[k], CellRect{c.first, r.first, c.last, r.last});
                }
            }
            if (i % 8 == 0) {
                ClearBitLineInPairs(actual.bitImage, pairs, fan.nearCol, fan.nearRow, fan.farCol[k],
                                    fan.farRow[k]);
            }
        }
        if (i % 8 != 0) {
            ClearBitFanInPairs(actual.bitImage, pairs, fan);
        }
        ASSERT_EQ(expected.bits, actual.bits) << "case " << i;
    }
}

// The passes over rectangles (the crossings of model 'L', engine D's rectangles) give the cells
// the byte grid gives, rectangle after rectangle into one shared scratch grid, rectangles on the
// view's edges included; each pass says whether its rectangle keeps a set cell (a rectangle
// two cells high has no interior and never does).
TEST(BitGridOps, RectanglePassesMatchTheByteGrid) {
    std::mt19937 random(86);
    const CellRect kRects[] = {{10, 5, 40, 30},          {35, 20, 90, 44},
                               {0, 0, 20, 15},           {120, 40, kWidth - 1, kHeight - 1},
                               {63, 0, 65, kHeight - 1}, {70, 10, 120, 11}};
    for (int i = 0; i < 20; ++i) {
        Images images(random);
        FillRect(images.image, kRects[0], 0);
        FillBitRect(images.bitImage, kRects[0], false);
        FillRect(images.image, kRects[1], 1);
        FillBitRect(images.bitImage, kRects[1], true);
        ASSERT_TRUE(images.Same()) << "fill, image " << i;
        EXPECT_FALSE(AnyBitIn(images.bitImage, CellRect{10, 5, 34, 19}));  // cleared, not refilled
        EXPECT_TRUE(AnyBitIn(images.bitImage, kRects[1]));
        for (const bool centre : {false, true}) {
            std::fill(images.byteScratch.begin(), images.byteScratch.end(), 0);
            std::fill(images.bitScratch.begin(), images.bitScratch.end(), 0);
            for (const CellRect& r : kRects) {
                ErodeCross(images.image, images.scratch, Shrunk(r), r, centre);
                const bool kept =
                    ErodeBitsCrossIn(images.bitImage, images.bitScratchView, Shrunk(r), r, centre);
                EXPECT_EQ(kept, AnyBitIn(images.bitImage, r)) << "erosion, image " << i;
            }
            EXPECT_FALSE(AnyBitIn(images.bitImage, kRects[5]));
            EXPECT_TRUE(images.Same()) << "erosion, image " << i;
        }
        Images outline(random);
        for (const CellRect& r : kRects) {
            KeepOutline(outline.image, outline.scratch, r, r);
            const bool kept = KeepBitOutlineIn(outline.bitImage, outline.bitScratchView, r, r);
            EXPECT_EQ(kept, AnyBitIn(outline.bitImage, r)) << "outline, image " << i;
        }
        EXPECT_TRUE(outline.Same()) << "outline, image " << i;
    }
}

// A rect's erosions and outline with its rows held a word each leave the cells the passes one
// rect at a time leave, and touch none outside it, and the rows they give hold all it keeps: rects
// on each edge of the view, across a word boundary, a whole word, too narrow or too low for an
// interior, at 0, 1 and 3 erosions, on images dense enough for cells to outlast the erosions.
TEST(BitGridOps, HeldRectPassesMatchThePassesOneAtATime) {
    std::mt19937 random(2027);
    const CellRect kRects[] = {{10, 5, 40, 30},          {40, 3, 103, 50},   {64, 0, 127, 59},
                               {0, 0, 20, 15},           {100, 20, 149, 59}, {120, 0, 149, 59},
                               {60, 10, 61, 40},         {70, 10, 120, 11},  {5, 7, 7, 9},
                               {86, 1, 149, kHeight - 2}};
    const BitGridView view = Images(random).bitImage;
    int keptAfterThree = 0;
    for (int i = 0; i < 12; ++i) {
        for (const CellRect& rect : kRects) {
            ASSERT_TRUE(HeldRectFits(view, rect));
            for (const int erosions : {0, 1, 3}) {
                Images expected(random, 0);
                expected.MakeBitsDense(random);
                std::vector<std::uint64_t> actual = expected.bits;
                for (int pass = 0; pass < erosions; ++pass) {
                    std::fill(expected.bitScratch.begin(), expected.bitScratch.end(), 0);
                    ErodeBitsCrossIn(expected.bitImage, expected.bitScratchView, Shrunk(rect), rect,
                                     true);
                }
                std::fill(expected.bitScratch.begin(), expected.bitScratch.end(), 0);
                KeepBitOutlineIn(expected.bitImage, expected.bitScratchView, Shrunk(rect), rect);
                const BitGridView held{actual.data(), kWords, kWidth, kHeight};
                const auto heldRows = std::make_unique<HeldRows>();
                const BitRows rows = ErodeThenKeepOutlineIn(held, rect, erosions, *heldRows);
                const bool kept = rows.first <= rows.last;
                ASSERT_EQ(expected.bits, actual) << "image " << i << ", rect from column "
                                                 << rect.col0 << ", " << erosions << " erosions";
                EXPECT_EQ(kept, AnyBitIn(held, rect));
                // Kept cells lie on the rows given, none when none is kept.
                const BitRows within = kept ? rows : BitRows{rect.row1 + 1, rect.row1};
                EXPECT_FALSE(
                    AnyBitIn(held, CellRect{rect.col0, rect.row0, rect.col1, within.first - 1}));
                EXPECT_FALSE(
                    AnyBitIn(held, CellRect{rect.col0, within.last + 1, rect.col1, rect.row1}));
                keptAfterThree += kept && erosions == 3;
            }
        }
    }
    EXPECT_GT(keptAfterThree, 12) << "cells outlast three erosions";
    EXPECT_FALSE(HeldRectFits(view, CellRect{0, 0, 64, 10})) << "65 cells wide";
    EXPECT_FALSE(HeldRectFits(view, CellRect{-1, 0, 10, 10}));
    EXPECT_FALSE(HeldRectFits(view, CellRect{100, 0, kWidth, 10}));
    EXPECT_FALSE(HeldRectFits(view, CellRect{0, 0, 10, kHeight}));
}

// Rects that share cells, taken pass by pass with their rows held a word each, leave the cells
// and the held rects the passes one rect at a time leave: rects overlapping along and across,
// nested, across a word boundary and on the view's edges, one clear from the start, at 0, 1 and
// 3 erosions; cells outside the rects (inside their box) are left as they were.
TEST(BitGridOps, HeldRectsThatShareCellsMatchThePassesOneAtATime) {
    std::mt19937 random(2028);
    const std::vector<std::vector<CellRect>> kGroups = {
        {{40, 3, 60, 30}, {55, 10, 80, 40}, {45, 28, 70, 50}},
        {{100, 0, 125, 20}, {120, 15, 149, kHeight - 1}, {100, 40, 118, kHeight - 1}},
        {{0, 5, 30, 40}, {10, 15, 20, 25}},
        {{60, 20, 70, 35}, {66, 20, 90, 35}, {86, 20, 100, 35}, {60, 34, 100, 50}}};
    int heldAfter = 0;
    for (int i = 0; i < 10; ++i) {
        for (const auto& rects : kGroups) {
            for (const int erosions : {0, 1, 3}) {
                Images expected(random);
                expected.MakeBitsDense(random);
                // The second rect of every other image starts clear.
                if (i % 2 == 1) {
                    FillBitRect(expected.bitImage, rects[1], false);
                }
                std::vector<std::uint64_t> actual = expected.bits;
                std::vector<bool> expectedHeld;
                for (const CellRect& r : rects) {
                    expectedHeld.push_back(AnyBitIn(expected.bitImage, r));
                }
                bool held[8];
                std::copy(expectedHeld.begin(), expectedHeld.end(), held);
                for (int pass = 0; pass <= erosions; ++pass) {
                    std::fill(expected.bitScratch.begin(), expected.bitScratch.end(), 0);
                    for (std::size_t k = 0; k < rects.size(); ++k) {
                        if (expectedHeld[k]) {
                            const CellRect& r = rects[k];
                            expectedHeld[k] =
                                pass < erosions
                                    ? ErodeBitsCrossIn(expected.bitImage, expected.bitScratchView,
                                                       Shrunk(r), r, true)
                                    : KeepBitOutlineIn(expected.bitImage, expected.bitScratchView,
                                                       Shrunk(r), r);
                        }
                    }
                }
                const BitGridView view{actual.data(), kWords, kWidth, kHeight};
                ASSERT_TRUE(HeldRectsFit(view, rects));
                const auto heldRows = std::make_unique<HeldRows>();
                ErodeThenKeepOutlineInEach(view, rects, std::span<bool>(held, rects.size()),
                                           erosions, *heldRows);
                ASSERT_EQ(expected.bits, actual)
                    << "image " << i << ", rects from column " << rects[0].col0 << ", " << erosions
                    << " erosions";
                for (std::size_t k = 0; k < rects.size(); ++k) {
                    EXPECT_EQ(held[k], expectedHeld[k]) << "rect " << k;
                    heldAfter += held[k] && erosions == 3;
                }
            }
        }
    }
    EXPECT_GT(heldAfter, 20) << "rects keep cells after three erosions";
    const BitGridView view = Images(random).bitImage;
    EXPECT_FALSE(HeldRectsFit(view, std::vector<CellRect>{{0, 0, 10, 10}, {60, 0, 70, 10}}));
    EXPECT_FALSE(HeldRectsFit(view, std::vector<CellRect>{}));
}

constexpr VectorWidth kWidths[] = {VectorWidth::kPortable, VectorWidth::kAvx2, VectorWidth::kAvx512,
                                   VectorWidth::kAvx512Vbmi};

std::uint64_t RandomWord(std::mt19937& random) {
    return std::uint64_t{random()} << 32 | random();
}

// A line from the edge row 0 to the last row moved `reach` cells across, walked with the
// clipped walk; `from` shifts it along the rows (walks that start above the view or end below
// it).
struct TestLine {
    int col0;
    int reach;
    int from;
};

// Each line's cells ORed one at a time, the source row moved by the cell's column into the
// cell's row, against every vector width's walks a row at a time: rows of 26 words (the widest
// image's) and of 3, lines that stay in one column, lean either way, move the row past either
// end, start above the image or end below it, and more walks than a body takes at once; and the
// same walks written over an image of stale cells, where rows no walk reaches end up empty
// (above the walks and below them).
TEST(BitGridOps, ShiftedRowWalksOrWhatTheLinesCellsOrOneByOne) {
    std::mt19937 random(87);
    constexpr int kSources = 131;
    static PaddedBitRows<kSources> sources{};
    for (const int width : {1617, 150}) {
        const int words = BitWordsFor(width);
        const int height = width == 1617 ? 300 : 60;
        for (int g = 0; g < kSources; ++g) {
            for (int k = 0; k < words; ++k) {
                sources.Row(g)[k] = RandomWord(random) & (random() % 3 == 0 ? 0 : ~0ull);
            }
        }
        const int far = std::min(297, height - 2);
        std::vector<TestLine> lines = {
            {0, 0, 0},           {0, far, 0},         {0, -far, 0},         {5, 40, -20},
            {-3, -9, 25},        {width - 2, far, 0}, {width + 1, -far, 0}, {-width - 5, 3, 0},
            {60, height - 2, 0}, {1, 2 - height, 7}};
        while (lines.size() < kSources) {
            lines.push_back({static_cast<int>(random() % width),
                             static_cast<int>(random() % (2 * height - 3)) - (height - 2),
                             static_cast<int>(random() % 40) - 20});
        }
        std::vector<std::uint64_t> expected(static_cast<std::size_t>(words * height));
        // Of the line that starts on row 25 alone (the rows above it hold nothing), and of the
        // one that ends 20 rows before the last (nothing below it).
        constexpr std::size_t kLate = 4;
        constexpr std::size_t kEarly = 3;
        std::vector<std::uint64_t> expectedLate(expected.size());
        std::vector<std::uint64_t> expectedEarly(expected.size());
        const CellRect anywhere{-(1 << 20), -(1 << 20), 1 << 20, 1 << 20};
        std::vector<ShiftedRowWalk> walks;
        for (std::size_t g = 0; g < lines.size(); ++g) {
            const TestLine& l = lines[g];
            const detail::ClippedWalk w = detail::PlanClippedWalk(l.col0, l.from, l.col0 + l.reach,
                                                                  l.from + height - 1, anywhere);
            ASSERT_FALSE(w.alongColumns) << "line " << g << " steps along the rows";
            walks.push_back(ShiftedRowWalk{sources.Row(static_cast<int>(g)), nullptr, w.row,
                                           w.row + w.steps, w.col, w.minorStep, w.error,
                                           w.errorMove, w.errorStay});
            int col = w.col;
            int err = w.error;
            for (int row = w.row; row <= w.row + w.steps; ++row) {
                if (row >= 0 && row < height) {
                    for (std::vector<std::uint64_t>* image :
                         {&expected, &expectedLate, &expectedEarly}) {
                        if (image == &expected || (image == &expectedLate && g == kLate) ||
                            (image == &expectedEarly && g == kEarly)) {
                            OrShiftedBits(BitGridView{image->data(), words, width, height}.Row(row),
                                          sources.Row(static_cast<int>(g)), words, col);
                        }
                    }
                }
                const bool move = err >= 0;
                col += move ? w.minorStep : 0;
                err += move ? w.errorMove : w.errorStay;
            }
        }
        ASSERT_EQ(lines[kLate].from, 25);
        ASSERT_EQ(lines[kEarly].from, -20);
        std::vector<std::uint64_t> moved(kSources * kMaxRowWords);
        // The walks with room to move their rows in, as they stand before they are walked.
        const auto fresh = [&](std::vector<ShiftedRowWalk> these) {
            for (std::size_t g = 0; g < these.size(); ++g) {
                these[g].moved = moved.data() + g * kMaxRowWords;
            }
            return these;
        };
        for (const VectorWidth vectors : kWidths) {
            if (!VectorWidthRuns(vectors)) {
                continue;
            }
            std::vector<ShiftedRowWalk> these = fresh(walks);
            std::vector<std::uint64_t> got(expected.size());
            OrShiftedRowWalks(BitGridView{got.data(), words, width, height}, these, vectors);
            EXPECT_EQ(got, expected)
                << "width " << width << ", vectors " << static_cast<int>(vectors);
            // Written over an image of stale cells: every walk, and the late one alone.
            std::vector<std::uint64_t> drawn(expected.size(), ~0ull);
            these = fresh(walks);
            DrawShiftedRowWalks(BitGridView{drawn.data(), words, width, height}, these, vectors);
            EXPECT_EQ(drawn, expected)
                << "drawn, width " << width << ", vectors " << static_cast<int>(vectors);
            for (const auto& [alone, image] :
                 {std::pair{kLate, &expectedLate}, std::pair{kEarly, &expectedEarly}}) {
                std::fill(drawn.begin(), drawn.end(), ~0ull);
                these = fresh({walks[alone]});
                DrawShiftedRowWalks(BitGridView{drawn.data(), words, width, height}, these,
                                    vectors);
                EXPECT_EQ(drawn, *image) << "walk " << alone << " alone, width " << width
                                         << ", vectors " << static_cast<int>(vectors);
            }
        }
    }
}

// The transpose cell by cell against every vector width's, whole and on one area, with sides
// that are not whole words and rows that hold more cells than the columns reach.
TEST(BitGridOps, TransposedBitsAreTheSameAtEveryVectorWidth) {
    std::mt19937 random(88);
    constexpr int kCols = 150;  // the columns image: kCols rows of BitWordsFor(kRowsHigh) words
    constexpr int kRowsHigh = 100;
    const int columnWords = BitWordsFor(kRowsHigh);
    std::vector<std::uint64_t> columns(static_cast<std::size_t>(columnWords * kCols));
    const BitGridView columnView{columns.data(), columnWords, kRowsHigh, kCols};
    for (int c = 0; c < kCols; ++c) {
        for (int r = 0; r < kRowsHigh; ++r) {
            if (random() % 3 == 0) {
                columnView.Set(r, c);
            }
        }
    }
    constexpr int kWidthOut = 130;  // the rows image: fewer cells across than the columns hold
    constexpr int kHeightOut = 150;
    const int rowWords = BitWordsFor(kWidthOut);
    for (const CellRect area : {CellRect{0, 0, INT_MAX, INT_MAX}, CellRect{64, 70, 100, 140}}) {
        std::vector<std::uint64_t> start(static_cast<std::size_t>(rowWords * kHeightOut));
        for (std::uint64_t& w : start) {
            w = RandomWord(random) & RandomWord(random) & RandomWord(random);
        }
        for (int row = 0; row < kHeightOut; ++row) {
            start[static_cast<std::size_t>(row * rowWords + rowWords - 1)] &= (1ull << 2) - 1;
        }
        std::vector<std::uint64_t> expected = start;
        const BitGridView expectedView{expected.data(), rowWords, kWidthOut, kHeightOut};
        for (int row = 0; row < kHeightOut; ++row) {
            for (int col = 0; col < kWidthOut; ++col) {
                const bool inArea = col / 64 >= area.col0 / 64 && col / 64 <= area.col1 / 64 &&
                                    row / 64 >= area.row0 / 64 && row / 64 <= area.row1 / 64;
                if (inArea && columnView.Get(row, col)) {
                    expectedView.Set(col, row);
                }
            }
        }
        for (const VectorWidth vectors : kWidths) {
            if (!VectorWidthRuns(vectors)) {
                continue;
            }
            std::vector<std::uint64_t> got = start;
            OrTransposedBits(columnView, BitGridView{got.data(), rowWords, kWidthOut, kHeightOut},
                             area, vectors);
            EXPECT_EQ(got, expected) << "vectors " << static_cast<int>(vectors);
        }
    }
}

TEST(BitGridOps, ZeroOrNonzeroBytesInRectsSetTheirCellsAndNoOthers) {
    // Counts of one byte a cell, a zero in three, their zero cells or the others set; rects of
    // every shape, at the grid's edges too, where the sixteen-byte reads must stop at the last
    // row's last byte; a word wide across two words and at the last row's end, and a cell wider.
    std::mt19937 random(1046);
    std::vector<std::uint8_t> counts(kWidth * kHeight);
    for (std::uint8_t& c : counts) {
        c = random() % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
    }
    const CellRect rects[] = {{0, 0, kWidth - 1, kHeight - 1},
                              {kWidth - 5, kHeight - 3, kWidth - 1, kHeight - 1},
                              {63, 10, 64, 12},
                              {1, 0, 0, 5},
                              {130, 59, 149, 59},
                              {-4, -2, 20, 3},
                              {17, 30, 17, 30},
                              {30, 0, 93, 4},
                              {86, 55, 149, 59},
                              {85, 50, 149, 59}};
    std::vector<CellRect> all(std::begin(rects), std::end(rects));
    for (int k = 0; k < 40; ++k) {
        const int c0 = static_cast<int>(random() % kWidth);
        const int r0 = static_cast<int>(random() % kHeight);
        all.push_back(CellRect{c0, r0, c0 + static_cast<int>(random() % 40),
                               r0 + static_cast<int>(random() % 8)});
    }
    for (const bool nonzero : {false, true}) {
        for (const CellRect& rect : all) {
            std::vector<std::uint64_t> words(kWords * kHeight);
            BitGridView bits{words.data(), kWords, kWidth, kHeight};
            bits.Set(5, 5);  // cells already set stay so
            if (nonzero)
                OrBitsOfNonzeroBytesIn(counts.data(), kWidth, bits, rect);
            else
                OrBitsOfZeroBytesIn(counts.data(), kWidth, bits, rect);
            for (int row = 0; row < kHeight; ++row) {
                for (int col = 0; col < kWidth; ++col) {
                    const bool inRect = col >= rect.col0 && col <= rect.col1 && row >= rect.row0 &&
                                        row <= rect.row1;
                    const bool expected =
                        (inRect &&
                         (counts[static_cast<std::size_t>(row * kWidth + col)] == 0) != nonzero) ||
                        (col == 5 && row == 5);
                    ASSERT_EQ(bits.At(col, row), expected)
                        << "cell " << col << "," << row << " of rect " << rect.col0 << ","
                        << rect.row0 << " - " << rect.col1 << "," << rect.row1
                        << (nonzero ? " nonzero" : "");
                }
            }
        }
    }
}

// A row's run of beam counts moved eight at a time gives the counts and flipped bits of the
// same cells stepped one by one: runs from every place in a word (eight cells that spill into
// the next word, a run that ends on the row's last cell), short runs and the last few cells of
// long ones (moved as eight with the others kept, or one by one near the row's end), counts of
// 0, 1 and 255 that reach, leave or wrap past 0, beams counted in and out.
TEST(BeamCover, ARowRunMovesItsCountsAndFlipsTheirBitsAsItsCellsOneByOne) {
    std::mt19937 random(1073);
    const std::uint8_t values[] = {0, 1, 2, 254, 255};
    struct Run {
        int first;
        int last;
    };
    const Run runs[] = {{0, 0},     {0, 7},     {1, 9},     {56, 63},   {57, 64},
                        {60, 75},   {63, 70},   {64, 127},  {100, 149}, {142, 149},
                        {5, 146},   {120, 126}, {3, 4},     {62, 65},   {61, 63},
                        {141, 142}, {146, 149}, {149, 149}, {10, 22}};
    for (const Run run : runs) {
        for (const bool in : {true, false}) {
            std::vector<std::uint8_t> counts(kWidth * kHeight);
            for (std::uint8_t& c : counts)
                c = random() % 2 == 0 ? values[random() % 5] : static_cast<std::uint8_t>(random());
            std::vector<std::uint64_t> words(kWords * kHeight);
            for (std::uint64_t& w : words)
                w = (std::uint64_t{random()} << 32) ^ random();
            std::vector<std::uint8_t> expectedCounts = counts;
            std::vector<std::uint64_t> expectedWords = words;
            const BitGridView expectedBits{expectedWords.data(), kWords, kWidth, kHeight};
            const int row = 7;
            for (int col = run.first; col <= run.last; ++col) {
                std::uint8_t& count = expectedCounts[static_cast<std::size_t>(row * kWidth + col)];
                if (in ? count++ == 0 : --count == 0)
                    expectedBits.Row(row)[col / kBitsPerWord] ^= std::uint64_t{1}
                                                                 << (col % kBitsPerWord);
            }
            const BeamCoverView cover{counts.data(), kWidth,
                                      BitGridView{words.data(), kWords, kWidth, kHeight}};
            CountRowRun(cover, row, run.first, run.last, in);
            EXPECT_EQ(counts, expectedCounts) << run.first << "-" << run.last << " in " << in;
            EXPECT_EQ(words, expectedWords) << run.first << "-" << run.last << " in " << in;
        }
    }
}

// The distance-2 cross erosion on bits at every vector width against the byte grid's, on
// images mostly shadowed (so that crosses are found), over the whole view, rectangles at its
// edges and one past them; the rows given a mark are listed. Rows of one word, of some words
// with the last partly used, of exactly two vectors' words, of three and four vectors' words
// with the last vector partly used, and of the widest row a row set holds.
TEST(BitGridOps, CrossMarksAreTheByteGridsAtEveryVectorWidth) {
    std::mt19937 random(89);
    for (const int wide : {40, 300, 808, 1024, 1100, 1617, 2048}) {
        constexpr int kHigh = 70;
        const int words = BitWordsFor(wide);
        const CellRect interiors[] = {{0, 0, wide - 1, kHigh - 1},
                                      {1, 1, wide - 2, kHigh - 2},
                                      {60, 10, 130, 40},
                                      {250, 50, wide + 10, kHigh + 10},
                                      {-5, -5, 3, 3},
                                      {wide / 2, 20, wide - 3, 60}};
        for (int image = 0; image < 6; ++image) {
            std::vector<std::uint8_t> bytes(wide * kHigh);
            std::vector<std::uint64_t> bits(static_cast<std::size_t>(words * kHigh));
            const GridView byteView{bytes.data(), wide, wide, kHigh};
            const BitGridView bitView{bits.data(), words, wide, kHigh};
            for (int row = 0; row < kHigh; ++row) {
                for (int col = 0; col < wide; ++col) {
                    const bool shadowed = random() % 10 < 7u + image % 3;
                    byteView.At(col, row) = shadowed ? 0 : 1;
                    if (shadowed) {
                        bitView.Set(col, row);
                    }
                }
            }
            for (const CellRect& interior : interiors) {
                std::vector<std::uint8_t> byteMarks(bytes.size());
                MarkEmptyCross2(byteView, GridView{byteMarks.data(), wide, wide, kHigh}, interior);
                for (const VectorWidth vectors : kWidths) {
                    if (!VectorWidthRuns(vectors)) {
                        continue;
                    }
                    std::vector<std::uint64_t> marks(bits.size());
                    const BitGridView markView{marks.data(), words, wide, kHigh};
                    BitRowSet rows{};
                    MarkBitsCross2(bitView, markView, interior, &rows, vectors);
                    int differing = 0;
                    for (int row = 0; row < kHigh; ++row) {
                        bool any = false;
                        for (int col = 0; col < wide; ++col) {
                            differing +=
                                markView.At(col, row) != (byteMarks[row * wide + col] != 0);
                            any = any || markView.At(col, row);
                        }
                        EXPECT_EQ(any, ((rows[row / 64] >> (row % 64)) & 1u) != 0) << "row " << row;
                    }
                    EXPECT_EQ(differing, 0) << "width " << wide << ", image " << image
                                            << ", vectors " << static_cast<int>(vectors);
                }
            }
        }
    }
}

// Eroding again only some rows, over marks left by an earlier erosion and others, gives each of
// those rows what clearing it and eroding it alone gives, and its mark in the row set, at every
// vector width; the other rows and their marks stay as they were. Row sets scattered, in runs,
// at the view's first and last rows, past the interior, on rows with no set cell, and empty;
// marks whose rows lie one after another and marks with room between their rows.
TEST(BitGridOps, RemarkedRowsAreThoseRowsErodedAfresh) {
    std::mt19937 random(311);
    for (const int wide : {40, 300, 808, 1100, 1617, 2048}) {
        constexpr int kHigh = 70;
        const int words = BitWordsFor(wide);
        std::vector<std::uint64_t> bits(static_cast<std::size_t>(words * kHigh));
        const BitGridView empty{bits.data(), words, wide, kHigh};
        for (int row = 0; row < kHigh; ++row)
            for (int col = 0; col < wide; ++col)
                if (random() % 10 < 8u)
                    empty.Set(col, row);
        // Rows with no set cell, which mark nothing.
        for (const int row : {10, 11, 40})
            std::fill_n(empty.Row(row), words, std::uint64_t{0});
        const CellRect interior{1, 1, wide - 2, kHigh - 2};
        const auto scattered = [&](unsigned oneIn) {
            std::vector<int> rows;
            for (int row = 0; row < kHigh; ++row)
                if (random() % oneIn == 0)
                    rows.push_back(row);
            return rows;
        };
        const std::vector<int> rowSets[] = {
            scattered(2),
            scattered(7),
            {0, 1, 2, 3, 10, 11, 30, 31, 32, 40, kHigh - 2, kHigh - 1},
            {}};
        for (const auto& [rows, pad] :
             {std::pair{rowSets[0], 0}, std::pair{rowSets[1], 2}, std::pair{rowSets[2], 0},
              std::pair{rowSets[2], 2}, std::pair{rowSets[3], 0}}) {
            const int stride = words + pad;
            BitRowSet given{};
            for (int row : rows)
                given[row / 64] |= std::uint64_t{1} << (row % 64);
            // Marks to start from: an erosion of another image, and stray cells and rows.
            std::vector<std::uint64_t> start(static_cast<std::size_t>(stride * kHigh));
            BitRowSet startRows{};
            for (std::uint64_t& w : start)
                w = random() & random();
            startRows[0] = 0x5555555555555555u;
            startRows[1] = random();
            // What each row given and inside the interior should hold.
            std::vector<std::uint64_t> expected = start;
            BitRowSet expectedRows;
            std::copy(std::begin(startRows), std::end(startRows), std::begin(expectedRows));
            const BitGridView expectedView{expected.data(), stride, wide, kHigh};
            for (int row : rows) {
                if (row < interior.row0 || row > interior.row1)
                    continue;
                std::fill_n(expectedView.Row(row), words, std::uint64_t{0});
                expectedRows[row / 64] &= ~(std::uint64_t{1} << (row % 64));
                MarkBitsCross2(empty, expectedView, CellRect{1, row, wide - 2, row}, &expectedRows,
                               VectorWidth::kPortable);
            }
            for (const VectorWidth vectors : kWidths) {
                if (!VectorWidthRuns(vectors))
                    continue;
                std::vector<std::uint64_t> marks = start;
                BitRowSet marked;
                std::copy(std::begin(startRows), std::end(startRows), std::begin(marked));
                RemarkBitsCross2(empty, BitGridView{marks.data(), stride, wide, kHigh}, interior,
                                 given, marked, vectors);
                EXPECT_EQ(marks, expected) << "width " << wide << ", vectors "
                                           << static_cast<int>(vectors) << ", rows " << rows.size();
                EXPECT_TRUE(
                    std::equal(std::begin(marked), std::end(marked), std::begin(expectedRows)))
                    << "width " << wide << ", vectors " << static_cast<int>(vectors);
            }
        }
    }
}

}  // namespace
}  // namespace yolusb::engines
