// console_parent.exe: a console program that starts a program the way a console starts a window
// program on Windows, and reports what the program showed in the console.
//
//   console_parent.exe RESULT_FILE [--stdout FILE] [--share-console] PROGRAM [ARGUMENT...]
//
// It makes a console of its own (code page 932, as on a Japanese system; 300 columns, so that no
// line wraps) and starts PROGRAM in the current folder with no standard handles and no console,
// as Windows starts a window program from a console, or with standard output to FILE; with
// --share-console PROGRAM shares the console from its start, as Wine starts it. When PROGRAM has
// ended, RESULT_FILE gets, in UTF-8: "exit N", "codepage N" (the console's output code page then),
// and the console's text, a line per row without its trailing blanks, with no empty rows at the end.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr SHORT kColumns = 300;
constexpr SHORT kRows = 200;
constexpr UINT kJapaneseCodePage = 932;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// The argument as CreateProcessW's command line needs it: quoted, with quotes and the backslashes
// before them escaped.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::string ConsoleText(HANDLE console) {
  std::vector<std::string> rows;
  std::vector<wchar_t> cells(kColumns);
  for (SHORT row = 0; row < kRows; ++row) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(console, cells.data(), kColumns, COORD{0, row}, &read)) break;
    std::wstring line(cells.data(), read);
    line.erase(line.find_last_not_of(L" \0", std::wstring::npos, 2) + 1);
    rows.push_back(Utf8(line));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

int Fail(const char* what) {
  std::fprintf(stderr, "console_parent: %s (error %lu)\n", what, GetLastError());
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int next = 1;
  if (argc - next < 2) {
    return Fail("usage: console_parent.exe RESULT_FILE [--stdout FILE] [--share-console] PROGRAM [ARGUMENT...]");
  }
  const std::wstring result_path = argv[next++];
  std::wstring stdout_path;
  if (std::wstring(argv[next]) == L"--stdout" && argc - next >= 3) {
    stdout_path = argv[next + 1];
    next += 2;
  }
  DWORD console_flag = DETACHED_PROCESS;
  if (std::wstring(argv[next]) == L"--share-console" && argc - next >= 2) {
    console_flag = 0;
    ++next;
  }
  std::wstring command_line;
  for (int i = next; i < argc; ++i) command_line += (i > next ? L" " : L"") + Quoted(argv[i]);

  FreeConsole();
  if (!AllocConsole()) return Fail("cannot make a console");
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return Fail("cannot open the console");
  SetConsoleScreenBufferSize(console, COORD{kColumns, kRows});
  if (!SetConsoleOutputCP(kJapaneseCodePage)) return Fail("cannot set the console's code page");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three null: no handles
  HANDLE out_file = nullptr;
  if (!stdout_path.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    out_file = CreateFileW(stdout_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out_file == INVALID_HANDLE_VALUE) return Fail("cannot make the output file");
    startup.hStdOutput = out_file;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, out_file != nullptr, console_flag, nullptr, nullptr,
                      &startup, &process)) {
    return Fail("cannot start the program");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (out_file != nullptr) CloseHandle(out_file);

  const std::string result = "exit " + std::to_string(exit_code) + "\ncodepage " +
                             std::to_string(GetConsoleOutputCP()) + "\n" + ConsoleText(console);
  HANDLE file = CreateFileW(result_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot write the result file");
  DWORD written = 0;
  const BOOL ok = WriteFile(file, result.data(), static_cast<DWORD>(result.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == result.size() ? 0 : Fail("cannot write the result file");
}
