/*
 * Drives engine B or F of the 0x85 family as the frame path would. The constructor points the
 * engine head at the rig's frame and baseline buffers, sets the light counts and pitch, and runs
 * the chosen engine's initialisation. Feed keeps the first baseline-typed transfer and copies
 * every other one into the frame buffer before processing it. FeedScene and FeedFrame put the type
 * byte in front of the frame. Frame85 builds frames with every beam present and clears bits to
 * block beams.
 */
#include "model85_rig.h"

#include <cstring>

#include "yolusb/engines/engine_b.h"

namespace enginetest {

namespace {

// First byte of a transfer: the baseline type is accepted once, the data type on every frame.
constexpr std::uint8_t kBaselineType = 0xFE;
constexpr std::uint8_t kDataType = 0x01;

// Synthesiser geometry with no margins, taking its origin from the option layout.
sim::scan::ScanGeometry GeometryOf(const Rig85Options& o) {
    sim::scan::ScanGeometry g;
    g.layout = sim::scan::FrameLayout::Model85;
    g.lightsX = o.lightsX;
    g.lightsY = o.lightsY;
    g.marginX = g.marginY = 0;
    g.group = o.group;
    g.origin = o.layout;
    return g;
}

}  // namespace

Model85Rig::Model85Rig(Engine85 engine, const Rig85Options& o) : engine_(engine) {
    geometry_ = GeometryOf(o);
    auto& head = state_->head;
    head.nX = o.lightsX;
    head.nY = o.lightsY;
    head.group = o.group;
    head.layout = o.layout;
    head.pitchX = head.pitchY = 6.35;
    head.smoothWindow = o.smoothWindow;
    head.frame = frame_.data();
    head.baseline = baseline_.data();
    head.bufferBytes = static_cast<std::uint32_t>(frame_.size());
    // Computed only after the counts and group are in the head, since the frame size is derived
    // from them.
    frameBytes_ = yolusb::engines::Model85FrameBytes(head);
    // Engine B's margins are written before its initialisation runs. Engine F's margins are never
    // set by the rig.
    if (engine == Engine85::B) {
        state_->family.b->mX = o.marginXMm;
        state_->family.b->mY = o.marginYMm;
        ready_ = yolusb::engines::TouchEngineB_Init(*state_);
    } else {
        ready_ = yolusb::engines::TouchEngineF_Init(*state_);
    }
}

bool Model85Rig::Feed(std::span<const std::uint8_t> transfer) {
    // The length check counts the type byte. A zero frame size refuses everything.
    if (transfer.size() < 1 + frameBytes_ || frameBytes_ == 0)
        return false;
    if (transfer[0] == kBaselineType) {
        // A second baseline is refused rather than overwriting the first.
        if (baselineTaken_)
            return false;
        std::memcpy(baseline_.data(), transfer.data() + 1, frameBytes_);
        baselineTaken_ = true;
        return true;
    }
    // Exactly frameBytes_ bytes are copied, and any extra transfer bytes are ignored.
    std::memcpy(frame_.data(), transfer.data() + 1, frameBytes_);
    if (engine_ == Engine85::B)
        yolusb::engines::TouchEngineB_ProcessFrame(*state_);
    else
        yolusb::engines::TouchEngineF_ProcessFrame(*state_);
    return true;
}

bool Model85Rig::FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs,
                           const sim::scan::FrameOptions& options, sim::scan::DeadBeams deadBeams) {
    // The first call after construction only records the baseline. The engine runs from the second
    // call on.
    transfer_[0] = baselineTaken_ ? kDataType : kBaselineType;
    if (!sim::scan::WriteScanFrame(geometry_, scene, timeMs, std::span(transfer_).subspan(1),
                                   options, deadBeams))
        return false;
    return Feed(std::span(transfer_).first(1 + frameBytes_));
}

bool Model85Rig::FeedFrame(std::span<const std::uint8_t> frame) {
    // Always typed as data, so this path never supplies a baseline.
    transfer_[0] = kDataType;
    // Longer frames are refused here. Shorter ones fail Feed's length check, so only exact-size
    // frames reach the engine.
    if (frame.size() > frameBytes_)
        return false;
    std::memcpy(transfer_.data() + 1, frame.data(), frame.size());
    return Feed(std::span(transfer_).first(1 + frame.size()));
}

std::vector<Contact> Model85Rig::Contacts() const {
    std::vector<Contact> contacts;
    const auto& head = state_->head;
    // Only the head's two output slots are read.
    for (int i = 0; i < 2; ++i)
        if (head.outState[i] != 0)
            contacts.push_back(Contact{i, head.outX[i], head.outY[i]});
    return contacts;
}

double Model85Rig::MarginX() const {
    return engine_ == Engine85::B ? state_->family.b->mX : state_->family.f->mX;
}

double Model85Rig::MarginY() const {
    return engine_ == Engine85::B ? state_->family.b->mY : state_->family.f->mY;
}

double Model85Rig::ExpectedX(double xMm) const {
    const double m = engine_ == Engine85::B ? state_->family.b->mX : state_->family.f->mX;
    // Millimetres become pitches, the margin is added and the sum scaled. For example, 12.7 mm is
    // 2 pitches, giving (2 + m) × scaleX, where scaleX is read from the head and never written by
    // the rig.
    return (xMm / 6.35 + m) * state_->head.scaleX;
}

double Model85Rig::ExpectedY(double yMm) const {
    const double m = engine_ == Engine85::B ? state_->family.b->mY : state_->family.f->mY;
    return (yMm / 6.35 + m) * state_->head.scaleY;
}

double Model85Rig::PitchUnitsX() const {
    return state_->head.scaleX;
}

double Model85Rig::PitchUnitsY() const {
    return state_->head.scaleY;
}

Frame85::Frame85(int lightsX, int lightsY, int group) {
    geometry_.layout = sim::scan::FrameLayout::Model85;
    geometry_.lightsX = lightsX;
    geometry_.lightsY = lightsY;
    geometry_.group = group;
    // Starts from the synthesised frame of an empty scene at time 0, so every beam is present.
    bytes_ = sim::scan::ScanFrameAt(geometry_, sim::scan::Scene{}, 0);
}

Frame85& Frame85::BlockStraight(int side, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const auto [word, bit] = sim::scan::Model85StraightBeam(geometry_, side, i);
        // Beams are addressed as 16-bit words taken low byte first. Word 3, bit 10 clears bit 2 of
        // byte 7.
        bytes_[static_cast<std::size_t>(2 * word + bit / 8)] &=
            static_cast<std::uint8_t>(~(1u << (bit % 8)));
    }
    // Returns itself so that blocks can be chained.
    return *this;
}

Frame85& Frame85::BlockDiagonal(int section, int first, int last) {
    for (int i = first; i <= last; ++i) {
        const auto [word, bit] = sim::scan::Model85DiagonalBeam(geometry_, section, i);
        bytes_[static_cast<std::size_t>(2 * word + bit / 8)] &=
            static_cast<std::uint8_t>(~(1u << (bit % 8)));
    }
    return *this;
}

}  // namespace enginetest
