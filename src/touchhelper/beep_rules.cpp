/*
 * Decides whether a touch should beep, either from mouse button flags or from a digitizer's HID
 * report, according to settings.BeepMode. Each path compares the new touch state with the last one
 * kept in HelperState: lastMouseStatus for the mouse, lastDigitizerStatus for reports. This is
 * what makes a held touch beep once. ReadDigitizerStatus finds the status byte by product id
 * before BeepOnHidReport applies the mode.
 */
#include "touchhelper/beep_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/core/win32_base.h"
#include "yol/product_ids.h"

namespace touchhelper {
namespace {

// The values of settings.BeepMode; any other value makes both beep functions return false.
enum BeepModeValue : std::uint8_t { kOnTouch = 0, kOnRelease = 1, kOnBoth = 2 };

// The flags are compared whole, so a value with any other bit set alongside matches neither.
constexpr std::uint16_t kLeftDown = 1;
constexpr std::uint16_t kLeftUp = 2;

// Products whose touch reports are the drivers' TouchRecord: status at 1, contact id at 2.
constexpr std::array<std::uint16_t, 8> kTouchRecordProducts = {0x80, 0x82, 0x83, 0x01,
                                                               0x84, 0x85, 0x86, 0x87};
constexpr std::size_t kRecordStatusAt = 1;
constexpr std::size_t kRecordContactAt = 2;
// Product 0x81 sends its own 47-byte report: the first contact's status is byte 17.
using yol::kStandardProductId;
constexpr std::size_t kStandardStatusAt = 17;

// A read past the report's end gives 0 instead of failing, so a short report reads as status 0.
std::uint8_t ByteAt(std::span<const std::uint8_t> report, std::size_t at) {
    return at < report.size() ? report[at] : 0;
}

}  // namespace

// Under kOnTouch, a down beeps only when the last status was not touching, and any other flag
// value resets it to lifted. kOnRelease keeps no state. kOnBoth beeps on every up and on a down
// that follows anything but touching.
bool BeepOnMouseInput(HelperState& state, std::uint16_t buttonFlags) {
    switch (state.settings.BeepMode) {
        case kOnTouch:
            if (buttonFlags == kLeftDown) {
                const bool beep = state.lastMouseStatus != kStatusTouching;
                state.lastMouseStatus = kStatusTouching;
                return beep;
            }
            state.lastMouseStatus = kStatusLifted;
            return false;
        case kOnRelease:
            return buttonFlags == kLeftUp;
        case kOnBoth:
            if (buttonFlags == kLeftUp) {
                state.lastMouseStatus = kStatusLifted;
                return true;
            }
            if (buttonFlags == kLeftDown && state.lastMouseStatus != kStatusTouching) {
                state.lastMouseStatus = kStatusTouching;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// For the record products, a non-zero contact id gives {0, false}, so only the first contact
// counts. For example, a report {x, status, 0, ...} gives {status, true}. An unknown product reads
// as {0, true}.
DigitizerStatus ReadDigitizerStatus(std::uint16_t productId, std::span<const std::uint8_t> report) {
    if (std::find(kTouchRecordProducts.begin(), kTouchRecordProducts.end(), productId) !=
        kTouchRecordProducts.end()) {
        if (ByteAt(report, kRecordContactAt) != 0) {
            return {0, false};
        }
        return {ByteAt(report, kRecordStatusAt), true};
    }
    if (productId == kStandardProductId) {
        return {ByteAt(report, kStandardStatusAt), true};
    }
    return {0, true};
}

bool BeepOnHidReport(HelperState& state, std::uint16_t productId,
                     std::span<const std::uint8_t> report) {
    const DigitizerStatus read = ReadDigitizerStatus(productId, report);
    const std::uint8_t s = read.status;
    std::uint8_t& last = state.lastDigitizerStatus;
    switch (state.settings.BeepMode) {
        case kOnTouch: {
            char line[32];
            // This debug line is written for every report in this mode, before the first-contact
            // test.
            std::snprintf(line, sizeof line, "id = %x\n", ByteAt(report, kRecordContactAt));
            platform::win32::OutputDebugStringA(line);
            if (!read.firstContact) {
                return false;
            }
            const bool beep = s == kStatusTouching && last != kStatusTouching;
            last = s;
            return beep;
        }
        case kOnRelease: {
            if (!read.firstContact) {
                return false;
            }
            // A release beeps only when the last status was neither lifted nor 0, so a release
            // with no earlier status stays silent.
            const bool beep = s == kStatusLifted && last != kStatusLifted && last != 0;
            last = s;
            return beep;
        }
        case kOnBoth:
            if (!read.firstContact) {
                return false;
            }
            if (s == kStatusLifted && last != kStatusLifted) {
                // A release seen before any touch (the program started mid-touch) stays silent.
                if (last != 0) {
                    last = kStatusLifted;
                    return true;
                }
                return false;
            }
            // Under kOnBoth, the statuses touching, touching, lifted give a beep, then silence,
            // then a beep.
            if (s == kStatusTouching && last != kStatusTouching) {
                last = kStatusTouching;
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace touchhelper
