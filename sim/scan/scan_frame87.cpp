/*
 * Builds the scan frames of the 0x87 controller, one 16-bit word per light. TableBeam gives the
 * emitter and receiver positions for each table word and slot. It uses a closed-form offset in
 * straight order, per-layout formulas for the banked builds, or the fixed tables of layouts 5 and
 * 6. ForEachBeam87 walks every word and slot and skips slots with no beam, as well as
 * straight-order slots whose receiver lies outside the side. For a banked layout-2 screen of 63 by
 * 51 lights it remaps each slot to the word and bit actually sent, then places the ends with
 * SidesOf. WriteFrame87 lights each unblocked beam, then applies the absent-slot option and
 * finally the dead beams, so dead beams stay dark.
 */
#include "scan/scan_frame87.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sim::scan {

namespace {

// Slot j of a word is reported on bit 15 - j, so slot 0 is the word's most significant bit.
constexpr int kSlots = 16;

// A beam as the tables give it: the light it starts from and the light it ends at, both in
// light positions of its own family (the end may lie beyond the lights: toward a corner).
struct Ends {
    bool vertical;  // the vertical sides' family
    int from;
    int to;
};
using MaybeEnds = std::optional<Ends>;

// Six times the number of whole pairs in m: m = 7 gives 6 * 3 = 18, so entries 6 and 7 share one
// base in Bank2.
int Pairs6(int m) {
    return 6 * (m / 2);
}

// Straight order: the slot's offset from the light opposite.
std::optional<int> StraightOffset(int layout, int j) {
    // Layout 4 spaces slots 0..10 eleven lights apart (-55, straight across at slot 5, +55) and
    // has no slots 11..15. Layout 7 steps by 3 over slots 0..4 (-15..-3) and 10..15 (+3..+18), and
    // by 1 in between (-2..+2). Every other layout steps by 3, from -21 at slot 0 through 0 at
    // slot 7 to +24 at slot 15.
    switch (layout) {
        case 4:
            return j <= 10 ? std::optional<int>(11 * j - 55) : std::nullopt;
        case 7:
            return j <= 4 ? 3 * j - 15 : j <= 9 ? j - 7 : 3 * j - 27;
        default:
            return 3 * j - 21;
    }
}

// Layout 6: rows 0..37 for the horizontal sides' words, 38..62 for the vertical sides'.
std::optional<int> SmallTableReceiver(int row, int j) {
    if (row < 0 || row >= 63)
        return std::nullopt;
    const bool horizontal = row < 38;
    const int q = horizontal ? row : row - 38;
    // Horizontal row 0 and vertical rows 0, 1 and 24 carry no beams at all.
    if ((horizontal && q == 0) || (!horizontal && (q <= 1 || q == 24)))
        return std::nullopt;
    // The window base moves by two every second row: horizontal q = 5 gives 2 * 3 - 8 = -2,
    // vertical q = 5 gives 2 * 2 - 8 = -4.
    const int base = horizontal ? 2 * ((q + 1) / 2) - 8 : 2 * (q / 2) - 8;
    const int last = horizontal ? 37 : 22;
    // The receiver in base .. base + 15 that is j modulo 16.
    const int g = base + (((j - base) % 16) + 16) % 16;
    // With base -2 and j = 3 the receiver is -2 + 5 = 3. With j = 0 it is 0, below receiver 1, so
    // that slot has no beam.
    if (g < 1 || g > last)
        return std::nullopt;
    return g;
}

// Layout 5 in banks: receivers of slots 0..14 per word, -1 for none.
struct WideList {
    // The table words that share one receiver list; to[j] is slot j's receiver, or -1 where the
    // slot carries no beam.
    std::vector<int> words;
    std::array<int, 15> to;
};
// Built once on first use and shared by every later call.
const std::vector<WideList>& WideLists() {
    static const std::vector<WideList> lists = {
        {{0, 3, 6, 9, 12, 15, 90, 93, 96, 99, 102, 105},
         {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42}},
        {{1, 4, 7, 91, 94, 97}, {1, 4, 7, 9, 12, 15, 18, 21, 24, -1, -1, -1, -1, -1, -1}},
        {{2, 5, 8, 92, 95, 98}, {45, 48, 51, 10, 13, 16, 19, 22, 25, 27, 30, 33, 36, 39, 42}},
        {{10, 13, 16, 100, 103, 106}, {2, 5, 8, 10, 13, 16, 18, 21, 24, 27, 30, 33, -1, -1, -1}},
        {{11, 14, 17}, {45, 48, 51, 54, 57, 60, 19, 22, 25, 28, 31, 34, 36, 39, 42}},
        {{18, 21, 24, 108, 111, 114}, {1, 4, 7, 10, 13, 16, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {{19, 22, 25, 109, 112, 115}, {2, 5, 8, 11, 14, 17, 19, 22, 25, 27, 30, 33, 36, 39, 42}},
        {{20, 23, 26}, {45, 48, 51, 54, 57, 60, 63, 66, 69, 28, 31, 34, 37, 40, 43}},
        {{27, 30, 33, 117, 120, 123}, {2, 5, 8, 10, 13, 16, 19, 22, 25, -1, -1, -1, -1, -1, -1}},
        {{28, 31, 34, 118, 121, 124}, {45, 48, 51, 11, 14, 17, 20, 23, 26, 28, 31, 34, 36, 39, 42}},
        {{29, 32, 35}, {46, 49, 52, 54, 57, 60, 63, 66, 69, 72, 75, 78, 37, 40, 43}},
        {{36, 39, 42, 126, 129, 132}, {2, 5, 8, 11, 14, 17, 19, 22, 25, 28, 31, 34, -1, -1, -1}},
        {{37, 40, 43}, {45, 48, 51, 54, 57, 60, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
        {{38, 41, 44}, {46, 49, 52, 55, 58, 61, 63, 66, 69, 72, 75, 78, 81, 84, 87}},
        {{45, 48, 51, 135, 138, 141}, {2, 5, 8, 11, 14, 17, 20, 23, 26, 28, 31, 34, 37, 40, 43}},
        {{46, 49, 52}, {46, 49, 52, 54, 57, 60, 63, 66, 69, 29, 32, 35, 38, 41, 44}},
        {{47, 50, 53}, {-1, -1, -1, 55, 58, 61, 64, 67, 70, 72, 75, 78, 81, 84, 87}},
        {{54, 57, 60}, {46, 49, 52, 11, 14, 17, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
        {{55, 58, 61}, {47, 50, 53, 55, 58, 61, 63, 66, 69, 72, 75, 78, 38, 41, 44}},
        {{56, 59, 62}, {-1, -1, -1, -1, -1, -1, 64, 67, 70, 73, 76, 79, 81, 84, 87}},
        {{63, 66, 69}, {46, 49, 52, 55, 58, 61, 20, 23, 26, 29, 32, 35, 38, 41, 44}},
        {{64, 67, 70}, {47, 50, 53, 56, 59, 62, 64, 67, 70, 72, 75, 78, 81, 84, 87}},
        {{65, 68, 71}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, 73, 76, 79, 82, 85, 88}},
        {{72, 75, 78}, {47, 50, 53, 55, 58, 61, 64, 67, 70, 29, 32, 35, 38, 41, 44}},
        {{73, 76, 79}, {-1, -1, -1, 56, 59, 62, 65, 68, 71, 73, 76, 79, 81, 84, 87}},
        {{74, 77, 80, 83, 86, 89}, {47, 50, 53, 56, 59, 62, 65, 68, 71, 74, 77, 80, 83, 86, 89}},
        {{81, 84, 87}, {47, 50, 53, 56, 59, 62, 64, 67, 70, 73, 76, 79, 38, 41, 44}},
        {{82, 85, 88}, {-1, -1, -1, -1, -1, -1, 65, 68, 71, 74, 77, 80, 82, 85, 88}},
        {{101, 104, 107}, {45, 48, 51, -1, -1, -1, 19, 22, 25, 28, 31, 34, 36, 39, 42}},
        {{110, 113, 116}, {45, 48, 51, -1, -1, -1, -1, -1, -1, 28, 31, 34, 37, 40, 43}},
        {{119, 122, 125}, {46, 49, 52, -1, -1, -1, -1, -1, -1, -1, -1, -1, 37, 40, 43}},
        {{127, 130, 133}, {45, 48, 51, -1, -1, -1, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
        {{128, 131, 134, 137, 140, 143},
         {47, 50, 53, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44}},
        {{136, 139, 142}, {46, 49, 52, -1, -1, -1, -1, -1, -1, 29, 32, 35, 38, 41, 44}},
    };
    return lists;
}

std::optional<int> WideTableReceiver(int word, int j) {
    // Slot 15 never has a receiver in this layout.
    if (j > 14)
        return std::nullopt;
    // The lists are scanned in order and the first one naming the word decides; a word in no list
    // has no beams.
    for (const WideList& list : WideLists())
        for (int w : list.words)
            if (w == word)
                return list.to[static_cast<std::size_t>(j)] < 0
                           ? std::nullopt
                           : std::optional<int>(list.to[static_cast<std::size_t>(j)]);
    return std::nullopt;
}

// Layout 1 in banks. Horizontal words fall into bands of v = lightsX / 3 entries, emitting from
// 3i, then 3(i - v) + 2, then 3(i - 2v) + 1. The first six words and the last six of the second
// band aim at fixed receivers and carry only slots 0..10; the others aim relative to their
// emitter. Example with v = 21: word 25 emits from 3 * 4 + 2 = 14, and its slot 0 reaches 16.
MaybeEnds Bank1(const Geometry87& g, int word, int j) {
    const int v = g.lightsX / 3;
    const int w = g.lightsY / 3;
    if (word < g.lightsX) {
        const int i = word;
        if (i < 6)
            return j <= 10 ? MaybeEnds(Ends{false, 3 * i, 3 * j}) : std::nullopt;
        if (i < v)
            return Ends{false, 3 * i, 3 * i + 3 * j - (j <= 10 ? 46 : 47)};
        if (i < 2 * v - 6) {
            const int u = 3 * (i - v) + 2;
            return Ends{false, u, u + 3 * j + (j <= 4 ? 2 : 1)};
        }
        if (i < 2 * v)
            return j <= 10 ? MaybeEnds(Ends{false, 3 * (i - v) + 2, 3 * j + 44}) : std::nullopt;
        if (i < 3 * v) {
            const int u = 3 * (i - 2 * v) + 1;
            return j <= 10 ? MaybeEnds(Ends{false, u, u + 3 * j - 15}) : std::nullopt;
        }
        return std::nullopt;
    }
    const int k = word - g.lightsX;
    if (j > 14 || k >= 3 * w)
        return std::nullopt;
    // Vertical entries use banks of w = lightsY / 3. With w = 17, entry 20 is in bank 1: it emits
    // from 3 * 3 + 2 = 11, and slot j reaches 3 * j.
    const int bank = k / w;
    const int u = 3 * (k - bank * w) + (bank == 0 ? 0 : bank == 1 ? 2 : 1);
    return Ends{true, u, 3 * j + (bank == 0 ? 1 : bank == 1 ? 0 : 2)};
}

MaybeEnds Bank0(int word, int j) {
    const int i = word;
    if (i < 5)
        return j <= 10 ? MaybeEnds(Ends{false, 3 * i + 2, 3 * j + 2}) : std::nullopt;
    if (i < 27)
        return Ends{false, 3 * i + 2, 3 * i + 2 + 3 * j - (j <= 10 ? 46 : 47)};
    if (i < 49) {
        const int u = 3 * (i - 27) + 1;
        return Ends{false, u, u + 3 * j + (j <= 4 ? 2 : 1)};
    }
    if (i < 54)
        return j <= 10 ? MaybeEnds(Ends{false, 3 * (i - 27) + 1, 3 * j + 49}) : std::nullopt;
    if (i < 82) {
        const int u = 3 * (i - 54);
        return j <= 10 ? MaybeEnds(Ends{false, u, u + 3 * j - 15}) : std::nullopt;
    }
    if (i < 98)
        return j <= 14 ? MaybeEnds(Ends{true, 3 * (i - 82), 3 * j + 1}) : std::nullopt;
    if (i < 113)
        return Ends{true, 3 * (i - 98) + 2, 3 * j};
    if (i < 128)
        return j <= 14 ? MaybeEnds(Ends{true, 3 * (i - 113) + 1, 3 * j + 2}) : std::nullopt;
    return std::nullopt;
}

// Layout 2 in banks: entry e of a family in bank order (banks of `b` entries), `last` its
// highest light.
MaybeEnds Bank2(bool vertical, int e, int j, int b, int last) {
    if (e < 6)
        return j <= 13 ? MaybeEnds(Ends{vertical, 3 * e, 39 - 3 * j}) : std::nullopt;
    // With b = 21, entry 7 emits from 21, and its slot 0 reaches 18 - 0 - 2 = 16.
    if (e < b)
        return Ends{vertical, 3 * e, Pairs6(e) - 3 * j - (j <= 5 ? 2 : 1)};
    if (e < 2 * b - 6)
        return Ends{vertical, 3 * (e - b) + 2, Pairs6(e - b) - 3 * j + (j <= 7 ? 45 : 46)};
    // The last six entries of the second bank count back from the family's highest light, slots
    // 0..13 only.
    if (e < 2 * b)
        return j <= 13 ? MaybeEnds(Ends{vertical, 3 * (e - b) + 2, last - 3 * j}) : std::nullopt;
    if (e < 3 * b && j <= 13)
        return Ends{vertical, 3 * (e - 2 * b) + 1,
                    Pairs6(e - 2 * b) - 3 * j +
                        (j <= 5   ? 21
                         : j <= 7 ? 22
                                  : 23)};
    // Entries from 3 * b on, and third-bank slots above 13, have no beam.
    return std::nullopt;
}

// The beam of table word `word` (in the order the tables list the words) and slot j.
MaybeEnds TableBeam(const Geometry87& g, int word, int j) {
    const int nX = g.lightsX;
    const bool vertical = word >= nX;
    const int u = vertical ? word - nX : word;
    // Only bank order 1 selects the bank formulas. Layout 6 uses its own table in either order,
    // and banked layouts 4 and 7 fall through to the straight offsets.
    const bool banked = g.bankOrder == 1;
    if (g.frameLayout == 6) {
        const auto to = SmallTableReceiver(word, j);
        return to ? MaybeEnds(Ends{vertical, u, *to}) : std::nullopt;
    }
    if (banked) {
        switch (g.frameLayout) {
            case 0:
            case 3:
                return Bank0(word, j);
            case 1:
                return Bank1(g, word, j);
            case 2:
                // The vertical family uses banks of 17 with highest light 50, the horizontal
                // family banks of 21 with highest light 62.
                return vertical ? Bank2(true, word - nX, j, 17, 50) : Bank2(false, word, j, 21, 62);
            case 5: {
                const auto to = WideTableReceiver(word, j);
                return to ? MaybeEnds(Ends{vertical, u, *to}) : std::nullopt;
            }
            default:
                break;
        }
    }
    const auto offset = StraightOffset(g.frameLayout, j);
    if (!offset)
        return std::nullopt;
    // Layout 0 slot 3 from light 10 reaches 10 + (3 * 3 - 21) = -2; ForEachBeam87 drops such
    // straight-order beams.
    return Ends{vertical, u, u + *offset};
}

// Banked layout 2: where table entry e's slot j sits in the words the controller sends. The
// controller sends each family's lights in order; bank order lists positions p = 0, 3, 6, ...
// then 2, 5, ... then 1, 4, ..., and each entry's bits are realigned on the way.
int SentWordOf(int e, int count) {
    // With count 63 (banks of 21), entry 22 lies in the second bank, takes residue 2, and is sent
    // as word 3 * 1 + 2 = 5.
    const int bank = count / 3;
    const int residue = e < bank ? 0 : e < 2 * bank ? 2 : 1;
    return 3 * (e % bank) + residue;
}

// The realignment of entry e: a rotation of bits 2..15 (toward bit 2 by s), or a shift toward
// the high bits.
std::uint16_t RotateField(std::uint16_t w, int s) {
    // Bits 0 and 1 are kept out of the field and come back cleared. With s = 1, bit 3 moves to bit
    // 2 and bit 2 wraps to bit 15; s = 0 returns the field unchanged.
    const unsigned v = w & 0xFFFCu;
    return static_cast<std::uint16_t>(((v << (14 - s)) | (v >> s)) & 0xFFFCu);
}
std::uint16_t Realigned(std::uint16_t w, int e, int bank, bool vertical) {
    if (e < 6)
        return w;
    if (e < bank) {
        // Entry 6 gives t = 5, a shift of 8 toward the high bits, so any bit above 7 is lost.
        // Entry 16 gives t = 15, a rotation by 2.
        const int t = 2 * (e / 2) - 1;
        return t > 13
                   ? RotateField(w, (t - 13) % 14)
                   : static_cast<std::uint16_t>((static_cast<unsigned>(w) << (13 - t)) & 0xFFFFu);
    }
    if (e < 2 * bank - 6)
        return RotateField(w, (2 * ((e - bank) / 2) + 2) % 14);
    // The last six entries of the second bank rotate by a fixed 3 on the vertical family and by 7
    // on the horizontal one.
    if (e < 2 * bank)
        return RotateField(w, vertical ? 3 : 7);
    // Third-bank entries shift left by 6 - s while s is at most 6, and rotate by s - 6 beyond
    // that.
    const int s = 2 * ((e - 2 * bank) / 2);
    return s > 6 ? RotateField(w, (s - 6) % 14)
                 : static_cast<std::uint16_t>((static_cast<unsigned>(w) << (6 - s)) & 0xFFFFu);
}

// The bit of the sent word that ends up on slot j of entry e; nothing when no sent bit does.
std::optional<int> SentBitOf(int e, int j, int bank, bool vertical) {
    // Each single sent bit is realigned, and the first whose image is exactly bit 15 - j is taken.
    // Entries below 6 map 15 - j to itself. A rotation never reaches slots 14 and 15, and entry
    // 6's shift by 8 reaches only slots 0..7.
    const unsigned target = 0x8000u >> j;
    for (int bit = 0; bit < 16; ++bit)
        if (Realigned(static_cast<std::uint16_t>(1u << bit), e, bank, vertical) == target)
            return bit;
    return std::nullopt;
}

struct Sides {
    double emitY, recvY;  // rows of the horizontal sides' emitters and receivers
    double emitX, recvX;  // columns of the vertical sides'
};

Sides SidesOf(const Geometry87& g) {
    // The horizontal sides' lights stand edgeTop above y = 0 and edgeBottom below the last
    // vertical light. The vertical sides' lights stand edgeLeft left of x = 0 and edgeRight right
    // of the last horizontal light.
    const double top = -g.edgeTop;
    const double bottom = (g.lightsY - 1) * g.pitchY + g.edgeBottom;
    const double left = -g.edgeLeft;
    const double right = (g.lightsX - 1) * g.pitchX + g.edgeRight;
    const bool xFromTop = (g.origin & 2) != 0;
    const bool yFromLeft = (g.origin & 1) != 0;
    return Sides{xFromTop ? top : bottom, xFromTop ? bottom : top, yFromLeft ? left : right,
                 yFromLeft ? right : left};
}

bool StraightOrderBeyondLights(const Geometry87& g, const Ends& ends) {
    // Table layouts are never dropped here, so their receivers beyond the lights stay as beams
    // toward a corner.
    const bool table =
        g.frameLayout == 6 || (g.bankOrder == 1 && g.frameLayout != 4 && g.frameLayout != 7);
    const int n = ends.vertical ? g.lightsY : g.lightsX;
    return !table && (ends.to < 0 || ends.to > n - 1);
}

}  // namespace

Geometry87 Model87Geometry(const yol::ScreenProperty& screen, char firmware0, char firmware1) {
    Geometry87 g;
    g.lightsX = screen.HorizontalLight;
    g.lightsY = screen.VerticalLight;
    g.pitchX = screen.HorizontalLightInterval.SignedOr(6.35);
    g.pitchY = screen.VerticalLightInterval.SignedOr(6.35);
    const std::uint8_t origin = screen.PhysicalOriginValue();
    // An origin of 0 or above 7 becomes 2: horizontal emitters on top, vertical emitters on the
    // right.
    g.origin = origin >= 1 && origin <= 7 ? origin : 2;
    const bool intervals = screen.HorizontalLeftInvalidInterval.IsSet() &&
                           screen.HorizontalRightInvalidInterval.IsSet() &&
                           screen.VerticalTopInvalidInterval.IsSet();
    if (intervals) {
        // Bits 2..4 of Customized give the layout and bits 5..7 the bank order; a bank order above
        // 1 is reset to 0 at the end.
        g.frameLayout = screen.Customized >> 2 & 7;
        g.bankOrder = screen.Customized >> 5 & 7;
        if ((screen.Customized & 1) == 0) {
            g.edgeLeft = screen.HorizontalLeftInvalidInterval.Signed();
            g.edgeRight = screen.HorizontalRightInvalidInterval.Signed();
            g.edgeTop = screen.VerticalTopInvalidInterval.Signed();
            g.edgeBottom = screen.VerticalBottomInvalidInterval.Signed();
        } else {
            // Bit 0 set centres the lights in the screen size. For example, width 512 with 64
            // lights at 6.35 mm leaves (512 - 400.05) / 2 = 55.975 mm per side. edgeBottom stays 0
            // in this case.
            const double width = screen.Width != 0 ? screen.Width : 512.0;
            const double height = screen.Height != 0 ? screen.Height : 312.0;
            g.edgeLeft = g.edgeRight = (width - (g.lightsX - 1) * g.pitchX) / 2;
            g.edgeTop = g.frameLayout == 5 ? 17.76 : (height - (g.lightsY - 1) * g.pitchY) / 2;
        }
    } else if (firmware0 == '1' && firmware1 == '9') {
        g.frameLayout = 2;
        g.edgeLeft = g.edgeRight = 9.7;
        g.edgeTop = 10.4;
    } else if (firmware0 == '2' && firmware1 == '4') {
        g.frameLayout = 0;
        g.bankOrder = 1;
        g.edgeLeft = 8.74;
        g.edgeRight = 9.54;
        g.edgeTop = 10.77;
    } else {
        g.frameLayout = 1;
        g.edgeLeft = g.edgeRight = 7.0;
        g.edgeTop = 8.45;
    }
    if (g.bankOrder > 1)
        g.bankOrder = 0;
    return g;
}

std::size_t Frame87Bytes(const Geometry87& g) {
    if (g.lightsX < 1 || g.lightsY < 1)
        return 0;
    // Two bytes per light word: 63 by 51 lights give 228 bytes.
    return 2 * static_cast<std::size_t>(g.lightsX + g.lightsY);
}

void ForEachBeam87(const Geometry87& g, const std::function<void(const Beam&)>& visit) {
    if (Frame87Bytes(g) == 0)
        return;
    const Sides s = SidesOf(g);
    // Only a banked layout-2 screen of exactly 63 by 51 lights is remapped; everywhere else slot j
    // of word w goes to bit 15 - j of word w.
    const bool reordered =
        g.frameLayout == 2 && g.bankOrder == 1 && g.lightsX == 63 && g.lightsY == 51;
    for (int word = 0; word < g.lightsX + g.lightsY; ++word) {
        for (int j = 0; j < kSlots; ++j) {
            const MaybeEnds ends = TableBeam(g, word, j);
            if (!ends || StraightOrderBeyondLights(g, *ends))
                continue;
            int sentWord = word;
            int bit = 15 - j;
            if (reordered) {
                const bool vertical = ends->vertical;
                const int e = vertical ? word - g.lightsX : word;
                const int count = vertical ? g.lightsY : g.lightsX;
                const auto sent = SentBitOf(e, j, count / 3, vertical);
                if (!sent)
                    continue;  // no bit the controller sends reaches this slot
                // The vertical family's sent words follow the nX horizontal ones.
                sentWord = (vertical ? g.lightsX : 0) + SentWordOf(e, count);
                bit = *sent;
            }
            Beam beam{sentWord, bit, 0, 0, 0, 0};
            if (ends->vertical) {
                beam.x0 = s.emitX;
                beam.y0 = ends->from * g.pitchY;
                beam.x1 = s.recvX;
                beam.y1 = ends->to * g.pitchY;
            } else {
                beam.x0 = ends->from * g.pitchX;
                beam.y0 = s.emitY;
                beam.x1 = ends->to * g.pitchX;
                beam.y1 = s.recvY;
            }
            visit(beam);
        }
    }
}

void WriteFrame87(const Geometry87& g, const Scene& scene, std::uint32_t timeMs,
                  std::vector<std::uint8_t>& out, const Frame87Options& options) {
    const std::size_t bytes = Frame87Bytes(g);
    // Every bit starts dark, so slots without a beam and blocked beams stay 0.
    out.assign(bytes, 0);
    if (bytes == 0)
        return;
    const std::vector<DiscAt> discs = scene.At(timeMs);
    const auto set = [&](int word, int bit) {
        // Words are little-endian: bits 0..7 go to byte 2 * word and bits 8..15 to the byte after.
        // Bit 12 of word 3 sets bit 4 of byte 7.
        out[2 * static_cast<std::size_t>(word) + (bit >= 8 ? 1 : 0)] |=
            static_cast<std::uint8_t>(1u << (bit % 8));
    };
    ForEachBeam87(g, [&](const Beam& beam) {
        if (!BeamBlocked(beam, discs))
            set(beam.word, beam.bit);
    });
    // Straight-order slots skipped by ForEachBeam87 are lit here, in their table word and bit.
    if (options.absentSlotsLit) {
        for (int word = 0; word < g.lightsX + g.lightsY; ++word)
            for (int j = 0; j < kSlots; ++j) {
                const MaybeEnds ends = TableBeam(g, word, j);
                if (ends && StraightOrderBeyondLights(g, *ends))
                    set(word, 15 - j);
            }
    }
    // Cleared last, so a dead beam stays dark even when lit above; pairs outside the words or
    // slots are skipped.
    for (const auto& [word, slot] : options.deadBeams) {
        if (word < 0 || word >= g.lightsX + g.lightsY || slot < 0 || slot >= kSlots)
            continue;
        const int bit = 15 - slot;
        out[2 * static_cast<std::size_t>(word) + (bit >= 8 ? 1 : 0)] &=
            static_cast<std::uint8_t>(~(1u << (bit % 8)));
    }
}

}  // namespace sim::scan
