// The system's file services under the data-file reader: the current directory and reading a whole
// file. One implementation per system (platform/linux: POSIX; platform/win32: the Win32 API).
#pragma once

#include <string>

namespace platform {

// The input/output error numbers the programs report by their own text, the same on every system
// (on Windows the system's own numbers). Any other failure is reported by the system's number.
enum InOutErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,  // also for a folder, or anything else that is not a regular file
  kDiskFull = 101,    // a write the disk could not take
};

// The current working directory exactly as the system reports it ("" if it cannot be had, e.g.
// when the folder was removed).
std::string CurrentDirectory();

// Makes `path` the current directory (-C on the command line). Returns 0 or the system's error
// number.
int ChangeDirectory(const std::string& path);

// The system's own text for one of its error numbers (UTF-8).
std::string SystemErrorText(int error);

// A path or argument in the system's encoding (UTF-8 on Linux, code page 932 on Windows) as UTF-8.
std::string SystemTextToUtf8(const std::string& text);

// The separator the system puts between a folder and a name in a path: '/' or '\\'.
char PathSeparator();

// Reads the whole of an existing regular file into bytes. Returns 0, or an input/output error code:
// kFileNotFound, kPathNotFound, kTooManyOpenFiles, kAccessDenied; other failures give the system's
// own error number.
int ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace platform
