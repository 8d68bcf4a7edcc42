#include "yolusb/family/family_behaviour.h"

#include <algorithm>
#include <iterator>

#include "yol/product_ids.h"
#include "yolusb/bringup/context_buffers.h"

namespace yolusb {

namespace {

using bringup::FamilyBringup;
using bringup::FamilyDevice;
using bringup::LegacyRegistry;
using platform::kernel::NTSTATUS;

// A legacy controller's packets are 8 bytes; every other controller's frames fit the frame buffer.
constexpr std::size_t kLegacyTransferLength = 8;
constexpr std::size_t kFrameTransferLength = bringup::kDefaultFrameBufferBytes;
// A 0x85 controller answers nothing for its first seconds.
constexpr std::uint32_t kModel85SettleMs = 3000;

// The setup of a family whose controller keeps its own blocks.
template <NTSTATUS (*Setup)(FamilyDevice&)>
NTSTATUS AskingTheController(FamilyDevice& device, const LegacyRegistry*) {
    return Setup(device);
}

constexpr FamilyBehaviour kFamilies[] = {
    {.productId = yol::kLegacyProductId,
     .bringup = {.setup = bringup::SetupLegacy, .emulatedController = true},
     .frame = {.fillTable = TakeLegacyPoint},
     .readLength = kLegacyTransferLength,
     .singlePointPackets = true,
     .reportedContacts = 1},
    {.productId = yol::kPointFrameProductId,
     .bringup = {.setup = AskingTheController<bringup::SetupPointFrame>},
     .frame = {.fillTable = TakeFirmwarePoints},
     .readLength = kFrameTransferLength,
     .singlePointPackets = false,
     .reportedContacts = 0},
    {.productId = yol::kModel84ProductId,
     .bringup = {.setup = AskingTheController<bringup::SetupModel84>},
     .frame = {.fillTable = ProcessModel84Frame},
     .readLength = kFrameTransferLength,
     .singlePointPackets = false,
     .reportedContacts = 0},
    {.productId = yol::kModel85ProductId,
     .bringup = {.settleMs = kModel85SettleMs, .setup = AskingTheController<bringup::SetupModel85>},
     .frame = {.takeBaseline = TakeModel85Baseline,
               .fillTable = ProcessModel85Frame,
               .fillTableAlternate = ProcessModel85AltFrame},
     .readLength = kFrameTransferLength,
     .singlePointPackets = false,
     .reportedContacts = 0},
    {.productId = yol::kModel86ProductId,
     .bringup = {.setup = AskingTheController<bringup::SetupModel86>},
     .frame = {.takeBaseline = TakeModel86Baseline, .fillTable = ProcessModel86Frame},
     .readLength = kFrameTransferLength,
     .singlePointPackets = false,
     .reportedContacts = 0},
    {.productId = yol::kModel87ProductId,
     .bringup = {.setup = AskingTheController<bringup::SetupModel87>},
     .frame = {.takeBaseline = TakeModel87Baseline, .fillTable = ProcessModel87Frame},
     .readLength = kFrameTransferLength,
     .singlePointPackets = false,
     .reportedContacts = 0},
};

constexpr FamilyBehaviour kOtherProducts = {.productId = 0,
                                            .bringup = {},
                                            .frame = {},
                                            .readLength = kFrameTransferLength,
                                            .singlePointPackets = false,
                                            .reportedContacts = 0};

}  // namespace

const FamilyBehaviour& BehaviourOf(std::uint16_t productId) {
    const auto* row =
        std::find_if(std::begin(kFamilies), std::end(kFamilies),
                     [&](const FamilyBehaviour& family) { return family.productId == productId; });
    return row != std::end(kFamilies) ? *row : kOtherProducts;
}

}  // namespace yolusb
