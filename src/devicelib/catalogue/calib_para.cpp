#include "devicelib/catalogue/calib_para.h"

#include <span>

#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/driver_report.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "yol/product_ids.h"

namespace devicelib::catalogue {
namespace {

constexpr std::size_t kAxisBlockSize = sizeof(yol::CalibAxisBlock);
constexpr std::size_t kStandardSize = sizeof(yol::StandardCalibParams);
constexpr std::size_t kWin8Size = sizeof(yol::Win8CalibParams);

bool IsStandard81(std::uint16_t productId) {
    return yol::IsInFamily(yol::ProductFamily::Standard81, productId);
}

// The steps a family takes, run in order: classic, then 0x81, then the Windows 8 family. The
// classic result stands only when no later family applies.
template <class Classic, class Standard, class Win8>
bool ByFamily(std::uint16_t productId, Classic classic, Standard standard, Win8 win8) {
    bool classicResult = false;
    const bool isClassic = yol::IsClassicProductId(productId);
    if (isClassic) {
        classicResult = classic();
    }
    if (IsStandard81(productId)) {
        return standard();
    }
    if (yol::IsWin8ProductId(productId)) {
        return win8();
    }
    return isClassic && classicResult;
}

}  // namespace

bool ReadCalibParams(CommandChannel& device, yol::_YOL_CALIB_PARAS& params) {
    const auto identity = device.ReadAttributes();
    if (!identity) {
        return false;
    }
    const std::uint8_t selector = ProductSelector(identity->productId);
    const std::span<std::uint8_t> bytes(params.bytes);
    return ByFamily(
        identity->productId,
        [&] {
            return InConfigurationMode(device, [&] {
                const bool x =
                    RunGet(device, Entry::GetCalibX, selector, {}, bytes.first(kAxisBlockSize));
                const bool y = RunGet(device, Entry::GetCalibY, selector, {},
                                      bytes.subspan(kAxisBlockSize, kAxisBlockSize));
                return x && y;
            });
        },
        [&] {
            return InConfigurationMode(device, [&] {
                return RunGet(device, Entry::GetCalibStandard, 0, {}, bytes.first(kStandardSize));
            });
        },
        [&] {
            return InConfigurationMode(device, [&] {
                return RunGet(device, Entry::GetCalibWin8, 0, {}, bytes.first(kWin8Size));
            });
        });
}

namespace {

bool WriteStandard(CommandChannel& device, std::span<const std::uint8_t> bytes) {
    return InConfigurationMode(device, [&] {
        return RunSet(device, Entry::SetCalibStandard, 0, bytes.first(kStandardSize));
    });
}

bool WriteWin8(CommandChannel& device, std::span<const std::uint8_t> bytes) {
    return InConfigurationMode(
        device, [&] { return RunSet(device, Entry::SetCalibWin8, 0, bytes.first(kWin8Size)); });
}

}  // namespace

bool WriteCalibParams(CommandChannel& device, const yol::_YOL_CALIB_PARAS& params) {
    const auto identity = device.ReadAttributes();
    if (!identity) {
        return false;
    }
    const std::uint8_t selector = ProductSelector(identity->productId);
    const std::span<const std::uint8_t> bytes(params.bytes);
    return ByFamily(
        identity->productId,
        [&] {
            return InConfigurationMode(device, [&] {
                const bool x =
                    RunSet(device, Entry::SetCalibX, selector, bytes.first(kAxisBlockSize));
                const bool y = RunSet(device, Entry::SetCalibY, selector,
                                      bytes.subspan(kAxisBlockSize, kAxisBlockSize));
                return x && y;
            });
        },
        [&] { return WriteStandard(device, bytes); }, [&] { return WriteWin8(device, bytes); });
}

bool ApplyCalibParams(CommandChannel& device, const yol::_YOL_CALIB_PARAS& params) {
    const auto identity = device.ReadAttributes();
    if (!identity) {
        return false;
    }
    const std::span<const std::uint8_t> bytes(params.bytes);
    return ByFamily(
        identity->productId,
        [&] {
            const bool x =
                SendDriverReport(device, yol::kDriverCmdCalibX, bytes.first(kAxisBlockSize));
            const bool y = SendDriverReport(device, yol::kDriverCmdCalibY,
                                            bytes.subspan(kAxisBlockSize, kAxisBlockSize));
            return x && y;
        },
        [&] { return WriteStandard(device, bytes); }, [&] { return WriteWin8(device, bytes); });
}

}  // namespace devicelib::catalogue
