// Draws cp932 text into a Surface with the system's glyphs of the text face.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

class GlyphSource;

class TextRenderer {
 public:
  // Opens the system's glyph source (CreateSystemGlyphSource). Throws std::runtime_error with a
  // message that says what to install when the system has no Japanese font.
  TextRenderer();
  // Draws with the glyphs of `source`.
  explicit TextRenderer(std::unique_ptr<GlyphSource> source);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Height of a text cell (the opaque band) for a font whose em is px pixels.
  int CellHeight(int px, bool bold);
  // Width of the text's band in pixels: the sum of the advances (full-width characters are one em,
  // half-width half an em; bold ones one pixel more each).
  int TextWidth(std::string_view cp932, int px, bool bold);
  // Where the characters of the text end when it is drawn from x = 0, as Draw reads and places
  // them: for each character, in order, the byte it starts at and the right end of its advance
  // (the last one's is TextWidth). Draw keeps every glyph's ink inside the band, so a text drawn
  // from x shows whole on a screen `width` wide when x plus the last end is at most `width`, and
  // otherwise is cut from the first character whose end lies past the edge.
  struct CharacterEnd {
    std::size_t byte;
    long long end;
  };
  std::vector<CharacterEnd> CharacterEnds(std::string_view cp932, int px, bool bold);
  // Draws the text with the top-left of its cell at (x, y): a band of bg as tall as the cell
  // and as wide as the text, the glyphs in fg (anti-aliased against bg) inside the band. Only
  // what lies in clip is touched, and only the characters that can reach clip are rendered.
  // Returns the band's rectangle (unclipped). The text is read only as far as needed: when it
  // runs past the right edge of clip (within the surface), Right lies somewhere beyond that edge.
  Rect Draw(Surface& dst, int x, int y, std::string_view cp932, int px, bool bold, TColor fg, TColor bg,
            Rect clip);

  // Opens the face and renders the glyphs of the text into the cache, so that drawing it later
  // does no font work; stops once the glyphs prepared span `max_width` pixels (what lies beyond
  // can never be seen on a screen that wide).
  void Prepare(std::string_view cp932, int px, bool bold, int max_width);

  // What serves the face (the font file on Linux).
  const std::string& FaceDescription() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
