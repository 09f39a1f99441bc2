// tests/support/source_tree.h: STIMULUS_SOURCE_DIR, given by the build to this file only.
#include "tests/support/source_tree.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The DOS name Wine gives a Linux path ("/work/src" -> "Z:\work\src", whatever the current drive),
// or an empty path outside Wine.
fs::path WineDosName(const char* unix_path) {
  using DosName = WCHAR*(CDECL*)(const char*);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const FARPROC found = kernel32 != nullptr ? GetProcAddress(kernel32, "wine_get_dos_file_name") : nullptr;
  if (found == nullptr) return {};
  // Through void (*)(): the conversion GCC knows to be deliberate.
  WCHAR* dos = reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(found))(unix_path);
  if (dos == nullptr) return {};
  fs::path path(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}
#endif

fs::path FindSourceTree() {
  const char* given = STIMULUS_SOURCE_DIR;
#ifdef _WIN32
  // A Windows program built on Linux is given a Linux path: it has a root but no drive.
  if (!fs::path(given).has_root_name()) {
    if (fs::path dos = WineDosName(given); !dos.empty()) return dos;
  }
#endif
  return fs::absolute(given);
}

// Before main, while the current directory is still the one the suite was started in.
[[maybe_unused]] const fs::path& kFoundAtStartUp = SourceTree();

}  // namespace

const fs::path& SourceTree() {
  static const fs::path tree = FindSourceTree();
  return tree;
}

fs::path ExamplesFolder() { return SourceTree() / "examples"; }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
