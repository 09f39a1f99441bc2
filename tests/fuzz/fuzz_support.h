// What the fuzz targets share: a hard check that aborts with a message (so libFuzzer and the
// corpus replay both count it as a finding) and a private working folder for data files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond);    \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace fuzz {

// A temporary folder made the current directory for the whole process, removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "stimulus_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
      std::perror("fuzz work folder");
      std::abort();
    }
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Replaces the file `name` in the folder with `bytes`.
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The process-wide folder, made on first use.
inline WorkFolder& Folder() {
  static WorkFolder folder;
  return folder;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

namespace fuzz {

// Open file descriptors of the process: a loader abandoned by an error must not leak its file.
inline int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A text read from a data file holds no line end and no Ctrl-Z.
inline bool IsOneLine(const std::string& text) { return text.find_first_of(std::string("\n\r\x1a", 3)) == std::string::npos; }

}  // namespace fuzz
