// A file the program writes: created new (an existing file is never replaced), written in whole
// pieces, closed. The only files the programs write are the records a user asks for. One
// implementation per system, beside the other file services (platform/linux/files_posix.cpp,
// platform/win32/files_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace platform {

class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates `path` (the system's path encoding: UTF-8 on Linux, code page 932 on Windows). Returns 0,
  // kAlreadyExists when a file or folder of that name is there (nothing is touched), or the
  // system's error number.
  int Create(const std::string& path);
  // Writes all of `bytes` to the system (no wait for the disk). Returns 0 or the error number.
  int Write(std::string_view bytes);
  // Closes the file; returns 0 or the error number of the last writes. Closing twice is harmless.
  int Close();
  bool IsOpen() const { return handle_ != kNone; }

  static constexpr int kAlreadyExists = -17;

 private:
  static constexpr long long kNone = -1;
  long long handle_ = kNone;  // a descriptor or a HANDLE's value
};

// True when `path` names an existing folder this program may create files in.
bool IsWritableFolder(const std::string& path);

// The system's text for an error number of NewFile (UTF-8).
std::string FileErrorText(int error);

}  // namespace platform
