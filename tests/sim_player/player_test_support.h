// Drives a scene player by hand against a bare controller and collects what it put on the pipe.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "controller/usb_controller.h"
#include "player/scene_player.h"
#include "yol/point_frame.h"

namespace sim::player::testing {

struct SentTransfer {
    std::uint32_t tMs;
    std::vector<std::uint8_t> bytes;
};

// Everything the player sends, with the time it asked for.
inline std::vector<SentTransfer> PlayAll(ScenePlayer& player, UsbController& controller) {
    std::vector<SentTransfer> sent;
    while (const auto t = player.NextMs()) {
        player.SendNext(controller);
        while (auto bytes = controller.TakeDataTransfer())
            sent.push_back({*t, std::move(*bytes)});
        if (sent.size() > 100000)
            break;  // a player that never ends fails the test instead of hanging it
    }
    return sent;
}

// The non-empty contact records of a point frame.
inline std::vector<yol::ContactRecord> ContactsOf(const std::vector<std::uint8_t>& frame) {
    std::vector<yol::ContactRecord> contacts;
    if (frame.size() < sizeof(yol::PointFrameHead))
        return contacts;
    // Byte 3 is the payload length + 1: the records and the count byte.
    const std::size_t records = frame[3] >= 2 ? (frame[3] - 2u) / sizeof(yol::ContactRecord) : 0;
    for (std::size_t i = 0, at = sizeof(yol::PointFrameHead);
         i < records && at + sizeof(yol::ContactRecord) <= frame.size();
         ++i, at += sizeof(yol::ContactRecord)) {
        yol::ContactRecord record;
        std::memcpy(&record, frame.data() + at, sizeof record);
        if (record.id == yol::ContactRecord::kEmptyId)
            break;
        contacts.push_back(record);
    }
    return contacts;
}

}  // namespace sim::player::testing
