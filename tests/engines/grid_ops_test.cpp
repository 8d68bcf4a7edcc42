/*
 * Tests the grid operations: line walks that clear or add along Bresenham cells, cross-shaped
 * erosion and dilation, outline tracing into blob records, sorting blobs by area, and marking
 * cells whose cross of reach two is empty. Picture builds a small grid from strings and turns it
 * back into rows, so a failed EXPECT_EQ prints two pictures side by side. Most tests check a
 * clipped, whole-view or partial variant against the general operation or against a brute-force
 * loop written here, over many sizes, slopes and clips. Scratch grids are zeroed before each
 * general pass that reads them, except where a test means to leave them dirty.
 */
#include "yolusb/engines/grid_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "support/packed_value.h"

namespace yolusb::engines {
namespace {

// A small grid drawn as rows of '#' (set) and '.' (clear).
struct Picture {
    int width;
    int height;
    // Row-major, one byte per cell, index row * width + col; Rows draws any nonzero value as '#'.
    std::vector<std::uint8_t> cells;

    // Fills every cell with `fill`; the line tests start from 1 so the cells a walk clears show up
    // as '.'.
    Picture(int w, int h, std::uint8_t fill) : width(w), height(h), cells(w * h, fill) {}
    // Width comes from the first row, so `rows` must be non-empty and all rows the same length;
    // any character but '#' becomes 0.
    explicit Picture(const std::vector<std::string>& rows)
        : width(static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())) {
        for (const std::string& row : rows) {
            for (char c : row) {
                cells.push_back(c == '#');
            }
        }
    }
    // The view holds `cells.data()`, so it is only valid until `cells` is resized or the picture
    // goes away.
    GridView View() { return GridView{cells.data(), width, width, height}; }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c) {
                row += cells[r * width + c] ? '#' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// On a 6 x 3 all-set picture, the shallow line (0,0)-(5,2) clears two cells per row: columns 0-1,
// then 2-3, then 4-5. The reversed ends must clear the same cells, and the off-grid diagonal only
// clears (0,0), (1,1) and (2,2).
TEST(ClearLine, ClearsTheBresenhamCellsWhicheverEndComesFirst) {
    struct Case {
        std::string name;
        int c0, r0, c1, r1;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"shallow", 0, 0, 5, 2, {"..####", "##..##", "####.."}},
        {"shallow reversed", 5, 2, 0, 0, {"..####", "##..##", "####.."}},
        {"steep", 1, 2, 2, 0, {"##.###", "#.####", "#.####"}},
        {"single cell", 3, 1, 3, 1, {"######", "###.##", "######"}},
        {"beyond the grid on both ends", -4, -4, 9, 9, {".#####", "#.####", "##.###"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(6, 3, 1);
        ClearLine(p.View(), c.c0, c.r0, c.c1, c.r1);
        EXPECT_EQ(p.Rows(), c.expected);
    }
}

// The clipped walk starts part-way along the line: it must land on exactly the cells the full
// walk would, for every slope, direction and clip, including lines that leave the grid.
TEST(ClearLine, WithinAClipClearsExactlyTheFullLinesCellsInsideIt) {
    // The clips are the whole grid, an inner box, one column, one row, boxes that overhang the
    // bottom-right and top-left edges, and an inverted box (col0 20 > col1 10) whose inside is
    // empty, so nothing may be cleared.
    const std::vector<CellRect> clips = {{0, 0, 39, 29},  {5, 3, 20, 17},   {13, 0, 13, 29},
                                         {0, 11, 39, 11}, {30, 25, 50, 40}, {-5, -5, 2, 2},
                                         {20, 10, 10, 20}};
    // The endpoints step past both edges: c0 runs -7, 6, 19, 32, 45 and r0 runs -3 to 33 on a 40 x
    // 30 grid.
    for (int c0 = -7; c0 <= 45; c0 += 13) {
        for (int r0 = -3; r0 <= 33; r0 += 9) {
            for (int c1 = -2; c1 <= 43; c1 += 5) {
                for (int r1 = 0; r1 <= 29; r1 += 4) {
                    for (const CellRect& clip : clips) {
                        Picture full(40, 30, 1);
                        ClearLine(full.View(), c0, r0, c1, r1);
                        Picture expected(40, 30, 1);
                        // The reference is all set except inside the clip, where it copies what
                        // the full walk left.
                        for (int r = 0; r < 30; ++r) {
                            for (int c = 0; c < 40; ++c) {
                                const bool inside = c >= clip.col0 && c <= clip.col1 &&
                                                    r >= clip.row0 && r <= clip.row1;
                                if (inside) {
                                    expected.cells[r * 40 + c] = full.cells[r * 40 + c];
                                }
                            }
                        }
                        Picture clipped(40, 30, 1);
                        ClearLineWithin(clipped.View(), c0, r0, c1, r1, clip);
                        if (clipped.cells == expected.cells)
                            continue;  // the pictures are drawn only to show a difference
                        // ASSERT ends the test at the first mismatching combination instead of
                        // reporting thousands of them.
                        ASSERT_EQ(clipped.Rows(), expected.Rows())
                            << "(" << c0 << "," << r0 << ")-(" << c1 << "," << r1 << ") clip "
                            << clip.col0 << "," << clip.row0 << "," << clip.col1 << ","
                            << clip.row1;
                    }
                }
            }
        }
    }
}

// The whole-view passes must match the general ones even when their scratch holds leftovers.
TEST(Morphology, WholeViewErosionAndDilationMatchTheGeneralOnesWithADirtyScratch) {
    // The sizes go down to a single cell and a two-column strip, so edge handling is tested where
    // edges make up the whole view.
    for (const auto& [w, h] :
         {std::pair{1, 1}, std::pair{2, 5}, std::pair{3, 3}, std::pair{17, 9}, std::pair{40, 23}}) {
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(w * 31 + h);
        // A linear congruential step seeded per size; `seed >> 24` keeps the top 8 bits, 0..255.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 24;
        };
        Picture general(w, h, 0);
        for (auto& c : general.cells) {
            // About 200 of 256 cells get a value of 1 to 3, so the passes are tested on nonzero
            // values other than 1.
            c = next() < 200 ? static_cast<std::uint8_t>(1 + next() % 3) : 0;
        }
        Picture whole = general;
        Picture cleanScratch(w, h, 0);
        Picture dirtyScratch(w, h, 0);
        // Random scratch bytes: the whole-view passes must give the same result without first
        // clearing their scratch.
        for (auto& c : dirtyScratch.cells) {
            c = static_cast<std::uint8_t>(next());
        }
        const CellRect all = WholeView(general.View());
        Picture dilateGeneral = general;
        Picture dilateWhole = general;
        ErodeCross(general.View(), cleanScratch.View(), Shrunk(all), all, false);
        ErodeCrossWhole(whole.View(), dirtyScratch.View());
        EXPECT_EQ(whole.cells, general.cells) << "erosion " << w << " x " << h;

        // A fresh zeroed scratch, because cleanScratch now holds what the general erosion wrote;
        // dirtyScratch is reused as it is.
        Picture clean(w, h, 0);
        DilateCross(dilateGeneral.View(), clean.View(), Shrunk(all), all);
        DilateCrossWhole(dilateWhole.View(), dirtyScratch.View());
        EXPECT_EQ(dilateWhole.cells, dilateGeneral.cells) << "dilation " << w << " x " << h;
    }
}

// Erosion followed by dilation: the 5 x 5 block erodes to 3 x 3 and the one-wide column vanishes.
// Dilation with the cross then grows the 3 x 3 back to 5 x 5 without its four corners.
TEST(Morphology, OpeningRemovesThinLinesAndKeepsSolidBlocks) {
    Picture p({
        "..........",
        ".#####....",
        ".#####..#.",
        ".#####..#.",
        ".#####..#.",
        ".#####....",
        "..........",
    });
    Picture scratch(p.width, p.height, 0);
    const CellRect all = WholeView(p.View());
    ErodeCross(p.View(), scratch.View(), Shrunk(all), all, true);
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{
                            "..........",
                            "..........",
                            "..###.....",
                            "..###.....",
                            "..###.....",
                            "..........",
                            "..........",
                        }));
    // Zeroed because the erosion left its own contents in the scratch.
    scratch.cells.assign(scratch.cells.size(), 0);
    DilateCross(p.View(), scratch.View(), Shrunk(all), all);
    EXPECT_EQ(p.Rows(), (std::vector<std::string>{
                            "..........",
                            "..###.....",
                            ".#####....",
                            ".#####....",
                            ".#####....",
                            "..###.....",
                            "..........",
                        }));
}

// KeepOutline leaves the 4 x 4 block's ring of 16 - 4 = 12 cells. The isolated cell yields no
// blob, so exactly one record is expected.
TEST(TraceOutlines, OneBlobPerOutlineAndNoneForAnIsolatedCell) {
    Picture p({
        "..........",
        ".####.....",
        ".####...#.",
        ".####.....",
        ".####.....",
        "..........",
    });
    Picture scratch(p.width, p.height, 0);
    const CellRect all = WholeView(p.View());
    KeepOutline(p.View(), scratch.View(), Shrunk(all), all);
    // Reset so TraceOutlines starts with no cell marked as visited.
    scratch.cells.assign(scratch.cells.size(), 0);
    BlobRecord blobs[4]{};
    const int count = TraceOutlines(p.View(), scratch.View(), Shrunk(all), blobs, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(enginetest::ValueOf(blobs[0].minX), 1);
    EXPECT_EQ(enginetest::ValueOf(blobs[0].minY), 1);
    EXPECT_EQ(enginetest::ValueOf(blobs[0].maxX), 4);
    EXPECT_EQ(enginetest::ValueOf(blobs[0].maxY), 4);
    EXPECT_EQ(enginetest::ValueOf(blobs[0].count), 12) << "each outline cell counted once";
    // The ring's columns sum to 2 * (1+2+3+4) + 2 * (1+4) = 30, and 30 / 12 truncates to 2.
    EXPECT_EQ(blobs[0].sumX / enginetest::ValueOf(blobs[0].count), 2);
    // The bounds 1..4 give 9, i.e. (4-1) * (4-1), not the 16 cells covered.
    EXPECT_EQ(blobs[0].Area(), 9);
}

// There are three 2 x 2 blocks, the last on the right edge, but the span only has room for two
// records. The third array element checks that nothing is written past the span.
TEST(TraceOutlines, AFullTableTakesNoMoreBlobs) {
    Picture p({
        "...........",
        ".##..##..##",
        ".##..##..##",
        "...........",
    });
    Picture scratch(p.width, p.height, 0);
    BlobRecord blobs[3]{};
    blobs[2].count = -7;  // sentinel past the table handed over
    const int count = TraceOutlines(p.View(), scratch.View(), WholeView(p.View()),
                                    std::span<BlobRecord>(blobs, 2), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(enginetest::ValueOf(blobs[2].count), -7);
}

TEST(SortBlobsByArea, TheLargestFirstAreThoseOfTheFullStableSort) {
    std::vector<BlobRecord> blobs;
    for (int i = 0; i < 60; ++i) {
        // `(i * 37) % 11` takes the values 0..10, each about five or six times among 60 blobs.
        // sumX holds the original index, so ties are told apart.
        const int side = (i * 37) % 11;  // many equal areas
        blobs.push_back(BlobRecord{0, 0, side, side, i, 0, 1});
    }
    std::vector<BlobRecord> full = blobs;
    SortBlobsByArea(full);
    // Only the first 40 entries are compared; the rest of a partial sort has no required order.
    SortLargestBlobs(blobs, 40);
    for (std::size_t k = 0; k < 40; ++k)
        EXPECT_EQ(enginetest::ValueOf(blobs[k].sumX), enginetest::ValueOf(full[k].sumX)) << k;
}

TEST(SortBlobsByArea, LargestFirstAndEqualAreasKeepTheirOrder) {
    auto blob = [](int w, int h, int tag) { return BlobRecord{0, 0, w, h, tag, 0, 1}; };
    // The areas are 4, 25, 4, 9 and 4, so the stable order is tags 2, 4, then the three 4s as
    // given: 1, 3, 5.
    BlobRecord blobs[] = {blob(2, 2, 1), blob(5, 5, 2), blob(1, 4, 3), blob(3, 3, 4),
                          blob(4, 1, 5)};
    SortBlobsByArea(blobs);
    std::vector<int> tags;
    for (const BlobRecord& b : blobs) {
        tags.push_back(b.sumX);
    }
    EXPECT_EQ(tags, (std::vector<int>{2, 4, 1, 3, 5}));
}

// The add-with-wrap walk is the clear walk with another cell operation: the same cells, for
// lines inside, across and beyond the view.
TEST(AddLine, AddsOnTheCellsTheClearWalkClearsAndSubtractingRestoresThem) {
    const struct {
        int c0, r0, c1, r1;
    } lines[] = {{0, 0, 11, 7},  {11, 0, 0, 7}, {3, -4, 8, 12},
                 {-5, 3, 20, 5}, {6, 6, 6, 6},  {-3, -3, -1, -1}};
    for (const auto& l : lines) {
        SCOPED_TRACE(std::to_string(l.c0) + "," + std::to_string(l.r0) + " " +
                     std::to_string(l.c1) + "," + std::to_string(l.r1));
        Picture cleared(12, 8, 1);
        ClearLineWithin(cleared.View(), l.c0, l.r0, l.c1, l.r1, WholeView(cleared.View()));
        Picture added(12, 8, 0);
        AddLineWithin(added.View(), l.c0, l.r0, l.c1, l.r1, WholeView(added.View()), 1);
        // Starting from zero, adding 1 along the line makes exactly the cleared cells 1.
        for (std::size_t i = 0; i < added.cells.size(); ++i)
            EXPECT_EQ(added.cells[i], cleared.cells[i] == 0 ? 1 : 0) << i;
        // 8-bit wrap: 0 - 1 = 255, and adding back gives 0 again.
        AddLineWithin(added.View(), l.c0, l.r0, l.c1, l.r1, WholeView(added.View()), 255);
        // Two additions of 255 on a line cell go 1 -> 0 -> 255 in 8 bits; cells off the line stay
        // 0.
        AddLineWithin(added.View(), l.c0, l.r0, l.c1, l.r1, WholeView(added.View()), 255);
        for (std::size_t i = 0; i < added.cells.size(); ++i)
            EXPECT_EQ(added.cells[i], cleared.cells[i] == 0 ? 255 : 0) << i;
    }
}

// The centre cell is not part of its cross, so lit (0,0) is still marked. Cell (4,3) is not marked
// because (4,2), two rows up, is lit. Cell (0,4) is marked: its in-view arms are all zero and the
// rest lies off the view.
TEST(MarkEmptyCross2, MarksCellsWhoseCrossOfReachTwoIsEmptyWithCellsOffTheViewEmpty) {
    // '#' is non-zero (lit), '.' zero (shadowed).
    Picture image({
        "#.......#",
        ".........",
        "....#....",
        ".........",
        ".........",
    });
    Picture marks(9, 5, 0);
    MarkEmptyCross2(image.View(), marks.View(), WholeView(image.View()));
    EXPECT_EQ(marks.Rows(), (std::vector<std::string>{
                                "#..#.#..#",
                                ".###.###.",
                                ".#..#..#.",
                                "####.####",
                                "####.####",
                            }));
}

// The same marks as testing every cell's cross one by one, on wide images of sparse values of
// every size (0x80 and 0xFF included), within any interior, keeping marks already set.
TEST(MarkEmptyCross2, AgreesWithTheCellByCellTestOnRandomImages) {
    // A fixed seed keeps the random images the same from run to run.
    std::mt19937 random(2);
    for (int round = 0; round < 40; ++round) {
        const int w = 5 + static_cast<int>(random() % 60);
        const int h = 3 + static_cast<int>(random() % 12);
        Picture image(w, h, 0);
        for (auto& c : image.cells) {
            const unsigned pick = random() % 16;
            // 12 in 16 cells are zero, so empty crosses are common; 0x80 and 0xFF catch sign or
            // high-bit slips.
            c = pick < 12    ? 0
                : pick == 12 ? 1
                : pick == 13 ? 0x80
                : pick == 14 ? 0xFF
                             : static_cast<std::uint8_t>(random());
        }
        Picture marks(w, h, 0);
        // About one cell in nine starts marked, to check that MarkEmptyCross2 ORs marks in and
        // never clears them.
        for (auto& c : marks.cells)
            c = random() % 9 == 0 ? 1 : 0;
        Picture expected = marks;
        // col0 can be -1 and row1 can reach h, so the interior may stick out past the left and
        // bottom of the view; the reference clamps it to the view.
        const CellRect interior{static_cast<int>(random() % 4) - 1, static_cast<int>(random() % 3),
                                w - 1 - static_cast<int>(random() % 4),
                                h - static_cast<int>(random() % 3)};
        const GridView v = image.View();
        for (int row = std::max(interior.row0, 0); row <= std::min(interior.row1, h - 1); ++row)
            for (int col = std::max(interior.col0, 0); col <= std::min(interior.col1, w - 1);
                 ++col) {
                bool empty = true;
                for (int d : {-2, -1, 1, 2})
                    empty = empty && v.Get(col + d, row) == 0 && v.Get(col, row + d) == 0;
                // OR, matching the rule that earlier marks stay set.
                expected.cells[static_cast<std::size_t>(row * w + col)] |= empty ? 1 : 0;
            }
        MarkEmptyCross2(image.View(), marks.View(), interior);
        EXPECT_EQ(marks.cells, expected.cells) << round;
    }
}

// The expected counts fit outline lengths of 4 for the left block and 5 for the right shape with
// its extra tail cell. A minimum of 5 drops only the left block, and 6 drops both.
TEST(TraceOutlines, OutlinesShorterThanTheMinimumMakeNoBlobButAreWalked) {
    Picture image({
        ".........",
        ".##...##.",
        ".##...##.",
        ".......#.",
        ".........",
    });
    const struct {
        int minLength;
        int blobs;
    } cases[] = {{1, 2}, {4, 2}, {5, 1}, {6, 0}};
    for (const auto& k : cases) {
        Picture visited(9, 5, 0);
        BlobRecord blobs[4] = {};
        EXPECT_EQ(TraceOutlines(image.View(), visited.View(), WholeView(image.View()), blobs, 0,
                                k.minLength),
                  k.blobs)
            << k.minLength;
        // Every outline cell was visited either way.
        EXPECT_EQ(visited.cells[1 * 9 + 1], 1);
        // Row 1, column 6 is the right shape's corner. It must be marked visited even for a
        // minimum of 6, where that shape makes no blob.
        EXPECT_EQ(visited.cells[1 * 9 + 6], 1);
    }
}

}  // namespace
}  // namespace yolusb::engines
