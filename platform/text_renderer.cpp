// Text drawing: the face resolved through fontconfig, glyph coverage rendered once by SDL_ttf and
// cached, then blended into the Surface by our own code.
#include "platform/text_renderer.h"

#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cp932.h"

namespace platform {
namespace {

constexpr const char* kFontPackage = "fonts-ipafont-gothic";
constexpr char32_t kReplacement = 0xFFFD;

// Our own alias, loaded into a private configuration only: the face the programs ask for is
// served by IPAGothic.
std::string AliasXml() {
  return std::string("<?xml version=\"1.0\"?><fontconfig><alias binding=\"same\"><family>") + kSystemFontFace +
         "</family><prefer><family>IPAGothic</family></prefer></alias></fontconfig>";
}

std::runtime_error NoJapaneseFont(const std::string& detail) {
  return std::runtime_error("No Japanese font found for the text face (" + detail +
                            "). Install the Debian package " + kFontPackage + ".");
}

struct ResolvedFont {
  std::string file;
  int index = 0;
};

// Asks fontconfig, with our alias added, for the face in Japanese and checks that the match can
// really show Japanese (hiragana and kanji).
ResolvedFont ResolveFont() {
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfig(), &FcConfigDestroy);
  if (!config) throw std::runtime_error("fontconfig: cannot load the font configuration");
  std::string xml = AliasXml();
  if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
      !FcConfigBuildFonts(config.get())) {
    throw std::runtime_error("fontconfig: cannot set up the font configuration");
  }
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFontFace));
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(config.get(), pattern.get(), &result),
                                                                &FcPatternDestroy);
  if (!match) throw NoJapaneseFont("no font matched");
  FcChar8* file = nullptr;
  FcCharSet* charset = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) throw NoJapaneseFont("no font file");
  std::string path(reinterpret_cast<const char*>(file));
  if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) != FcResultMatch ||
      !FcCharSetHasChar(charset, 0x3042) || !FcCharSetHasChar(charset, 0x5B9F)) {  // あ, 実
    throw NoJapaneseFont("the best match, " + path + ", has no Japanese characters");
  }
  ResolvedFont out{path, 0};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &out.index);
  return out;
}

// TTF_Init/TTF_Quit for one renderer's lifetime (SDL_ttf counts them).
struct TtfLibrary {
  TtfLibrary() {
    if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  }
  ~TtfLibrary() { TTF_Quit(); }
  TtfLibrary(const TtfLibrary&) = delete;
  TtfLibrary& operator=(const TtfLibrary&) = delete;
};

using FontPtr = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;

// One size and style of the face. Advances always come from the regular face, so bold text is as
// wide as regular text; the band of bold text reaches `overhang` pixels further right, so that the
// emboldened ink of the last character is not cut off (and a blank text wipes it as well).
struct Face {
  int px = 0;
  bool bold = false;
  FontPtr font{nullptr, &TTF_CloseFont};
  TTF_Font* regular = nullptr;  // this face itself when not bold
  int height = 0;
  int ascent = 0;
  int overhang = 0;
  bool has_replacement = false;
};

struct Glyph {
  int advance = 0;
  int ink_left = 0, ink_right = 0;  // horizontal ink extent, relative to the pen
  bool rendered = false;
  int left = 0, top = 0;  // coverage bitmap position relative to (pen, top of the cell)
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // 0..255, row after row
};

// 0xRRGGBB channel blend: c = under + (over − under) × cov / 255, rounded.
TColor Blend(TColor under, TColor over, unsigned cov) {
  auto mix = [cov](unsigned u, unsigned o) { return (u * (255 - cov) + o * cov + 127) / 255; };
  return RGB(mix(RedOf(under), RedOf(over)), mix(GreenOf(under), GreenOf(over)), mix(BlueOf(under), BlueOf(over)));
}

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

struct TextRenderer::Impl {
  TtfLibrary ttf;
  ResolvedFont resolved;
  std::map<std::pair<int, bool>, Face> faces;
  std::unordered_map<std::uint64_t, Glyph> glyphs;
  // Decoded characters by their first two bytes (or the last byte alone): code point | length << 24.
  std::vector<std::uint32_t> pairs = std::vector<std::uint32_t>(65536, 0);
  std::vector<std::uint32_t> singles = std::vector<std::uint32_t>(256, 0);
  std::size_t renders = 0;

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
  face.font.reset(TTF_OpenFontIndex(resolved.file.c_str(), px, resolved.index));
  if (!face.font) throw std::runtime_error("Cannot open font " + resolved.file + ": " + TTF_GetError());
  TTF_SetFontKerning(face.font.get(), 0);
  if (bold) TTF_SetFontStyle(face.font.get(), TTF_STYLE_BOLD);
  face.regular = bold ? GetFace(px, false).font.get() : face.font.get();
  face.height = TTF_FontHeight(face.font.get());
  face.ascent = TTF_FontAscent(face.font.get());
  face.has_replacement = TTF_GlyphIsProvided32(face.font.get(), kReplacement) != 0;
  if (bold) {
    int emboldened = 0, plain = 0;
    if (TTF_GlyphMetrics32(face.font.get(), U'\u3000', nullptr, nullptr, nullptr, nullptr, &emboldened) == 0 &&
        TTF_GlyphMetrics32(face.regular, U'\u3000', nullptr, nullptr, nullptr, nullptr, &plain) == 0) {
      face.overhang = std::max(0, emboldened - plain);
    }
  }
  return faces.emplace(std::pair{px, bold}, std::move(face)).first->second;
}

Glyph& TextRenderer::Impl::GetGlyph(Face& face, char32_t cp) {
  std::uint64_t key = (static_cast<std::uint64_t>(face.px) << 32) | (static_cast<std::uint64_t>(face.bold) << 31) | cp;
  auto [it, added] = glyphs.try_emplace(key);
  Glyph& g = it->second;
  if (!added) return g;
  if (cp == kReplacement && !face.has_replacement) {
    // An outlined box one em wide, inset from the cell, as the mark of an undecodable byte.
    g.advance = face.px;
    int inset = std::max(1, face.px / 10);
    int line = std::max(1, face.px / 20);
    g.left = inset;
    g.top = inset;
    g.width = std::max(0, g.advance - 2 * inset);
    g.height = std::max(0, face.height - 2 * inset);
    g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        bool edge = x < line || y < line || x >= g.width - line || y >= g.height - line;
        if (edge) g.coverage[static_cast<std::size_t>(y) * g.width + x] = 255;
      }
    }
    g.ink_left = g.left;
    g.ink_right = g.left + g.width;
    g.rendered = true;
    return g;
  }
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(face.regular, cp, nullptr, nullptr, nullptr, nullptr, &advance) == 0) g.advance = advance;
  if (TTF_GlyphMetrics32(face.font.get(), cp, &minx, &maxx, &miny, &maxy, nullptr) == 0) {
    g.ink_left = std::min(0, minx);
    g.ink_right = maxx;
  }
  return g;
}

// Renders the glyph's coverage once. SDL_ttf puts the pen origin at the surface's left edge and
// the baseline at the ascent, shifted right or down only when ink would fall left of or above
// that origin.
void TextRenderer::Impl::Render(Face& face, char32_t cp, Glyph& g) {
  g.rendered = true;
  ++renders;
  int minx = 0, maxx = 0, miny = 0, maxy = 0;
  if (TTF_GlyphMetrics32(face.font.get(), cp, &minx, &maxx, &miny, &maxy, nullptr) != 0) return;
  SDL_Surface* s = TTF_RenderGlyph32_Shaded(face.font.get(), cp, SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255});
  if (!s) return;  // no ink (NUL, zero-width characters)
  if (s->format->BytesPerPixel == 1 && s->format->palette && s->format->palette->ncolors == 256) {
    g.left = std::min(0, minx);
    g.top = std::min(0, face.ascent - maxy);
    g.width = s->w;
    g.height = s->h;
    g.coverage.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
    const SDL_Color* palette = s->format->palette->colors;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
      for (int x = 0; x < s->w; ++x) g.coverage[static_cast<std::size_t>(y) * s->w + x] = palette[row[x]].r;
    }
  }
  SDL_FreeSurface(s);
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

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {
  impl_->resolved = ResolveFont();
  impl_->GetFace(12, false);  // fails here, not at the first text, when the file cannot be read
}

TextRenderer::~TextRenderer() = default;

const std::string& TextRenderer::FontFile() const { return impl_->resolved.file; }

std::size_t TextRenderer::GlyphRenders() const { return impl_->renders; }

int TextRenderer::CellHeight(int px, bool bold) { return px > 0 ? impl_->GetFace(px, bold).height : 0; }

int TextRenderer::TextWidth(std::string_view cp932, int px, bool bold) {
  if (px <= 0) return 0;
  Face& face = impl_->GetFace(px, bold);
  long long width = 0;
  for (std::size_t pos = 0; pos < cp932.size();) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    width += impl_->GetGlyph(face, cp).advance;
    pos += length;
  }
  if (!cp932.empty()) width += face.overhang;
  return ClampToInt(width);
}

void TextRenderer::Prepare(std::string_view cp932, int px, bool bold, int max_width) {
  if (px <= 0) return;
  Face& face = impl_->GetFace(px, bold);
  long long width = 0;
  for (std::size_t pos = 0; pos < cp932.size() && width <= max_width;) {
    auto [cp, length] = impl_->NextChar(cp932, pos);
    Glyph& g = impl_->GetGlyph(face, cp);
    if (!g.rendered) impl_->Render(face, cp, g);
    width += g.advance;
    pos += length;
  }
}

Rect TextRenderer::Draw(Surface& dst, int x, int y, std::string_view cp932, int px, bool bold, TColor fg, TColor bg,
                        Rect clip) {
  if (px <= 0) return Rect{x, y, x, y};
  Face& face = impl_->GetFace(px, bold);
  int bottom = ClampToInt(static_cast<long long>(y) + face.height);
  Rect visible = clip.Intersect(dst.Bounds());
  Rect rows = visible.Intersect(Rect{visible.Left, y, visible.Right, bottom});

  // Walk the advances as far as the visible part reaches (plus an em, for ink left of its pen),
  // keeping the glyphs whose ink can touch it.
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
    if (!rows.Empty() && pen + g.ink_right > rows.Left && pen + g.ink_left < rows.Right) placed.push_back({pen, cp, &g});
    pen += g.advance;
    pos += length;
  }
  Rect band{x, y, ClampToInt(pen + (cp932.empty() ? 0 : face.overhang)), bottom};
  Rect area = band.Intersect(rows);
  if (area.Empty()) return band;

  dst.Fill(area, bg);
  for (const Placed& p : placed) {
    Glyph& g = *p.glyph;
    if (!g.rendered) impl_->Render(face, p.cp, g);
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
