// The system's file services under the data-file reader: the current directory and reading a whole
// file. One implementation per system (platform/linux: POSIX; platform/win32: the Win32 API).
#pragma once

#include <string>

namespace platform {

// The current working directory exactly as the system reports it ("" if it cannot be had, e.g.
// when the folder was removed).
std::string CurrentDirectory();

// Makes `path` the current directory (-C on the command line). Returns 0 or the system's error
// number.
int ChangeDirectory(const std::string& path);

// The system's own text for one of its error numbers (UTF-8).
std::string SystemErrorText(int error);

// The separator the system puts between a folder and a name in a path: '/' or '\\'.
char PathSeparator();

// Reads the whole of an existing regular file into bytes. Returns 0, or an input/output error code:
// 2 file not found, 3 path not found, 4 too many open files, 5 access denied (also for a folder or
// anything that is not a regular file); other failures give the system's own error number.
int ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace platform
