// The code page's table in the browser: the Linux build's table (iconv's "CP932"), made into the
// program at build time (cp932_table.h), looked up one character at a time.
#include <algorithm>
#include <string>

#include "platform/text_codec.h"
#include "platform/web/cp932_table.h"

namespace platform {
namespace {

const web::Cp932Pair* Find(const web::Cp932Pair* table, std::size_t size, char32_t key) {
  if (key > 0xFFFF) return nullptr;
  const web::Cp932Pair* end = table + size;
  const web::Cp932Pair* it =
      std::lower_bound(table, end, key, [](const web::Cp932Pair& p, char32_t k) { return p.from < k; });
  return it != end && it->from == key ? it : nullptr;
}

}  // namespace

bool SystemDecodeCp932Character(std::string_view character, char32_t& cp) {
  if (character.empty() || character.size() > 2) return false;
  char32_t code = 0;
  for (const char c : character) code = (code << 8) | static_cast<unsigned char>(c);
  const web::Cp932Pair* pair = Find(web::kCp932Decode, web::kCp932DecodeSize, code);
  if (!pair) return false;
  cp = pair->to;
  return true;
}

std::string SystemEncodeCp932Character(char32_t cp) {
  const web::Cp932Pair* pair = Find(web::kCp932Encode, web::kCp932EncodeSize, cp);
  if (!pair) return "";
  if (pair->to < 0x100) return std::string(1, static_cast<char>(pair->to));
  return std::string{static_cast<char>(pair->to >> 8), static_cast<char>(pair->to & 0xFF)};
}

}  // namespace platform
