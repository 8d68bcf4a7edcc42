// Vendor ids and the product-id families: the USB product id selects the controller family
// everywhere (drivers, library, programs). One table, one lookup.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace yol {

inline constexpr std::uint16_t kVendorIdPrimary = 0x7C19;
inline constexpr std::uint16_t kVendorIdSecondary = 0x5D8E;

constexpr bool IsListedVendorId(std::uint16_t vendorId) {
    return vendorId == kVendorIdPrimary || vendorId == kVendorIdSecondary;
}

// The product ids that code names on their own, beyond their families: one name for each id
// in the drivers, the library, the programs and the simulated controllers.
inline constexpr std::uint16_t kLegacyProductId = 0x01;           // USB cable version 0
inline constexpr std::uint16_t kPointFrameProductId = 0x80;       // computes its contacts itself
inline constexpr std::uint16_t kStandardProductId = 0x81;         // standard calibration, 8.1 rules
inline constexpr std::uint16_t kSerialProductId = 0x82;           // the standard serial controller
inline constexpr std::uint16_t kAlternateSerialProductId = 0x83;  // the alternate one, emulated
inline constexpr std::uint16_t kModel84ProductId = 0x84;          // raw scan, engine A
inline constexpr std::uint16_t kModel85ProductId = 0x85;          // raw scan, engines B and F
inline constexpr std::uint16_t kModel86ProductId = 0x86;          // raw scan, engines C and D
inline constexpr std::uint16_t kModel87ProductId = 0x87;          // raw scan, engine E
inline constexpr std::uint16_t kMemoryAccessProductId = 0x89;     // the memory-access form

enum class ProductFamily : std::uint8_t {
    Supported,               // listed and opened by the enumerating functions
    Classic,                 // per-axis calibration blocks, driver-held settings
    Standard81,              // 16-byte standard calibration, controller-held settings
    Win8,                    // 36-byte perspective calibration
    ControllerHeldSettings,  // settings and work mode kept by the controller
    ScreenReset,             // ResetScreen
    MemoryAccess,            // 0x89: every command in the memory-access form
    Emulated,                // the driver answers for the controller: one-step exchange
    Legacy,                  // product id 1: USB cable version 0
    Serial,                  // serial controllers
};

namespace detail {
// Top nibble 7 means 0x7000..0x7FFF, top nibble 8 means 0x8000..0x8FFF.
enum TopNibble : std::uint8_t { kNone = 0, kNibble7 = 1, kNibble8 = 2 };

struct FamilyRow {
    ProductFamily family;
    std::uint8_t topNibbles;
    std::span<const std::uint16_t> members;
};

inline constexpr std::uint16_t kSupported[] = {0x01, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85,
                                               0x86, 0x87, 0x88, 0x8F, 0x97, 0x9A, 0xA5,
                                               0xA6, 0xAC, 0xB3, 0xB7, 0xF1, 0xF3};
inline constexpr std::uint16_t kClassic[] = {0x01, 0x80, 0x82, 0x83, 0x84,
                                             0x85, 0x86, 0x87, 0x88, 0x89};
inline constexpr std::uint16_t kStandard81[] = {0x81};
inline constexpr std::uint16_t kWin8[] = {0x8C, 0x8D, 0x8F, 0x91, 0x97, 0x9A, 0xA5,
                                          0xA6, 0xAC, 0xB3, 0xB7, 0xF1, 0xF3};
inline constexpr std::uint16_t kControllerHeld[] = {0x81};
inline constexpr std::uint16_t kScreenReset[] = {0x80, 0x81};
inline constexpr std::uint16_t kMemoryAccess[] = {0x89};
inline constexpr std::uint16_t kEmulated[] = {0x01, 0x83};
inline constexpr std::uint16_t kLegacy[] = {0x01};
inline constexpr std::uint16_t kSerial[] = {0x82, 0x83};

inline constexpr FamilyRow kFamilies[] = {
    {ProductFamily::Supported, kNibble7 | kNibble8, kSupported},
    {ProductFamily::Classic, kNibble7, kClassic},
    {ProductFamily::Standard81, kNone, kStandard81},
    {ProductFamily::Win8, kNibble7 | kNibble8, kWin8},
    {ProductFamily::ControllerHeldSettings, kNibble8, kControllerHeld},
    {ProductFamily::ScreenReset, kNibble8, kScreenReset},
    {ProductFamily::MemoryAccess, kNone, kMemoryAccess},
    {ProductFamily::Emulated, kNone, kEmulated},
    {ProductFamily::Legacy, kNone, kLegacy},
    {ProductFamily::Serial, kNone, kSerial},
};
}  // namespace detail

constexpr bool IsInFamily(ProductFamily family, std::uint16_t productId) {
    for (const auto& row : detail::kFamilies) {
        if (row.family != family) {
            continue;
        }
        const unsigned top = productId >> 12;
        if ((row.topNibbles & detail::kNibble7) && top == 7)
            return true;
        if ((row.topNibbles & detail::kNibble8) && top == 8)
            return true;
        return std::find(row.members.begin(), row.members.end(), productId) != row.members.end();
    }
    return false;
}

constexpr bool IsSupportedProductId(std::uint16_t id) {
    return IsInFamily(ProductFamily::Supported, id);
}
constexpr bool IsClassicProductId(std::uint16_t id) {
    return IsInFamily(ProductFamily::Classic, id);
}
constexpr bool IsWin8ProductId(std::uint16_t id) {
    return IsInFamily(ProductFamily::Win8, id);
}

}  // namespace yol
