// Text drawing: glyph metrics and coverage come from the system's glyph source, are cached, and
// are blended into the Surface here: the band, the clip, the replacement mark and the cp932
// decoding are the same on every system.
#include "platform/text_renderer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/glyph_source.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kIdeographicSpace = 0x3000;

// One size and weight of the face.
struct Face {
  int px = 0;
  bool bold = false;
  FaceMetrics metrics;
  int full_width = 0;  // advance of a full-width character: the replacement mark's
};

struct Glyph {
  GlyphImage image;
  bool rendered = false;
};

// 0xRRGGBB channel blend: c = under + (over − under) × cov / 255, rounded.
TColor Blend(TColor under, TColor over, unsigned cov) {
  auto mix = [cov](unsigned u, unsigned o) { return (u * (255 - cov) + o * cov + 127) / 255; };
  return RgbColor(mix(RedOf(under), RedOf(over)), mix(GreenOf(under), GreenOf(over)), mix(BlueOf(under), BlueOf(over)));
}

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

struct TextRenderer::Impl {
  explicit Impl(std::unique_ptr<GlyphSource> glyphs) : source(std::move(glyphs)) {}

  std::unique_ptr<GlyphSource> source;
  std::string description = source->Description();
  std::map<std::pair<int, bool>, Face> faces;
  std::unordered_map<std::uint64_t, Glyph> glyphs;
  // Decoded characters by their first two bytes (or the last byte alone): code point | length << 24.
  std::vector<std::uint32_t> pairs = std::vector<std::uint32_t>(65536, 0);
  std::vector<std::uint32_t> singles = std::vector<std::uint32_t>(256, 0);

  Face& GetFace(int px, bool bold);
  Glyph& GetGlyph(Face& face, char32_t cp);
  void Render(Face& face, char32_t cp, Glyph& glyph);
  std::pair<char32_t, std::size_t> NextChar(std::string_view text, std::size_t pos);
};

Face& TextRenderer::Impl::GetFace(int px, bool bold) {
  auto it = faces.find({px, bold});
  if (it != faces.end()) return it->second;
  Face face;
  face.px = px;
  face.bold = bold;
  face.metrics = source->Metrics(px, bold);
  GlyphImage blank;
  face.full_width = source->Measure(kIdeographicSpace, px, bold, blank) ? blank.advance : px;
  return faces.emplace(std::pair{px, bold}, std::move(face)).first->second;
}

// A character the face has no glyph for (and an undecodable byte, U+FFFD) shows as an outlined
// box as wide as a full-width character, inset from the cell.
void DrawReplacementMark(const Face& face, GlyphImage& g) {
  g.advance = face.full_width;
  int inset = std::max(1, face.px / 10);
  int line = std::max(1, face.px / 20);
  g.left = inset;
  g.top = inset;
  g.width = std::max(0, g.advance - 2 * inset);
  g.height = std::max(0, face.metrics.height - 2 * inset);
  g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      bool edge = x < line || y < line || x >= g.width - line || y >= g.height - line;
      if (edge) g.coverage[static_cast<std::size_t>(y) * g.width + x] = 255;
    }
  }
  g.ink_left = g.left;
  g.ink_right = g.left + g.width;
}

Glyph& TextRenderer::Impl::GetGlyph(Face& face, char32_t cp) {
  std::uint64_t key = (static_cast<std::uint64_t>(face.px) << 32) | (static_cast<std::uint64_t>(face.bold) << 31) | cp;
  auto [it, added] = glyphs.try_emplace(key);
  Glyph& g = it->second;
  if (added && !source->Measure(cp, face.px, face.bold, g.image)) {
    g.image = GlyphImage{};
    DrawReplacementMark(face, g.image);
    g.rendered = true;
  }
  return g;
}

void TextRenderer::Impl::Render(Face& face, char32_t cp, Glyph& g) {
  g.rendered = true;
  source->Render(cp, face.px, face.bold, g.image);
  const GlyphImage& i = g.image;
  if (i.coverage.size() != static_cast<std::size_t>(std::max(0, i.width)) * static_cast<std::size_t>(std::max(0, i.height))) {
    g.image.coverage.clear();
    g.image.width = g.image.height = 0;
  }
}

// The character at `pos` as DecodeCp932 would decode it within the text, and its length in bytes.
// Two bytes that decode to one code point form one character; otherwise the first byte stands
// alone (a single-byte character, or U+FFFD for an undecodable byte).
std::pair<char32_t, std::size_t> TextRenderer::Impl::NextChar(std::string_view text, std::size_t pos) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  bool pair = pos + 1 < text.size();
  std::uint32_t& entry = pair ? pairs[(b0 << 8) | static_cast<unsigned char>(text[pos + 1])] : singles[b0];
  if (entry == 0) {
    std::u32string decoded = DecodeCp932(text.substr(pos, pair ? 2 : 1));
    std::uint32_t length = (pair && decoded.size() == 1) ? 2 : 1;
    char32_t cp = decoded.empty() ? kReplacement : decoded[0];
    entry = static_cast<std::uint32_t>(cp) | (length << 24);
  }
  return {static_cast<char32_t>(entry & 0xFFFFFF), entry >> 24};
}

TextRenderer::TextRenderer() : TextRenderer(CreateSystemGlyphSource()) {}

TextRenderer::TextRenderer(std::unique_ptr<GlyphSource> source) : impl_(std::make_unique<Impl>(std::move(source))) {
  impl_->GetFace(12, false);  // fails here, not at the first text, when the face cannot be read
}

TextRenderer::~TextRenderer() = default;

const std::string& TextRenderer::FaceDescription() const { return impl_->description; }

int TextRenderer::CellHeight(int px, bool bold) { return px > 0 ? impl_->GetFace(px, bold).metrics.height : 0; }

int TextRenderer::TextWidth(std::string_view cp932, int px, bool bold) {
  if (px <= 0) return 0;
  Face& face = impl_->GetFace(px, bold);
  long long width = 0;
  for (std::size_t pos = 0; pos < cp932.size();) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    width += impl_->GetGlyph(face, cp).image.advance;
    pos += length;
  }
  return ClampToInt(width);
}

std::vector<TextRenderer::CharacterEnd> TextRenderer::CharacterEnds(std::string_view cp932, int px, bool bold) {
  std::vector<CharacterEnd> ends;
  if (px <= 0) return ends;
  Face& face = impl_->GetFace(px, bold);
  long long pen = 0;
  for (std::size_t pos = 0; pos < cp932.size();) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    pen += impl_->GetGlyph(face, cp).image.advance;
    ends.push_back({pos, pen});
    pos += length;
  }
  return ends;
}

void TextRenderer::Prepare(std::string_view cp932, int px, bool bold, int max_width) {
  if (px <= 0) return;
  Face& face = impl_->GetFace(px, bold);
  long long width = 0;
  for (std::size_t pos = 0; pos < cp932.size() && width <= max_width;) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    Glyph& g = impl_->GetGlyph(face, cp);
    if (!g.rendered) impl_->Render(face, cp, g);
    width += g.image.advance;
    pos += length;
  }
}

Rect TextRenderer::Draw(Surface& dst, int x, int y, std::string_view cp932, int px, bool bold, TColor fg, TColor bg,
                        Rect clip) {
  if (px <= 0) return Rect{x, y, x, y};
  Face& face = impl_->GetFace(px, bold);
  int bottom = ClampToInt(static_cast<long long>(y) + face.metrics.height);
  Rect visible = clip.Intersect(dst.Bounds());
  Rect rows = visible.Intersect(Rect{visible.Left, y, visible.Right, bottom});

  // Walk the advances as far as the visible part reaches (plus an em, for ink left of its pen),
  // keeping the glyphs whose ink can touch it. Ink is drawn inside the band only, so a blank text
  // over a text of the same advances leaves nothing of it.
  struct Placed {
    long long pen;
    char32_t cp;
    Glyph* glyph;
  };
  std::vector<Placed> placed;
  long long pen = x;
  const long long stop = static_cast<long long>(visible.Right) + px;
  for (std::size_t pos = 0; pos < cp932.size() && pen < stop;) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    Glyph& g = impl_->GetGlyph(face, cp);
    const GlyphImage& i = g.image;
    if (!rows.Empty() && pen + i.ink_right > rows.Left && pen + i.ink_left < rows.Right) placed.push_back({pen, cp, &g});
    pen += i.advance;
    pos += length;
  }
  Rect band{x, y, ClampToInt(pen), bottom};
  Rect area = band.Intersect(rows);
  if (area.Empty()) return band;

  dst.Fill(area, bg);
  for (const Placed& p : placed) {
    if (!p.glyph->rendered) impl_->Render(face, p.cp, *p.glyph);
    const GlyphImage& g = p.glyph->image;
    long long gx = p.pen + g.left;
    long long gy = static_cast<long long>(y) + g.top;
    int x0 = ClampToInt(std::max<long long>(area.Left, gx));
    int x1 = ClampToInt(std::min<long long>(area.Right, gx + g.width));
    int y0 = ClampToInt(std::max<long long>(area.Top, gy));
    int y1 = ClampToInt(std::min<long long>(area.Bottom, gy + g.height));
    for (int sy = y0; sy < y1; ++sy) {
      const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(sy - gy) * g.width;
      std::uint32_t* row = dst.Row(sy);
      for (int sx = x0; sx < x1; ++sx) {
        unsigned c = cov[sx - gx];
        if (c != 0) row[sx] = Blend(row[sx], fg, c);
      }
    }
  }
  return band;
}

}  // namespace platform
