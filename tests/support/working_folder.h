// Folders of a test's own: a private temporary folder, and one made the current directory for a
// test's lifetime, where the programs read their data files.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/files.h"
#include "tests/support/system.h"

namespace testing_support {

// A new empty folder under the system's temporary folder (its name starts with `prefix`), removed
// with everything in it when the object goes.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& prefix) : path_(MakePrivateFolder(prefix)) {}
  ~PrivateFolder() { RemoveFolder(path_); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A private folder made the current directory for a test's lifetime. The previous directory comes
// back and the folder is removed after.
class WorkingFolder {
 public:
  WorkingFolder() : old_(std::filesystem::current_path()), folder_("stimulus_test_") {
    std::filesystem::current_path(folder_.Path());
    path_ = platform::CurrentDirectory();
  }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Writes the file, replacing whatever had that name (a folder too). Names are UTF-8.
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::remove_all(In(name));
    std::ofstream(In(name), std::ios::binary) << bytes;
  }
  void MakeFolder(const std::string& name) const {
    std::filesystem::remove_all(In(name));
    std::filesystem::create_directory(In(name));
  }
  void Remove(const std::string& name) const { std::filesystem::remove_all(In(name)); }
  // The file can no longer be read by the programs (see testing_support::MakeUnreadable).
  void MakeUnreadable(const std::string& name) const { testing_support::MakeUnreadable(In(name)); }
  // A file's path as the programs build it: the current directory, the system's separator, the
  // name (an ASCII name, or one given in the programs' bytes).
  std::string FilePath(const std::string& name) const { return path_ + platform::PathSeparator() + name; }
  // The folder as the programs see it (the current directory, in their bytes).
  const std::string& Path() const { return path_; }

  // Every entry under the folder with its type, permissions, size and (for readable files) its
  // bytes: the programs never write, so this must not change while they run.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
      const auto status = entry.symlink_status();
      std::string& info = out[entry.path().lexically_relative(folder_.Path()).generic_string()];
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
  std::filesystem::path In(const std::string& name) const { return PathIn(folder_.Path(), name); }

  std::filesystem::path old_;
  PrivateFolder folder_;  // removed after the current directory has left it
  std::string path_;
};

}  // namespace testing_support
