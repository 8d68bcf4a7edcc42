// What a machine has sounded: every speaker beep and every sound file started, in order. Tests
// and the simulator read it; a listener sees each entry as it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Machine;

struct SoundEntry {
    enum class Kind : std::uint8_t { Beep, File };
    Kind kind = Kind::Beep;
    std::uint64_t timeMs = 0;  // machine clock at the start
    std::uint32_t processId = 0;
    std::uint32_t frequency = 0;   // Beep: hertz
    std::uint32_t durationMs = 0;  // Beep: as asked; File: the wave data's length
    std::string file;              // File: the Windows path played
    bool async = false;            // File: the caller did not wait for the end
};

class SoundLog {
  public:
    explicit SoundLog(Machine& machine);

    void Add(SoundEntry entry);
    std::vector<SoundEntry> Entries() const;
    void Clear();

    using Listener = std::function<void(const SoundEntry&)>;
    void SetListener(Listener listener);

  private:
    // The last entries are kept; a program beeping for hours does not grow the log without end.
    static constexpr std::size_t kKept = 4096;
    mutable std::mutex mutex_;
    std::vector<SoundEntry> entries_;
    std::shared_ptr<const Listener> listener_;
};

}  // namespace platform
