// The framer alone: which bytes make a frame, which are dropped.
#include <gtest/gtest.h>

#include <vector>

#include "yol/alt_frame.h"
#include "yol/command_packet.h"
#include "yolser/framer.h"

namespace yolser {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends CommandChecksum over all the preceding bytes as the last byte, the form
// FrameChecksumMatches accepts for standard frames.
Bytes Sealed(Bytes frame) {
    frame.push_back(yol::CommandChecksum(frame.data(), frame.size()));
    return frame;
}

// Every frame the framer completes from the bytes.
std::vector<Bytes> Frames(const Bytes& bytes, bool alternate) {
    // Each completed frame is copied out of state.frame before ResetFramer, because the reset
    // starts the next frame in the same state.
    FramerState state{};
    std::vector<Bytes> frames;
    for (std::uint8_t b : bytes) {
        if (FrameSerialByte(state, alternate, b) == FrameStep::Complete) {
            frames.emplace_back(state.frame, state.frame + state.count);
            ResetFramer(state);
        }
    }
    return frames;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A standard frame is the 0xAA marker, a type, a code and a length L, then L bytes and the
// checksum: 4 + L + 1 bytes. kReply has L = 5 (10 bytes) and kAck has L = 1 (6 bytes).
const Bytes kReply = Sealed({0xAA, 0x12, 0x32, 0x05, 0x80, 0x62, 0x15, 0x01, 0x00});
const Bytes kAck = Sealed({0xAA, 0x11, 0x71, 0x01, 0x80});

TEST(SerialFramer, StandardFramesAndWhatIsDropped) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<Bytes> frames;
    };
    // L = 59 gives 4 + 59 + 1 = 64 bytes, which is accepted. The L = 60 and L = 61 frames each get
    // one more byte so their size matches their length. Both are dropped, and the kReply that
    // follows them is still framed.
    Bytes longest(5 + 59, 0);
    longest[0] = 0xAA, longest[1] = 0x12, longest[2] = 0x30, longest[3] = 59;
    Bytes sixty = longest;
    sixty[3] = 60;
    sixty.push_back(0);
    Bytes sixtyOne = sixty;
    sixtyOne[3] = 61;
    sixtyOne.push_back(0);
    const Case cases[] = {
        {"a reply", kReply, {kReply}},
        {"a set acknowledged 0x11", kAck, {kAck}},
        {"junk between frames", Concat({{0x00, 0x55, 0x13}, kReply, {0x7F}, kAck}), {kReply, kAck}},
        // The marker stays through bytes that are not a type: the reply's own marker is one.
        {"a type other than 0x10-0x12 is dropped", Concat({{0xAA, 0x13}, kReply}), {kReply}},
        {"0xAA 0x13 alone makes nothing", {0xAA, 0x13, 0x71, 0x01}, {}},
        {"L = 59 fills the frame", longest, {longest}},
        {"L = 60 is dropped", Concat({sixty, kReply}), {kReply}},
        {"L = 61 is dropped", Concat({sixtyOne, kReply}), {kReply}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frames(c.bytes, false), c.frames) << c.what;
}

// In alternate mode, the 0x00, the stray 0xAA 0x13 and the 0x12 between the copies are dropped,
// and each copy of the version request comes out whole.
TEST(SerialFramer, AlternateFramesAreTenBytesFromTheMarker) {
    const Bytes version(yol::kAltVersionRequest.begin(), yol::kAltVersionRequest.end());
    const auto frames = Frames(Concat({{0x00, 0xAA, 0x13}, version, {0x12}, version}), true);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], version);
    // The checksum rule depends on the mode flag. Raising the standard reply's last byte by one
    // makes it fail.
    EXPECT_TRUE(FrameChecksumMatches(frames[0].data(), frames[0].size(), true));
    EXPECT_TRUE(FrameChecksumMatches(kReply.data(), kReply.size(), false));
    Bytes bad = kReply;
    ++bad.back();
    EXPECT_FALSE(FrameChecksumMatches(bad.data(), bad.size(), false));
}

}  // namespace
}  // namespace yolser
