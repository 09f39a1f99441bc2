// The glyphs of one outline font file through FreeType, for the systems whose text face is a font
// file FreeType reads: Linux (found by fontconfig, fontconfig_font.cpp) and the browser (the file
// the page brings, platform/web/web_font.cpp).
#pragma once

#include <memory>
#include <string>

#include "platform/glyph_source.h"

namespace platform {

struct FontFile {
  std::string file;
  int index = 0;             // the face within the file
  std::string install_hint;  // what gets a usable font, for the message when this one is not
};

// Opens the face; throws std::runtime_error when FreeType cannot (the message names the file).
std::unique_ptr<GlyphSource> CreateFreeTypeGlyphs(FontFile font);

}  // namespace platform
