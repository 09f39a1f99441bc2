// A private temporary folder made the current directory for a test's lifetime: the programs read
// their data files from there. The previous directory comes back and the folder is removed after.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support {

class WorkingFolder {
 public:
  WorkingFolder() : old_(std::filesystem::current_path()) {
    std::string pattern = std::filesystem::temp_directory_path() / "stimulus_test_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(FilePath(name), std::ios::binary) << bytes;
  }
  void Remove(const std::string& name) const { std::filesystem::remove(FilePath(name)); }
  // A file's path as the programs build it: the current directory, "/", the name.
  std::string FilePath(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::string path_;
};

}  // namespace testing_support
