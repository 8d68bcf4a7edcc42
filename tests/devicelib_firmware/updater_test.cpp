// Firmware downloads end to end: an image file on the machine's drive, the library's flows, the
// USB driver and a simulated controller that restarts into its bootloader and back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

#include "devicelib/firmware/image_exports.h"
#include "devicelib/firmware/image_packaging.h"
#include "devicelib/firmware/registry_cipher_settings.h"
#include "devicelib/firmware/updater_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/win32_registry.h"
#include "support/yolusb_machine.h"

namespace devicelib::testing {
namespace {

using namespace platform::win32;
using sim::BlockId;
using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;

constexpr const char* kImagePath = "C:\\Windows\\Temp\\firmware.bin";

// Keys a test provisions; the library reads them from its settings.
struct TestKeys final : CipherSettings {
    // Fixed image key, 0xA0 + index in each byte, so every test enciphers with the same bytes the
    // registry is given.
    ImageAesKey aes{};
    // Download key table, byte i = i * 13 + 7 (wrapping at 256); AttachController gives the
    // simulated controller this same table.
    Rc4KeyTable rc4{};
    TestKeys() {
        for (std::size_t i = 0; i < aes.size(); ++i) {
            aes[i] = static_cast<std::uint8_t>(0xA0 + i);
        }
        for (std::size_t i = 0; i < rc4.size(); ++i) {
            rc4[i] = static_cast<std::uint8_t>(i * 13 + 7);
        }
    }
    // Both readers always succeed and copy the fixed keys out, so a test using TestKeys directly
    // never depends on the registry.
    bool ReadImageAesKey(ImageAesKey& key) const override {
        key = aes;
        return true;
    }
    bool ReadDownloadRc4Table(Rc4KeyTable& table) const override {
        table = rc4;
        return true;
    }
};

// A firmware of `size` bytes (at least 64) as the controllers run it: the vector table of their
// core (initial stack pointer in SRAM, Thumb handlers in flash), then code.
std::vector<std::uint8_t> Firmware(std::size_t size) {
    // Fills each byte with i * 31 + 1 (mod 256), then overwrites bytes 0..15 with four 32-bit
    // words. Each word goes least significant byte first, so 0x20005000 becomes 00 50 00 20.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 1);
    }
    const std::uint32_t vectors[] = {0x20005000, 0x08000101, 0x08000105, 0x08000107};
    for (std::size_t v = 0; v < std::size(vectors); ++v) {
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[v * 4 + b] = static_cast<std::uint8_t>(vectors[v] >> (8 * b));
        }
    }
    return bytes;
}

// Copies bytes [at, at + count); the caller keeps at + count within the vector.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t at,
                                std::size_t count) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

// Every (done, total) pair reported by the download; the fixture constructor empties it so each
// test sees only its own reports.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_progress;
void RecordProgress(std::uint32_t done, std::uint32_t total) {
    g_progress.emplace_back(done, total);
}

class Updater : public YolUsbMachine {
  protected:
    Updater() { g_progress.clear(); }

    // A 0x84 controller with pages of `pageBytes`, `pages` of them, and the bootloader version
    // whose byte 1 is `bootloaderMajor`.
    sim::SimUsbDevice& AttachController(std::uint8_t bootloaderMajor, std::uint32_t pageBytes = 256,
                                        std::uint8_t pages = 16) {
        // Copies the first 24 bytes of the factory CPU id block and rewrites bytes 0 and 1 with
        // the page size, least significant byte first, and byte 2 with the page count. For
        // example, 256 gives 0x00 0x01 and 8224 gives 0x20 0x20.
        auto& device = Attach(ControllerFamily::Model84);
        auto& controller = device.Controller();
        std::array<std::uint8_t, 24> cpu{};
        const auto factory = controller.BlockBytes(BlockId::CpuId);
        std::copy_n(factory.begin(), cpu.size(), cpu.begin());
        cpu[0] = static_cast<std::uint8_t>(pageBytes & 0xFF);
        cpu[1] = static_cast<std::uint8_t>(pageBytes >> 8);
        cpu[2] = pages;
        controller.SetBlock(BlockId::CpuId, cpu);
        controller.SetBlock(BlockId::BootloaderVersion,
                            std::array<std::uint8_t, 4>{0x03, bootloaderMajor, 0x10, 0x00});
        // Keeps the controller's table equal to the one ProvisionKeys writes, so enciphered
        // download blocks decipher correctly.
        controller.SetDownloadKeyTable(keys_.rc4);
        CloseDevice();  // the download finds the device itself
        return device;
    }

    // Creates or opens the library's registry key and writes either key value on request. A value
    // left out by an earlier call stays as it was, so tests that need it gone delete it
    // explicitly.
    void ProvisionKeys(bool aes = true, bool rc4 = true) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLibraryKeyPath, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  static_cast<LSTATUS>(ERROR_SUCCESS));
        if (aes) {
            RegSetValueExA(key, kImageKeyValue, 0, REG_BINARY, keys_.aes.data(),
                           static_cast<DWORD>(keys_.aes.size()));
        }
        if (rc4) {
            RegSetValueExA(key, kDownloadKeyValue, 0, REG_BINARY, keys_.rc4.data(),
                           static_cast<DWORD>(keys_.rc4.size()));
        }
        RegCloseKey(key);
    }

    void WriteFile(const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(machine_.Files().ToHostPath(kImagePath), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // An 0xFF81 image of the firmware, enciphered with the provisioned image key.
    void WriteImage(const std::vector<std::uint8_t>& firmware) {
        // Leaves 128 spare bytes for the header and padding; EncryptImage_AES lowers size to the
        // bytes it actually wrote.
        std::vector<std::uint8_t> image(firmware.size() + 128);
        auto size = static_cast<std::uint32_t>(image.size());
        ASSERT_EQ(
            EncryptImage_AES(keys_, firmware.data(), static_cast<std::uint32_t>(firmware.size()),
                             image.data(), &size, nullptr),
            1);
        image.resize(size);
        WriteFile(image);
    }

    struct Outcome {
        std::uint8_t result;
        std::uint32_t total, total2, done, done2;
    };
    Outcome Run(bool blocks = false) {
        // Starts every output at 1 and the result at 0xEE, so a test can tell whether the download
        // wrote any output at all.
        Outcome o{0xEE, 1, 1, 1, 1};
        o.result =
            blocks
                ? MB7300_Updater(kImagePath, &o.total, &o.total2, &o.done, &o.done2, RecordProgress)
                : Yol_Updater(kImagePath, &o.total, &o.total2, &o.done, &o.done2, RecordProgress);
        return o;
    }

    // True when the controller received the code; an empty payload matches any payload, otherwise
    // the payload must match exactly.
    static bool Sent(const sim::UsbController& controller, std::uint8_t code,
                     std::vector<std::uint8_t> payload = {}) {
        for (const auto& command : controller.ReceivedCommands()) {
            if (command.code == code && (payload.empty() || command.payload == payload)) {
                return true;
            }
        }
        return false;
    }

    // Opens the vendor collection only for this call and closes it again, since the download opens
    // the device itself.
    void SetDriverWorkMode(std::uint8_t mode) {
        OpenVendorCollection();
        ASSERT_EQ(Yol_SetWorkMode(handle_, mode, 0), 1);
        CloseDevice();
    }
    std::uint8_t DriverWorkMode() {
        OpenVendorCollection();
        std::uint8_t mode = 0;
        EXPECT_EQ(Yol_GetWorkMode(handle_, &mode), 1);
        CloseDevice();
        return mode;
    }

    TestKeys keys_;
};

TEST_F(Updater, OldFlowLandsInFlashWithZeroPaddingAndRestoresTheDevice) {
    ProvisionKeys();
    auto& device = AttachController(1);
    SetDriverWorkMode(0xF2);
    // 1000 bytes pad to 63 cipher blocks of 16, so 1008 bytes are downloaded.
    const auto firmware = Firmware(1000);  // 1008 bytes once padded to whole cipher blocks
    WriteImage(firmware);

    const std::uint64_t start = machine_.Clock().Now();
    const Outcome o = Run();
    const std::uint64_t elapsed = machine_.Clock().Now() - start;
    ASSERT_EQ(o.result, 0);
    std::printf("old-flow download of 1008 bytes in 256-byte pages: %llu ms of machine time\n",
                static_cast<unsigned long long>(elapsed));
    RecordProperty("virtual_ms", static_cast<int>(elapsed));
    EXPECT_EQ(o.total, 1008u);
    EXPECT_EQ(o.total2, 1008u);
    EXPECT_EQ(o.done, 1008u);
    EXPECT_EQ(o.done2, 1008u);

    auto& controller = device.Controller();
    const auto flash = controller.Flash();
    // The padding shows as zeros from 1000 to 1024, and the page beyond the four written pages
    // keeps erased 0xFF. The controller counts 1024 bytes because whole 256-byte pages are
    // programmed.
    EXPECT_EQ(Slice(flash, 0, 1000), firmware);
    EXPECT_EQ(Slice(flash, 1000, 24), std::vector<std::uint8_t>(24, 0));
    EXPECT_EQ(Slice(flash, 1024, 256), std::vector<std::uint8_t>(256, 0xFF));
    EXPECT_EQ(controller.DownloadedLength(), 1024u);
    EXPECT_FALSE(controller.InBootloader());
    EXPECT_EQ(controller.ControllerMode(), 0);
    // The work mode set before the download is back afterwards.
    EXPECT_EQ(DriverWorkMode(), 0xF2);
    EXPECT_EQ(Lines("Upgrade...Is old upgrade flow.\n"), 1u);
    // Reports come every 32 bytes of the 1024 programmed, so 32 reports, and the last done value
    // (1024) exceeds the total (1008).
    ASSERT_EQ(g_progress.size(), 32u);
    EXPECT_EQ(g_progress.back(), std::make_pair(1024u, 1008u));
}

TEST_F(Updater, NewFlowSendsEncipheredBlocksTheBootloaderDeciphers) {
    ProvisionKeys();
    auto& device = AttachController(2);
    const auto firmware = Firmware(1500);  // 1504 plain bytes, 2048 once in whole blocks
    WriteImage(firmware);

    const std::uint64_t start = machine_.Clock().Now();
    const Outcome o = Run();
    const std::uint64_t elapsed = machine_.Clock().Now() - start;
    ASSERT_EQ(o.result, 0);
    std::printf("new-flow download of 2048 bytes in 256-byte pages: %llu ms of machine time\n",
                static_cast<unsigned long long>(elapsed));
    EXPECT_EQ(o.total, 2048u);
    EXPECT_EQ(o.done, 2048u);
    const auto flash = device.Controller().Flash();
    // Flash holds the deciphered firmware, four padding zeros up to 1504, and 0xFF from 1504 to
    // 2048.
    EXPECT_EQ(Slice(flash, 0, 1500), firmware);
    EXPECT_EQ(Slice(flash, 1500, 4), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(Slice(flash, 1504, 544), std::vector<std::uint8_t>(544, 0xFF));
    EXPECT_EQ(Lines("Upgrade...Is new upgrade flow.\n"), 1u);
    EXPECT_EQ(Lines("....................RC4\n"), 1u);
    // What travelled was not the plain firmware.
    bool plainSent = false;
    for (const auto& command : device.Controller().ReceivedCommands()) {
        // Checks whether any 0xB3 command with payload byte 0 equal to 0 carried the first 32
        // plain firmware bytes right after that byte.
        if (command.code == 0xB3 && command.payload[0] == 0) {
            plainSent = plainSent || Slice(command.payload, 1, 32) == Slice(firmware, 0, 32);
        }
    }
    EXPECT_FALSE(plainSent);
}

TEST_F(Updater, MissingKeysAreRefusedBeforeUpgradeMode) {
    struct Case {
        const char* missing;
        std::uint8_t bootloader;
    };
    // The first case drops the image key for a bootloader-1 controller, the second the download
    // table for a bootloader-2 controller.
    for (const Case c : {Case{kImageKeyValue, 1}, Case{kDownloadKeyValue, 2}}) {
        SCOPED_TRACE(c.missing);
        auto& device = AttachController(c.bootloader);
        WriteImage(Firmware(100));
        // WriteImage enciphers with keys_ directly, so it works before the registry holds any key.
        // ProvisionKeys then restores the value the previous iteration deleted.
        ProvisionKeys();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibraryKeyPath, 0, KEY_ALL_ACCESS, &key),
                  static_cast<LSTATUS>(ERROR_SUCCESS));
        RegDeleteValueA(key, c.missing);
        RegCloseKey(key);
        device.Controller().ClearLog();
        EXPECT_EQ(Run().result, 0x87);
        // Refusal comes before the controller receives 0x71 with payload {2} or any 0x4E.
        EXPECT_FALSE(Sent(device.Controller(), 0x71, {2}));
        EXPECT_FALSE(Sent(device.Controller(), 0x4E));
        device.Unplug();
    }
}

TEST_F(Updater, GeometryThePageLoopCannotWalkIsRefusedBeforeTheBootloader) {
    ProvisionKeys();
    WriteImage(Firmware(100));
    for (const auto& [pageBytes, pages] :
         {std::pair{0u, 16}, std::pair{48u, 16}, std::pair{8224u, 16}, std::pair{256u, 0}}) {
        SCOPED_TRACE(pageBytes);
        auto& device = AttachController(1, pageBytes, static_cast<std::uint8_t>(pages));
        device.Controller().ClearLog();
        EXPECT_EQ(Run().result, 0x86);
        EXPECT_FALSE(Sent(device.Controller(), 0x4E));
        device.Unplug();
    }
}

TEST_F(Updater, ImageSizesOutOfRange) {
    ProvisionKeys();
    // 256-byte pages times 4 pages make 1024 bytes of flash.
    AttachController(1, 256, 4);  // 1 KiB of flash
    std::vector<std::uint8_t> huge(0x100000, 0);
    // A 1 MiB file starting with bytes 0x81 0xFF gives result 0x81; one byte less is read and then
    // refused with 0x83.
    huge[0] = 0x81;
    huge[1] = 0xFF;
    WriteFile(huge);
    EXPECT_EQ(Run().result, 0x81);
    huge.pop_back();
    WriteFile(huge);
    EXPECT_EQ(Run().result, 0x83);  // read whole, then too large for the flash
    // 1100 bytes pad to 1104, more than the 1024 bytes of flash.
    WriteImage(Firmware(1100));
    EXPECT_EQ(Run().result, 0x83);
    WriteFile(std::vector<std::uint8_t>{0x81, 0xFF, 0, 0});
    EXPECT_EQ(Run().result, 0x83);
    // 64 bytes without the header bytes give 0x87, while a missing file gives 0x81 like the 1 MiB
    // one.
    WriteFile(std::vector<std::uint8_t>(64, 0x11));
    EXPECT_EQ(Run().result, 0x87);
    std::remove(machine_.Files().ToHostPath(kImagePath).c_str());
    EXPECT_EQ(Run().result, 0x81);
}

TEST_F(Updater, BootloaderThatNeverReturns) {
    ProvisionKeys();
    auto& device = AttachController(1);
    device.SetRestartDelayMs(sim::kNeverReturns);
    WriteImage(Firmware(300));
    const Outcome o = Run();
    // With the controller never coming back, nothing is counted as done. The log shows eight
    // failed opens inside the wait loop and then one final failure.
    EXPECT_EQ(o.result, 0x86);
    EXPECT_EQ(o.done, 0u);
    EXPECT_EQ(o.done2, 0u);
    EXPECT_EQ(Lines("open upgrade device handle error(while)..."), 8u);
    EXPECT_EQ(Lines("open upgrade device handle error..."), 1u);
}

TEST_F(Updater, PageThatProgramsOnItsFourthAttempt) {
    ProvisionKeys();
    auto& device = AttachController(1);
    WriteImage(Firmware(500));
    // The first three 0xB6 commands get no reply; the fourth attempt succeeds and the flash still
    // matches the firmware.
    device.Controller().InjectFault(Fault::Of(FaultKind::NoReply, 3).ForCode(0xB6));
    EXPECT_EQ(Run().result, 0);
    EXPECT_EQ(Lines("Write_Rom error"), 3u);
    EXPECT_EQ(Slice(device.Controller().Flash(), 0, 500), Firmware(500));
}

TEST_F(Updater, PageThatFailsFourTimesEndsTheDownload) {
    ProvisionKeys();
    auto& device = AttachController(1);
    WriteImage(Firmware(500));  // 512 bytes: two pages
    // Four 0xB6 commands without a reply end the download with 0x86. Only the first 256 bytes
    // count as done, and the controller stays in its bootloader.
    device.Controller().InjectFault(Fault::Of(FaultKind::NoReply, 4).ForCode(0xB6));
    const Outcome o = Run();
    EXPECT_EQ(o.result, 0x86);
    EXPECT_EQ(o.done, 256u);
    EXPECT_EQ(Lines("Write_Rom error"), 4u);
    EXPECT_TRUE(device.Controller().InBootloader());
}

TEST_F(Updater, BlockDownloadSendsAHeaderlessFileWhole) {
    auto& device = AttachController(1);
    const auto file = Firmware(100);
    // No keys are provisioned and the file has no header: the block download sends its 100 bytes
    // unchanged.
    WriteFile(file);
    const Outcome o = Run(/*blocks=*/true);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.total, 100u);
    EXPECT_EQ(o.done, 100u);
    EXPECT_EQ(device.Controller().BlockImage(), file);
    EXPECT_TRUE(Sent(device.Controller(), 0xC2, {0, 4}));
    // No mode change and no bootloader: only finding the device speaks to it otherwise.
    EXPECT_FALSE(Sent(device.Controller(), 0x71, {1}));
    EXPECT_FALSE(Sent(device.Controller(), 0x71, {2}));
    EXPECT_FALSE(Sent(device.Controller(), 0x4E));
    // Four reports, the last at 96 of the 100 bytes.
    ASSERT_EQ(g_progress.size(), 4u);
    EXPECT_EQ(g_progress.back(), std::make_pair(96u, 100u));

    ProvisionKeys();
    // With keys provisioned, the enciphered image arrives deciphered: the first 100 bytes of the
    // block image match the plain file.
    WriteImage(file);
    ASSERT_EQ(Run(/*blocks=*/true).result, 0);
    EXPECT_EQ(Slice(device.Controller().BlockImage(), 0, 100), file);
}

TEST_F(Updater, FirmwareAreaAndTheUpdaterHandle) {
    auto& device = Attach(ControllerFamily::Model84);
    std::uint8_t area = 0xEE;
    device.Controller().SetFirmwareArea(5);
    ASSERT_EQ(Get_Firmware_Area(handle_, &area), 1);
    EXPECT_EQ(area, 5);
    // With no area set, the call still succeeds and reports area 0; a null output pointer makes it
    // return 0.
    device.Controller().SetFirmwareArea(std::nullopt);
    ASSERT_EQ(Get_Firmware_Area(handle_, &area), 1);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(Get_Firmware_Area(handle_, nullptr), 0);

    YolDeviceHandle updater = nullptr;
    // The updater handle is found while the device is plugged in and closed here; once unplugged,
    // no handle is found.
    ASSERT_EQ(Yol_GetUpdaterDeviceHandle(&updater, 1), 1);
    CloseHandle(updater);
    device.Unplug();
    EXPECT_EQ(Yol_GetUpdaterDeviceHandle(&updater, 1), 0);
}

TEST_F(Updater, ImagesThatCannotBeFirmwareAreRefusedBeforeTheControllerHearsOfThem) {
    ProvisionKeys();
    TestKeys otherKey;
    // Changing one key byte gives an image of the right layout that deciphers to something else.
    otherKey.aes[0] ^= 0x5A;
    const auto firmware = Firmware(700);  // a 736-byte image
    std::vector<std::uint8_t> good(firmware.size() + 128);
    auto goodSize = static_cast<std::uint32_t>(good.size());
    ASSERT_EQ(EncryptImage_AES(keys_, firmware.data(), static_cast<std::uint32_t>(firmware.size()),
                               good.data(), &goodSize, nullptr),
              1);
    good.resize(goodSize);
    // 700 bytes pad to 704, plus a 32-byte header, give 736.
    ASSERT_EQ(good.size(), 736u);
    std::vector<std::uint8_t> otherKeyImage(good.size() + 16);
    auto otherSize = static_cast<std::uint32_t>(otherKeyImage.size());
    ASSERT_EQ(
        EncryptImage_AES(otherKey, firmware.data(), static_cast<std::uint32_t>(firmware.size()),
                         otherKeyImage.data(), &otherSize, nullptr),
        1);
    otherKeyImage.resize(otherSize);
    // The good 32-byte header followed by 4096 bytes from a linear congruential generator seeded
    // with 12345.
    std::vector<std::uint8_t> garbage(good.begin(), good.begin() + 32);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    std::vector<std::uint8_t> reservedSet = good;
    std::fill(reservedSet.begin() + 4, reservedSet.begin() + 32, 0xFF);
    std::vector<std::uint8_t> oneReservedByte = good;
    oneReservedByte[17] = 1;
    std::vector<std::uint8_t> plainWithHeader(good.begin(), good.begin() + 32);
    // The header followed by the first 672 plain firmware bytes (704 - 32), zero-filled to the
    // good image's 736 bytes.
    plainWithHeader.insert(plainWithHeader.end(), firmware.begin(), firmware.begin() + 704 - 32);
    plainWithHeader.resize(736, 0);  // the firmware itself, not enciphered

    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::uint8_t result;
        bool layout;  // seen without deciphering: refused by every download
    };
    const Case cases[] = {
        {"made with another key", otherKeyImage, 0x87, false},
        {"cut short by one byte", {good.begin(), good.end() - 1}, 0x83, true},
        {"one byte after the header", {good.begin(), good.begin() + 33}, 0x83, true},
        {"grown by one byte",
         [&] {
             auto g = good;
             g.push_back(0);
             return g;
         }(),
         0x83, true},
        {"header alone", {good.begin(), good.begin() + 32}, 0x83, true},
        {"a good header and 4 KB of garbage", garbage, 0x87, false},
        {"header bytes 4..31 set to 0xFF", reservedSet, 0x87, true},
        {"one reserved byte set", oneReservedByte, 0x87, true},
        {"plain firmware behind the header", plainWithHeader, 0x87, false},
    };
    for (const std::uint8_t bootloader : {1, 2}) {
        auto& device = AttachController(bootloader);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", bootloader " << int{bootloader});
            WriteFile(c.image);
            device.Controller().ClearLog();
            g_progress.clear();
            const Outcome o = Run();
            EXPECT_EQ(o.result, c.result);
            // For every case the controller receives no command, stays out of its bootloader, and
            // sees no progress report; the outputs keep their starting value 1.
            EXPECT_TRUE(device.Controller().ReceivedCommands().empty());
            EXPECT_FALSE(device.Controller().InBootloader());
            EXPECT_EQ(o.total, 1u);  // nothing written to the outputs
            EXPECT_EQ(o.done, 1u);
            EXPECT_TRUE(g_progress.empty());
        }
        // The same controller takes the good image.
        WriteFile(good);
        // After the refusals the same attached controller accepts the good image, so no refusal
        // left it in a changed state.
        EXPECT_EQ(Run().result, 0);
        EXPECT_EQ(Slice(device.Controller().Flash(), 0, 700), firmware);
        device.Unplug();
    }
    // The block download knows no firmware layout of its controller, but refuses what cannot be
    // an image of this package.
    auto& device = AttachController(1);
    for (const Case& c : cases) {
        // Only cases whose fault shows without deciphering are refused by the block download too;
        // there, also, no command reaches the controller.
        if (!c.layout) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << c.name << ", block download");
        WriteFile(c.image);
        device.Controller().ClearLog();
        const Outcome o = Run(/*blocks=*/true);
        EXPECT_EQ(o.result, c.result);
        EXPECT_TRUE(device.Controller().ReceivedCommands().empty());
        EXPECT_EQ(o.done, 1u);
    }
}

TEST_F(Updater, EveryImageThePackagingWritesDownloadsWhole) {
    ProvisionKeys();
    // 256 bytes times 32 pages make 8 KiB of flash, room for the largest size, 8000.
    auto& old = AttachController(1, 256, 32);
    for (const std::size_t size : {64u, 65u, 100u, 1023u, 1024u, 4096u, 8000u}) {
        SCOPED_TRACE(size);
        const auto firmware = Firmware(size);
        std::vector<std::uint8_t> image(size + 64);
        auto imageSize = static_cast<std::uint32_t>(image.size());
        // Yol_EncryptData gets a 260-byte buffer for its message text.
        char message[260] = {};
        ASSERT_EQ(Yol_EncryptData(kImageTypeAes, firmware.data(), static_cast<std::uint32_t>(size),
                                  image.data(), &imageSize, message),
                  1);
        image.resize(imageSize);
        WriteFile(image);
        const Outcome o = Run();
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.done, o.total);
        EXPECT_EQ(Slice(old.Controller().Flash(), 0, size), firmware);
    }
}

// Pulls the device out once the download reported `g_unplugAt` bytes.
sim::SimUsbDevice* g_unplugDevice = nullptr;
// Compared with each reported done value; only an exact match pulls the plug, and only while the
// device is still plugged in.
std::uint32_t g_unplugAt = 0;
void UnplugAt(std::uint32_t done, std::uint32_t total) {
    RecordProgress(done, total);
    if (done == g_unplugAt && g_unplugDevice != nullptr && g_unplugDevice->IsPlugged()) {
        g_unplugDevice->Unplug();
    }
}

TEST_F(Updater, ADeviceRemovedDuringEachDownloadFlowEndsItWithTheBytesSent) {
    ProvisionKeys();
    struct Case {
        const char* flow;
        std::uint8_t bootloader;
        bool blocks;
        std::uint32_t total;
    };
    // 1000 firmware bytes: 1008 padded; the new flow sends whole 1024-byte cipher blocks.
    for (const Case c :
         {Case{"old", 1, false, 1008}, Case{"new", 2, false, 1024}, Case{"block", 1, true, 1008}}) {
        SCOPED_TRACE(c.flow);
        auto& device = AttachController(c.bootloader);
        WriteImage(Firmware(1000));
        g_progress.clear();
        // Set only for this run and cleared right after, so no later callback touches a device
        // that has been detached.
        g_unplugDevice = &device;
        g_unplugAt = 320;  // in the second page, or after ten blocks
        Outcome o{0xEE, 1, 1, 1, 1};
        o.result =
            c.blocks ? MB7300_Updater(kImagePath, &o.total, &o.total2, &o.done, &o.done2, UnplugAt)
                     : Yol_Updater(kImagePath, &o.total, &o.total2, &o.done, &o.done2, UnplugAt);
        g_unplugDevice = nullptr;
        EXPECT_EQ(o.result, 0x86);
        EXPECT_EQ(o.total, c.total);
        EXPECT_EQ(o.total2, c.total);
        // For all three flows the outputs and the last report stop at 320, the bytes sent before
        // removal, and no success line is logged.
        EXPECT_EQ(o.done, 320u);
        EXPECT_EQ(o.done2, 320u);
        ASSERT_FALSE(g_progress.empty());
        EXPECT_EQ(g_progress.back().first, 320u);
        EXPECT_EQ(Lines("download OK OK..."), 0u);
        // Plugs the device back in before detaching it again at the end of the iteration.
        device.PlugIn();
        device.Unplug();
    }
}

}  // namespace
}  // namespace devicelib::testing
