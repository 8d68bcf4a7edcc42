// Calibration parameters by product family: the per-axis blocks of the classic ids, the 16-byte
// form of 0x81 and the 36-byte matrix of the Windows 8 family. Ids of top nibble 7 belong to both
// the classic and the Windows 8 family and take both paths, the later one deciding the result.
#pragma once

#include "devicelib/transport/command_channel.h"
#include "yol/calib_params.h"

namespace devicelib::catalogue {

// Reads the controller's blocks, each family in its own mode bracket.
bool ReadCalibParams(CommandChannel& device, yol::_YOL_CALIB_PARAS& params);
// Writes them to the controller, each family in its own mode bracket.
bool WriteCalibParams(CommandChannel& device, const yol::_YOL_CALIB_PARAS& params);
// Makes them live at once: classic blocks go to the driver only (codes 46 and 44), the other
// forms, which the driver keeps no copy of, to the controller as WriteCalibParams sends them.
bool ApplyCalibParams(CommandChannel& device, const yol::_YOL_CALIB_PARAS& params);

}  // namespace devicelib::catalogue
