// The code page 932 table of the browser build, made at build time from the Linux build's own
// table (iconv's "CP932", make_cp932_table.py): one sorted array of pairs per direction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::web {

struct Cp932Pair {
  std::uint16_t from;  // decoding: the cp932 code (one byte, or lead << 8 | trail); encoding: the code point
  std::uint16_t to;
};

extern const Cp932Pair kCp932Decode[];
extern const std::size_t kCp932DecodeSize;
extern const Cp932Pair kCp932Encode[];
extern const std::size_t kCp932EncodeSize;

}  // namespace platform::web
