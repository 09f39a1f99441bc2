// The system's glyphs of the text face ("ＭＳ ゴシック"): cell metrics, advances, ink extents and grey
// coverage bitmaps. One implementation per system (platform/linux: fontconfig + FreeType; platform/win32:
// GDI); the portable TextRenderer caches what it gets and does all the drawing itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The face the programs ask for: "ＭＳ ゴシック" (UTF-8 here).
inline constexpr const char* kSystemFontFace = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

// One size and weight of the face; px is the em in pixels. Bold is synthesised as the Windows
// text stack does it for a face without a bold design: each outline widened by px/24 pixels across
// and up, each advance one pixel wider; the cell stays that of the regular weight.
struct FaceMetrics {
  int height = 0;  // the text cell (the opaque band's height)
  int ascent = 0;  // top of the cell to the baseline
};

struct GlyphImage {
  int advance = 0;                  // pen advance in pixels (bold: the regular one plus 1)
  int ink_left = 0, ink_right = 0;  // horizontal ink extent relative to the pen, of the (widened) outline
                                    // (Measure fills these and advance)
  int left = 0, top = 0;            // bitmap position relative to (pen, top of the cell)
  int width = 0, height = 0;        // bitmap size (Render fills these and coverage)
  std::vector<std::uint8_t> coverage;  // 0..255, row after row; empty when the glyph has no ink
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;

  virtual FaceMetrics Metrics(int px, bool bold) = 0;
  // Advance and ink extent of a character; false when the face has no glyph for it.
  virtual bool Measure(char32_t cp, int px, bool bold, GlyphImage& out) = 0;
  // The coverage bitmap of a character (and its position); out keeps what Measure gave.
  virtual void Render(char32_t cp, int px, bool bold, GlyphImage& out) = 0;
  // What serves the face (a font file, a face name), for messages and tests.
  virtual std::string Description() const = 0;
};

// The system's source of the face. Throws std::runtime_error with a message that says what to install
// when the system has no Japanese font.
std::unique_ptr<GlyphSource> CreateSystemGlyphSource();

}  // namespace platform
