#include "controller/flash_arrays.h"

#include <algorithm>

namespace sim {
namespace {

using Payload = std::vector<std::uint8_t>;

constexpr std::size_t kChunk = 32;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint8_t kChunkReadSelector = 0xAC;

enum class Step : std::uint8_t { Erase, WriteChunk, Commit, ReadAddress, ReadChunk };

struct CodeRow {
    std::uint8_t code;
    FlashArrayId array;
    Step step;
};

constexpr CodeRow kCodes[] = {
    {0xEC, FlashArrayId::A8False, Step::Erase},
    {0xE8, FlashArrayId::A8False, Step::WriteChunk},
    {0xEA, FlashArrayId::A8False, Step::Commit},
    {0xEB, FlashArrayId::A8False, Step::ReadAddress},
    {0xE9, FlashArrayId::A8False, Step::ReadChunk},
    {0xF2, FlashArrayId::M3Flash, Step::Erase},
    {0xF0, FlashArrayId::M3Flash, Step::WriteChunk},
    {0xF3, FlashArrayId::M3Flash, Step::Commit},
    {0xF4, FlashArrayId::M3Flash, Step::ReadAddress},
    {0xF1, FlashArrayId::M3Flash, Step::ReadChunk},
};

const CodeRow* RowOf(std::uint8_t code) {
    const auto* row = std::find_if(std::begin(kCodes), std::end(kCodes),
                                   [code](const CodeRow& r) { return r.code == code; });
    return row == std::end(kCodes) ? nullptr : row;
}

std::optional<std::size_t> AddressOf(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) {
        return std::nullopt;
    }
    return std::size_t{payload[0]} | std::size_t{payload[1]} << 8 | std::size_t{payload[2]} << 16 |
           std::size_t{payload[3]} << 24;
}

}  // namespace

FlashArrayGeometry GeometryOf(FlashArrayId id) {
    return id == FlashArrayId::A8False ? FlashArrayGeometry{512 * 1024, 256, 64 * 1024}
                                       : FlashArrayGeometry{128 * 1024, 1024, 1024};
}

bool FlashArrays::Handles(std::uint8_t code) {
    return RowOf(code) != nullptr;
}

FlashArrays::ArrayState& FlashArrays::Prepared(FlashArrayId id) {
    ArrayState& state = arrays_[static_cast<std::size_t>(id)];
    const FlashArrayGeometry geometry = GeometryOf(id);
    if (state.bytes.empty()) {
        state.bytes.assign(geometry.size, kErased);
        state.unit.assign(geometry.unit, kErased);
    }
    return state;
}

std::optional<Payload> FlashArrays::Execute(bool isSet, std::uint8_t code, std::uint8_t selector,
                                            std::span<const std::uint8_t> payload) {
    const CodeRow* row = RowOf(code);
    if (row == nullptr) {
        return std::nullopt;
    }
    const bool wantsGet = row->step == Step::ReadChunk;
    if (isSet == wantsGet) {
        return std::nullopt;
    }
    switch (row->step) {
        case Step::Erase:
            return AddressOf(payload) ? Erase(row->array, *AddressOf(payload)) : std::nullopt;
        case Step::WriteChunk:
            return WriteChunk(row->array, payload);
        case Step::Commit:
            return AddressOf(payload) ? Commit(row->array, *AddressOf(payload)) : std::nullopt;
        case Step::ReadAddress:
            return AddressOf(payload) ? SetReadAddress(row->array, *AddressOf(payload))
                                      : std::nullopt;
        case Step::ReadChunk:
            if (selector != kChunkReadSelector) {
                return std::nullopt;
            }
            return ReadChunk(row->array, payload);
    }
    return std::nullopt;
}

std::optional<Payload> FlashArrays::Erase(FlashArrayId id, std::size_t address) {
    ArrayState& state = Prepared(id);
    const FlashArrayGeometry geometry = GeometryOf(id);
    if (address >= geometry.size) {
        return std::nullopt;
    }
    const std::size_t start = address - address % geometry.eraseBlock;
    std::fill_n(state.bytes.begin() + static_cast<std::ptrdiff_t>(start), geometry.eraseBlock,
                kErased);
    return Payload{};
}

std::optional<Payload> FlashArrays::WriteChunk(FlashArrayId id,
                                               std::span<const std::uint8_t> payload) {
    ArrayState& state = Prepared(id);
    if (payload.size() != 1 + kChunk) {
        return std::nullopt;
    }
    const std::size_t at = std::size_t{payload[0]} * kChunk;
    if (at + kChunk > state.unit.size()) {
        return std::nullopt;
    }
    std::copy(payload.begin() + 1, payload.end(),
              state.unit.begin() + static_cast<std::ptrdiff_t>(at));
    return Payload{};
}

std::optional<Payload> FlashArrays::Commit(FlashArrayId id, std::size_t address) {
    ArrayState& state = Prepared(id);
    const std::size_t unit = state.unit.size();
    if (address % unit != 0 || address + unit > state.bytes.size()) {
        return std::nullopt;
    }
    const auto start = state.bytes.begin() + static_cast<std::ptrdiff_t>(address);
    std::transform(
        state.unit.begin(), state.unit.end(), start, start,
        [](std::uint8_t data, std::uint8_t old) { return static_cast<std::uint8_t>(data & old); });
    std::fill(state.unit.begin(), state.unit.end(), kErased);
    return Payload{};
}

std::optional<Payload> FlashArrays::SetReadAddress(FlashArrayId id, std::size_t address) {
    ArrayState& state = Prepared(id);
    if (address + state.unit.size() > state.bytes.size()) {
        return std::nullopt;
    }
    state.readAddress = address;
    return Payload{};
}

std::optional<Payload> FlashArrays::ReadChunk(FlashArrayId id,
                                              std::span<const std::uint8_t> payload) {
    ArrayState& state = Prepared(id);
    if (payload.empty() || std::size_t{payload[0]} * kChunk + kChunk > state.unit.size()) {
        return std::nullopt;
    }
    const auto start =
        state.bytes.begin() + static_cast<std::ptrdiff_t>(state.readAddress + payload[0] * kChunk);
    Payload reply{payload[0]};
    reply.insert(reply.end(), start, start + kChunk);
    return reply;
}

std::vector<std::uint8_t> FlashArrays::Bytes(FlashArrayId id) const {
    const ArrayState& state = arrays_[static_cast<std::size_t>(id)];
    if (state.bytes.empty()) {
        return std::vector<std::uint8_t>(GeometryOf(id).size, kErased);
    }
    return state.bytes;
}

}  // namespace sim
