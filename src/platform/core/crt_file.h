// Buffered files of the C library on the machine's drive C:, in the shape programs call them.
// Modes "r", "w" and "a", each with an optional "+", and "b" (binary) or "t" (text, the default).
// Text mode writes each "\n" as "\r\n", as the Windows C library does. Paths are Windows paths;
// a failed open gives null with the Windows error set (GetLastError).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>  // EOF

namespace platform::crt {

struct File;

File* fopen(const char* path, const char* mode);
// Writes what is buffered and closes; EOF when the buffered bytes could not be written.
int fclose(File* file);
int fflush(File* file);
int fputs(const char* text, File* file);
std::size_t fwrite(const void* bytes, std::size_t size, std::size_t count, File* file);
// The characters formatted (before the text-mode line ends), or a negative number on failure.
int vfprintf(File* file, const char* format, va_list arguments);
int fprintf(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform::crt
