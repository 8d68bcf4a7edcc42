// What sets one controller family apart, as one row of data per family: how its device comes up,
// what its transfers go through before the passes every family shares, how long they are, and how
// many contacts it reports. The driver looks a device's row up by its product id and hands
// bring-up and the frame path their columns; every other product id gets a row that brings
// nothing up and makes no touches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/bringup/family_setup.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

struct FamilyBehaviour {
    std::uint16_t productId;
    // The settle wait, the setup (which starts the family's engine) and whether the driver
    // answers for the controller.
    bringup::FamilyBringup bringup;
    // The baseline step and the table filler: the point adaptor, or the family's engine (and the
    // alternate engine a barcode selects).
    FrameSteps frame;
    // Bytes of one transfer from the input pipe's reader, at most.
    std::size_t readLength;
    // The controller sends short single-point packets, which become point frames on arrival.
    bool singlePointPackets;
    // The contact count the device reports to the system; 0: its screen's MaxPoints.
    std::uint8_t reportedContacts;
};

const FamilyBehaviour& BehaviourOf(std::uint16_t productId);

}  // namespace yolusb
