// A file the program writes: created new (an existing file is never replaced), written in whole
// pieces, cut back to what was whole, closed, or removed again. The only files the programs write
// are the records a user asks for. One
// implementation per system, beside the other file services (platform/linux/files_posix.cpp,
// platform/win32/files_win32.cpp).
#pragma once

#include <cstddef>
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
  // Writes all of `bytes` to the system (no wait for the disk). Returns 0 or the error number;
  // `written` (when given) is how many of the bytes went into the file either way.
  int Write(std::string_view bytes, std::size_t* written = nullptr);
  // Cuts the file to its first `size` bytes (a write the disk could only take in part). Returns 0
  // or the error number.
  int Truncate(unsigned long long size);
  // Whether the file is still where it was created (false when it, or its folder, was removed or
  // renamed meanwhile: what is written to it then is lost).
  bool StillThere() const;
  // Closes the file; returns 0 or the error number of the last writes. Closing twice is harmless.
  int Close();
  // Closes the file and removes it (a file that could not be started).
  void Discard();
  bool IsOpen() const { return handle_ != kNone; }
  const std::string& Path() const { return path_; }

  static constexpr int kAlreadyExists = -17;

 private:
  static constexpr long long kNone = -1;
  long long handle_ = kNone;  // a descriptor or a HANDLE's value
  std::string path_;
  unsigned long long identity_[2] = {0, 0};  // what the system knows the file by (device, file)
};

// True when `path` names an existing folder.
bool FolderExists(const std::string& path);

// True when `path` names an existing folder this program may create files in.
bool IsWritableFolder(const std::string& path);

// The system's text for an error number of NewFile (UTF-8).
std::string FileErrorText(int error);

}  // namespace platform
