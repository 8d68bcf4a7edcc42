// The contact record a Windows 8 family controller sends in calibration mode, from byte 1 of its
// report 0x36: a touch record with two unused bytes before the contact count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

#pragma pack(push, 1)
struct Win8TouchRecord {
    std::uint8_t reportId;  // 0x30
    std::uint8_t flags;
    std::uint8_t contactId;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t unused[2];
    std::uint8_t contactCount;
};
#pragma pack(pop)
static_assert(sizeof(Win8TouchRecord) == 14);
static_assert(offsetof(Win8TouchRecord, x) == 3);
static_assert(offsetof(Win8TouchRecord, width) == 7);
static_assert(offsetof(Win8TouchRecord, contactCount) == 13);

}  // namespace yol
