#include "devicelib/discovery/report_id_choice.h"

namespace devicelib {

ReportIdChoice ChooseReportId(int probe, std::uint8_t wanted) {
    const bool calibration = wanted == 0x36;
    if (probe == kProbeCommand) {
        return calibration
                   ? ReportIdChoice{0x36,
                                    "GetReportIDWithDes...Use 0xAA open and SetMode success,use "
                                    "0x36\n"}
                   : ReportIdChoice{0xAA,
                                    "GetReportIDWithDes...Use 0xAA open and SetMode success,use "
                                    "0xAA\n"};
    }
    if (probe == kProbeMemory) {
        return {0x52, "GetReportIDWithDes...Use 0x52 open and SetMode success,use 0x52\n"};
    }
    return calibration
               ? ReportIdChoice{0x36,
                                "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x36\n"}
               : ReportIdChoice{0x30,
                                "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x30\n"};
}

}  // namespace devicelib
