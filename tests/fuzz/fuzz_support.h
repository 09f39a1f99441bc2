// What the fuzz targets share: a hard check that aborts with a message (so libFuzzer and the
// corpus replay both count it as a finding) and small helpers on the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond);    \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A text read from a data file holds no line end and no Ctrl-Z.
inline bool IsOneLine(const std::string& text) { return text.find_first_of(std::string("\n\r\x1a", 3)) == std::string::npos; }

}  // namespace fuzz
