// Engine E stage by stage: the beam geometry tables, the banked frame order, the image bands
// and outlines, the bookkeeping of working beams, the candidate filters, the single-touch
// fallback and the output mappings.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "model87_rig.h"
#include "support/packed_value.h"
#include "yolusb/engines/engine_e_internal.h"

namespace enginetest {
namespace {

namespace e = yolusb::engines;
namespace d = yolusb::engines::detail;
using e::kNoBeam;
using e::TouchCandidate;

// --- Beam geometry -----------------------------------------------------------------------------

struct BeamCase {
    const char* what;
    int layout, order, nX, nY, word, slot;
    bool vertical;
    int u, g;  // g = kNoBeam: no beam
};

TEST(EngineEGeometry, ReceiversOfEveryLayoutAndBankOrder) {
    constexpr int N = kNoBeam;
    const BeamCase cases[] = {
        {"fan of three, slot 0", 2, 0, 150, 84, 10, 0, false, 10, -11},
        {"fan of three, straight slot", 2, 0, 150, 84, 10, 7, false, 10, 10},
        {"fan of three, Y family", 0, 0, 120, 68, 125, 15, true, 5, 29},
        {"layout 4, slot 10", 4, 0, 298, 168, 100, 10, false, 100, 155},
        {"layout 4, slot 11 has no beam", 4, 0, 298, 168, 100, 11, false, 0, N},
        {"layout 4 ignores the bank order", 4, 1, 298, 168, 100, 5, false, 100, 100},
        {"layout 7, slot 4", 7, 0, 150, 84, 50, 4, false, 50, 47},
        {"layout 7, slot 5", 7, 0, 150, 84, 50, 5, false, 50, 48},
        {"layout 7, slot 10", 7, 0, 150, 84, 50, 10, false, 50, 53},
        {"small table, q = 1 slot 1", 6, 0, 38, 25, 1, 1, false, 1, 1},
        {"small table, q = 1 slot 9", 6, 0, 38, 25, 1, 9, false, 1, 9},
        {"small table, q = 1 slot 0 (receiver 0)", 6, 0, 38, 25, 1, 0, false, 0, N},
        {"small table, q = 0", 6, 0, 38, 25, 0, 3, false, 0, N},
        {"small table, Y k = 10", 6, 0, 38, 25, 48, 5, true, 10, 5},
        {"small table, Y k = 24", 6, 0, 38, 25, 62, 5, true, 0, N},
        {"wide table, word 2 slot 0", 5, 1, 90, 54, 2, 0, false, 2, 45},
        {"wide table, word 47 slot 0", 5, 1, 90, 54, 47, 0, false, 0, N},
        {"wide table, word 128 slot 3", 5, 1, 90, 54, 128, 3, true, 38, 11},
        {"wide table, slot 15", 5, 1, 90, 54, 0, 15, false, 0, N},
        {"banked 1, X first words", 1, 1, 150, 84, 2, 4, false, 6, 12},
        {"banked 1, X second bank", 1, 1, 150, 84, 60, 7, false, 32, 54},
        {"banked 1, left-over word", 1, 1, 151, 84, 150, 0, false, 0, N},
        {"banked 1, Y third bank", 1, 1, 150, 84, 150 + 60, 2, true, 13, 8},
        {"banked 0, word 30 slot 6", 0, 1, 82, 46, 30, 6, false, 10, 29},
        {"banked 0, word 100 slot 15", 0, 1, 82, 46, 100, 15, true, 8, 45},
        {"banked 2, entry 8 slot 6", 2, 1, 63, 51, 8, 6, false, 24, 5},
        {"banked 2, entry 45 slot 7", 2, 1, 63, 51, 45, 7, false, 10, 7},
        {"banked 2, Y entry 30 slot 2", 2, 1, 63, 51, 63 + 30, 2, true, 41, 44},
    };
    for (const BeamCase& c : cases) {
        SCOPED_TRACE(c.what);
        const d::BeamEnds b = d::BeamOf(c.layout, c.order, c.nX, c.nY, c.word, c.slot);
        EXPECT_EQ(b.receiver, c.g);
        if (c.g != kNoBeam) {
            EXPECT_EQ(b.yFamily, c.vertical);
            EXPECT_EQ(b.emitter, c.u);
        }
    }
}

TEST(EngineEGeometry, BankedLayoutsAreBuiltForTheirLightCounts) {
    EXPECT_TRUE(d::LayoutFitsLights(0, 1, 82, 46));
    EXPECT_FALSE(d::LayoutFitsLights(3, 1, 82, 47));
    EXPECT_TRUE(d::LayoutFitsLights(2, 1, 63, 51));
    EXPECT_FALSE(d::LayoutFitsLights(2, 1, 66, 51));
    EXPECT_TRUE(d::LayoutFitsLights(2, 0, 66, 51));
    EXPECT_TRUE(d::LayoutFitsLights(5, 1, 90, 54));
    EXPECT_FALSE(d::LayoutFitsLights(5, 1, 91, 54));
    EXPECT_TRUE(d::LayoutFitsLights(6, 0, 38, 25));
    EXPECT_FALSE(d::LayoutFitsLights(6, 1, 40, 25));
}

// Where the engine reads a bit the controller sent: the same word and slot, except banked layout
// 2, whose frames the engine first puts into bank order.
std::pair<int, int> EntryOfSentBit(const sim::scan::Geometry87& g, int word, int bit) {
    if (!(g.frameLayout == 2 && g.bankOrder == 1))
        return {word, 15 - bit};
    std::uint16_t words[114] = {};
    words[word] = static_cast<std::uint16_t>(1u << bit);
    d::ReorderBankedFrame(words);
    for (int entry = 0; entry < 114; ++entry)
        if (words[entry] != 0)
            return {entry, std::countl_zero(words[entry])};
    return {-1, -1};
}

// The synthesiser places the beams from the frame layout; the engine from its own tables. Every
// beam the controller sends lies where the engine looks for it, and every beam the engine knows
// is sent, but for beams no light receives: straight-order slots past the last light, and banked
// layout-2 slots that no sent bit is realigned onto.
TEST(EngineEGeometry, TheSynthesiserSendsEveryBeamWhereTheEngineLooksForIt) {
    const struct {
        int layout, order, nX, nY;
    } panels[] = {
        {0, 0, 120, 68}, {1, 0, 150, 84}, {2, 0, 150, 84}, {3, 0, 120, 68}, {4, 0, 298, 168},
        {5, 0, 120, 68}, {6, 0, 38, 25},  {7, 0, 150, 84}, {0, 1, 82, 46},  {1, 1, 75, 45},
        {1, 1, 151, 84}, {2, 1, 63, 51},  {5, 1, 90, 54},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE("layout " + std::to_string(p.layout) + " order " + std::to_string(p.order) +
                     ", " + std::to_string(p.nX) + " x " + std::to_string(p.nY));
        sim::scan::Geometry87 g;
        g.lightsX = p.nX;
        g.lightsY = p.nY;
        g.frameLayout = p.layout;
        g.bankOrder = p.order;
        std::vector<std::uint8_t> sent(16 * static_cast<std::size_t>(p.nX + p.nY), 0);
        std::vector<std::uint8_t> reached(sent.size(), 0);
        int mismatches = 0;
        sim::scan::ForEachBeam87(g, [&](const sim::scan::Beam& beam) {
            const bool vertical = beam.word >= p.nX;
            const double pitch = vertical ? g.pitchY : g.pitchX;
            const int from = static_cast<int>(std::lround((vertical ? beam.y0 : beam.x0) / pitch));
            const int to = static_cast<int>(std::lround((vertical ? beam.y1 : beam.x1) / pitch));
            const auto [entry, slot] = EntryOfSentBit(g, beam.word, beam.bit);
            const d::BeamEnds b = d::BeamOf(p.layout, p.order, p.nX, p.nY, entry, slot);
            if (b.receiver == kNoBeam || b.yFamily != vertical || b.emitter != from ||
                b.receiver != to) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "sent word " << beam.word << " bit " << beam.bit << ": "
                                  << from << " -> " << to << ", engine entry " << entry << " slot "
                                  << slot << ": " << b.emitter << " -> " << b.receiver;
                return;
            }
            sent[static_cast<std::size_t>(16 * entry + slot)] = 1;
        });
        for (int word = 0; word < p.nX + p.nY; ++word)
            for (int bit = 0; bit < 16; ++bit) {
                const auto [entry, slot] = EntryOfSentBit(g, word, bit);
                if (entry >= 0)
                    reached[static_cast<std::size_t>(16 * entry + slot)] = 1;
            }
        const bool straightOrder =
            p.layout != 6 && (p.order == 0 || p.layout == 4 || p.layout == 7);
        int beams = 0;
        for (int entry = 0; entry < p.nX + p.nY; ++entry) {
            for (int slot = 0; slot < 16; ++slot) {
                const d::BeamEnds b = d::BeamOf(p.layout, p.order, p.nX, p.nY, entry, slot);
                const int lights = b.yFamily ? p.nY : p.nX;
                const std::size_t k = static_cast<std::size_t>(16 * entry + slot);
                if (b.receiver == kNoBeam || !reached[k] ||
                    (straightOrder && (b.receiver < 0 || b.receiver >= lights)))
                    continue;
                ++beams;
                EXPECT_TRUE(sent[k]) << "entry " << entry << " slot " << slot << " is never sent";
            }
        }
        EXPECT_GT(beams, 4 * (p.nX + p.nY));
    }
}

// ReorderBankedFrame on hand-built words: light p of each family sent at word p, bits in the
// controller's alignment.
TEST(EngineEGeometry, BankedFramesAreReorderedAndRealigned) {
    std::uint16_t words[114] = {};
    words[3] = 0x1234;        // X light 3: entry 1, unchanged
    words[18] = 0x0080;       // X light 18: entry 6, t = 5: shifted 8 toward slot 0
    words[2] = 0x8000;        // X light 2: entry 21, rotated by 2
    words[47] = 0x8000;       // X light 47: entry 36, rotated by 7
    words[1] = 0x0200;        // X light 1: entry 42, shifted 6
    words[5] = 0x0003;        // X light 5: entry 22, bits 0 and 1 carry no beam
    words[63 + 35] = 0x8000;  // Y light 35: entry 63 + 28, rotated by 3
    d::ReorderBankedFrame(words);
    EXPECT_EQ(words[1], 0x1234);
    EXPECT_EQ(words[6], 0x8000);
    EXPECT_EQ(words[21], 0x2000);
    EXPECT_EQ(words[36], 0x0100);
    EXPECT_EQ(words[42], 0x8000);
    EXPECT_EQ(words[22], 0x0000);
    EXPECT_EQ(words[63 + 28], 0x1000);
    // Nothing else was sent, nothing else appears.
    int set = 0;
    for (std::uint16_t w : words)
        set += w != 0;
    EXPECT_EQ(set, 6);
}

TEST(EngineEGeometry, EachControllerBitLandsOnOneSlotOnly) {
    for (int light = 0; light < 63; ++light) {
        for (int bit = 0; bit < 16; ++bit) {
            std::uint16_t words[114] = {};
            words[light] = static_cast<std::uint16_t>(1u << bit);
            d::ReorderBankedFrame(words);
            int set = 0;
            for (std::uint16_t w : words)
                set += std::popcount(static_cast<unsigned>(w));
            EXPECT_LE(set, 1) << light << " bit " << bit;
        }
    }
}

// --- Image ---------------------------------------------------------------------------------------

TEST(EngineEImage, ImageSizesBandsAndMinimumOutlines) {
    const struct {
        int layout;
        int lightsX, lightsY;
        int width, height, minimumOutline, extraBand;
    } cases[] = {
        {0, 120, 68, 808, 550, 3, 0}, {2, 150, 84, 539, 367, 3, 0}, {4, 298, 168, 1617, 1101, 5, 0},
        {6, 38, 25, 269, 183, 3, 0},  {7, 150, 84, 539, 367, 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        Model87Setup s;
        s.layout = c.layout;
        s.lightsX = c.lightsX;
        s.lightsY = c.lightsY;
        Model87Rig rig(s);
        ASSERT_TRUE(rig.ready());
        rig.FeedDiscs({});
        rig.FeedDiscs({});
        const e::EngineEArea& a = rig.Area();
        EXPECT_EQ(a.W, c.width);
        EXPECT_EQ(a.H, c.height);
        EXPECT_EQ(a.minimumOutline, c.minimumOutline);
        const auto at = [&](int x, int y) { return a.coverage[y * a.stride + x]; };
        ASSERT_GT(a.marginLeft, 0);
        EXPECT_EQ(at(a.marginLeft - 1, a.H / 2), 255);
        EXPECT_EQ(at(a.W - a.marginRight - c.extraBand, a.H / 2), 255);
        EXPECT_NE(at(a.W - a.marginRight - c.extraBand - 1, a.H / 2), 255);
        EXPECT_EQ(at(a.W / 2, a.marginTop + c.extraBand - 1), 255);
        EXPECT_NE(at(a.W / 2, a.marginTop + c.extraBand), 255);
        // Inside, the working beams of both families cross the middle row.
        int most = 0;
        for (int x = a.marginLeft; x < a.W - a.marginRight - c.extraBand; ++x)
            most = std::max(most, static_cast<int>(at(x, a.H / 2)));
        EXPECT_GE(most, 2);
    }
}

// --- Working beams -------------------------------------------------------------------------------

TEST(EngineEBeams, ABeamDarkFor32400FramesExpiresAndALearningFrameDoesNotCount) {
    Model87Setup s;
    s.layout = 6;
    s.lightsX = 38;
    s.lightsY = 25;
    Model87Rig rig(s);
    ASSERT_TRUE(rig.ready());
    rig.FeedDiscs({});  // all beams of the table lit: every one counts as working
    // The baseline had beam (3, 5) dark: it is learned by the first frame that shows it.
    std::vector<std::uint8_t> frame;
    sim::scan::WriteFrame87(rig.Geometry(), {}, 0, frame);
    const auto mask = [&](int word) {
        return static_cast<std::uint16_t>(rig.Baseline()[2 * word] | rig.Baseline()[2 * word + 1]
                                                                         << 8);
    };
    ASSERT_NE(mask(10) & 0x8000 >> 5, 0);
    rig.Options().deadBeams = {{10, 5}};
    for (int i = 0; i < 32399; ++i)
        rig.FeedDiscs({});
    EXPECT_NE(mask(10) & 0x8000 >> 5, 0);
    // A frame that learns a beam (an unused bit seen lit) leaves the counters as they are.
    std::vector<std::uint8_t> learning;
    sim::scan::WriteFrame87(rig.Geometry(), {}, 0, learning, rig.Options());
    learning[2 * 0] |= 0x01;  // word 0 has no beam: its bit 0 is still learned
    rig.Feed(learning);
    EXPECT_NE(mask(10) & 0x8000 >> 5, 0);
    EXPECT_EQ(rig.Area().deadBeamCounter[10][5], 32399);
    rig.FeedDiscs({});
    EXPECT_EQ(mask(10) & 0x8000 >> 5, 0);
    // Seen lit again, it is learned back.
    rig.Options().deadBeams.clear();
    rig.FeedDiscs({});
    EXPECT_NE(mask(10) & 0x8000 >> 5, 0);
}

TEST(EngineEBeams, AnExpiredBeamLeavesTheCoverageImage) {
    Model87Setup s;
    s.lightsX = 150;
    s.lightsY = 84;
    Model87Rig rig(s);
    rig.FeedDiscs({});
    rig.FeedDiscs({});
    e::EngineEArea& a = rig.Area();
    const e::BeamPixels p = a.beams[40][7];  // straight beam of X light 40
    const int column = p.emitter;
    const int row = a.H / 2;
    const int before = a.coverage[row * a.stride + column];
    rig.Options().deadBeams = {{40, 7}};
    a.deadBeamCounter[40][7] = 32398;
    rig.FeedDiscs({});
    EXPECT_EQ(a.coverage[row * a.stride + column], before);
    rig.FeedDiscs({});
    EXPECT_EQ(a.coverage[row * a.stride + column], before - 1);
    // A beam not working is not blocked either: no line for it.
    EXPECT_EQ(a.xLineCount, 0);
}

TEST(EngineEBeams, TableLayoutsCountABeamDarkSinceStartAsBlocked) {
    Model87Setup s;
    s.layout = 6;
    s.lightsX = 38;
    s.lightsY = 25;
    Model87Rig rig(s);
    rig.Options().deadBeams = {{10, 5}, {11, 5}, {12, 5}};
    rig.FeedDiscs({});
    rig.FeedDiscs({});
    EXPECT_EQ(rig.Area().xLineCount, 3);
    // The same in a masked layout: never seen lit, never counted.
    Model87Setup m;
    m.lightsX = 150;
    m.lightsY = 84;
    Model87Rig masked(m);
    masked.Options().deadBeams = {{10, 5}, {11, 5}, {12, 5}};
    masked.FeedDiscs({});
    masked.FeedDiscs({});
    EXPECT_EQ(masked.Area().xLineCount, 0);
}

// --- Runs and groups -----------------------------------------------------------------------------

std::vector<std::uint8_t> Flags(const std::string& s) {
    std::vector<std::uint8_t> f;
    for (char c : s)
        f.push_back(c == '#');
    return f;
}

TEST(EngineERuns, ShadowGroupsMergeCloseRunsAndSplitAtTheWidestGap) {
    const struct {
        const char* flags;
        int groups;
        int s0, e0, s1, e1;
    } cases[] = {
        {"..............................", 0, 0, 0, 0, 0},
        {"....###.......................", 1, 3, 7, 0, 0},
        {"....##.....##.................", 1, 3, 13, 0, 0},  // less than 10 apart: one run
        {"#...............#.......................#", 2, 0, 17, 39, 40},
        {"..#............#..........................#...", 2, 1, 16, 41, 43},
        // Runs on and across eight-flag boundaries, and one on the last flag.
        {"........########........#", 1, 7, 24, 0, 0},
        {".......##....................#................", 2, 6, 9, 28, 30},
        {"...............................................#", 1, 46, 47, 0, 0},
        {".......#........#.......", 1, 6, 16, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto f = Flags(c.flags);
        e::LightSpan runs[e::kEngineERuns];
        e::LightSpan groups[2];
        ASSERT_EQ(d::FindShadowGroups(f.data(), static_cast<int>(f.size()), 10, runs, groups),
                  c.groups);
        if (c.groups >= 1) {
            EXPECT_EQ(ValueOf(groups[0].start), c.s0);
            EXPECT_EQ(ValueOf(groups[0].end), c.e0);
        }
        if (c.groups == 2) {
            EXPECT_EQ(ValueOf(groups[1].start), c.s1);
            EXPECT_EQ(ValueOf(groups[1].end), c.e1);
        }
    }
}

TEST(EngineERuns, MoreThanTwentyRunsExtendTheLastAndStraightRunsStopAtTwenty) {
    std::string s;
    for (int i = 0; i < 30; ++i)
        s += "#" + std::string(11, '.');
    const auto f = Flags(s);
    e::LightSpan runs[e::kEngineERuns];
    e::LightSpan groups[2];
    EXPECT_EQ(d::FindShadowGroups(f.data(), static_cast<int>(f.size()), 10, runs, groups), 2);
    EXPECT_EQ(ValueOf(runs[19].end), 29 * 12 + 1);
    EXPECT_EQ(d::FindStraightRuns(f.data(), static_cast<int>(f.size()), runs), 20);
    e::RegionRect regions[4];
    EXPECT_EQ(d::CrossShadowGroups(groups, 2, groups, 1, regions), 2);
    EXPECT_EQ(ValueOf(regions[1].x0), ValueOf(groups[1].start));
    EXPECT_EQ(ValueOf(regions[1].y0), ValueOf(groups[0].start));
}

// --- Candidates ----------------------------------------------------------------------------------

// A rig whose candidate and line tables are filled by hand (layout 2, straight order).
class Filters : public ::testing::Test {
  protected:
    Filters() : rig_(PanelSetup()) {}
    static Model87Setup PanelSetup() {
        Model87Setup s;
        s.lightsX = 150;
        s.lightsY = 84;
        return s;
    }
    e::EngineEArea& A() { return rig_.Area(); }
    void Candidate(int k, double x, double y, double half, double area, int flag = 0) {
        TouchCandidate c{};
        c.x = x;
        c.y = y;
        for (int f : {e::kRight, e::kLeft, e::kDown, e::kUp})
            c.extra[f] = half;
        c.extra[e::kArea] = area;
        c.flag = flag;
        A().candidates[k + 1] = c;
    }
    // X lines from (x0, H - 1) to (x1, 0); Y lines from (W - 1, y0) to (0, y1).
    void XLine(double x0, double x1) {
        A().lines[A().xLineCount++] = e::BeamLine{x0, A().H - 1.0, x1, 0};
    }
    void YLine(double y0, double y1) {
        A().lines[A().yLineBase + A().yLineCount++] = e::BeamLine{A().W - 1.0, y0, 0, y1};
    }
    void ThroughPoint(double x, double y, double slope) {
        // An X line through (x, y) leaning by `slope` columns per row.
        XLine(x + slope * (A().H - 1 - y), x - slope * y);
    }
    Model87Rig rig_;
};

// Acceptance of a blob with three banks, per layout: elongated blobs away from the centre are
// skipped, layout 1's top band and the top strips of layouts 0, 2 and 5 ask for a larger area,
// and below its minimum area a blob ends the extraction.
struct BankedBlobCase {
    const char* what;
    int layout, nX, nY;
    int minX, minY, maxX, maxY;
    bool accepted;
};
constexpr BankedBlobCase kBankedBlobs[] = {
    {"layout 1, elongated in the centre", 1, 150, 84, 200, 150, 202, 170, true},
    {"layout 1, elongated off the centre", 1, 150, 84, 20, 150, 22, 170, false},
    {"layout 1, top band, area 40", 1, 150, 84, 200, 20, 210, 24, false},
    {"layout 1, top band, area 60", 1, 150, 84, 200, 20, 210, 26, true},
    {"layout 1, area 6", 1, 150, 84, 200, 150, 202, 153, false},
    {"layout 1, area 8", 1, 150, 84, 200, 150, 202, 154, true},
    {"layout 2, top strip left, area 8", 2, 63, 51, 16, 20, 20, 22, false},
    {"layout 2, top strip left, area 18", 2, 63, 51, 16, 20, 22, 23, true},
    {"layout 2, top strip middle, area 8", 2, 63, 51, 30, 20, 34, 22, false},
    {"layout 2, below the strip, area 16", 2, 63, 51, 16, 26, 20, 30, true},
    {"layout 2, strip's rows but at column 15", 2, 63, 51, 15, 20, 19, 22, true},
    {"layout 2, rows 30..32, area 8", 2, 63, 51, 16, 30, 20, 32, true},
    {"layout 2, area 6", 2, 63, 51, 200, 150, 203, 152, false},
    {"layout 0, area 6", 0, 82, 46, 300, 300, 303, 302, true},
    {"layout 0, area 4", 0, 82, 46, 300, 300, 302, 302, false},
    {"layout 5, rows 30..32 are its strip, area 8", 5, 90, 54, 16, 30, 20, 32, false},
    {"layout 5, area 6", 5, 90, 54, 300, 300, 303, 302, false},
    {"layout 5, area 8", 5, 90, 54, 300, 300, 302, 304, true},
};

TEST(EngineECandidates, BlobsOfBankedLayoutsAreAcceptedByTheirLayoutsRules) {
    for (const BankedBlobCase& c : kBankedBlobs) {
        SCOPED_TRACE(c.what);
        Model87Setup s;
        s.layout = c.layout;
        s.bankOrder = 1;
        s.lightsX = c.nX;
        s.lightsY = c.nY;
        Model87Rig rig(s);
        ASSERT_TRUE(rig.ready());
        const int dx = c.maxX - c.minX;
        const int dy = c.maxY - c.minY;
        rig.Area().blobs[0] = e::BlobRecord{
            c.minX, c.minY, c.maxX, c.maxY, (c.minX + c.maxX) * 2, (c.minY + c.maxY) * 2, 4};
        const int n = d::ExtractCandidates(rig.State(), 1);
        EXPECT_EQ(n, c.accepted ? 1 : 0);
        if (n == 1) {
            EXPECT_EQ(ValueOf(rig.Area().candidates[1].extra[e::kArea]), dx * dy);
        }
    }
}

TEST_F(Filters, AGhostPairIsDroppedAndACandidateAloneOnALineIsKept) {
    // Real touches at (100, 100) and (300, 250); ghosts where their straight shadows cross.
    Candidate(0, 100, 100, 4, 64);
    Candidate(1, 300, 250, 4, 64);
    Candidate(2, 100, 250, 4, 60);
    Candidate(3, 300, 100, 4, 60);
    for (double x : {99.0, 100.0, 101.0, 299.0, 300.0, 301.0})
        XLine(x, x);
    for (double y : {99.0, 100.0, 101.0, 249.0, 250.0, 251.0})
        YLine(y, y);
    // Slanted beams through each real touch only.
    for (double slope : {0.3, 0.5, 0.7}) {
        ThroughPoint(100, 100, slope);
        ThroughPoint(300, 250, -slope);
    }
    // A fifth candidate far off with one line of its own.
    Candidate(4, 420, 180, 4, 40);
    ThroughPoint(420, 180, 0.9);
    int n = d::PruneCandidatesByBeams(rig_.State(), 5);
    EXPECT_EQ(n, 5);  // the first filter sets nobody aside: its undecided come back at 0
    n = d::MergeNearCandidates(rig_.State(), n);
    n = d::ConfirmCandidatesByBeams(rig_.State(), n);
    ASSERT_EQ(n, 3);
    std::vector<std::pair<double, int>> kept;
    for (int k = 1; k <= n; ++k)
        kept.push_back({ValueOf(A().candidates[k].x), ValueOf(A().candidates[k].flag)});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept[0], std::make_pair(100.0, 0));
    EXPECT_EQ(kept[1], std::make_pair(300.0, 0));
    EXPECT_EQ(kept[2], std::make_pair(420.0, 2));
    // The ghosts wait in the suppressed list for the tracker.
    EXPECT_EQ(A().suppressedCount, 2);
}

TEST_F(Filters, TheLastFilterJudgesACandidateMovedSinceTheFirstWhereItNowStands) {
    // Three lines of its own keep the first; the second has one, which the last filter would
    // let stand alone. Moved off every line between the filters, the second has none.
    Candidate(0, 100, 100, 4, 64);
    for (double slope : {0.3, 0.5, 0.7})
        ThroughPoint(100, 100, slope);
    Candidate(1, 420, 180, 4, 40);
    ThroughPoint(420, 180, 0.9);
    int n = d::PruneCandidatesByBeams(rig_.State(), 2);
    n = d::MergeNearCandidates(rig_.State(), n);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(ValueOf(A().candidates[2].x), 420.0);
    A().candidates[2].x = 500.0;
    A().candidates[2].y = 40.0;
    n = d::ConfirmCandidatesByBeams(rig_.State(), n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ValueOf(A().candidates[1].x), 100.0);
}

TEST_F(Filters, ACandidateNoLinePassesIsDeleted) {
    Candidate(0, 200, 200, 4, 64);
    XLine(10, 10);
    EXPECT_EQ(d::PruneCandidatesByBeams(rig_.State(), 1), 0);
}

TEST_F(Filters, KeptCandidatesCloserThanTheMergeDistanceBecomeOne) {
    const struct {
        int layout;
        double distance;
        int left;
    } cases[] = {{2, 5.9, 1}, {2, 6.1, 2}, {4, 19.9, 1}, {4, 20.1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + " at " + std::to_string(c.distance));
        A().frameLayout = static_cast<std::uint8_t>(c.layout);
        Candidate(0, 200, 200, 4, 30);
        Candidate(1, 200 + c.distance, 200, 4, 50);
        EXPECT_EQ(d::MergeNearCandidates(rig_.State(), 2), c.left);
        // The larger one stays.
        EXPECT_EQ(ValueOf(A().candidates[1].extra[e::kArea]), 50);
    }
}

TEST_F(Filters, ACloseTripleKeepsTheFarthestFromItsFlagZeroMember) {
    Candidate(0, 200, 200, 3, 30, 0);
    Candidate(1, 210, 205, 3, 30, 2);
    Candidate(2, 225, 215, 3, 30, 2);
    d::ResolveEdgeGhosts(rig_.State(), 3);
    EXPECT_EQ(ValueOf(A().candidates[1].flag), 0);
    EXPECT_EQ(ValueOf(A().candidates[2].flag), 1);
    EXPECT_EQ(ValueOf(A().candidates[3].flag), 2);
}

TEST_F(Filters, TheSingleTouchFallbackNeedsLinesAndAClusteredCrossing) {
    TouchCandidate out{};
    XLine(200, 200);
    YLine(150, 150);
    EXPECT_EQ(d::SingleTouchFromIntersections(rig_.State(), out), 0);  // one line on each axis
    XLine(202, 198);
    ASSERT_EQ(d::SingleTouchFromIntersections(rig_.State(), out), 1);
    EXPECT_NEAR(ValueOf(out.x), 200, 2);
    EXPECT_NEAR(ValueOf(out.y), 150, 1);
    // In banks more than six lines are needed on one axis.
    A().bankOrder = 1;
    EXPECT_EQ(d::SingleTouchFromIntersections(rig_.State(), out), 0);
    A().bankOrder = 0;
    // Crossings spread over 150 pixels or more give no touch.
    XLine(400, 400);
    EXPECT_EQ(d::SingleTouchFromIntersections(rig_.State(), out), 0);
}

// --- Output --------------------------------------------------------------------------------------

TEST(EngineEOutput, TheHomographyMapsTheMeasuredCornersOntoTheTargets) {
    double m[16];
    d::ComputeHomography(m);
    const auto map = [&](double x, double y) {
        const double w = x * m[3] + y * m[7] + m[15];
        return std::pair{(x * m[0] + y * m[4] + m[12]) / w, (x * m[1] + y * m[5] + m[13]) / w};
    };
    const double measured[4][2] = {{1774, 1729}, {30839, 1608}, {1809, 30856}, {30839, 30795}};
    const double target[4][2] = {{2048, 2032}, {30720, 2032}, {2048, 30720}, {30704, 30704}};
    for (int k = 0; k < 4; ++k) {
        const auto [x, y] = map(measured[k][0], measured[k][1]);
        EXPECT_NEAR(x, target[k][0], 1.0) << k;
        EXPECT_NEAR(y, target[k][1], 1.0) << k;
    }
    const auto [cx, cy] = map(16384, 16384);
    EXPECT_NEAR(cx, 16466.4, 0.5);
    EXPECT_NEAR(cy, 16502.3, 0.5);
}

TEST(EngineEOutput, TheActiveAreaDropsContactsOutsideIt) {
    Model87Setup s;
    s.lightsX = 150;
    s.lightsY = 84;
    s.activeArea = true;
    s.insets[0] = s.insets[1] = s.insets[2] = s.insets[3] = 6.35 * 5;  // five lights each side
    Model87Rig rig(s);
    ASSERT_TRUE(rig.ready());
    auto& head = rig.State().head;
    auto& a = rig.Area();
    const struct {
        double x, y;
        bool kept;
        int outX;
    } cases[] = {{5, 5, true, 0},
                 {74.5, 41.5, true, 16383},
                 {143.9, 77.9, true, 32743},
                 {4.9, 40, false, 0},
                 {144.1, 40, false, 32767}};
    for (const auto& c : cases) {
        head.outState[0] = 1;
        a.smoothX[0] = c.x;
        a.smoothY[0] = c.y;
        d::MapToActiveArea(rig.State());
        EXPECT_EQ(head.outState[0] != 0, c.kept) << c.x;
        EXPECT_EQ(ValueOf(head.outX[0]), c.outX) << c.x;
    }
}

TEST(EngineEOutput, Layout5KeepsAContactWithinOneAndAHalfMillimetresOfTheEdge) {
    Model87Setup s;
    s.layout = 5;
    s.lightsX = 90;
    s.lightsY = 54;
    s.activeArea = true;
    Model87Rig rig(s);
    ASSERT_TRUE(rig.ready());
    auto& head = rig.State().head;
    auto& a = rig.Area();
    // Insets from the panel: (6.35 x 89 - 521) / (2 x 6.35) lights each side.
    EXPECT_NEAR(a.insetLeft, (6.35 * 89 - 521) / 12.7, 1e-9);
    // A plain shift of 400 units to the left stands in for the measured homography, which keeps
    // every output inside.
    std::fill_n(a.homography, 16, 0.0);
    a.homography[0] = a.homography[5] = a.homography[10] = a.homography[15] = 1;
    a.homography[12] = -400;
    const double tolerance = 32767 / (89 - 2 * a.insetLeft) * (1.5 / 6.35);
    const struct {
        int x;
        bool kept;
        int outX;
    } cases[] = {{250, true, 250},                                    // not corrected
                 {400 - static_cast<int>(tolerance) + 2, true, 0},    // just outside: clamped
                 {400 - static_cast<int>(tolerance) - 2, false, 0}};  // beyond 1.5 mm
    for (const auto& c : cases) {
        head.outState[0] = 1;
        head.outX[0] = c.x;
        head.outY[0] = 10000;
        d::CorrectPerspective(rig.State());
        EXPECT_EQ(head.outState[0] != 0, c.kept) << c.x;
        EXPECT_EQ(ValueOf(head.outX[0]), c.outX) << c.x;
    }
}

}  // namespace
}  // namespace enginetest
