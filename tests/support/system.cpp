// The system services of tests/support/system.h: POSIX, and the Win32 API on Windows.
#include "tests/support/system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h before psapi.h, which needs its types.
#include <psapi.h>
#include <stdlib.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/text_codec.h"
#include "tests/support/cp932_text.h"

namespace testing_support {

namespace fs = std::filesystem;

// Gives the tests one set of system services, with a Windows and a POSIX body for each except this
// function, which both share. Going through std::u8string makes the path read the name as UTF-8,
// whatever the system's narrow encoding is. Folders from MakePrivateFolder are meant to end in
// RemoveFolder, which on POSIX first gives back the permissions that MakeUnreadable took away.
fs::path PathIn(const fs::path& folder, std::string_view utf8_name) {
  return folder / fs::path(std::u8string(utf8_name.begin(), utf8_name.end()));
}

#ifdef _WIN32

// The process id and a random number make a clash unlikely, and a taken name leads to another try,
// up to 100 times. Other errors of create_directory are thrown at once.
fs::path MakePrivateFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = fs::temp_directory_path() /
                          (prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(random()));
    if (fs::create_directory(path)) return path;  // false: the name was taken
  }
  throw std::runtime_error("no private folder could be made under " + fs::temp_directory_path().string());
}

void RemoveFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

std::string ProgramFileName(std::string_view utf8_name) { return testing_support::Utf8ToCp932(utf8_name); }

bool ReadsEveryFile() { return false; }

// The file has to go first, since its name must be free for the folder.
void MakeUnreadable(const fs::path& path) {
  fs::remove(path);
  fs::create_directory(path);
}

NotAFile MakeNotAFile(const fs::path&) { return {"the NUL device", "NUL"}; }

void SetEnvironment(const char* name, const char* value) {
  _putenv_s(name, value != nullptr ? value : "");  // an empty value removes the variable
}

long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  // The call needs the structure's size filled in beforehand; when it fails the result is 0.
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long long>(counters.WorkingSetSize);
}

std::size_t OpenHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

#else

fs::path MakePrivateFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so afterwards `pattern` holds the name of the folder it
  // made.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

void RemoveFolder(const fs::path& folder) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    // The iterator enters a folder when it moves on, after this body has run, so a folder without
    // permissions can be opened by then.
    chmod(entry.path().c_str(), 0700);  // unreadable files and folders go too
  }
  fs::remove_all(folder, ignored);
}

std::string ProgramFileName(std::string_view utf8_name) { return std::string(utf8_name); }

bool ReadsEveryFile() { return geteuid() == 0; }

void MakeUnreadable(const fs::path& path) {
  if (chmod(path.c_str(), 0) != 0) throw std::runtime_error("chmod failed for " + path.string());
}

NotAFile MakeNotAFile(const fs::path& folder) {
  // Fails, and so throws, when the folder already has an entry named fifo.
  if (mkfifo((folder / "fifo").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed in " + folder.string());
  return {"a FIFO", "fifo"};
}

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

long long ResidentBytes() {
  // The first two fields of statm are the total and the resident size in pages; the first is read
  // just to reach the second. With 4096-byte pages, 1500 resident pages give 6144000 bytes.
  long long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

std::size_t OpenHandleCount() {
  std::size_t count = 0;
  // Listing the folder holds a descriptor open itself, which is counted too. Comparing two counts
  // cancels it out.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

#endif

}  // namespace testing_support
