// What the tests need from the system they run on, in one place: private temporary folders, file
// permissions, an entry that is not a file, environment variables, the process's memory and open
// handles. One POSIX and one Windows implementation (system.cpp); tests use only this interface.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// A new empty folder of this process's own under the system's temporary folder; its name starts
// with `prefix`.
std::filesystem::path MakePrivateFolder(const std::string& prefix);

// Removes the folder and everything under it, entries made unreadable included; quietly (for
// destructors).
void RemoveFolder(const std::filesystem::path& folder);

// A path below `folder` from a name in UTF-8 (the name may hold '/' between parts).
std::filesystem::path PathIn(const std::filesystem::path& folder, std::string_view utf8_name);

// The bytes the programs hold for a file or folder name given in UTF-8: the file system's own
// bytes on Linux, cp932 on Windows.
std::string ProgramFileName(std::string_view utf8_name);

// True when the process reads every file whatever its permissions say (root on Linux), so that
// MakeUnreadable cannot refuse it anything. Never on Windows.
bool ReadsEveryFile();

// Makes the existing file `path` unreadable to the process while keeping its name: on POSIX it
// loses every permission; Windows keeps no permission the process cannot override here, so the
// file is replaced by an empty folder of its name, which the system refuses to open as a file
// with the same "access denied".
void MakeUnreadable(const std::filesystem::path& path);

// Something in a file's place that the system opens but that holds no data file, made in
// `folder` when it has to be made: a FIFO on POSIX, the NUL device (a name in every folder) on
// Windows.
struct NotAFile {
  const char* what;
  std::string name;  // to be joined to the folder's path
};
NotAFile MakeNotAFile(const std::filesystem::path& folder);

// Sets an environment variable of the process, or removes it when `value` is null.
void SetEnvironment(const char* name, const char* value);

// Resident memory of the process in bytes (the working set on Windows).
long long ResidentBytes();

// File descriptors (POSIX) or kernel handles (Windows) the process holds open.
std::size_t OpenHandleCount();

}  // namespace testing_support
