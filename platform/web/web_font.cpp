// The text face in the browser: IPAGothic (the font the Linux build's alias gives the face), a file
// the page fetches with the program and puts where this reads it, its glyphs from the same
// FreeType as on Linux (freetype_glyphs.h).
#include <memory>

#include "platform/glyph_source.h"
#include "platform/linux/freetype_glyphs.h"
#include "platform/web/web_files.h"

namespace platform {

std::unique_ptr<GlyphSource> CreateSystemGlyphSource() {
  return CreateFreeTypeGlyphs(FontFile{web::kFontPath, 0, "the page's font file (ipag.ttf) is missing from the bundle"});
}

}  // namespace platform
