// The process's standard streams as the system gives them: raw writes and reads, whether a stream
// is a terminal, and whether two streams are one file. One implementation per system
// (platform/linux: POSIX descriptors; platform/win32: the standard handles). Failures are the
// system's own error numbers, except a full disk, which is always kDiskFull (platform/files.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files.h"  // kDiskFull

namespace platform {

enum class StandardStream { kInput, kOutput, kError };

// Makes a write to a pipe nobody reads fail with an error number instead of ending the process
// (on Linux: SIGPIPE ignored). Called once at start-up.
void PrepareStandardStreams();

// For a program that opens a window: connects its standard output and error to the console of the
// program that started it, where the system does not (Windows starts a window program without
// one; nothing to do on Linux). The program entry calls it first, before anything is written
// (shell/program.h); the connection lasts to the end of the process.
void ConnectToParentConsole();

// True when the stream is an interactive terminal (console).
bool IsTerminal(StandardStream stream);

// True when both streams lead to the very same file or terminal.
bool SameFile(StandardStream a, StandardStream b);

// Writes all of `text`, taking up what a partial write left. Returns 0 or the error number; a
// write that takes nothing (a short write no retry can complete) is a full disk.
int WriteAll(StandardStream stream, std::string_view text);

// Reads at most `size` bytes into `buffer` and sets `got` (0 at the end of the input, which is
// not an error). Returns 0 or the error number of a failed read.
int ReadSome(StandardStream stream, char* buffer, std::size_t size, std::size_t& got);

}  // namespace platform
