// The text face on Linux: "ＭＳ ゴシック" resolved through fontconfig (our alias maps it to
// IPAGothic), its glyphs from FreeType (freetype_glyphs.h).
#include <fontconfig/fontconfig.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/glyph_source.h"
#include "platform/linux/freetype_glyphs.h"

namespace platform {
namespace {

constexpr const char* kFontPackage = "fonts-ipafont-gothic";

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

// Asks fontconfig, with our alias added, for the face in Japanese and checks that the match can
// really show Japanese (hiragana and kanji).
FontFile ResolveFont() {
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
  FontFile out{path, 0, std::string("install the Debian package ") + kFontPackage};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &out.index);
  return out;
}

}  // namespace

std::unique_ptr<GlyphSource> CreateSystemGlyphSource() { return CreateFreeTypeGlyphs(ResolveFont()); }

}  // namespace platform
