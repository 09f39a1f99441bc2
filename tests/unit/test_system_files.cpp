// The system's file services under the data-file reader: the current directory as a path the
// programs can join names to, whole-file reads, and the error codes of failed opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "tests/support/system.h"
#include "tests/support/working_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kOnWindows;

// A fresh folder under the system's temporary folder, made the current directory while the test
// runs; `name` (UTF-8) is the last part of its path.
class CurrentFolder {
 public:
  explicit CurrentFolder(const char8_t* name) : old_(fs::current_path()) {
    fs::create_directories(parent_.Path() / name);
    fs::current_path(parent_.Path() / name);
  }
  ~CurrentFolder() {
    std::error_code ignored;
    fs::current_path(old_, ignored);  // before the folder goes
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  // Writes a file in the folder (by its path as the system spells it, not through the programs').
  void Write(const char8_t* name, const std::string& bytes) const {
    std::ofstream(fs::current_path() / name, std::ios::binary) << bytes;
  }

 private:
  fs::path old_;
  testing_support::PrivateFolder parent_{"system_files_"};
};

// The programs' way to a data file: the current directory, the separator, the name (cp932).
std::string DataPath(const std::string& name) {
  return platform::CurrentDirectory() + platform::PathSeparator() + name;
}

TEST(SystemFiles, ReadsTheWholeFileByteForByte) {
  CurrentFolder folder(u8"plain");
  const std::string bytes("line\r\nCR\ronly\x1a" "after Ctrl-Z\0\xff\x81", 29);
  folder.Write(u8"data.txt", bytes);
  folder.Write(u8"empty.txt", "");
  std::string got = "left over";
  EXPECT_EQ(platform::ReadWholeFile(DataPath("data.txt"), got), 0);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(platform::ReadWholeFile(DataPath("empty.txt"), got), 0);
  EXPECT_EQ(got, "");
  const std::string big(300000, 'x');  // more than any read block
  folder.Write(u8"big.txt", big);
  EXPECT_EQ(platform::ReadWholeFile(DataPath("big.txt"), got), 0);
  EXPECT_EQ(got, big);
}

TEST(SystemFiles, OpenErrorsAreTheMessagesCodes) {
  CurrentFolder folder(u8"errors");
  folder.Write(u8"file.txt", "x");
  fs::create_directory(fs::current_path() / "folder");
  const testing_support::NotAFile not_a_file = testing_support::MakeNotAFile(fs::current_path());
  const std::string sep(1, platform::PathSeparator());
  struct {
    const char* name;
    std::string relative_path;
    int error;
  } cases[] = {
      {"missing file", "missing.txt", 2},
      {"missing file in an existing folder", "folder" + sep + "missing.txt", 2},
      {"missing folder on the path", "nofolder" + sep + "file.txt", 3},
      {"a file used as a folder", "file.txt" + sep + "x.txt", 3},
      {"a folder in place of the file", "folder", 5},
      {not_a_file.what, not_a_file.name, 5},
      // Characters Windows keeps out of names give its "invalid name" (123, a numbered I/O error
      // for the user); POSIX names may hold them.
      {"a name with '?'", "a?b.txt", kOnWindows ? 123 : 2},
      {"a name with '<'", "a<b.txt", kOnWindows ? 123 : 2},
  };
  for (const auto& c : cases) {
    std::string got = "left over";
    EXPECT_EQ(platform::ReadWholeFile(DataPath(c.relative_path), got), c.error) << c.name;
    EXPECT_EQ(got, "") << c.name;
  }
}

TEST(SystemFiles, CurrentDirectoryIsAsTheSystemReportsIt) {
  CurrentFolder folder(u8"cwd");
  EXPECT_EQ(platform::CurrentDirectory(), fs::current_path().string());
  EXPECT_EQ(platform::PathSeparator(), static_cast<char>(fs::path::preferred_separator));
}

// A folder with a Japanese name: the path the programs build from the current directory finds
// the file in it. On Windows the name comes as cp932 and goes back through the same code page; on
// Linux it is the bytes the file system holds.
TEST(SystemFiles, JapaneseFolderNames) {
  CurrentFolder folder(u8"実験データ");
  folder.Write(u8"data.txt", "12\n");
  const std::string dir = platform::CurrentDirectory();
  const std::string name = testing_support::ProgramFileName("実験データ");
  if (kOnWindows) {
    EXPECT_EQ(name, "\x8e\xc0\x8c\xb1\x83\x66\x81\x5b\x83\x5e");  // cp932
  }
  ASSERT_GE(dir.size(), name.size());
  EXPECT_EQ(dir.substr(dir.size() - name.size()), name);
  std::string got;
  EXPECT_EQ(platform::ReadWholeFile(DataPath("data.txt"), got), 0);
  EXPECT_EQ(got, "12\n");
}

// Folder names whose characters do not come back from cp932 as they are: Hangul, which has no
// cp932 form, and the JIS wave dash, whose cp932 code decodes to the full-width tilde. On Windows
// the current directory comes as the folder's short name, which opens the same folder; on Linux
// names are bytes and the folder's own name opens it.
TEST(SystemFiles, FolderNameWithoutACp932Form) {
  for (const char8_t* name : {u8"한국어 자료", u8"波\u301C線"}) {
    SCOPED_TRACE(reinterpret_cast<const char*>(name));
    CurrentFolder folder(name);
    folder.Write(u8"data.txt", "7\n");
    std::string got;
    EXPECT_EQ(platform::ReadWholeFile(DataPath("data.txt"), got), 0) << platform::CurrentDirectory();
    EXPECT_EQ(got, "7\n");
  }
}

// A file another program holds open for writing: on Windows it is refused as a sharing violation
// (32), since the reader shares read access only; POSIX has no such refusal and it is read as it
// stands.
TEST(SystemFiles, FileOpenForWritingElsewhere) {
  CurrentFolder folder(u8"sharing");
  std::ofstream writer(fs::current_path() / "data.txt", std::ios::binary);
  writer << "1\n" << std::flush;
  std::string got;
  EXPECT_EQ(platform::ReadWholeFile(DataPath("data.txt"), got), kOnWindows ? 32 : 0);
  writer.close();
  EXPECT_EQ(platform::ReadWholeFile(DataPath("data.txt"), got), 0);
  EXPECT_EQ(got, "1\n");
}

}  // namespace
