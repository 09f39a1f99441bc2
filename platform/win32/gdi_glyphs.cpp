// The text face on Windows: "ＭＳ ゴシック" from GDI, in the Shift-JIS character set, bold as GDI
// synthesises it for a face with no bold design. GDI gives the cell metrics, the advances and the
// anti-aliased coverage (65 grey levels); the portable text renderer draws them.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/glyph_source.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

// "ＭＳ ゴシック"
constexpr const wchar_t* kFaceName = L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";
constexpr int kGrayLevels = 64;  // GGO_GRAY8_BITMAP gives 0..64

std::string Utf8(const std::wstring& wide) {
  return Utf8FromCodePoints(CodePointsFromUtf16(std::u16string(wide.begin(), wide.end())));
}

// The identity transformation GetGlyphOutlineW asks for.
MAT2 Identity() {
  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

class GdiGlyphs final : public GlyphSource {
 public:
  GdiGlyphs() : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ == nullptr) throw std::runtime_error("GDI: cannot create a memory device context");
    try {
      Select(16, false);
      wchar_t name[LF_FACESIZE] = {};
      const int n = GetTextFaceW(dc_, LF_FACESIZE, name);
      face_ = Utf8(std::wstring(name, n > 0 ? static_cast<std::size_t>(n - 1) : 0));
      // The font mapper always finds some face; it must be able to show Japanese (hiragana, kanji).
      if (GlyphIndex(U'\u3042') == 0xFFFF || GlyphIndex(U'\u5B9F') == 0xFFFF) {
        throw std::runtime_error("No Japanese font found for the text face (the system gave " + face_ +
                                 "). Add the Japanese Supplemental Fonts (Settings, Apps, Optional features).");
      }
    } catch (...) {
      Release();
      throw;
    }
  }
  ~GdiGlyphs() override { Release(); }
  GdiGlyphs(const GdiGlyphs&) = delete;
  GdiGlyphs& operator=(const GdiGlyphs&) = delete;

  FaceMetrics Metrics(int px, bool bold) override {
    if (px <= 0) return FaceMetrics{};
    return Select(px, bold).metrics;
  }

  bool Measure(char32_t cp, int px, bool bold, GlyphImage& out) override {
    if (px <= 0) return false;
    Select(px, bold);
    const WORD index = GlyphIndex(cp);
    if (index == 0xFFFF) return false;
    GLYPHMETRICS gm{};
    const MAT2 identity = Identity();
    if (GetGlyphOutlineW(dc_, index, GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0, nullptr, &identity) == GDI_ERROR) {
      return false;
    }
    out.advance = gm.gmCellIncX;
    // GDI reports a 1 × 1 black box for a glyph with no ink; the bitmap's size says which it is.
    if (GetGlyphOutlineW(dc_, index, GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr, &identity) == 0) {
      out.ink_left = out.ink_right = 0;
    } else {
      out.ink_left = gm.gmptGlyphOrigin.x;
      out.ink_right = gm.gmptGlyphOrigin.x + static_cast<int>(gm.gmBlackBoxX);
    }
    return true;
  }

  void Render(char32_t cp, int px, bool bold, GlyphImage& out) override {
    out.left = out.top = out.width = out.height = 0;
    out.coverage.clear();
    if (px <= 0) return;
    const Font& font = Select(px, bold);
    const WORD index = GlyphIndex(cp);
    if (index == 0xFFFF) return;
    GLYPHMETRICS gm{};
    const MAT2 identity = Identity();
    const UINT format = GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX;
    const DWORD size = GetGlyphOutlineW(dc_, index, format, &gm, 0, nullptr, &identity);
    if (size == 0 || size == GDI_ERROR) return;
    std::vector<std::uint8_t> bitmap(size);
    if (GetGlyphOutlineW(dc_, index, format, &gm, size, bitmap.data(), &identity) == GDI_ERROR) return;
    const int width = static_cast<int>(gm.gmBlackBoxX), height = static_cast<int>(gm.gmBlackBoxY);
    const std::size_t pitch = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};  // rows are DWORD-aligned
    if (width <= 0 || height <= 0 || pitch * static_cast<std::size_t>(height) > bitmap.size()) return;
    out.left = gm.gmptGlyphOrigin.x;
    out.top = font.metrics.ascent - gm.gmptGlyphOrigin.y;  // the origin is the box's top, above the baseline
    out.width = width;
    out.height = height;
    out.coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = bitmap.data() + static_cast<std::size_t>(y) * pitch;
      for (int x = 0; x < width; ++x) {
        const int level = std::min<int>(row[x], kGrayLevels);
        out.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>((level * 255 + kGrayLevels / 2) / kGrayLevels);
      }
    }
  }

  std::string Description() const override { return face_; }

 private:
  struct Font {
    HFONT handle = nullptr;
    FaceMetrics metrics;
  };

  // Makes the font of this em and weight the device context's font (each created once, kept).
  const Font& Select(int px, bool bold) {
    auto it = fonts_.find({px, bold});
    if (it == fonts_.end()) {
      // The height is negative: px is the em (the character height), not the cell.
      HFONT handle = CreateFontW(-px, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 FIXED_PITCH | FF_MODERN, kFaceName);
      if (handle == nullptr) throw std::runtime_error("GDI: cannot create the font at " + std::to_string(px) + " px");
      Font font;
      font.handle = handle;
      SelectObject(dc_, handle);
      TEXTMETRICW tm{};
      if (!GetTextMetricsW(dc_, &tm)) {
        SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        DeleteObject(handle);
        throw std::runtime_error("GDI: no metrics for the font at " + std::to_string(px) + " px");
      }
      font.metrics = FaceMetrics{tm.tmHeight, tm.tmAscent};
      it = fonts_.emplace(std::pair{px, bold}, font).first;
      selected_ = handle;
    }
    if (selected_ != it->second.handle) {
      SelectObject(dc_, it->second.handle);
      selected_ = it->second.handle;
    }
    return it->second;
  }

  // The glyph of cp in the selected font, or 0xFFFF when it has none (GDI draws characters
  // beyond the Basic Multilingual Plane only through font links, which glyph indices do not use).
  WORD GlyphIndex(char32_t cp) {
    if (cp > 0xFFFF || platform::IsSurrogate(cp)) return 0xFFFF;
    const wchar_t c = static_cast<wchar_t>(cp);
    WORD index = 0xFFFF;
    if (GetGlyphIndicesW(dc_, &c, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return 0xFFFF;
    return index;
  }

  void Release() {
    if (dc_ == nullptr) return;
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    for (auto& [key, font] : fonts_) DeleteObject(font.handle);
    fonts_.clear();
    DeleteDC(dc_);
    dc_ = nullptr;
  }

  HDC dc_;
  HGDIOBJ selected_ = nullptr;
  std::map<std::pair<int, bool>, Font> fonts_;
  std::string face_;
};

}  // namespace

std::unique_ptr<GlyphSource> CreateSystemGlyphSource() { return std::make_unique<GdiGlyphs>(); }

}  // namespace platform
