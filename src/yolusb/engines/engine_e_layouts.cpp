// Engine E's beam geometry for every frame layout and bank order, and what each frame builds on
// it: the blocked beams as pixel lines, the working beams drawn into the coverage image, the
// reordering of banked frames, the straight-beam runs and shadow groups.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_e_internal.h"

namespace yolusb::engines::detail {

namespace {

using Receivers = std::array<std::int8_t, kEngineESlots>;
// Marks a slot with no receiver in the tables below; TableBeam turns it into kNoEnds.
constexpr std::int8_t kNone = -1;

// Layout 5 with three banks: 34 receiver lists of slots 0..14 and the words that use them.
struct WideRow {
    // Read up to the first -1; the first row fills all 12 places and so carries no -1, and the
    // loop then ends with the array.
    std::array<int, 12> words;  // -1 ends the list
    // Receiver positions for slots 0..14 of every listed word; BuildWideTable fills no slot from
    // 15 up, so those stay kNone.
    std::array<std::int8_t, 15> receivers;
};
// Short alias so the rows stay aligned; a `_` entry is a slot with no beam.
constexpr std::int8_t _ = kNone;
// clang-format off
constexpr WideRow kWideRows[] = {
    {{0, 3, 6, 9, 12, 15, 90, 93, 96, 99, 102, 105}, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42}},
    {{1, 4, 7, 91, 94, 97, -1},                        {1, 4, 7, 9, 12, 15, 18, 21, 24, _, _, _, _, _, _}},
    {{2, 5, 8, 92, 95, 98, -1},                        {45, 48, 51, 10, 13, 16, 19, 22, 25, 27, 30, 33, 36, 39, 42}},
    {{10, 13, 16, 100, 103, 106, -1},                  {2, 5, 8, 10, 13, 16, 18, 21, 24, 27, 30, 33, _, _, _}},
    {{11, 14, 17, -1},                                 {45, 48, 51, 54, 57, 60, 19, 22, 25, 28, 31, 34, 36, 39, 42}},
    {{18, 21, 24, 108, 111, 114, -1},                  {1, 4, 7, 10, 13, 16, _, _, _, _, _, _, _, _, _}},
    {{19, 22, 25, 109, 112, 115, -1},                  {2, 5, 8, 11, 14, 17, 19, 22, 25, 27, 30, 33, 36, 39, 42}},
    {{20, 23, 26, -1},                                 {45, 48, 51, 54, 57, 60, 63, 66, 69, 28, 31, 34, 37, 40, 43}},
    {{27, 30, 33, 117, 120, 123, -1},                  {2, 5, 8, 10, 13, 16, 19, 22, 25, _, _, _, _, _, _}},
    {{28, 31, 34, 118, 121, 124, -1},                  {45, 48, 51, 11, 14, 17, 20, 23, 26, 28, 31, 34, 36, 39, 42}},
    {{29, 32, 35, -1},                                 {46, 49, 52, 54, 57, 60, 63, 66, 69, 72, 75, 78, 37, 40, 43}},
    {{36, 39, 42, 126, 129, 132, -1},                  {2, 5, 8, 11, 14, 17, 19, 22, 25, 28, 31, 34, _, _, _}},
    {{37, 40, 43, -1},                                 {45, 48, 51, 54, 57, 60, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
    {{38, 41, 44, -1},                                 {46, 49, 52, 55, 58, 61, 63, 66, 69, 72, 75, 78, 81, 84, 87}},
    {{45, 48, 51, 135, 138, 141, -1},                  {2, 5, 8, 11, 14, 17, 20, 23, 26, 28, 31, 34, 37, 40, 43}},
    {{46, 49, 52, -1},                                 {46, 49, 52, 54, 57, 60, 63, 66, 69, 29, 32, 35, 38, 41, 44}},
    {{47, 50, 53, -1},                                 {_, _, _, 55, 58, 61, 64, 67, 70, 72, 75, 78, 81, 84, 87}},
    {{54, 57, 60, -1},                                 {46, 49, 52, 11, 14, 17, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
    {{55, 58, 61, -1},                                 {47, 50, 53, 55, 58, 61, 63, 66, 69, 72, 75, 78, 38, 41, 44}},
    {{56, 59, 62, -1},                                 {_, _, _, _, _, _, 64, 67, 70, 73, 76, 79, 81, 84, 87}},
    {{63, 66, 69, -1},                                 {46, 49, 52, 55, 58, 61, 20, 23, 26, 29, 32, 35, 38, 41, 44}},
    {{64, 67, 70, -1},                                 {47, 50, 53, 56, 59, 62, 64, 67, 70, 72, 75, 78, 81, 84, 87}},
    {{65, 68, 71, -1},                                 {_, _, _, _, _, _, _, _, _, 73, 76, 79, 82, 85, 88}},
    {{72, 75, 78, -1},                                 {47, 50, 53, 55, 58, 61, 64, 67, 70, 29, 32, 35, 38, 41, 44}},
    {{73, 76, 79, -1},                                 {_, _, _, 56, 59, 62, 65, 68, 71, 73, 76, 79, 81, 84, 87}},
    {{74, 77, 80, 83, 86, 89, -1},                     {47, 50, 53, 56, 59, 62, 65, 68, 71, 74, 77, 80, 83, 86, 89}},
    {{81, 84, 87, -1},                                 {47, 50, 53, 56, 59, 62, 64, 67, 70, 73, 76, 79, 38, 41, 44}},
    {{82, 85, 88, -1},                                 {_, _, _, _, _, _, 65, 68, 71, 74, 77, 80, 82, 85, 88}},
    {{101, 104, 107, -1},                              {45, 48, 51, _, _, _, 19, 22, 25, 28, 31, 34, 36, 39, 42}},
    {{110, 113, 116, -1},                              {45, 48, 51, _, _, _, _, _, _, 28, 31, 34, 37, 40, 43}},
    {{119, 122, 125, -1},                              {46, 49, 52, _, _, _, _, _, _, _, _, _, 37, 40, 43}},
    {{127, 130, 133, -1},                              {45, 48, 51, _, _, _, 20, 23, 26, 29, 32, 35, 37, 40, 43}},
    {{128, 131, 134, 137, 140, 143, -1},               {47, 50, 53, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44}},
    {{136, 139, 142, -1},                              {46, 49, 52, _, _, _, _, _, _, 29, 32, 35, 38, 41, 44}},
};
// clang-format on
constexpr int kWideWords = 144;
// Rows of layout 6's table; LayoutFitsLights refuses light counts whose words would run past it.
constexpr int kSmallWords = 63;
// Rows below this index follow the X rule of BuildSmallTable, the rest the Y rule with q counted
// from 0 again.
constexpr int kSmallX = 38;

// Expands kWideRows into one receiver list per word, at compile time. A word that no row lists
// keeps kNone in every slot, and a word listed by two rows takes the later row's list.
constexpr std::array<Receivers, kWideWords> BuildWideTable() {
    std::array<Receivers, kWideWords> table{};
    for (auto& row : table)
        row.fill(kNone);
    for (const WideRow& r : kWideRows) {
        for (int word : r.words) {
            if (word < 0)
                break;
            for (int j = 0; j < 15; ++j)
                table[static_cast<std::size_t>(word)][static_cast<std::size_t>(j)] =
                    r.receivers[static_cast<std::size_t>(j)];
        }
    }
    return table;
}

// Rounds v / 2 toward minus infinity, where / alone rounds toward zero: FloorDiv2(5) = 2,
// FloorDiv2(-1) = -1, FloorDiv2(-3) = -2.
constexpr int FloorDiv2(int v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// Layout 6: slot j of a word reaches the receiver g in s .. s + 15 with g = j modulo 16.
constexpr std::array<Receivers, kSmallWords> BuildSmallTable() {
    std::array<Receivers, kSmallWords> table{};
    for (int row = 0; row < kSmallWords; ++row) {
        Receivers& r = table[static_cast<std::size_t>(row)];
        r.fill(kNone);
        const bool x = row < kSmallX;
        const int q = x ? row : row - kSmallX;
        // X row 0 and Y rows 0, 1 and 24 carry no beams and stay all kNone.
        if ((x && q == 0) || (!x && (q == 0 || q == 1 || q == 24)))
            continue;
        // The window start is even and moves by 2 every other row. X row 20: FloorDiv2(21) = 10
        // and s = 12, so g runs 12..27, slot 12 takes 12, slot 0 takes 16 and slot 11 takes 27. X
        // row 5: s = -2, and g = -2..0 fall outside 1..37, which leaves slots 14, 15 and 0 empty.
        const int s = 2 * FloorDiv2(x ? q + 1 : q) - 8;
        const int last = x ? 37 : 22;
        for (int g = s; g <= s + 15; ++g) {
            // Non-negative remainder: g = -2 gives j = 14 rather than -2.
            const int j = ((g % 16) + 16) % 16;
            // Receivers outside 1..last (37 for X, 22 for Y) leave their slot empty.
            if (g >= 1 && g <= last)
                r[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(g);
        }
    }
    return table;
}

// Built at compile time, so the frame path reads plain tables.
constexpr auto kWideTable = BuildWideTable();
constexpr auto kSmallTable = BuildSmallTable();

// Result for a slot without a beam, recognised by its receiver kNoBeam.
constexpr BeamEnds kNoEnds{false, 0, kNoBeam};

BeamEnds Ends(bool y, int u, int g) {
    return BeamEnds{y, u, g};
}

// One family's receiver rule with straight banking off.
int StraightOrderReceiver(int layout, int u, int j) {
    // Receiver = emitter plus an offset that grows with the slot, so one slot aims straight across
    // (receiver = u): slot 7 by default, slot 5 in layout 4 and slot 7 in layout 7. Layout 4 uses
    // slots 0..10 only, 11 lights apart. Layout 7 steps by 3 at the edges and by 1 around the
    // middle: slots 4, 5, 9 and 10 give u - 3, u - 2, u + 2 and u + 3.
    switch (layout) {
        case 4:
            return j <= 10 ? u + 11 * j - 55 : kNoBeam;
        case 7:
            if (j <= 4)
                return u + 3 * j - 15;
            if (j <= 9)
                return u + j - 7;
            return u + 3 * j - 27;
        default:
            return u + 3 * j - 21;
    }
}

// Looks up slot j of word i in whichever table is non-null; a word beyond that table's rows has no
// beams. Words from nX on belong to the Y family and count their emitter from 0 again, so word nX
// + 3 emits from Y light 3.
BeamEnds TableBeam(const std::array<Receivers, kWideWords>* wide,
                   const std::array<Receivers, kSmallWords>* small, int nX, int i, int j) {
    const std::int8_t g =
        wide ? (i < kWideWords ? (*wide)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                               : kNone)
             : (i < kSmallWords ? (*small)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                                : kNone);
    if (g == kNone)
        return kNoEnds;
    const bool y = i >= nX;
    return Ends(y, y ? i - nX : i, g);
}

// Each family's words come in three banks of v = nX / 3 words (w = nY / 3 for Y), whose emitters
// are lights 0, 3, 6… then 2, 5, 8… then 1, 4, 7…. With nX = 60 and v = 20, word 25 emits from 3 *
// 5 + 2 = 17. The first six words of bank one and the last six of bank two have fixed receivers;
// those and bank three use slots 0..10 only, and Y words use 0..14.
BeamEnds BankedLayout1(int nX, int nY, int i, int j) {
    const int v = nX / 3;
    const int w = nY / 3;
    if (i < nX) {
        if (i < 6)
            return j <= 10 ? Ends(false, 3 * i, 3 * j) : kNoEnds;
        if (i < v) {
            const int u = 3 * i;
            return Ends(false, u, j <= 10 ? u + 3 * j - 46 : u + 3 * j - 47);
        }
        if (i < 2 * v - 6) {
            const int u = 3 * (i - v) + 2;
            return Ends(false, u, j <= 4 ? u + 3 * j + 2 : u + 3 * j + 1);
        }
        if (i < 2 * v)
            return j <= 10 ? Ends(false, 3 * (i - v) + 2, 3 * j + 44) : kNoEnds;
        if (i < 3 * v) {
            const int u = 3 * (i - 2 * v) + 1;
            return j <= 10 ? Ends(false, u, u + 3 * j - 15) : kNoEnds;
        }
        return kNoEnds;  // words left over by a count not divisible by 3
    }
    const int k = i - nX;
    if (j > 14)
        return kNoEnds;
    if (k < w)
        return Ends(true, 3 * k, 3 * j + 1);
    if (k < 2 * w)
        return Ends(true, 3 * (k - w) + 2, 3 * j);
    if (k < 3 * w)
        return Ends(true, 3 * (k - 2 * w) + 1, 3 * j + 2);
    return kNoEnds;
}

// Layouts 0 and 3 with three banks, built for 82 x 46 lights.
BeamEnds BankedLayout0(int i, int j) {
    // X words 0..26 emit from 2, 5, …, 80, words 27..53 from 1, 4, …, 79 and words 54..81 from 0,
    // 3, …, 81. Y words 82..97 emit from 0, 3, …, 45, words 98..112 from 2, 5, …, 44 and words
    // 113..127 from 1, 4, …, 43. Example: word 30 emits from 3 * 3 + 1 = 10.
    if (i <= 4)
        return j <= 10 ? Ends(false, 3 * i + 2, 3 * j + 2) : kNoEnds;
    if (i <= 26) {
        const int u = 3 * i + 2;
        return Ends(false, u, j <= 10 ? u + 3 * j - 46 : u + 3 * j - 47);
    }
    if (i <= 48) {
        const int u = 3 * (i - 27) + 1;
        return Ends(false, u, j <= 4 ? u + 3 * j + 2 : u + 3 * j + 1);
    }
    if (i <= 53)
        return j <= 10 ? Ends(false, 3 * (i - 27) + 1, 3 * j + 49) : kNoEnds;
    if (i <= 81) {
        const int u = 3 * (i - 54);
        return j <= 10 ? Ends(false, u, u + 3 * j - 15) : kNoEnds;
    }
    if (i <= 97)
        return j <= 14 ? Ends(true, 3 * (i - 82), 3 * j + 1) : kNoEnds;
    // The middle Y bank uses every slot; the other two stop at slot 14.
    if (i <= 112)
        return Ends(true, 3 * (i - 98) + 2, 3 * j);
    if (i <= 127)
        return j <= 14 ? Ends(true, 3 * (i - 113) + 1, 3 * j + 2) : kNoEnds;
    return kNoEnds;
}

// For m ≥ 0 this gives 6 * floor(m / 2): 0, 0, 6, 6, 12…, so each pair of neighbouring entries
// shares one fan offset.
int F6(int m) {
    return 6 * (m / 2);
}

// One family of layout 2 with three banks, entry e in bank order: `bank` entries per bank
// (21 for X, 17 for Y), `last` the family's highest light position.
BeamEnds BankedLayout2Family(bool y, int e, int j, int bank, int last) {
    // Entries 0..5, and the last six of bank two, point at fixed receivers over slots 0..13. The
    // other bank-one and bank-two entries fan by F6 and use every slot, and bank three (entries 2
    // * bank .. 3 * bank - 1) uses slots 0..13. Example X, e = 8: u = 24, F6(8) = 24, and slot 3
    // gives 24 - 9 - 2 = 13.
    const int firstFan = 6;
    if (e < firstFan)
        return j <= 13 ? Ends(y, 3 * e, 39 - 3 * j) : kNoEnds;
    if (e < bank) {
        const int u = 3 * e;
        return Ends(y, u, j <= 5 ? F6(e) - 3 * j - 2 : F6(e) - 3 * j - 1);
    }
    if (e < 2 * bank - firstFan) {
        const int m = e - bank;
        return Ends(y, 3 * m + 2, j <= 7 ? F6(m) - 3 * j + 45 : F6(m) - 3 * j + 46);
    }
    if (e < 2 * bank)
        return j <= 13 ? Ends(y, 3 * (e - bank) + 2, last - 3 * j) : kNoEnds;
    if (e < 3 * bank) {
        if (j > 13)
            return kNoEnds;
        const int m = e - 2 * bank;
        // The offset steps by one after slots 5 and 7: slot 5 adds 21, slot 6 adds 22 and slot 8
        // adds 23.
        const int add = j <= 5 ? 21 : (j <= 7 ? 22 : 23);
        return Ends(y, 3 * m + 1, F6(m) - 3 * j + add);
    }
    return kNoEnds;
}

}  // namespace

bool LayoutFitsLights(int frameLayout, int bankOrder, int nX, int nY) {
    // Table layouts need a row for every word, and banked layouts 0, 3 and 2 are built for fixed
    // counts (82 x 46, 63 x 51). The straight-order rules fit any count.
    if (frameLayout == 6)
        return nX + nY <= kSmallWords;
    if (bankOrder != 1)
        return true;
    switch (frameLayout) {
        case 0:
        case 3:
            return nX == 82 && nY == 46;
        case 2:
            return nX == 63 && nY == 51;
        case 5:
            return nX + nY <= kWideWords;
        default:
            return true;
    }
}

BeamEnds BeamOf(int frameLayout, int bankOrder, int nX, int nY, int word, int slot) {
    // An out-of-range word or slot gives no beam rather than reading past the tables.
    if (slot < 0 || slot >= kEngineESlots || word < 0 || word >= nX + nY)
        return kNoEnds;
    // Layout 6 is a table layout whatever the bank order, as in IsTableLayout.
    if (frameLayout == 6)
        return TableBeam(nullptr, &kSmallTable, nX, word, slot);
    if (bankOrder == 1) {
        switch (frameLayout) {
            case 0:
            case 3:
                return BankedLayout0(word, slot);
            case 1:
                return BankedLayout1(nX, nY, word, slot);
            case 2:
                return word < nX ? BankedLayout2Family(false, word, slot, 21, 62)
                                 : BankedLayout2Family(true, word - nX, slot, 17, 50);
            case 5:
                return TableBeam(&kWideTable, nullptr, nX, word, slot);
            default:
                // Other layouts with bank order 1 fall through to the straight-order rules.
                break;
        }
    }
    const bool y = word >= nX;
    const int u = y ? word - nX : word;
    const int g = StraightOrderReceiver(frameLayout, u, slot);
    return g == kNoBeam ? kNoEnds : Ends(y, u, g);
}

namespace {

// A rotation of bits 2..15 of the word by s places toward bit 2; bits 0 and 1 carry no beam.
std::uint16_t Rot(std::uint16_t w, int s) {
    // Example s = 1: bit 15 (slot 0) moves to bit 14 (slot 1), and bit 2 (slot 13) wraps to bit 15
    // (slot 0). With slot j at bit 15 - j, the rotation thus moves slot j to slot (j + s) mod 14,
    // and s = 0 leaves the word as it is.
    const unsigned v = w & 0xFFFCu;
    return static_cast<std::uint16_t>(((v << (14 - s)) | (v >> s)) & 0xFFFCu);
}

std::uint16_t Shl(std::uint16_t w, int s) {
    // Moves slot j to slot j - s; slots below s are shifted out past bit 15 and lost.
    return static_cast<std::uint16_t>((static_cast<unsigned>(w) << s) & 0xFFFFu);
}

// Realigns the beams of entry e of one family (bank size `bank`).
std::uint16_t Realign(std::uint16_t w, int e, int bank, bool y) {
    // Entries 0..5 stay as they are. Later bank-one entries shift or rotate by an amount that
    // rises by 2 every second entry: e = 6 gives t = 5 and Shl by 8, e = 14 gives t = 13 and no
    // change, e = 16 gives t = 15 and Rot by 2. The last six of bank two rotate by 3 (Y) or 7 (X).
    if (e < 6)
        return w;
    if (e < bank) {
        const int t = 2 * (e / 2) - 1;
        if (t > 13)
            return Rot(w, (t - 13) % 14);
        return t < 13 ? Shl(w, 13 - t) : w;
    }
    if (e < 2 * bank - 6)
        return Rot(w, (2 * ((e - bank) / 2) + 2) % 14);
    if (e < 2 * bank)
        return Rot(w, y ? 3 : 7);
    const int s = 2 * ((e - 2 * bank) / 2);
    if (s > 6)
        return Rot(w, (s - 6) % 14);
    return s < 6 ? Shl(w, 6 - s) : w;
}

}  // namespace

void ReorderBankedFrame(std::uint16_t* words) {
    // The received order is copied because words is rewritten in place while later entries still
    // read positions already overwritten.
    std::uint16_t sent[114];
    std::copy(words, words + 114, sent);
    // Gathers a family's words by position modulo 3 in the order 0, 2, 1 and realigns each by its
    // new index. For the X family (63 words), positions 0, 3, …, 60 become entries 0..20,
    // positions 2, 5, …, 62 entries 21..41, and positions 1, 4, …, 61 entries 42..62: three banks
    // of 21.
    const auto reorder = [&](int first, int count, int bank, bool y) {
        int e = 0;
        for (int residue : {0, 2, 1}) {
            for (int p = residue; p < count; p += 3) {
                words[first + e] = Realign(sent[first + p], e, bank, y);
                ++e;
            }
        }
    };
    // 114 words, 63 X then 51 Y: the counts LayoutFitsLights demands of banked layout 2.
    reorder(0, 63, 21, false);
    reorder(63, 51, 17, true);
}

namespace {

std::uint16_t WordAt(const std::uint8_t* bytes, int i) {
    // Word i of a byte buffer, low byte first, so the buffer needs no 16-bit alignment.
    return static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// What marks a frame's blocked beams: the baseline (null where the layout takes every beam
// as working), the frame, the slots that carry a beam, and the straight slot (or -1).
struct BlockedWords {
    // Baseline and frame hold one little-endian word per beam word, read through WordAt.
    const std::uint8_t* baseline;
    const std::uint8_t* frame;
    // beamBits[i]: the slots of word i that carry a beam.
    const std::uint16_t* beamBits;
    int straightSlot;
};

// The lines of the blocked beams of words first..last - 1, one family's, appended to `list` in
// word and slot order; a word whose straight beam is blocked sets its flag. Returns the count,
// counted in a local: the lists are hundreds of lines long. The family's fixed line ends are
// held once for all its lines.
template <bool kYFamily>
int AppendBlockedLines(const EngineEArea& e, BlockedWords words, int first, int last,
                       BeamLine* list, std::uint8_t* straight) {
    const auto emitFixed = static_cast<double>(kYFamily ? e.yLineEmitX : e.xLineEmitY);
    const auto recvFixed = static_cast<double>(kYFamily ? e.yLineRecvX : e.xLineRecvY);
    int count = 0;
    for (int i = first; i < last; ++i) {
        // A slot is blocked when it is set in the baseline (every slot where there is none), clear
        // in the frame and present in beamBits. Example: baseline 0xC000, frame 0x4000 and
        // beamBits 0xFFFC give blocked 0x8000, slot 0 only.
        const std::uint16_t mask = words.baseline == nullptr ? 0xFFFF : WordAt(words.baseline, i);
        // Only the slots that carry a beam.
        const auto blocked =
            static_cast<std::uint16_t>(mask & ~WordAt(words.frame, i) & words.beamBits[i]);
        if (blocked == 0)
            continue;
        // straight is indexed from the family's first word, so Y word nX + 2 sets straightY[2].
        if (words.straightSlot >= 0 && (blocked & (0x8000u >> words.straightSlot)) != 0)
            straight[i - first] = 1;
        // The blocked slots in order, slot j at bit 15 - j.
        const BeamPixels* const beams = e.beams[i];
        for (unsigned left = blocked; left != 0;) {
            // The highest remaining bit is the lowest remaining slot, so slots come out in
            // ascending order, one pass per blocked slot.
            const int j = std::countl_zero(static_cast<std::uint16_t>(left));
            left &= ~(0x8000u >> j);
            const auto emitter = static_cast<double>(beams[j].emitter);
            const auto receiver = static_cast<double>(beams[j].receiver);
            // Each family's list has room for every beam of its words; the ends BeamCellsOf
            // gives, the family's fixed ones converted once.
            list[count++] = kYFamily ? BeamLine{emitFixed, emitter, recvFixed, receiver}
                                     : BeamLine{emitter, emitFixed, receiver, recvFixed};
        }
    }
    return count;
}

// Layout 2 places a coarse candidate at every crossing of an X run and a Y run of blocked straight
// beams, Y runs outer, up to kEngineECoarse. Run midpoints are halved as integers (run 4..7 gives
// 5), then edgeLeft / pitchX (invalidTop / pitchY for rows) is added and the sum scaled by
// pixScale.
void MakeCoarseCandidates(const EngineStateHead& head, EngineEArea& e) {
    const int xRuns = FindStraightRuns(e.straightX, head.nX, e.xRuns);
    const int yRuns = FindStraightRuns(e.straightY, head.nY, e.yRuns);
    e.coarseCount = 0;
    for (int a = 0; a < yRuns; ++a) {
        for (int b = 0; b < xRuns && e.coarseCount < kEngineECoarse; ++b) {
            TouchCandidate c{};
            c.x =
                ((e.xRuns[b].start + e.xRuns[b].end) / 2 + e.edgeLeft / head.pitchX) * e.pixScaleX;
            c.y = ((e.yRuns[a].start + e.yRuns[a].end) / 2 + head.invalidTop / head.pitchY) *
                  e.pixScaleY;
            c.flag = 1;
            e.coarse[e.coarseCount++] = c;
        }
    }
}

void MakeRegions(const EngineStateHead& head, EngineEArea& e) {
    // Layout 4 joins runs separated by gaps under 10 lights into at most two shadow groups per
    // family, and crosses them into at most four regions. Here xRuns and yRuns serve as
    // FindShadowGroups' run scratch.
    e.xGroupCount = FindShadowGroups(e.straightX, head.nX, 10, e.xRuns, e.xGroups);
    e.yGroupCount = FindShadowGroups(e.straightY, head.nY, 10, e.yRuns, e.yGroups);
    e.regionCount =
        CrossShadowGroups(e.xGroups, e.xGroupCount, e.yGroups, e.yGroupCount, e.regions);
    for (int k = 0; k < e.regionCount; ++k) {
        RegionRect& r = e.regions[k];
        const int nX = head.nX;  // packed fields: by value
        const int nY = head.nY;
        // Each region widens by 2 lights on every side within 0..n - 1 before becoming a pixel
        // rectangle: group x 0..5 with nX = 64 becomes lights 0..7.
        const int x0 = std::max(r.x0 - 2, 0);
        const int x1 = std::min(r.x1 + 2, nX - 1);
        const int y0 = std::max(r.y0 - 2, 0);
        const int y1 = std::min(r.y1 + 2, nY - 1);
        r = RegionRect{PixelColumn(head, e, x0), PixelRow(head, e, y0), PixelColumn(head, e, x1),
                       PixelRow(head, e, y1), 0};
    }
}

}  // namespace

bool BuildBlockedLines(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    const bool table = IsTableLayout(e.frameLayout, e.bankOrder);
    e.xLineCount = 0;
    e.yLineCount = 0;
    e.collectedCount = 0;  // the support lists stand for no candidates of these lines
    const bool flags = e.straightSlot >= 0;
    // Straight flags are cleared only when the layout has a straight slot; with -1,
    // AppendBlockedLines never writes them.
    if (flags) {
        std::fill_n(e.straightX, head.nX, std::uint8_t{0});
        std::fill_n(e.straightY, head.nY, std::uint8_t{0});
    }
    // Read once: the flags written below are bytes, which could be anything the loop reads.
    const BlockedWords words{table ? nullptr : head.baseline, head.frame, e.beamBits,
                             flags ? e.straightSlot : -1};
    e.xLineCount = AppendBlockedLines<false>(e, words, 0, head.nX, e.lines, e.straightX);
    // Y lines go to their own part of the same buffer from yLineBase, so the X count cannot run
    // into them.
    e.yLineCount =
        AppendBlockedLines<true>(e, words, head.nX, e.words, e.lines + e.yLineBase, e.straightY);
    // Coarse candidates and regions need more than two blocked beams in one family.
    const bool some = e.xLineCount > 2 || e.yLineCount > 2;
    if (e.frameLayout == 2 && some)
        MakeCoarseCandidates(head, e);
    // Layout 4 empties its regions every frame, so a frame with few blocked beams keeps none from
    // the last.
    if (e.frameLayout == 4) {
        e.regionCount = 0;
        for (RegionRect& r : e.regions)
            r = RegionRect{};
        if (some)
            MakeRegions(head, e);
    }
    // Whether either family has enough blocked beams to go on: 4 in layout 5 with bank order 0, 3
    // elsewhere.
    const int need = e.frameLayout == 5 && e.bankOrder == 0 ? 4 : 3;
    return e.xLineCount >= need || e.yLineCount >= need;
}

// Draws every working beam's pixel line into the coverage image with value 1, clipped to the whole
// image. A beam counts as working when its baseline bit is set (every beam in table layouts) and
// its slot has a receiver.
void DrawValidBeams(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    const bool table = IsTableLayout(e.frameLayout, e.bankOrder);
    const GridView image{e.coverage, e.stride, e.W, e.H};
    const CellRect whole{0, 0, e.W - 1, e.H - 1};
    for (int i = 0; i < e.words; ++i) {
        const std::uint16_t mask = table ? 0xFFFF : WordAt(head.baseline, i);
        const bool y = i >= head.nX;
        for (int j = 0; j < kEngineESlots; ++j) {
            const BeamPixels& p = e.beams[i][j];
            if ((mask & (0x8000u >> j)) == 0 || p.receiver == kNoBeam)
                continue;
            const BeamCells b = BeamCellsOf(e, y, p);
            AddLineWithin(image, b.c0, b.r0, b.c1, b.r1, whole, 1);
        }
    }
}

// Returns the maximal runs of set flags as inclusive first..last light positions, in order; runs
// past kEngineERuns are dropped. Example: flags 0 1 1 0 1 give {1, 2} and {4, 4}.
int FindStraightRuns(const std::uint8_t* flags, int n, LightSpan* runs) {
    int count = 0;
    for (int t = 0; t < n; ++t) {
        if (flags[t] == 0)
            continue;
        if (count == kEngineERuns)
            break;
        const int first = t;
        // Advances t to the run's last light; the loop's ++t then steps past the clear flag after
        // it.
        while (t + 1 < n && flags[t + 1] != 0)
            ++t;
        runs[count++] = LightSpan{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(t)};
    }
    return count;
}

namespace {

// Whether eight flags are all clear.
bool ClearEight(const std::uint8_t* flags) {
    // memcpy reads the eight bytes as one word without alignment demands; they are all clear
    // exactly when the word is 0.
    std::uint64_t eight;
    std::memcpy(&eight, flags, sizeof eight);
    return eight == 0;
}

}  // namespace

int FindShadowGroups(const std::uint8_t* flags, int n, int gap, LightSpan* runs,
                     LightSpan* groups) {
    // Each run is padded by one light: it starts at t - 1 and ends one past its last set flag,
    // unless that is the last light. A run starting fewer than gap lights after the previous end
    // joins it, and runs beyond kEngineERuns stretch the last. Example n = 20, flags at 3, 4, 15,
    // gap 10: runs {2, 5} and {14, 16}, as 15 - 5 is not under 10.
    int count = 0;
    bool previous = false;
    for (int t = 0; t < n; ++t) {
        // Few lights shadow their straight beams: eight clear flags at a time are passed over,
        // each only clearing `previous`.
        while (t + 8 <= n && ClearEight(flags + t)) {
            previous = false;
            t += 8;
        }
        // The skip over clear flags can land exactly on n.
        if (t == n)
            break;
        const bool set = flags[t] != 0;
        const std::uint16_t end = static_cast<std::uint16_t>(t == n - 1 ? t : t + 1);
        if (set && !previous) {
            if (count > 0 && t - runs[count - 1].end < gap)
                runs[count - 1].end = static_cast<std::uint16_t>(t);
            else if (count == kEngineERuns)
                runs[count - 1].end = end;  // further runs extend the last one kept
            else
                runs[count++] = LightSpan{static_cast<std::uint16_t>(t == 0 ? 0 : t - 1), end};
        } else if (set) {
            runs[count - 1].end = end;
        }
        previous = set;
    }
    if (count == 0)
        return 0;
    if (count == 1) {
        groups[0] = runs[0];
        return 1;
    }
    // The runs are split at their widest gap into two groups: the runs before it and the runs
    // after it.
    int split = 0;
    int widest = INT32_MIN;
    for (int k = 0; k + 1 < count; ++k) {
        const int g = runs[k + 1].start - runs[k].end;
        // Strict > keeps the first of equally wide gaps.
        if (g > widest) {
            widest = g;
            split = k;
        }
    }
    groups[0] = LightSpan{runs[0].start, runs[split].end};
    groups[1] = LightSpan{runs[split + 1].start, runs[count - 1].end};
    return 2;
}

int CrossShadowGroups(const LightSpan* xGroups, int xCount, const LightSpan* yGroups, int yCount,
                      RegionRect* regions) {
    // Pairs every X group with every Y group, X outer; with FindShadowGroups' at most two groups
    // each, there are at most four regions, in light positions.
    int k = 0;
    for (int a = 0; a < xCount; ++a)
        for (int b = 0; b < yCount; ++b)
            regions[k++] =
                RegionRect{xGroups[a].start, yGroups[b].start, xGroups[a].end, yGroups[b].end, 0};
    return k;
}

}  // namespace yolusb::engines::detail
