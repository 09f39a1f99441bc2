// A private temporary folder made the current directory for a test's lifetime: the programs read
// their data files from there. The previous directory comes back and the folder is removed after.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      chmod(entry.path().c_str(), 0700);  // unreadable files and folders go too
    }
    std::filesystem::remove_all(path_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Writes the file, replacing whatever had that name (a folder too).
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::remove_all(FilePath(name));
    std::ofstream(FilePath(name), std::ios::binary) << bytes;
  }
  void MakeFolder(const std::string& name) const {
    std::filesystem::remove_all(FilePath(name));
    std::filesystem::create_directory(FilePath(name));
  }
  void Remove(const std::string& name) const { std::filesystem::remove_all(FilePath(name)); }
  void Chmod(const std::string& name, mode_t mode) const { chmod(FilePath(name).c_str(), mode); }
  // A file's path as the programs build it: the current directory, "/", the name.
  std::string FilePath(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

  // Every entry under the folder with its type, permissions, size and (for readable files) its
  // bytes: the programs never write, so this must not change while they run.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      const auto status = entry.symlink_status();
      std::string& info = out[entry.path().lexically_relative(path_).string()];
      info = std::to_string(static_cast<int>(status.type())) + " " +
             std::to_string(static_cast<int>(status.permissions()));
      if (entry.is_regular_file()) {
        info += " " + std::to_string(entry.file_size());
        std::ifstream in(entry.path(), std::ios::binary);
        if (in) info += " " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return out;
  }

 private:
  std::filesystem::path old_;
  std::string path_;
};

}  // namespace testing_support
