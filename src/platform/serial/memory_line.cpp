/*
 * Joins a COM port to an end held in memory through one shared State. The end feeds bytes, read
 * errors and line state to the port's listener, and the port side's writes reach the end's
 * receiver. The port side can be taken only once. Its Start and Stop set the listener while
 * holding the delivery lock, which every call into the listener also holds, so once Stop returns
 * nothing more reaches the old listener. The end can also invert a number of upcoming bytes or
 * fail reads.
 */
#include "platform/serial/memory_line.h"

#include <vector>

namespace platform::serial {

using kernel::STATUS_DEVICE_DATA_ERROR;

struct MemoryLineEnd::State {
    std::mutex mutex;
    std::mutex delivery;   // held while bytes reach the port, so that Stop can wait for it
    std::mutex receiving;  // held while bytes reach the far side's receiver
    LineListener* listener = nullptr;
    Receiver receiver;
    LineSettings settings;
    // How many upcoming bytes Send still has to invert.
    int garble = 0;
    bool connected = true;
    bool portTaken = false;
};

namespace {

class MemoryPortSide final : public SerialLine {
  public:
    explicit MemoryPortSide(std::shared_ptr<MemoryLineEnd::State> state)
        : state_(std::move(state)) {}
    ~MemoryPortSide() override { Stop(); }

    void Start(LineListener& listener) override {
        std::lock_guard delivery(state_->delivery);
        std::lock_guard lock(state_->mutex);
        state_->listener = &listener;
    }
    void Stop() override {
        std::lock_guard delivery(state_->delivery);
        std::lock_guard lock(state_->mutex);
        state_->listener = nullptr;
    }
    bool Apply(const LineSettings& settings) override {
        std::lock_guard lock(state_->mutex);
        state_->settings = settings;
        return true;
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        // The receiving lock is held across the call so SetReceiver cannot replace the receiver
        // while it runs; only the connection check takes mutex.
        std::lock_guard receiving(state_->receiving);
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->connected)
                return false;
        }
        // A write with no receiver set still succeeds, and its bytes are discarded.
        if (state_->receiver)
            state_->receiver(bytes);
        return true;
    }

  private:
    std::shared_ptr<MemoryLineEnd::State> state_;
};

}  // namespace

MemoryLineEnd::MemoryLineEnd() : state_(std::make_shared<State>()) {}

MemoryLineEnd::~MemoryLineEnd() = default;

std::unique_ptr<SerialLine> MemoryLineEnd::TakePortSide() {
    std::lock_guard lock(state_->mutex);
    // A second call gets null. The State is shared with the port side, so it outlives whichever of
    // the two is destroyed first.
    if (state_->portTaken)
        return nullptr;
    state_->portTaken = true;
    return std::make_unique<MemoryPortSide>(state_);
}

void MemoryLineEnd::Send(std::span<const std::uint8_t> bytes) {
    std::lock_guard delivery(state_->delivery);
    LineListener* listener = nullptr;
    std::vector<std::uint8_t> garbled;
    {
        std::lock_guard lock(state_->mutex);
        // Bytes sent while disconnected or before Start are silently dropped.
        if (!state_->connected || state_->listener == nullptr)
            return;
        listener = state_->listener;
        // Garbling works on a copy and inverts bytes from the front until the count runs out. With
        // 3 left and 5 bytes sent, the first 3 are inverted and 0 remain.
        if (state_->garble > 0) {
            garbled.assign(bytes.begin(), bytes.end());
            for (std::size_t i = 0; i < garbled.size() && state_->garble > 0; ++i, --state_->garble)
                garbled[i] = static_cast<std::uint8_t>(~garbled[i]);
            bytes = garbled;
        }
    }
    // The listener is called outside mutex but still inside delivery.
    listener->OnBytes(bytes);
}

void MemoryLineEnd::SetReceiver(Receiver receiver) {
    std::lock_guard receiving(state_->receiving);
    state_->receiver = std::move(receiver);
}

LineSettings MemoryLineEnd::Settings() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
}

void MemoryLineEnd::FailReads(int count) {
    std::lock_guard delivery(state_->delivery);
    LineListener* listener = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        listener = state_->listener;
    }
    // Each failure is reported as a separate read error, count times; with no listener, nothing is
    // reported.
    for (int i = 0; listener != nullptr && i < count; ++i)
        listener->OnReadError(STATUS_DEVICE_DATA_ERROR);
}

void MemoryLineEnd::GarbleBytes(int count) {
    std::lock_guard lock(state_->mutex);
    state_->garble += count;
}

void MemoryLineEnd::Disconnect() {
    std::lock_guard delivery(state_->delivery);
    LineListener* listener = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        // Writes from the port side fail from here on, until Reconnect.
        state_->connected = false;
        listener = state_->listener;
    }
    if (listener != nullptr)
        listener->OnLineState(false);
}

void MemoryLineEnd::Reconnect() {
    std::lock_guard delivery(state_->delivery);
    LineListener* listener = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        state_->connected = true;
        listener = state_->listener;
    }
    if (listener != nullptr)
        listener->OnLineState(true);
}

}  // namespace platform::serial
