// TEMPLATE — the services of a new system inside platform_core: the code page's table
// (platform/text_codec.h), the file services (platform/files.h, platform/output_file.h) and the text face's glyphs
// (platform/glyph_source.h). Copy to platform/<system>/ and fill in each stub; every stub says
// what it lacks.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "platform/glyph_source.h"
#include "platform/output_file.h"
#include "platform/text_codec.h"

namespace platform {

// --- The code page's table: one character at a time; the rules around it are portable. ---

// The code point of one well-formed cp932 character (one or two bytes); false when the table has
// none. Without a table only ASCII decodes (the portable codec takes ASCII itself).
bool SystemDecodeCp932Character(std::string_view, char32_t&) { return false; }

// The bytes of one code point, no best-fit look-alike; "" when the table has none. Without a
// table nothing beyond ASCII and the variants of text_codec.h has a cp932 form.
std::string SystemEncodeCp932Character(char32_t) { return ""; }

// --- Files: the data-file reader's whole-file reads. ---

// The current directory as the system gives it, in cp932 ("" when it cannot be had).
std::string CurrentDirectory() { return ""; }

// A path or argument in the system's encoding, as UTF-8: here the system's encoding is UTF-8.
std::string SystemTextToUtf8(const std::string& text) { return text; }

char PathSeparator() { return '/'; }

// Makes the folder the current one (-C); 0 or the system's error number.
int ChangeDirectory(const std::string&) { return kPathNotFound; }  // this system cannot change folders yet

// The system's own words for one of its error numbers (UTF-8).
std::string SystemErrorText(int error) { return "error " + std::to_string(error); }

// The whole of a regular file; 0, or kFileNotFound, kPathNotFound, kTooManyOpenFiles,
// kAccessDenied (platform/files.h) or the system's own error number.
int ReadWholeFile(const std::string&, std::string& bytes) {
  bytes.clear();
  return kAccessDenied;  // this system cannot read files yet
}

// --- The text face "ＭＳ ゴシック" (kSystemFontFace): metrics, advances and grey coverage. ---

std::unique_ptr<GlyphSource> CreateSystemGlyphSource() {
  throw std::runtime_error("this system has no glyph source for the text face yet (CreateSystemGlyphSource)");
}

}  // namespace platform

// --- New files: the session record (platform/output_file.h). ---

namespace platform {

NewFile::~NewFile() { Close(); }
int NewFile::Create(const std::string&) { return kAccessDenied; }  // this system writes no files yet
int NewFile::Write(std::string_view, std::size_t* written) {
  if (written) *written = 0;
  return kAccessDenied;
}
int NewFile::Truncate(unsigned long long) { return kAccessDenied; }
// A system that writes files records in Create what it knows the file by (identity_) and compares it
// here with what is at the path now; with no file created, there is none.
bool NewFile::StillThere() const { return identity_[0] != 0 || identity_[1] != 0; }
int NewFile::Close() {
  handle_ = kNone;
  return 0;
}
void NewFile::Discard() { Close(); }
bool FolderExists(const std::string&) { return false; }
bool IsWritableFolder(const std::string&) { return false; }
std::string FileErrorText(int error) { return "error " + std::to_string(error); }

}  // namespace platform
