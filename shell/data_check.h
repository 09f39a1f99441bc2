// What `sorbek --check` and `naldor --check` share: the report (listing, the places where a run
// would stop or show something unexpected, the summary and exit code), the widths of bold text on
// the screen sizes labs use, the explanation of a number the data-file reader refuses, and the
// command line. The report is UTF-8 text for the terminal; texts from the data files are cp932 and
// are converted as they go into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"
#include "shell/data_encoding.h"

namespace platform {
class TextRenderer;
}  // namespace platform

namespace shell {

// What a check hands back: the whole report and the exit code.
struct CheckResult {
  std::string text;  // UTF-8, one "\n" after every line
  int exit_code = 0;
};

// Exit codes of --check.
inline constexpr int kCheckRunsThrough = 0;  // a normal run goes through to the end screen
inline constexpr int kCheckRunStops = 1;     // a normal run would stop on the way
// The data files cannot be loaded (or a bad argument, -C's folder, no Japanese font to measure with).
inline constexpr int kCheckCannotLoad = shell::kExitCheckCannotLoad;

// The screen widths a check measures the texts against, and the resolution it assumes (100 %
// scaling: a point is 96/72 pixels).
inline constexpr std::array<int, 3> kCheckedScreenWidths = {1024, 1280, 1920};
// Their heights, for text drawn line under line.
inline constexpr std::array<int, 3> kCheckedScreenHeights = {768, 1024, 1080};
inline constexpr int kCheckedPixelsPerInch = 96;
// The stimulus window's client area starts this many pixels left of (and above) the screen's edge.
inline constexpr int kClientToScreen = -5;

// The em in pixels of a font size in points, at kCheckedPixelsPerInch (platform::FontPixels, as
// the canvas computes it).
int FontPixels(int points);

// The cp932 characters of a text, read a lead byte at a time (platform::Cp932Step): a lead byte
// with the byte after it, or a single byte.
std::vector<std::string_view> Characters(std::string_view cp932);
// 1-based number of the character that holds the byte at byte_index.
int CharacterColumn(std::string_view cp932, std::size_t byte_index);

// The widths of bold text are measured with the renderer the canvas draws with (the system's text
// face, its advances, one pixel more each in bold; a byte that is no character as the full-width
// box the screen shows), so that what the check calls cut is what the screen cuts.
//
// Width in pixels of bold cp932 text with an em of px pixels: the band the canvas draws.
int BoldTextWidth(platform::TextRenderer& text, std::string_view cp932, int px);
// The number (CharacterColumn) of the first character of bold text drawn from screen x that does
// not fit whole on a screen `screen_width` pixels wide; 0 when the whole text fits.
int FirstCutCharacter(platform::TextRenderer& text, std::string_view cp932, int screen_x, int px, int screen_width);
// How many full-width characters fit whole on the screen from screen x.
int FullWidthCharactersThatFit(platform::TextRenderer& text, int screen_x, int px, int screen_width);

// 「text」 for the report, the cp932 text converted to UTF-8.
std::string Quoted(std::string_view cp932);
// A character named for the report: 「x」, with what kind it is when that is easily missed
// (a full-width blank or digit, a half-width blank, a tab).
std::string NamedCharacter(std::string_view cp932_character);

// Line `line` (1-based) of a data file in the current directory, read with the programs' own reader;
// empty when the file or the line cannot be read.
std::string ReadDataFileLine(const std::string& file_name, int line);

// Why the number on line `line` of the data file was refused by the reader (error 106), pointing at
// the character where it stops being a number: "<file> の <line> 行目 <n> 文字目: …" in UTF-8.
// Empty when the line holds nothing the reader would take as a number.
std::string ExplainRefusedNumber(const std::string& file_name, int line);

// What keeps a data file from becoming cp932 text, in words for the report (UTF-8), to follow its
// place: a character without a cp932 form shown and by its code, "文字「😀」(U+1F600) は Shift-JIS
// で表せません。", or by its code and kind alone when it would not show as itself (a control or
// format character, a combining mark, a blank); anything else as the error box words it.
std::string EncodingProblemReportText(const EncodingProblem& problem);

class CheckReport;

// The encoding of a data file in the current directory, as a line of the listing, for a file that
// is converted as it is opened: "  文字コード: EUC-JP（Shift-JIS に変換して読みます）". Nothing for a
// Shift-JIS file (taken byte for byte) or one that cannot be read.
void ListEncoding(CheckReport& report, const std::string& file_name);
// The bytes of a Shift-JIS data file that are no cp932 character, which a run draws as an empty box
// (an undefined byte, a lead byte without its trail byte, a pair the code page leaves empty): the
// first of each line with its place, for at most kMaxLinesWithUndefinedBytes lines. A file whose
// bytes are valid EUC-JP (ReadAsEucJp) with two-byte characters, but too few kana to be read as
// EUC-JP, gets the advice to save it again as UTF-8 or Shift-JIS.
void CheckCharacters(CheckReport& report, const std::string& file_name);
inline constexpr int kMaxLinesWithUndefinedBytes = 10;

// The refreshes a run of timer steps `ms` milliseconds apart is planned for on a screen of
// kCheckedRefreshRate Hz, as the programs place each step (platform::FramePlan: the refresh
// nearest its deadline, never more than half a refresh early): the fewest and the most from one
// step's refresh to the next. 0 fewest: some step goes on the same refresh as the one before and
// replaces it there. `ms` from 1 to INT_MAX.
struct StepRefreshes {
  std::uint64_t fewest = 0;
  std::uint64_t most = 0;
};
inline constexpr int kCheckedRefreshRate = 60;
StepRefreshes PlannedStepRefreshes(long long ms);

// A step's length (`what`, e.g. "ステップの長さ") of `ms` milliseconds against the refresh of a 60 Hz
// screen, as PlannedStepRefreshes has it: a notice at file:line when some steps get no refresh of
// their own (shorter than a refresh: not shown at all) or the steps get refreshes of two counts
// (not a whole number of refreshes: one refresh more or less, by turns), saying what they will be.
void CheckPace(CheckReport& report, const std::string& file_name, int line, const std::string& what, long long ms);

// The message the error box shows for an exception out of a loader or a handler (UTF-8).
std::string ErrorBoxMessage(const std::exception& error);
// The message of the conversion error StrToInt raises for the text (UTF-8), or nothing when the
// text is a number.
std::optional<std::string> StrToIntError(const std::string& cp932);

// A report being written: the listing of what a run will show, then the places where a normal
// run stops or shows something unexpected, then a summary that follows from them.
class CheckReport {
 public:
  // The heading: "<program> のデータファイルの確認" and the folder the files are read from.
  explicit CheckReport(const std::string& program);

  // A line of the listing (UTF-8).
  void Line(const std::string& utf8);
  // A place where a normal run stops: file, 1-based line and character (0 leaves them out), and
  // what happens (UTF-8). Line 0 is the whole file.
  void Stop(const std::string& file_name, int line, int column, const std::string& what);
  // A place where a normal run goes on but shows something the experimenter may not expect.
  void Notice(const std::string& file_name, int line, int column, const std::string& what);

  // The report with its summary; exit code 1 when any place stops the run, else 0.
  CheckResult Finish() const;
  // The report of files that cannot be loaded: the error box's message, the file's path, and for a
  // refused number the place and why, for a character without a cp932 form the place and the
  // character; exit code 2.
  CheckResult LoadFailed(const std::exception& error, const std::string& number_file = "", int number_line = 0) const;

 private:
  static std::string Place(const std::string& file_name, int line, int column);

  std::string listing_;
  std::vector<std::string> stops_;
  std::vector<std::string> notices_;
};

// --check of sorbek and naldor: opens the text face a run draws with, runs the check with it,
// prints its report on stdout and gives its exit code (a check that cannot even start, the face
// missing included, gives kCheckCannotLoad and the message).
// With `trigger_codes` (--trigger-codes FILE), the report ends with that file's table of codes as a
// run will use it, or every error in it (then exit code kCheckCannotLoad: a run with --trigger and
// that file does not start).
int RunCheck(const std::string& program, const std::function<CheckResult(platform::TextRenderer&)>& check,
             const std::optional<std::string>& trigger_codes = std::nullopt);
// That part of the report, for the file `path`.
CheckResult CheckTriggerCodes(const std::string& path);

}  // namespace shell
