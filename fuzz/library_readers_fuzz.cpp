// What the device access library reads from a controller, on arbitrary bytes. The first byte picks
// the reader:
//   0-3  the reader threads' parsers on a run of reads (each a length byte, then its bytes): touch
//        data through one slot's parser, calibration data, wrapped calibration records, Windows 8
//        family records;
//   4    a memory-access reply frame's checks (64 bytes, zero past the input);
//   5    a Windows 8 family flash read whose chunk replies are the input (after a product byte,
//        a flash type and length byte);
//   6    a second-generation export on a HID device whose every feature reply is the input: the
//        next byte picks the product (one device each: settings kept by the driver, by the
//        controller, memory-access form, emulated), the one after the export.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devicelib/firmware/win8_flash.h"
#include "devicelib/readers/report_parsing.h"
#include "devicelib/second_generation/yol_exports.h"
#include "devicelib/transport/memory_access_frame.h"
#include "hid_function/descriptor_items.h"
#include "hid_function/hid_function.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"
#include "reply_channel.h"
#include "support/hid_collections.h"

namespace {

using Bytes = std::span<const std::uint8_t>;
namespace readers = devicelib::readers;
namespace win32 = platform::win32;

// Splits the input into reads: a length byte, then that many bytes (fewer at the input's end).
template <class Each>
void ForEachRead(Bytes input, Each each) {
    while (!input.empty()) {
        const std::size_t length = std::min<std::size_t>(input[0], input.size() - 1);
        // A copy of exactly the read's size, so that a read past its end is caught.
        const std::vector<std::uint8_t> read(input.begin() + 1, input.begin() + 1 + length);
        each(Bytes(read));
        input = input.subspan(1 + length);
    }
}

void CountRecord(void* context, yol::TouchRecord&) {
    ++*static_cast<std::size_t*>(context);
}

void ParseReads(std::uint8_t which, Bytes input) {
    std::size_t records = 0;
    const readers::RecordSink sink{CountRecord, &records};
    readers::TouchDataParser parser;
    ForEachRead(input, [&](Bytes read) {
        switch (which) {
            case 0:
                parser.ParseTouchDataReport(read, sink);
                break;
            case 1:
                readers::ParseCalibDataReport(read, sink);
                break;
            case 2:
                readers::ParseCalibWrapReport(read, sink);
                break;
            default:
                readers::ParseWin8CalibRecord(read, sink);
                break;
        }
    });
}

void CheckMemoryReply(Bytes input) {
    std::array<std::uint8_t, yol::kCommandPacketSize> frame{};
    std::copy_n(input.begin(), std::min(input.size(), frame.size()), frame.begin());
    devicelib::CommandHead head{};
    devicelib::ParseMemoryAccessReply(frame, head);
}

// Feature report `reportId`: 63 bytes after the id, in the collection opened before it.
constexpr std::array<std::uint8_t, 10> Feature63(std::uint8_t reportId) {
    return {0x85, reportId, 0x09, 0x01, 0x75, 0x08, 0x95, 63, 0xB1, 0x02};
}
constexpr std::array<std::uint8_t, 2> kFeatureItem = {0xB1, 0x02};
constexpr auto kReplyDescriptor = platform::hid::JoinDescriptorParts(
    sim::VendorReport(0xFF00, 0x01, 0xAA, 0x01, 63), kFeatureItem, Feature63(0x55), Feature63(0x52),
    sim::kEndCollection);

// A controller behind the system's generic HID minidriver whose feature replies come from the
// input: feature reports 0xAA (commands), 0x55 (the driver's) and 0x52 (memory access) in one
// collection, as the library opens it. Each read takes a control byte: with its low bit set the
// report's bytes follow raw; else a reply to the last request of that report follows, whose head
// echoes the request (code, selector, page) and whose length byte and payload come next, with a
// good checksum (a driver report keeps the code it went down with).
class ReplyFunction final : public sim::HidFunction {
  public:
    explicit ReplyFunction(std::uint16_t productId) : productId_(productId) {}

    void Start(Bytes input) {
        std::lock_guard lock(mutex_);
        input_ = input;
    }
    void Stop() { Start({}); }

    std::span<const std::uint8_t> ReportDescriptor() const override { return kReplyDescriptor; }
    platform::hid::HidDeviceAttributes Attributes() const override {
        return sim::DeviceAttributes(0x6615, productId_, 0x0100);
    }
    bool Feature(std::uint8_t reportId, std::span<std::uint8_t> report, bool get) override {
        std::lock_guard lock(mutex_);
        if (!get) {
            const std::size_t count = std::min(report.size(), request_.size());
            std::copy_n(report.begin(), count, request_.begin());
            return true;
        }
        if (input_.empty() || report.size() < yol::kCommandPacketSize)
            return false;
        const std::uint8_t control = Take(1)[0];
        if (control & 1) {
            Fill(report.subspan(1), Take(report.size() - 1));
            return true;
        }
        switch (reportId) {
            case yol::kCommandReportId:
                report[1] = 0x12;
                report[2] = request_[2];
                report[4] = request_[4];
                EchoFrame(report, 3, 5);
                break;
            case devicelib::kMemoryAccessReportId: {
                const std::uint8_t code =
                    devicelib::FindMemoryCommandCode(request_[6], request_[9], request_[8])
                        .value_or(request_[6]);
                std::copy_n(request_.begin() + 1, 5, report.begin() + 1);  // the signature
                report[6] = code;
                report[7] = 0x12;
                report[8] = request_[8];
                report[9] = request_[9];
                EchoFrame(report, 10, 11);
                break;
            }
            default:
                Fill(report.subspan(2), Take(report.size() - 2));
                break;
        }
        return true;
    }

  private:
    // The length byte at `lengthAt`, its payload from `payloadAt` and the checksum of everything
    // before the checksum.
    void EchoFrame(std::span<std::uint8_t> report, std::size_t lengthAt, std::size_t payloadAt) {
        const auto lengthByte = Take(1);
        const std::size_t room = report.size() - payloadAt;  // payload and checksum
        const auto length = static_cast<std::uint8_t>(
            std::clamp<std::size_t>(lengthByte.empty() ? 1 : lengthByte[0], 1, room));
        report[lengthAt] = length;
        const std::size_t checksumAt = payloadAt + length - 1;
        Fill(report.subspan(payloadAt, length - 1u), Take(length - 1u));
        report[checksumAt] = yol::CommandChecksum(report.data(), checksumAt);
    }
    static void Fill(std::span<std::uint8_t> out, Bytes bytes) {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        std::copy(bytes.begin(), bytes.end(), out.begin());
    }
    Bytes Take(std::size_t count) {
        const Bytes taken = input_.first(std::min(count, input_.size()));
        input_ = input_.subspan(taken.size());
        return taken;
    }

    const std::uint16_t productId_;
    std::mutex mutex_;
    Bytes input_;                                                  // under mutex_
    std::array<std::uint8_t, yol::kCommandPacketSize> request_{};  // under mutex_
};

constexpr std::uint16_t kSessionProducts[] = {0x84, 0x81, 0x89, 0x01};
constexpr std::size_t kSessionProductCount = std::size(kSessionProducts);

struct SessionRig {
    SessionRig() : machine(), scope(machine) {
        for (std::size_t i = 0; i < kSessionProductCount; ++i) {
            functions[i] = std::make_unique<ReplyFunction>(kSessionProducts[i]);
            plugs[i] = std::make_unique<sim::HidFunctionPlug>(machine, *functions[i]);
            const auto before = Paths();
            plugs[i]->PlugIn();
            for (const std::string& path : Paths())
                if (std::find(before.begin(), before.end(), path) == before.end())
                    handles[i] = yol::testing::OpenHidPath(path);
        }
    }
    ~SessionRig() {
        for (win32::HANDLE handle : handles)
            if (handle != win32::INVALID_HANDLE_VALUE && handle != nullptr)
                win32::CloseHandle(handle);
        for (auto& plug : plugs)
            plug.reset();
    }

    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& info : machine.Component<platform::pnp::PnpManager>().Interfaces(
                 platform::hid::kHidInterfaceGuid))
            paths.push_back(info.path);
        return paths;
    }

    platform::Machine machine;
    platform::MachineScope scope;
    std::array<std::unique_ptr<ReplyFunction>, kSessionProductCount> functions;
    std::array<std::unique_ptr<sim::HidFunctionPlug>, kSessionProductCount> plugs;
    std::array<win32::HANDLE, kSessionProductCount> handles{};
};

template <std::size_t N>
std::vector<std::uint8_t> Out() {
    return std::vector<std::uint8_t>(N);
}

// Each export as a program calls it, with buffers of exactly the sizes its contract names.
using Export = void (*)(YolDeviceHandle device, std::uint8_t argument);
constexpr Export kExports[] = {
    [](YolDeviceHandle d, std::uint8_t) {
        yol::DriverConfig config{};
        Yol_GetDriverConfig(d, &config);
    },
    [](YolDeviceHandle d, std::uint8_t) { Yol_SetDriverConfig(d, yol::DriverConfig{}); },
    [](YolDeviceHandle d, std::uint8_t) {
        std::uint8_t mode = 0;
        Yol_GetWorkMode(d, &mode);
    },
    [](YolDeviceHandle d, std::uint8_t a) { Yol_SetWorkMode(d, a, 0); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_ResetScreen(d); },
    [](YolDeviceHandle d, std::uint8_t) {
        std::uint8_t value = 0;
        Yol_GetTouchMode(d, &value);
        Yol_GetAntijammingMode(d, &value);
        Yol_GetAntishakeMode(d, &value);
    },
    [](YolDeviceHandle d, std::uint8_t a) { Yol_SetTouchMode(d, a); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetEncryptKey(d, Out<58>().data()); },
    [](YolDeviceHandle d, std::uint8_t a) {
        auto text = Out<17>();
        std::uint32_t length = 0;
        if (a & 1)
            Yol_GetProductSN_OEM(d, reinterpret_cast<char*>(text.data()), &length);
        else
            Yol_GetProductSN(d, reinterpret_cast<char*>(text.data()), &length);
    },
    [](YolDeviceHandle d, std::uint8_t a) { Yol_SetProductSN(d, Out<16>().data(), a); },
    [](YolDeviceHandle d, std::uint8_t a) {
        BootAreaConfigParas paras{};
        if (a & 1)
            Yol_SetBootAreaConfigParasEx(d, &paras);
        else
            Yol_SetBootAreaConfigParas(d, &paras);
    },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetProductPcbSN(d); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetMainBoardSN(d, Out<20>().data()); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetSubBoardSN(d, Out<16>().data()); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetSensorBoardSN(d, Out<16>().data()); },
    [](YolDeviceHandle d, std::uint8_t) {
        yol::ScreenProperty property{};
        Yol_GetScreenPhysicalParams(d, &property);
    },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetDeviceCpuID(d, Out<24>().data()); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetProductBarcodeSN(d, Out<32>().data()); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetProductBarcodeSNEx(d, Out<58>().data()); },
    [](YolDeviceHandle d, std::uint8_t) {
        std::uint8_t type = 0;
        Yol_GetProductInterfaceType(d, &type);
    },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetProductSerialPara(d, Out<2>().data()); },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetScanMode(d, Out<28>().data()); },
    [](YolDeviceHandle d, std::uint8_t a) { Yol_SetScanDataType(d, a); },
    [](YolDeviceHandle d, std::uint8_t) {
        yol::KeyLayout layout{};
        Yol_GetKeyLayoutConfig(d, &layout);
    },
    [](YolDeviceHandle d, std::uint8_t a) {
        auto version = Out<4>();
        std::vector<win32::WCHAR> text(a % 40 + 1);
        Yol_GetBootLoaderSN(d, version.data(), text.data(),
                            static_cast<std::uint32_t>(text.size()));
    },
    [](YolDeviceHandle d, std::uint8_t) {
        // One byte per light: the most the screen property can name.
        std::vector<std::uint8_t> mask(2 * 32767);
        std::uint8_t length = 0;
        Yol_GetSensorMaskValue(d, mask.data(), 0, &length);
    },
    [](YolDeviceHandle d, std::uint8_t) {
        std::uint32_t status = 0;
        Yol_GetScreenStatus(d, &status);
    },
    [](YolDeviceHandle d, std::uint8_t) { Yol_GetSpindleData(d, Out<58>().data()); },
    [](YolDeviceHandle d, std::uint8_t a) {
        const std::uint32_t packets = a % 7;
        std::vector<std::uint8_t> out(58 * std::max<std::uint32_t>(packets, 1));
        Yol_GetSpindleThreshold(d, out.data(), packets);
    },
};

SessionRig& Rig() {
    static SessionRig rig;
    return rig;
}

void ReadFlash(Bytes input) {
    Rig();  // the machine its debug lines go to
    if (input.size() < 3)
        return;
    constexpr std::uint16_t kProducts[] = {0x84, 0x83, 0x89, 0x7001};
    const std::uint16_t productId = kProducts[input[0] % std::size(kProducts)];
    const devicelib::firmware::FlashCodes& codes =
        (input[1] & 1) ? devicelib::firmware::kM3FlashCodes : devicelib::firmware::kA8FalseCodes;
    // Up to a little over two units of the larger type.
    const std::uint32_t length =
        ((std::uint32_t{input[1]} >> 1) << 4 | std::uint32_t{input[2]} >> 4) + 1;
    fuzz::ReplyChannel channel(productId, input.subspan(3));
    std::vector<std::uint8_t> out(length);
    std::uint32_t percent = 0;
    devicelib::firmware::ReadFlash(channel, codes, 0x1000, out.data(), length, &percent);
    Rig().machine.DebugOutput().Clear();
}

void RunExport(Bytes input) {
    SessionRig& rig = Rig();
    if (input.size() < 3)
        return;
    const std::size_t device = input[0] % kSessionProductCount;
    const Export call = kExports[input[1] % std::size(kExports)];
    const std::uint8_t argument = input[2];
    rig.functions[device]->Start(input.subspan(3));
    call(rig.handles[device], argument);
    rig.functions[device]->Stop();
    // Whatever the exchange left to other threads ends here, and nothing piles up across inputs.
    rig.machine.Clock().RunUntilIdle();
    rig.machine.DebugOutput().Clear();
    rig.machine.KernelEventLog().Clear();
    rig.machine.SystemEventLog().Clear();
}

}  // namespace

// The HID class hands requests to threads that free what they took after the export returns, so
// that every input would look like a leak and cost a scan of the whole heap: the per-input leak
// check is off (flags given on the command line still come after, and win).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char noLeakCheck[] = "-detect_leaks=0";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, noLeakCheck);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t pick = data[0] % 7;
    const Bytes input(data + 1, size - 1);
    if (pick < 4)
        ParseReads(pick, input);
    else if (pick == 4)
        CheckMemoryReply(input);
    else if (pick == 5)
        ReadFlash(input);
    else
        RunExport(input);
    return 0;
}
