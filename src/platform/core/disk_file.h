#pragma once
// A file on the machine's drive: a host file below the machine's root folder, opened with a Win32
// disposition and read, written and positioned as a program's file handle is.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class DiskFile {
  public:
    // Opens `hostPath` under a Win32 creation disposition; on failure `error` receives the Windows
    // error code and the result is null.
    static std::shared_ptr<DiskFile> Open(const std::filesystem::path& hostPath, bool read,
                                          bool write, std::uint32_t disposition,
                                          std::uint32_t& error);
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }
    // From the current position; fewer bytes than asked at the end of the file.
    bool Read(void* buffer, std::uint32_t length, std::uint32_t& done);
    bool Write(const void* buffer, std::uint32_t length, std::uint32_t& done);
    // Hands what was written to the host file, so that readers elsewhere see it.
    bool Flush();
    std::optional<std::uint64_t> Size();
    // Moves by `distance` from the origin (0 start, 1 current, 2 end); nothing for a position
    // before the start, which leaves the position as it was.
    std::optional<std::uint64_t> Seek(std::int64_t distance, std::uint32_t origin);

  private:
    DiskFile(std::FILE* file, bool read, bool write)
        : file_(file), canRead_(read), canWrite_(write) {}

    std::mutex mutex_;
    std::FILE* file_;
    bool canRead_;
    bool canWrite_;
};

}  // namespace platform
