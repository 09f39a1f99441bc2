// A window program on Windows is a GUI program without a console of its own: what it writes on
// stdout and stderr (the report of --check, the usage line, the stderr copy of an error message)
// goes to the console of the program that started it, when there is one and the stream is not
// redirected already; the console's code page stays as it is. The program entry connects them
// first thing (shell/program.h).
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/text_codec.h"
#include "platform/win32/windows_api.h"  // after the portable headers

#include <fcntl.h>
#include <io.h>

namespace platform {
namespace {

// A stream is redirected when its handle leads somewhere: a file, a pipe, a device such as NUL.
// A GUI program started from a console without redirection has no handle at all.
bool Redirected(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The length of `size` bytes of UTF-8 without a character cut off at their end.
std::size_t WholeCharacters(const char* bytes, std::size_t size) {
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(bytes[size - back]);
    if (platform::IsUtf8Continuation(c)) continue;  // look further back
    const std::size_t length = platform::Utf8SequenceLength(c);
    return length > back ? size - back : size;
  }
  return size;
}

// Copies what the program writes into the pipe to the console, as UTF-16 (WriteConsoleW), so that
// the console shows it whatever its code page is. A character cut between two reads waits for its
// other bytes.
DWORD WINAPI Relay(void* param) {
  auto* ends = static_cast<HANDLE*>(param);
  HANDLE pipe = ends[0], console = ends[1];
  delete[] ends;
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    const std::size_t whole = WholeCharacters(pending.data(), pending.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), wide.data(), wide_size);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
          written == 0) {
        break;
      }
      done += written;
    }
    pending.erase(0, whole);
  }
  CloseHandle(pipe);
  return 0;
}

// Attaches stdout and stderr to the parent's console. The programs write UTF-8;
// a console shows bytes in its own code page (932 on a Japanese system), so each stream writes
// into a pipe whose bytes a thread hands to the console as text.
class ParentConsole {
 public:
  ParentConsole() {
    const bool out = !Redirected(STD_OUTPUT_HANDLE), err = !Redirected(STD_ERROR_HANDLE);
    if (!out && !err) return;
    // ERROR_ACCESS_DENIED: attached already (Wine gives a window program its parent's console).
    // Any other failure: started from the desktop, with no console to write to.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (console_ == INVALID_HANDLE_VALUE) return;
    if (out) relays_[0] = Redirect(stdout, 1, STD_OUTPUT_HANDLE);
    if (err) relays_[1] = Redirect(stderr, 2, STD_ERROR_HANDLE);
  }
  // Closing the pipes ends the relays once they have passed on the rest.
  ~ParentConsole() {
    for (int i = 0; i < 2; ++i) {
      if (relays_[i] == nullptr) continue;
      std::fflush(i == 0 ? stdout : stderr);
      _close(i + 1);
      WaitForSingleObject(relays_[i], 5000);
      CloseHandle(relays_[i]);
    }
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

 private:
  // Gives the C stream (stdout: descriptor 1, stderr: 2) and the standard handle a pipe to the
  // console; returns the relay's thread. A stream that had no handle at start-up has no
  // descriptor either (msvcrt's -2), and freopen() does not reopen such a stream everywhere (Wine's
  // msvcrt refuses it): the descriptor is set up here and handed to the stream itself.
  HANDLE Redirect(std::FILE* stream, int descriptor, DWORD which) {
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return nullptr;
    const int opened = _open_osfhandle(reinterpret_cast<std::intptr_t>(write), _O_BINARY);
    if (opened < 0) {
      CloseHandle(read);
      CloseHandle(write);
      return nullptr;
    }
    if (opened != descriptor) {
      const bool moved = _dup2(opened, descriptor) == 0;
      _close(opened);
      if (!moved) {
        CloseHandle(read);
        return nullptr;
      }
    }
    auto* ends = new HANDLE[2]{read, console_};
    HANDLE thread = CreateThread(nullptr, 0, Relay, ends, 0, nullptr);
    if (thread == nullptr) {
      delete[] ends;
      _close(descriptor);
      CloseHandle(read);
      return nullptr;
    }
    std::fflush(stream);
    stream->_file = descriptor;  // msvcrt's FILE (mingw-w64's default C library)
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
    return thread;
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  HANDLE relays_[2] = {nullptr, nullptr};
};

}  // namespace

void ConnectToParentConsole() {
  // Kept to the end of the process, whose exit flushes and waits for the relays.
  static ParentConsole console;
}

}  // namespace platform
