// Shared by the bad-input tables: a private working folder with a snapshot of everything in it,
// and the check of the safe state a program must be left in after a start-up error.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/harness.h"

namespace bad_input {

using namespace testing_support;

// A temporary folder made the current directory until the test ends.
class DataFolder {
 public:
  DataFolder() : saved_(std::filesystem::current_path()) {
    std::string pattern = std::filesystem::temp_directory_path() / "bad_input_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~DataFolder() {
    std::filesystem::current_path(saved_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      chmod(entry.path().c_str(), 0700);  // unreadable files and folders go too
    }
    std::filesystem::remove_all(path_);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::remove_all(path_ / name);
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  void MakeFolder(const std::string& name) const {
    std::filesystem::remove_all(path_ / name);
    std::filesystem::create_directory(path_ / name);
  }
  void Remove(const std::string& name) const { std::filesystem::remove_all(path_ / name); }
  void Chmod(const std::string& name, mode_t mode) const { chmod((path_ / name).c_str(), mode); }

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
  std::filesystem::path saved_;
  std::filesystem::path path_;
};

inline bool RunningAsRoot() { return geteuid() == 0; }

// The program shows exactly one error box with `message` (UTF-8, as the user reads it), and after
// it is dismissed: repaints bring no second box, Enter draws nothing and starts no timer, and
// Escape quits.
template <class Form>
void ExpectOneBoxAndSafeState(Harness<Form>& t, const std::string& message) {
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[0].message), message);
  t.backend.DismissBox();
  for (int i = 0; i < 3; ++i) t.backend.RepaintAll(Ms(100 * i));
  t.Run(1000ms);
  EXPECT_EQ(t.backend.Boxes().size(), 1u) << "the same error reported again on a repaint";
  EXPECT_FALSE(t.form.Timer1.Enabled());

  const std::size_t drawn = t.backend.Ops().size();
  t.Key(platform::VK_RETURN, 10000ms);
  t.Key(platform::VK_RETURN, 10000ms);
  EXPECT_EQ(t.backend.Ops().size(), drawn) << "Enter acted on bad data";
  EXPECT_FALSE(t.form.Timer1.Enabled());
  EXPECT_EQ(t.Key(platform::VK_ESCAPE), 0);
  EXPECT_TRUE(t.app.Terminated());
}

// Bytes of a PNG file's header: binary data where text is expected (with a Ctrl-Z in line 2).
inline const std::string kBinary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x5c\x72\xa8\x66", 33);

}  // namespace bad_input
