/*
 * Checks the machine's sound calls against its sound log and virtual clock: Beep and PlaySoundA
 * add entries to SoundLog, and a synchronous call advances the clock by the sound's length while
 * an asynchronous one does not. Wave files are built in memory as minimal PCM RIFF files and
 * written to the host side of the program folder, where relative names resolve through the
 * process's current folder. Each SoundTest gets a fresh machine from ProgramMachineTest, and the
 * last test calls ReadWaveInfo directly on bytes without a machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/sound/sound_log.h"
#include "platform/sound/wave_file.h"
#include "platform/sound/win32_sound.h"
#include "program_machine.h"

namespace {

using namespace platform::win32;
using platform::SoundEntry;
using platform::SoundLog;

// Writes little-endian, low byte first, the way RIFF stores its numbers.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A mono 8 kHz 8-bit wave of `dataBytes` bytes (so dataBytes / 8 ms long).
std::vector<std::uint8_t> Wave(std::uint32_t dataBytes) {
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own field: "WAVE" (4 bytes), the 8-byte fmt
    // header, 16 bytes of format and the 8-byte data header make 36, plus the samples.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    out.insert(out.end(), {1, 0, 1, 0});  // PCM, one channel
    Put32(out, 8000);                     // samples per second
    Put32(out, 8000);                     // bytes per second
    out.insert(out.end(), {1, 0, 8, 0});  // block align, bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    // Samples are 0x80, the middle of unsigned 8-bit PCM; the data size sits at offset 40 and the
    // data starts at offset 44.
    out.resize(out.size() + dataBytes, 0x80);
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class SoundTest : public platform::testing::ProgramMachineTest {
  protected:
    std::vector<SoundEntry> Log() { return machine().Component<SoundLog>().Entries(); }
    std::filesystem::path ProgramFolder() { return machine().Files().ProgramFolder(); }
};

TEST_F(SoundTest, BeepIsLoggedAndHoldsTheCallerForItsDuration) {
    const auto before = machine().Clock().Now();
    EXPECT_TRUE(Beep(2000, 50));
    // The clock moves by exactly the 50 ms duration, and the entry's time is the moment the beep
    // began.
    EXPECT_EQ(machine().Clock().Now() - before, 50u);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, SoundEntry::Kind::Beep);
    EXPECT_EQ(log[0].frequency, 2000u);
    EXPECT_EQ(log[0].durationMs, 50u);
    EXPECT_EQ(log[0].timeMs, before);
}

TEST_F(SoundTest, BeepRefusesFrequenciesTheSpeakerCannotMake) {
    // 37 and 32767 are the lowest and highest accepted; rejected beeps set ERROR_INVALID_PARAMETER
    // and are not logged.
    for (DWORD frequency : {0u, 36u, 32768u}) {
        EXPECT_FALSE(Beep(frequency, 10)) << frequency;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(Beep(37, 1));
    EXPECT_TRUE(Beep(32767, 1));
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(SoundTest, SoundFileIsFoundFromTheCurrentFolder) {
    WriteFile(ProgramFolder() / "beep.wav", Wave(800));
    const auto before = machine().Clock().Now();
    EXPECT_TRUE(PlaySoundA("beep.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_EQ(machine().Clock().Now(), before);  // asynchronous: the caller goes on
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, SoundEntry::Kind::File);
    // The relative name resolves against the current folder, here the program folder, and is
    // logged as a full path; 800 bytes at 8000 bytes per second last 100 ms.
    EXPECT_EQ(log[0].file, "C:\\Program Files\\Yol\\beep.wav");
    EXPECT_EQ(log[0].durationMs, 100u);
    EXPECT_TRUE(log[0].async);

    // Synchronous play waits for the end.
    EXPECT_TRUE(PlaySoundA("beep.wav", nullptr, SND_FILENAME));
    // Only the synchronous play moved the clock, so the whole 100 ms since before is its own.
    EXPECT_EQ(machine().Clock().Now() - before, 100u);
}

TEST_F(SoundTest, ChangingTheCurrentFolderChangesWhatIsFound) {
    WriteFile(ProgramFolder() / "beep.wav", Wave(80));
    // SetCurrentDirectoryA needs the folder to exist on the host side.
    std::filesystem::create_directories(machine().Files().TempFolder());
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Windows\\Temp"));
    char folder[260] = {};
    // The count is the length without the terminator: "C:\Windows\Temp" has 15 characters.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof folder, folder), 15u);
    EXPECT_STREQ(folder, "C:\\Windows\\Temp");
    EXPECT_FALSE(PlaySoundA("beep.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_TRUE(Log().empty());

    // From C:\Windows\Temp two steps up reach C:\, and the rest leads back into the program
    // folder.
    ASSERT_TRUE(SetCurrentDirectoryA("..\\..\\Program Files\\Yol"));
    EXPECT_TRUE(PlaySoundA("beep.wav", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\No Such Folder"));
    EXPECT_FALSE(SetCurrentDirectoryA("..\\..\\..\\.."));  // above the drive
}

TEST_F(SoundTest, MissingOrDamagedFilesMakeNoSound) {
    auto truncated = Wave(80);
    // 30 bytes end inside the 16-byte format chunk, which runs from offset 20 to 35.
    truncated.resize(30);  // the format chunk is cut
    WriteFile(ProgramFolder() / "cut.wav", truncated);
    // Five bytes are shorter than a RIFF header.
    WriteFile(ProgramFolder() / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    for (const char* name : {"missing.wav", "cut.wav", "text.wav"}) {
        EXPECT_FALSE(PlaySoundA(name, nullptr, SND_FILENAME | SND_ASYNC)) << name;
    }
    EXPECT_FALSE(PlaySoundA("beep.wav", nullptr, SND_ASYNC));  // only files are offered
    EXPECT_TRUE(Log().empty());
}

TEST(WaveFile, ReadsDurationAndRefusesBadChunks) {
    const auto good = platform::sound::ReadWaveInfo(Wave(4000));
    ASSERT_TRUE(good.has_value());
    // 4000 data bytes at 8000 bytes per second give 500 ms.
    EXPECT_EQ(good->DurationMs(), 500u);

    auto odd = Wave(3);  // an odd chunk at the end needs no padding byte to be read
    EXPECT_TRUE(platform::sound::ReadWaveInfo(odd).has_value());

    auto overlong = Wave(16);
    // Offset 40 is the low byte of the data size, which turns 16 into 255; the reader keeps only
    // the 16 bytes present.
    overlong[40] = 0xFF;  // the data chunk claims more than the file holds
    const auto cut = platform::sound::ReadWaveInfo(overlong);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->dataBytes, 16u);

    auto noRate = Wave(16);
    // Offsets 28 to 31 hold the bytes-per-second field, and with it zeroed the file is refused.
    noRate[28] = noRate[29] = noRate[30] = noRate[31] = 0;
    EXPECT_FALSE(platform::sound::ReadWaveInfo(noRate).has_value());
    EXPECT_FALSE(platform::sound::ReadWaveInfo({}).has_value());
}

}  // namespace
