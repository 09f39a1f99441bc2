// The code page's table on Windows: the system's own code page 932 (MultiByteToWideChar and
// WideCharToMultiByte), one character at a time. The system's converters replace bad input in
// their own ways (a default character, best-fit look-alikes): asked for one well-formed character
// with no replacement allowed, they give the table's answer only.
#include <string>

#include "platform/text_codec.h"
#include "platform/win32/windows_api.h"  // after the portable headers

namespace platform {
namespace {

constexpr UINT kCodePage = 932;

}  // namespace

bool SystemDecodeCp932Character(std::string_view character, char32_t& cp) {
  wchar_t wide[2];
  const int got = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, character.data(),
                                      static_cast<int>(character.size()), wide, 2);
  if (got != 1 || IsSurrogate(static_cast<char16_t>(wide[0]))) return false;
  cp = static_cast<char16_t>(wide[0]);
  return true;
}

std::string SystemEncodeCp932Character(char32_t cp) {
  std::u16string utf16;
  AppendUtf16(cp, utf16);
  const std::wstring wide(utf16.begin(), utf16.end());
  char bytes[8];
  BOOL used_default = FALSE;
  const int got = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      bytes, sizeof bytes, nullptr, &used_default);
  if (got <= 0 || used_default) return "";
  return std::string(bytes, static_cast<std::size_t>(got));
}

}  // namespace platform
