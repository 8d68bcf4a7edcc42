// Controller replies into the driver's command channel: bring-up of each product family against a
// controller whose every reply comes from the input. The first byte picks the family; then each
// reply takes one control byte and its bytes: with the low bit set, 64 raw bytes; else a reply
// frame that echoes the command's code and selector, with the input's length byte and payload
// (the bytes the channel checks first are thus easy to get past).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "bringup_rig.h"
#include "fuzz_families.h"
#include "platform/core/machine.h"
#include "platform/kernel/ntstatus.h"
#include "yol/command_packet.h"
#include "yolusb/bringup/initialize_device.h"
#include "yolusb/family/family_behaviour.h"
#include "yolusb/pool/driver_pool.h"

namespace {

namespace kernel = platform::kernel;

class ReplyPort final : public yolusb::channel::ControllerPort {
  public:
    explicit ReplyPort(std::span<const std::uint8_t> input) : input_(input) {}

    kernel::NTSTATUS ControlOut(std::span<const std::uint8_t> data, std::uint32_t) override {
        if (data.size() > 4) {
            code_ = data[2];
            selector_ = data[4];
        }
        return kernel::STATUS_SUCCESS;
    }

    kernel::NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t) override {
        if (input_.empty())
            return kernel::STATUS_UNSUCCESSFUL;
        const std::uint8_t control = Take(1)[0];
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        std::size_t at = 0;
        if ((control & 1) == 0) {
            const auto lengthByte = Take(1);
            const std::uint8_t length = lengthByte.empty() ? 0 : lengthByte[0];
            const std::uint8_t header[] = {yol::kCommandReportId, 0x12, code_, length, selector_};
            at = std::min(sizeof header, buffer.size());
            std::copy_n(header, at, buffer.begin());
        }
        const auto bytes = Take(buffer.size() - at);
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
        return kernel::STATUS_SUCCESS;
    }

    kernel::NTSTATUS SendAsync(std::span<const std::uint8_t> data) override {
        return ControlOut(data, 0);
    }

  private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        const auto taken = input_.first(std::min(count, input_.size()));
        input_ = input_.subspan(taken.size());
        return taken;
    }

    std::span<const std::uint8_t> input_;
    std::uint8_t code_ = 0;
    std::uint8_t selector_ = 0;
};

// Each family area back to what bring-up allocates: zeroed.
template <class Area>
void Clear(Area* area) {
    if (area != nullptr)
        std::memset(static_cast<void*>(area), 0, sizeof *area);
}

// One record per product, kept across inputs (a fresh engine area is megabytes of new pages per
// input) and set back to what a new device holds before each bring-up.
void Reset(yolusb::testing::DeviceHolder& d) {
    yolusb::bringup::FreeContextBuffers(d.buffers, d.engine->head);
    d.blocks = {};
    d.mappings = {};
    d.engine->head = {};
    const yolusb::engines::EngineFamilyAreas& areas = d.engine->family;
    // Engine E's working memory and engine A's layout grids are bring-up's to allocate again: a
    // new device holds none.
    if (areas.e != nullptr)
        yolusb::pool::Free(areas.e->memory);
    if (areas.a != nullptr) {
        yolusb::pool::Free(areas.a->standard);
        yolusb::pool::Free(areas.a->layoutL);
    }
    Clear(areas.a);
    Clear(areas.b);
    Clear(areas.f);
    Clear(areas.cd);
    Clear(areas.e);
    d.buffers = {};
    d.family = {};
    d.lastAsyncCommand = {};
    d.engineValues = {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::Machine machine;
    static platform::MachineScope scope(machine);
    if (size < 1)
        return 0;
    ReplyPort port(std::span<const std::uint8_t>(data + 1, size - 1));
    static std::array<std::unique_ptr<yolusb::testing::DeviceHolder>, fuzz::kReplyProductCount>
        devices;
    const std::size_t pick = data[0] % fuzz::kReplyProductCount;
    if (!devices[pick])
        devices[pick] = std::make_unique<yolusb::testing::DeviceHolder>(fuzz::kReplyProducts[pick]);
    yolusb::testing::DeviceHolder& device = *devices[pick];
    Reset(device);
    const yol::DriverConfig settings = yol::DefaultDriverConfig();
    const auto& family = yolusb::BehaviourOf(device.record.productId).bringup;
    yolusb::bringup::InitializeDevice({port, settings, nullptr, family}, device.record);
    return 0;
}
