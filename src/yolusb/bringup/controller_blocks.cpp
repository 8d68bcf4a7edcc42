#include "yolusb/bringup/controller_blocks.h"

namespace yolusb::bringup {

char ModelLetter(const ControllerBlocks& blocks) {
    return static_cast<char>(blocks.productSerial[1]);
}

bool FirmwareIs(const ControllerBlocks& blocks, char first, char second) {
    return static_cast<char>(blocks.productSerial[8]) == first &&
           static_cast<char>(blocks.productSerial[9]) == second;
}

bool BarcodeSelectsEngineF(const ControllerBlocks& blocks) {
    return blocks.barcode[9] == '0' && blocks.barcode[10] == '1';
}

}  // namespace yolusb::bringup
