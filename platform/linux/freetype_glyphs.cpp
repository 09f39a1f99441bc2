// Glyphs of a font file hinted and rendered by FreeType in grey, bold synthesised as the Windows
// text stack does it for a face with no bold design: the text face on Linux (the file found by
// fontconfig_font.cpp) and in the browser (the file the page brings, platform/web).
#include "platform/linux/freetype_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {
namespace {

std::runtime_error FreeTypeError(const std::string& what, FT_Error error) {
  const char* text = FT_Error_String(error);
  return std::runtime_error("FreeType: " + what + " (" + (text ? text : "error " + std::to_string(error)) + ")");
}

int Floor26(FT_Pos v) { return static_cast<int>(v >> 6); }               // 26.6 down to whole pixels
int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }         // 26.6 up to whole pixels

// A font file's bytes, mapped once for every face opened on it: the programs' text and the error
// box's each have a face, and a Japanese font file is several MB (all of it resident, the memory
// being locked).
class MappedFile {
 public:
  // The file mapped, shared with the faces that have it open; none when it cannot be mapped (the
  // face then reads the file itself, and reports what is wrong with it).
  static std::shared_ptr<const MappedFile> Open(const std::string& path) {
    static std::map<std::string, std::weak_ptr<const MappedFile>> open;
    if (auto shared = open[path].lock()) return shared;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (data == MAP_FAILED) return nullptr;
    std::shared_ptr<const MappedFile> shared(new MappedFile(data, static_cast<std::size_t>(st.st_size)));
    open[path] = shared;
    return shared;
  }
  ~MappedFile() { munmap(data_, size_); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const FT_Byte* Bytes() const { return static_cast<const FT_Byte*>(data_); }
  FT_Long Size() const { return static_cast<FT_Long>(size_); }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_;
  std::size_t size_;
};

class FreeTypeGlyphs final : public GlyphSource {
 public:
  explicit FreeTypeGlyphs(FontFile font) : font_(std::move(font)), file_(MappedFile::Open(font_.file)) {
    if (FT_Error e = FT_Init_FreeType(&library_)) throw FreeTypeError("cannot start", e);
    const FT_Error opened = file_ ? FT_New_Memory_Face(library_, file_->Bytes(), file_->Size(), font_.index, &face_)
                                  : FT_New_Face(library_, font_.file.c_str(), font_.index, &face_);
    if (FT_Error e = opened) {
      FT_Done_FreeType(library_);
      throw FreeTypeError("cannot open " + font_.file, e);
    }
    if (!FT_IS_SCALABLE(face_)) {
      FT_Done_Face(face_);
      FT_Done_FreeType(library_);
      throw std::runtime_error(font_.file + " is not an outline font: " + font_.install_hint);
    }
  }
  ~FreeTypeGlyphs() override {
    FT_Done_Face(face_);  // frees the sizes too
    FT_Done_FreeType(library_);
  }
  FreeTypeGlyphs(const FreeTypeGlyphs&) = delete;
  FreeTypeGlyphs& operator=(const FreeTypeGlyphs&) = delete;

  // The cell is the face's ascent and descent at this em, each rounded up; bold text keeps the
  // regular cell (the widened ink is clipped to it, as the band is drawn).
  FaceMetrics Metrics(int px, bool) override {
    if (px <= 0) return FaceMetrics{};
    UseSize(px);
    FT_Fixed scale = face_->size->metrics.y_scale;
    int ascent = Ceil26(FT_MulFix(face_->ascender, scale));
    int descent = Ceil26(FT_MulFix(face_->descender, scale));  // negative: below the baseline
    return FaceMetrics{ascent - descent, ascent};
  }

  bool Measure(char32_t cp, int px, bool bold, GlyphImage& out) override {
    if (!Load(cp, px, bold)) return false;
    FT_GlyphSlot slot = face_->glyph;
    out.advance = Ceil26(slot->advance.x) + (bold ? 1 : 0);
    if (slot->outline.n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      out.ink_left = Floor26(box.xMin);
      out.ink_right = Ceil26(box.xMax);
    } else {
      out.ink_left = out.ink_right = 0;
    }
    return true;
  }

  void Render(char32_t cp, int px, bool bold, GlyphImage& out) override {
    out.left = out.top = out.width = out.height = 0;
    out.coverage.clear();
    if (px <= 0) return;
    const int ascent = Metrics(px, bold).ascent;
    if (!Load(cp, px, bold) || face_->glyph->outline.n_points == 0) return;
    FT_GlyphSlot slot = face_->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return;
    out.left = slot->bitmap_left;
    out.top = ascent - slot->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      std::copy(row, row + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
  }

  std::string Description() const override { return font_.file; }

 private:
  // Makes the em px pixels the face's current size (one FreeType size object per em, kept).
  void UseSize(int px) {
    auto it = sizes_.find(px);
    if (it == sizes_.end()) {
      FT_Size size = nullptr;
      if (FT_Error e = FT_New_Size(face_, &size)) throw FreeTypeError("cannot add a size", e);
      FT_Activate_Size(size);
      if (FT_Error e = FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px))) {
        FT_Done_Size(size);
        throw FreeTypeError("cannot set a " + std::to_string(px) + "-pixel em", e);
      }
      it = sizes_.emplace(px, size).first;
    }
    if (face_->size != it->second) FT_Activate_Size(it->second);
  }

  // Loads the hinted outline of cp into the glyph slot, widened for bold: by a 24th of the em in
  // width and in height. FreeType keeps the left and bottom edges and moves the right and top
  // ones. False when the face has no glyph for cp.
  bool Load(char32_t cp, int px, bool bold) {
    if (px <= 0) return false;
    UseSize(px);
    FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(cp));
    if (index == 0) return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (bold) {
      FT_Pos strength = static_cast<FT_Pos>(px) * 64 / 24;
      FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    return true;
  }

  FontFile font_;
  std::shared_ptr<const MappedFile> file_;  // outlives the face that reads it
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::map<int, FT_Size> sizes_;
};

}  // namespace

std::unique_ptr<GlyphSource> CreateFreeTypeGlyphs(FontFile font) { return std::make_unique<FreeTypeGlyphs>(std::move(font)); }

}  // namespace platform
