#include "platform/sound/win32_sound.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/sound/sound_log.h"
#include "platform/sound/wave_file.h"

namespace platform::win32 {
namespace {

constexpr DWORD kLowestFrequency = 37;
constexpr DWORD kHighestFrequency = 32767;
// Sound files larger than this are not read.
constexpr std::uintmax_t kLargestWaveFile = 64u << 20;
constexpr DWORD kKnownFlags = SND_ASYNC | SND_NODEFAULT | SND_FILENAME;

bool IsAbsoluteWindowsPath(const std::string& path) {
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The Windows path of a sound file as the caller's current folder makes it.
std::string ResolveSoundPath(Machine& machine, const std::string& name) {
    if (IsAbsoluteWindowsPath(name)) {
        return name;
    }
    return machine.Files().ToWindowsPath(ThisProcess().CurrentFolder()) + "\\" + name;
}

std::optional<std::vector<std::uint8_t>> ReadSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestWaveFile) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

BOOL Beep(DWORD frequency, DWORD durationMs) {
    if (frequency < kLowestFrequency || frequency > kHighestFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Machine& machine = ThisMachine();
    SoundEntry entry;
    entry.kind = SoundEntry::Kind::Beep;
    entry.timeMs = machine.Clock().Now();
    entry.processId = ThisProcess().Id();
    entry.frequency = frequency;
    entry.durationMs = durationMs;
    machine.Component<SoundLog>().Add(std::move(entry));
    machine.Clock().Sleep(durationMs);
    return TRUE;
}

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    if (sound == nullptr) {
        return TRUE;
    }
    if ((flags & ~kKnownFlags) != 0 || (flags & SND_FILENAME) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Machine& machine = ThisMachine();
    const std::string path = ResolveSoundPath(machine, sound);
    const auto bytes = ReadSmallFile(machine.Files().ToHostPath(path));
    const auto wave = bytes ? sound::ReadWaveInfo(*bytes) : std::nullopt;
    if (!wave) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SoundEntry entry;
    entry.kind = SoundEntry::Kind::File;
    entry.timeMs = machine.Clock().Now();
    entry.processId = ThisProcess().Id();
    entry.durationMs = wave->DurationMs();
    entry.file = path;
    entry.async = (flags & SND_ASYNC) != 0;
    machine.Component<SoundLog>().Add(std::move(entry));
    if ((flags & SND_ASYNC) == 0) {
        machine.Clock().Sleep(wave->DurationMs());
    }
    return TRUE;
}

}  // namespace platform::win32
