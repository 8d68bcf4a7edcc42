// The one implementation behind every raw catalogue function: a row of the catalogue, the
// caller's selector and data in, the exchange run by the row's form, the reply copied by its rule.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devicelib/catalogue/catalogue_table.h"
#include "devicelib/transport/command_channel.h"
#include "devicelib/transport/command_head.h"

namespace devicelib::catalogue {

// A reply payload as it came, before any copy rule.
struct RawReply {
    std::array<std::uint8_t, kCommandHeadPayloadMax> bytes{};
    std::uint8_t length = 0;
};

// The selector a row travels with.
std::uint8_t SelectorOf(const CatalogueRow& row, std::uint8_t callerSelector);

// One get exchange of the row in the normal or fast form; on success the payload is in `reply`.
// The row's own failure line is written here.
bool ExchangeGet(CommandChannel& device, const CatalogueRow& row, std::uint8_t selector,
                 std::span<const std::uint8_t> request, bool fast, RawReply& reply);

// A get row: `request` must hold the row's request bytes; the reply goes to `out` by the row's
// rule, never more than out.size() bytes (an empty `out` for a row that returns data is refused
// without a transfer). `replyLength`, when given, receives the length of the last reply that
// arrived (image rows report it even when they fail).
bool RunGet(CommandChannel& device, Entry entry, std::uint8_t callerSelector,
            std::span<const std::uint8_t> request, std::span<std::uint8_t> out,
            std::uint8_t* replyLength = nullptr);

// A set row: `data` must hold exactly the row's caller bytes; the rest of the wire size is zero.
bool RunSet(CommandChannel& device, Entry entry, std::uint8_t callerSelector,
            std::span<const std::uint8_t> data);

}  // namespace devicelib::catalogue
