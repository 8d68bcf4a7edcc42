// Controller frames with ready-made contacts: PointFrame with its ContactRecords, and the
// single-point LegacyTouchPacket that the drivers rewrite into a PointFrame first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace yol {

#pragma pack(push, 1)
struct ContactRecord {
    std::uint8_t id;  // 0..3; any other value (0xFF) marks an empty record
    std::int16_t x;
    std::int16_t y;
    std::uint8_t reserved1[2];
    std::int16_t size;
    std::uint8_t reserved2[2];
    std::uint8_t status;  // 7 touching, anything else lifted
    std::uint8_t reserved3;

    static constexpr std::uint8_t kEmptyId = 0xFF;
    static constexpr std::uint8_t kTouching = 7;
    constexpr bool IsEmpty() const { return id > 3; }
};
static_assert(sizeof(ContactRecord) == 13);
static_assert(offsetof(ContactRecord, size) == 7);
static_assert(offsetof(ContactRecord, status) == 11);

// The head of a PointFrame, in the form of a command reply: 0xAA, 0x10, 'e', payload length + 1,
// 0x80; the contact records follow, then one byte with the number of contacts.
struct PointFrameHead {
    std::uint8_t marker;    // 0xAA
    std::uint8_t type;      // 0x10
    std::uint8_t code;      // 0x65
    std::uint8_t length;    // payload length + 1
    std::uint8_t selector;  // 0x80

    static constexpr std::uint8_t kMarker = 0xAA;
    static constexpr std::uint8_t kType = 0x10;
    static constexpr std::uint8_t kCode = 0x65;
    static constexpr std::uint8_t kSelector = 0x80;
    constexpr bool IsPointFrame() const {
        return marker == kMarker && type == kType && code == kCode && selector == kSelector;
    }
};
static_assert(sizeof(PointFrameHead) == 5);

struct LegacyTouchPacket {
    std::uint8_t marker;  // 'T'
    std::uint8_t status;
    std::uint16_t x;  // raw 0..4095
    std::uint16_t y;

    static constexpr std::uint8_t kMarker = 'T';
};
static_assert(sizeof(LegacyTouchPacket) == 6);

// The PointFrame a LegacyTouchPacket becomes: three contact records and the count.
struct LegacyPointFrame {
    PointFrameHead head;
    ContactRecord contacts[3];
    std::uint8_t count;
};
static_assert(sizeof(LegacyPointFrame) == 45);
#pragma pack(pop)

// Rewrites a legacy packet: coordinates scaled by 8 (kept in 16 bits), the status kept when its
// bits 0-1 are not both zero, else 0; the other two records empty; count 1.
inline LegacyPointFrame RewriteLegacyPacket(const LegacyTouchPacket& packet) {
    LegacyPointFrame frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.head = {PointFrameHead::kMarker, PointFrameHead::kType, PointFrameHead::kCode,
                  static_cast<std::uint8_t>(sizeof(frame.contacts) + sizeof(frame.count) + 1),
                  PointFrameHead::kSelector};
    ContactRecord& first = frame.contacts[0];
    first.id = 0;
    first.x = static_cast<std::int16_t>(static_cast<std::uint16_t>(packet.x << 3));
    first.y = static_cast<std::int16_t>(static_cast<std::uint16_t>(packet.y << 3));
    first.status = (packet.status & 0x03) != 0 ? packet.status : 0;
    frame.contacts[1].id = ContactRecord::kEmptyId;
    frame.contacts[2].id = ContactRecord::kEmptyId;
    frame.count = 1;
    return frame;
}

}  // namespace yol
