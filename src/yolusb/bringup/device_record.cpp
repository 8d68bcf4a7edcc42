#include "yolusb/bringup/device_record.h"

namespace yolusb::bringup {

namespace {

char ByteAt(std::span<const std::uint8_t> block, std::size_t index) {
    return index < block.size() ? static_cast<char>(block[index]) : '\0';
}

}  // namespace

char ModelLetter(const DeviceRecord& record) {
    return ByteAt(record.productSerial, 1);
}

bool FirmwareIs(const DeviceRecord& record, char first, char second) {
    return ByteAt(record.productSerial, 8) == first && ByteAt(record.productSerial, 9) == second;
}

bool BarcodeSelectsEngineF(const DeviceRecord& record) {
    return ByteAt(record.barcode, 9) == '0' && ByteAt(record.barcode, 10) == '1';
}

}  // namespace yolusb::bringup
