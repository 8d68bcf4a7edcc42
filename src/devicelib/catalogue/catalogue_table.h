// The controller parameter catalogue: one row per raw get or set, naming its command code, the
// selector it travels with, how many bytes move and the rule that governs the exchange. Every
// raw Get_/Set_ function runs its row through the one implementation in catalogue_access.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace devicelib::catalogue {

enum class Direction : std::uint8_t { Get, Set };

// Where the selector comes from: the row itself or the caller's argument.
enum class SelectorFrom : std::uint8_t { Row, Caller };

enum class ReplyRule : std::uint8_t {
    AtMost,      // copy the reply up to the row's size; an empty reply succeeds, copying nothing
    Exactly,     // succeed, and copy, only when the reply has exactly the row's size
    ImageChunk,  // each attempt copies up to the size and reports the reply length; success
                 // needs exactly the size
};

enum class ExchangeForm : std::uint8_t {
    Normal,          // 40 ms after the write, polls 5 ms apart
    Fast,            // no pause after the write, polls 1 ms apart
    FastThenNormal,  // a fast attempt, then a normal one when it failed or fell short
    SendOnly,        // the write alone: no pause and no acknowledgement
};

enum class WaitRule : std::uint8_t { None, Always, AfterSuccess };

enum class Entry : std::uint8_t {
    GetBootLoaderSn,
    GetSubBoardSn,
    SetSubBoardSn,
    GetSensorType,
    SetSensorType,
    GetCalibBlock0,
    GetCalibBlock1,
    SetCalibBlock0,
    SetCalibBlock1,
    SetProductBarcodeSn,
    GetProductBarcodeSn,
    GetEncryptKey,
    SetEncryptKey,
    GetInterfaceType,
    SetInterfaceType,
    GetSerialPara,
    SetSerialPara,
    GetCalibZ,
    SetCalibZ,
    GetProductBarcodeSnEx,
    SetProductBarcodeSnEx,
    GetCalibY,
    SetCalibY,
    GetCalibX,
    SetCalibX,
    GetScreenProperty,
    SetScreenProperty,
    GetDeviceConfig,
    SetDeviceConfig,
    GetProductVersion,
    GetProductSn,
    SetProductSn,
    GetProductSnInfrared,
    SetProductSnInfrared,
    GetBoardSn,
    SetBoardSn,
    GetScanMode,
    SetScanMode,
    GetProductType,
    GetDriverConfigStandard,
    SetDriverConfigStandard,
    OpenBootArea,
    CloseBootArea,
    GetImageBlockCount,
    GetImageSize,
    SetImageCollectStartRow,
    GetImageBlock,
    SetImageStartRow,
    GetImageStartRow,
    GetImageLineTop,
    GetImageLineData,
    GetImageLineReference,
    GetMode,
    SetMode,
    ConfirmScreenReset,
    SetUpgradeLinear,
    GetCalibStandard,
    SetCalibStandard,
    GetCalibWin8,
    SetCalibWin8,
    GetWorkModeStandard,
    SetWorkModeStandard,
    GetKeyLayout,
    SetKeyLayout,
    GetSensorMaskChunk,
    GetScreenStatus,
    GetCpuId,
    SetLedSensorStatus,
    GetSpindleData,
    GetSpindleThreshold,
    Count,
};

inline constexpr std::size_t kEntryCount = static_cast<std::size_t>(Entry::Count);

struct CatalogueRow {
    Entry entry;
    std::string_view name;  // the function's published name, also its own failure line
    Direction direction;
    std::uint8_t code;
    SelectorFrom selectorFrom;
    std::uint8_t selector;  // the row's selector (SelectorFrom::Row)
    // Get: the bytes the caller receives at most (or exactly). Set: the bytes on the wire.
    std::uint8_t size;
    // Set: the bytes taken from the caller, the rest of `size` zero. Get: the request payload.
    std::uint8_t callerSize;
    ReplyRule reply = ReplyRule::AtMost;
    ExchangeForm form = ExchangeForm::Normal;
    bool ownLine = false;  // a failure writes "<name>...ProtocolProcesser_<Get|Set>Command error."
    WaitRule wait = WaitRule::None;
    std::uint16_t waitMs = 0;

    constexpr CatalogueRow Exact() const {
        CatalogueRow row = *this;
        row.reply = ReplyRule::Exactly;
        return row;
    }
    constexpr CatalogueRow Image(ExchangeForm exchange) const {
        CatalogueRow row = *this;
        row.reply = ReplyRule::ImageChunk;
        row.form = exchange;
        return row;
    }
    constexpr CatalogueRow Form(ExchangeForm exchange) const {
        CatalogueRow row = *this;
        row.form = exchange;
        return row;
    }
    constexpr CatalogueRow OwnLine() const {
        CatalogueRow row = *this;
        row.ownLine = true;
        return row;
    }
    constexpr CatalogueRow Wait(WaitRule rule, std::uint16_t milliseconds) const {
        CatalogueRow row = *this;
        row.wait = rule;
        row.waitMs = milliseconds;
        return row;
    }
};

const CatalogueRow& RowOf(Entry entry);
std::span<const CatalogueRow> AllRows();

}  // namespace devicelib::catalogue
