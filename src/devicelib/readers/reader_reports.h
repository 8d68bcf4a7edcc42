// Report forms the readers accept besides TouchRecord and CalibWrapReport.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devicelib::readers {

#pragma pack(push, 1)
struct DualContactBlock {
    std::uint8_t flags;
    std::uint8_t contactId;
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t unused[4];
};
static_assert(sizeof(DualContactBlock) == 10);

// Two contacts in one report 0x30.
struct DualContactReport {
    std::uint8_t reportId;  // 0x30
    DualContactBlock contacts[2];
    std::uint8_t contactCount;
};
static_assert(sizeof(DualContactReport) == 22);
static_assert(offsetof(DualContactReport, contacts) == 1);
static_assert(offsetof(DualContactReport, contactCount) == 21);

// The parts of a ContactRecord the library takes.
struct StandardContact {
    std::uint8_t contactId;
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t unused[2];
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t flags;
    std::uint8_t reserved;
};
static_assert(sizeof(StandardContact) == 13);
static_assert(offsetof(StandardContact, width) == 7);
static_assert(offsetof(StandardContact, height) == 9);
static_assert(offsetof(StandardContact, flags) == 11);

// Three contacts of a controller of product id 0x81.
struct StandardPointReport {
    std::uint8_t reportId;
    std::uint8_t head[5];
    StandardContact contacts[3];
    std::uint8_t countByte;  // low five bits the contact count, high three a continuation code
    std::uint8_t tail;
};
static_assert(sizeof(StandardPointReport) == 47);
static_assert(offsetof(StandardPointReport, contacts) == 6);
static_assert(offsetof(StandardPointReport, countByte) == 45);
#pragma pack(pop)

}  // namespace devicelib::readers
