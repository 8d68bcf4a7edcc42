// The calibration fit on arbitrary points, for each product family's fit. The first byte picks
// the product and the cubic fit, the second the point count; then four arrays of coordinates and
// the order table, each value 16 bits of the input (zero past its end). The arrays hold as many
// points as the fit may take, so every count the call accepts is one it may read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "devicelib/calibration/calib_exports.h"
#include "devicelib/calibration/calib_point.h"
#include "platform/core/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::Machine machine;
    static platform::MachineScope scope(machine);
    constexpr std::size_t kPoints = devicelib::kMaxCalibPoints;
    if (size < 2)
        return 0;
    constexpr std::int16_t kProducts[] = {0x01, 0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x89};
    const std::int16_t productId = kProducts[data[0] % std::size(kProducts)];
    const std::uint8_t cubic = data[0] & 0x80;
    // Counts past the arrays' size are refused by the call itself, before any read.
    const std::int32_t count = static_cast<std::int32_t>(data[1] % (kPoints + 3)) - 1;
    data += 2;
    size -= 2;
    std::int32_t values[5][kPoints] = {};
    for (std::size_t i = 0; i < 5 * kPoints && 2 * i + 1 < size; ++i) {
        std::int16_t v;
        std::memcpy(&v, data + 2 * i, sizeof v);
        values[i / kPoints][i % kPoints] = v;
    }
    yol::_YOL_CALIB_PARAS params{};
    GetCalibrateData(productId, values[0], values[1], values[2], values[3], count, values[4],
                     &params, cubic);
    machine.DebugOutput().Clear();
    return 0;
}
