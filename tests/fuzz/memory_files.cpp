// platform/files.h on a table in memory: the library fuzz_memory_files, which the data-file fuzz
// targets link instead of the system's platform_files.
#include "tests/fuzz/memory_files.h"

#include <map>

#include "platform/files.h"

namespace {

constexpr const char* kFolder = "/memory";

std::map<std::string, std::string, std::less<>>& Files() {
  static std::map<std::string, std::string, std::less<>> files;
  return files;
}

std::string PathOf(const std::string& name) { return std::string(kFolder) + platform::PathSeparator() + name; }

}  // namespace

namespace fuzz {

void SetMemoryFile(const std::string& name, std::string_view bytes) { Files()[PathOf(name)].assign(bytes); }

void RemoveMemoryFile(const std::string& name) { Files().erase(PathOf(name)); }

}  // namespace fuzz

namespace platform {

std::string CurrentDirectory() { return kFolder; }

char PathSeparator() { return '/'; }

int ReadWholeFile(const std::string& path, std::string& bytes) {
  const auto found = Files().find(path);
  if (found == Files().end()) {
    bytes.clear();
    return platform::kFileNotFound;
  }
  bytes = found->second;
  return 0;
}

}  // namespace platform
