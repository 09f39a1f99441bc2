// The shared parts of --check: report lines, bold text widths (measured as the canvas draws them),
// refused numbers, the command line.
#include "shell/data_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frame_plan.h"
#include "platform/strtoint.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "shell/line_reader.h"
#include "shell/trigger_codes.h"

namespace shell {
namespace {

// Builds the report and the exit code of a data file check. RunCheck hands a text renderer to the
// program's own check function, adds the verdict on a trigger codes file, prints the text and
// returns the larger exit code. A CheckReport gathers listing lines, stops and notices; Finish
// turns them into the result, while LoadFailed serves a load that threw and leaves stops and
// notices out. The other functions supply findings such as text widths, character positions,
// undefined bytes, refused numbers and step lengths. Data files are read from the current
// directory, so the -C folder must be entered first.
constexpr std::size_t kMaxTokenBytes = 32;  // the longest token the reader takes as a number

// The full-width blank in cp932. Both bytes are above 32 and the second equals an ASCII '@', so it
// has to be compared as a whole character, not byte by byte.
const std::string_view kFullWidthBlank = "\x81\x40";

bool IsFullWidthDigit(std::string_view c) {
  const std::u32string decoded = platform::DecodeCp932(c);
  return decoded.size() == 1 && decoded[0] >= U'\uFF10' && decoded[0] <= U'\uFF19';  // ０..９
}

// Takes one sign at most and needs a digit after it: '-12' passes, '-' and '--12' do not. The size
// of the number does not matter, which lets ExplainRefusedNumber tell a number that is too large
// from a text that is no number.
bool IsHalfWidthNumberText(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  if (token.empty()) return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A character that would not show as itself in the report: what kind it is, or nullptr. The
// controls and format characters (byte-order mark, zero-width space, direction marks, ...), the
// blocks of combining marks and variation selectors, the blanks other than the two cp932 has.
const char* InvisibleKind(char32_t c) {
  struct Range {
    char32_t first, last;
    const char* kind;
  };
  // Both ends belong to a range, and no two ranges overlap, so the first match is the only one.
  // The kind goes into the report as it is written here.
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F, "制御文字"}, {0x007F, 0x009F, "制御文字"}, {0x00A0, 0x00A0, "空白"},
      {0x00AD, 0x00AD, "書式文字"}, {0x0300, 0x036F, "結合文字"}, {0x0483, 0x0489, "結合文字"},
      {0x0591, 0x05C7, "結合文字"}, {0x0610, 0x061A, "結合文字"}, {0x061C, 0x061C, "書式文字"},
      {0x064B, 0x065F, "結合文字"}, {0x1680, 0x1680, "空白"},     {0x180B, 0x180F, "書式文字"},
      {0x1AB0, 0x1AFF, "結合文字"}, {0x1DC0, 0x1DFF, "結合文字"}, {0x2000, 0x200A, "空白"},
      {0x200B, 0x200F, "書式文字"}, {0x2028, 0x2029, "改行文字"}, {0x202A, 0x202E, "書式文字"},
      {0x202F, 0x202F, "空白"},     {0x205F, 0x205F, "空白"},     {0x2060, 0x206F, "書式文字"},
      {0x20D0, 0x20FF, "結合文字"}, {0x302A, 0x302F, "結合文字"}, {0x3099, 0x309A, "結合文字"},
      {0xFE00, 0xFE0F, "異体字セレクタ"}, {0xFE20, 0xFE2F, "結合文字"}, {0xFEFF, 0xFEFF, "書式文字"},
      {0xFFF9, 0xFFFB, "書式文字"}, {0xE0000, 0xE007F, "書式文字"}, {0xE0100, 0xE01EF, "異体字セレクタ"},
  };
  for (const Range& r : kRanges) {
    if (c >= r.first && c <= r.last) return r.kind;
  }
  return nullptr;
}

}  // namespace

int FontPixels(int points) { return platform::FontPixels(points, kCheckedPixelsPerInch); }

// The views point into the caller's bytes and join up to the whole input, so the text behind cp932
// must outlive them.
std::vector<std::string_view> Characters(std::string_view cp932) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < cp932.size();) {
    const std::size_t n = platform::Cp932Step(cp932, i);
    out.push_back(cp932.substr(i, n));
    i += n;
  }
  return out;
}

// Counts characters from 1; a byte inside a two-byte character belongs to that character. For a
// full-width blank followed by '5', bytes 0 and 1 give 1, byte 2 gives 2, and byte 3, past the
// end, gives 3.
int CharacterColumn(std::string_view cp932, std::size_t byte_index) {
  int column = 0;
  std::size_t at = 0;
  for (std::string_view c : Characters(cp932)) {
    ++column;
    at += c.size();
    if (byte_index < at) return column;
  }
  return column + 1;
}

int BoldTextWidth(platform::TextRenderer& text, std::string_view cp932, int px) {
  return text.TextWidth(cp932, px, true);
}

// Returns the column, from 1, of the first character whose right edge lies beyond the screen, or 0
// when the whole text fits. An edge exactly on the border still fits: with screen_x 600 and a
// screen of 640, an end of 40 passes and 41 is cut.
int FirstCutCharacter(platform::TextRenderer& text, std::string_view cp932, int screen_x, int px, int screen_width) {
  for (const platform::TextRenderer::CharacterEnd& end : text.CharacterEnds(cp932, px, true)) {
    if (screen_x + end.end > screen_width) return CharacterColumn(cp932, end.byte);
  }
  return 0;
}

int FullWidthCharactersThatFit(platform::TextRenderer& text, int screen_x, int px, int screen_width) {
  const int advance = text.TextWidth(kFullWidthBlank, px, true);
  const int room = screen_width - screen_x;
  // Whole characters only: a room of 100 pixels and an advance of 30 give 3. The tests keep a
  // start beyond the screen from giving a negative count, and an advance of 0 from being divided
  // by.
  return room > 0 && advance > 0 ? room / advance : 0;
}

std::string Quoted(std::string_view cp932) { return "「" + platform::Cp932ToUtf8(cp932) + "」"; }

// Names the blanks and controls that quoting alone would leave invisible. Tab has to come before
// the general control test, since it is below 32 too and would otherwise be shown as 0x09.
std::string NamedCharacter(std::string_view c) {
  if (c == kFullWidthBlank) return "「　」（全角の空白）";
  if (IsFullWidthDigit(c)) return Quoted(c) + "（全角の数字）";
  if (c == " ") return "「 」（半角の空白）";
  if (c == "\t") return "タブ";
  if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 32) {
    char code[8];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(c[0]));
    return std::string("制御文字（0x") + code + "）";
  }
  return Quoted(c);
}

// Serves messages about an error already found, so a failure here gives an empty text instead of a
// second exception.
std::string ReadDataFileLine(const std::string& file_name, int line) {
  try {
    TextFile file;
    file.Open(DataFilePath(CurrentDirectory(), file_name));
    file.Check();
    while (file.Line() < line) {
      // A skip that leaves the line number unchanged means the end of the file; without this test
      // the loop would not finish.
      const int before = file.Line();
      file.SkipLineChecked();
      if (file.Line() == before) return "";  // the file ends before that line
    }
    return file.ReadLine();
  } catch (const std::exception&) {
    return "";
  }
}

namespace {

// The bytes of a data file in the current directory, or nothing when it cannot be read.
std::optional<std::string> RawDataFile(const std::string& file_name) {
  std::string bytes;
  if (platform::ReadWholeFile(DataFilePath(CurrentDirectory(), file_name), bytes) != 0) return std::nullopt;
  return bytes;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02X", out.empty() ? "" : " ", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// The bytes at line[i] that make no cp932 character (one byte, or a lead and trail byte the code
// page leaves empty), or an empty view when a character starts there.
std::string_view UndefinedAt(std::string_view line, std::size_t i) {
  // An undefined place gives at least one byte, even where no character length is known.
  // CheckCharacters relies on that to move forward.
  const std::size_t length = platform::Cp932CharacterLength(line, i);
  if (length == 0) return line.substr(i, 1);
  const std::u32string decoded = platform::DecodeCp932(line.substr(i, length));
  if (decoded.size() != 1 || decoded[0] == platform::kReplacementCharacter) return line.substr(i, length);
  return {};
}

}  // namespace

void ListEncoding(CheckReport& report, const std::string& file_name) {
  const std::optional<std::string> bytes = RawDataFile(file_name);
  if (!bytes) return;
  const EncodingDecision decision = DetectEncoding(*bytes);
  switch (decision.encoding) {
    case TextEncoding::kCp932: return;
    case TextEncoding::kUtf8:
      report.Line(decision.bom_size > 0 ? "  文字コード: UTF-8（BOM 付き。Shift-JIS に変換して読みます）"
                                        : "  文字コード: UTF-8（Shift-JIS に変換して読みます）");
      return;
    case TextEncoding::kUtf16LE:
    case TextEncoding::kUtf16BE: report.Line("  文字コード: UTF-16（Shift-JIS に変換して読みます）"); return;
    case TextEncoding::kEucJp: report.Line("  文字コード: EUC-JP（Shift-JIS に変換して読みます）"); return;
  }
}

void CheckCharacters(CheckReport& report, const std::string& file_name) {
  const std::optional<std::string> read = RawDataFile(file_name);
  if (!read || DetectEncoding(*read).encoding != TextEncoding::kCp932) return;
  const EucJpReading euc = ReadAsEucJp(*read);
  // Plain ASCII is valid EUC-JP as well, so at least one multi-byte character is needed before the
  // file is suspected.
  if (euc.valid && euc.multi_byte > 0) {
    report.Notice(file_name, 0, 0,
                  "EUC-JP で保存されたファイルのようです。Shift-JIS として読むと文字化けします。UTF-8 か Shift-JIS "
                  "で保存し直してください（the file seems to be saved as EUC-JP: save it again as UTF-8 or "
                  "Shift-JIS）。");
  }
  // What the reader reads: lines end at LF, CR bytes are dropped, and nothing after a Ctrl-Z counts.
  const std::string_view bytes = std::string_view(*read).substr(0, read->find('\x1a'));
  int line_number = 0, lines_reported = 0, lines_more = 0;
  // start becomes npos after a line without LF. When the bytes end in LF, start equals their size
  // once and an empty last line is walked, which reports nothing.
  for (std::size_t start = 0; start <= bytes.size() && start != std::string_view::npos;) {
    ++line_number;
    const std::size_t end = bytes.find('\n', start);
    std::string line(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    std::erase(line, '\r');
    start = end == std::string_view::npos ? end : end + 1;
    std::string_view first;
    std::size_t first_at = 0;
    int others = 0;
    for (std::size_t i = 0; i < line.size();) {
      const std::string_view undefined = UndefinedAt(line, i);
      if (!undefined.empty()) {
        if (first.empty()) {
          first = undefined;
          first_at = i;
        } else {
          ++others;
        }
        i += undefined.size();
      } else {
        i += platform::Cp932CharacterLength(line, i);
      }
    }
    if (first.empty()) continue;
    // From here on lines are only counted, so a file full of undefined bytes gives
    // kMaxLinesWithUndefinedBytes notices and one closing sum instead of a notice for each line.
    if (lines_reported == kMaxLinesWithUndefinedBytes) {
      ++lines_more;
      continue;
    }
    ++lines_reported;
    report.Notice(file_name, line_number, CharacterColumn(line, first_at),
                  "バイト " + HexBytes(first) + " は Shift-JIS の文字ではないので、表示すると空の四角になります" +
                      (others > 0 ? "（この行にはほかに " + std::to_string(others) + " か所あります）。" : "。"));
  }
  if (lines_more > 0) {
    report.Notice(file_name, 0, 0,
                  "ほかに " + std::to_string(lines_more) + " 行に Shift-JIS の文字ではないバイトがあります。");
  }
}

// Reads the refused line again and tests the causes in turn: token too long, number out of range,
// wrong character. An empty answer means that no cause was found, and LoadFailed then adds
// nothing.
std::string ExplainRefusedNumber(const std::string& file_name, int line) {
  const std::string text = ReadDataFileLine(file_name, line);
  // The token the reader took: after the bytes of 32 and below, the bytes above 32.
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  std::size_t end = start;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
  if (start == end) return "";
  const std::string_view token = std::string_view(text).substr(start, end - start);
  const std::string place = file_name + " の " + std::to_string(line) + " 行目 ";

  if (token.size() > kMaxTokenBytes) {
    return place + std::to_string(CharacterColumn(text, start)) + " 文字目: " + Quoted(token) +
           "は長すぎて数として読めません（続けて書けるのは 32 バイトまでです）。";
  }
  // Digits alone were refused, so the value must lie outside the 32-bit range, as 2147483648 does.
  if (IsHalfWidthNumberText(token)) {
    return place + std::to_string(CharacterColumn(text, start)) + " 文字目: " + Quoted(token) +
           "は大きすぎて使えません（-2147483648 から 2147483647 までです）。";
  }
  // The character where the token stops being a number: the one after the longest run of whole
  // characters that still reads as one.
  std::size_t good = 0, at = 0;
  // Parses each prefix of whole characters and keeps the longest that reads. With '12x' the prefix
  // '12' reads and '12x' does not, so good is 2 and the message points to the 'x'. A failed prefix
  // does not end the loop, since a longer one may still read.
  for (std::string_view c : Characters(token)) {
    at += c.size();
    if (platform::ParseInteger(token.substr(0, at))) good = at;
  }
  if (good == token.size()) return "";  // the reader takes this one
  const std::string_view bad = Characters(token.substr(good)).front();
  std::string what = place + std::to_string(CharacterColumn(text, start + good)) + " 文字目: ";
  // A full-width blank does not end a token, because its bytes are above 32: '12', such a blank
  // and a word make one token. It looks like a separator on the screen, hence a message of its
  // own.
  if (good > 0 && bad == kFullWidthBlank) {
    what += Quoted(token.substr(0, good)) + "のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、" +
            Quoted(token) + "全体を数として読もうとして読み込みが止まります。半角の空白にしてください。";
  } else {
    what += Quoted(token) + "は数として読めません（" + NamedCharacter(bad) + "のところ）。";
    if (IsFullWidthDigit(bad)) {
      what += "数字は半角で書いてください。";
    } else if (bad == kFullWidthBlank) {
      what += "空白は半角で書いてください。";
    } else {
      what += "数は半角の数字で書き、後ろに書き足すときは半角の空白で区切ってください。";
    }
  }
  return what;
}

std::string EncodingProblemReportText(const EncodingProblem& problem) {
  if (problem.kind != EncodingProblem::Kind::kNoCp932Form) {
    return platform::Cp932ToUtf8(EncodingProblemText(problem)) + "。";
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.value));
  // A character such as U+200B cannot be seen between quotes, so its code and kind are given
  // instead of the character.
  if (const char* kind = InvisibleKind(problem.value)) {
    return std::string("文字 ") + code + "（" + kind + "）は Shift-JIS で表せません。";
  }
  std::string shown;
  platform::AppendUtf8(problem.value, shown);
  return "文字「" + shown + "」(" + code + ") は Shift-JIS で表せません。";
}

std::string ErrorBoxMessage(const std::exception& error) {
  const auto* platform_error = dynamic_cast<const platform::Exception*>(&error);
  return platform::Cp932ToUtf8(
      platform::Application::BoxText(platform_error ? platform_error->Message() : error.what()));
}

std::optional<std::string> StrToIntError(const std::string& cp932) {
  try {
    platform::StrToInt(cp932);
  } catch (const platform::EConvertError& error) {
    return platform::Cp932ToUtf8(error.Message());
  }
  return std::nullopt;
}

// Notes the current directory at once, so the data folder must have been entered before a report
// is made.
CheckReport::CheckReport(const std::string& program) {
  Line(program + " のデータファイルの確認");
  Line("フォルダ: " + CurrentDirectory());
}

void CheckReport::Line(const std::string& utf8) { listing_ += utf8 + "\n"; }

std::string CheckReport::Place(const std::string& file_name, int line, int column) {
  if (line <= 0) return "  " + file_name + ": ";
  std::string place = "  " + file_name + " の " + std::to_string(line) + " 行目";
  if (column > 0) place += " " + std::to_string(column) + " 文字目";
  return place + ": ";
}

void CheckReport::Stop(const std::string& file_name, int line, int column, const std::string& what) {
  stops_.push_back(Place(file_name, line, column) + what);
}

void CheckReport::Notice(const std::string& file_name, int line, int column, const std::string& what) {
  notices_.push_back(Place(file_name, line, column) + what);
}

// One stop is enough for kCheckRunStops; notices leave the code at kCheckRunsThrough. With one
// stop and two notices both lists are printed, but the closing line speaks of the stop alone.
CheckResult CheckReport::Finish() const {
  CheckResult result{listing_, stops_.empty() ? kCheckRunsThrough : kCheckRunStops};
  if (!stops_.empty()) {
    result.text += "\n実行が止まる箇所:\n";
    for (const std::string& s : stops_) result.text += s + "\n";
  }
  if (!notices_.empty()) {
    result.text += "\n注意する箇所（実行は進みます）:\n";
    for (const std::string& s : notices_) result.text += s + "\n";
  }
  result.text += "\n結果: ";
  if (!stops_.empty()) {
    result.text += "通常の実行は途中で止まります。";
  } else if (!notices_.empty()) {
    result.text += "通常の実行は最後まで進みますが、注意する箇所が " + std::to_string(notices_.size()) + " つあります。";
  } else {
    result.text += "問題は見つかりませんでした。通常の実行は最後まで進みます。";
  }
  result.text += "\n";
  return result;
}

// Keeps the listing gathered before the failure and adds what the kind of exception can tell: a
// file, a refused number, or a character without a cp932 form. A number_line of 0 or less leaves
// out the explanation of the number.
CheckResult CheckReport::LoadFailed(const std::exception& error, const std::string& number_file,
                                    int number_line) const {
  CheckResult result{listing_, kCheckCannotLoad};
  result.text += "\n読み込めません: " + ErrorBoxMessage(error) + "\n";
  const auto* platform_error = dynamic_cast<const platform::Exception*>(&error);
  if (platform_error && !platform_error->Detail.empty()) result.text += "  ファイル: " + platform_error->Detail + "\n";
  const auto* io_error = dynamic_cast<const platform::EInOutError*>(&error);
  if (io_error && io_error->ErrorCode == kInvalidNumber && number_line > 0) {
    const std::string why = ExplainRefusedNumber(number_file, number_line);
    if (!why.empty()) result.text += "  " + why + "\n";
  }
  const auto* encoding_error = dynamic_cast<const EncodingError*>(&error);
  if (encoding_error && encoding_error->Problem.kind == EncodingProblem::Kind::kNoCp932Form) {
    const EncodingProblem& problem = encoding_error->Problem;
    result.text += Place(encoding_error->FileName, problem.line, problem.column) + EncodingProblemReportText(problem) + "\n";
  }
  result.text +=
      "\n結果: データファイルを読み込めません。通常の実行ではこのメッセージが出て、スタート画面から先へ進みません。\n";
  return result;
}

// Plays steps of ms milliseconds on a simulated 60 Hz display and returns the fewest and the most
// refreshes a step is planned to last. 70 ms is 4.2 refreshes: with the nearest refresh taken,
// deadlines at 0, 4.2, 8.4 and 12.6 go to 0, 4, 8 and 13, so steps last 4 or 5.
StepRefreshes PlannedStepRefreshes(long long ms) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  // The screen's refreshes as a display reports them, 60 a second from the clock's start, enough of
  // them for the plan to place steps on them.
  constexpr long long kSecond = 1'000'000'000;
  // Each time is worked out from the count instead of by adding a rounded period, so errors do not
  // build up: count 1 gives 16666666 ns, count 3 exactly 50000000.
  auto refresh_time = [](long long count) {
    return platform::TimePoint(std::chrono::duration_cast<platform::SteadyClock::duration>(
        nanoseconds(count * kSecond / kCheckedRefreshRate)));
  };
  platform::FramePlan plan;
  for (std::size_t count = 0; count < platform::FramePlan::kReportsToPlan; ++count) {
    plan.Refresh(platform::Frame{count, refresh_time(static_cast<long long>(count))});
  }
  // Where the steps' deadlines fall between refreshes repeats after at most 50 steps: a refresh is
  // 50/3 ms and a step a whole number of ms. Three times that many show every count the plan gives.
  constexpr int kSteps = 150;
  const platform::TimePoint start = refresh_time(platform::FramePlan::kReportsToPlan);
  StepRefreshes out{~std::uint64_t{0}, 0};
  for (int step = 0; step <= kSteps; ++step) {
    const platform::StepPlan planned = plan.PlanStep(start + milliseconds(ms * step));
    if (planned.frames_planned) {
      out.fewest = std::min(out.fewest, *planned.frames_planned);
      out.most = std::max(out.most, *planned.frames_planned);
    }
    // Reports the step back as presented on its deadline and shown on the very refresh planned for
    // it, so the counts reflect the plan alone and no late frames.
    plan.StepPresented(planned, planned.deadline);
    if (planned.frame) plan.StepShown(planned.frame->count, planned.frame->count);
  }
  return out;
}

// Says nothing about lengths outside 1 to the largest int, nor about a length that gives each step
// the same number of refreshes, as 100 ms does with 6.
void CheckPace(CheckReport& report, const std::string& file_name, int line, const std::string& what, long long ms) {
  if (ms <= 0 || ms > std::numeric_limits<int>::max()) return;
  constexpr long long hz = kCheckedRefreshRate;
  const StepRefreshes planned = PlannedStepRefreshes(ms);
  if (planned.fewest == planned.most) return;  // a whole number of refreshes
  const long long fewer = static_cast<long long>(planned.fewest);
  const long long more = static_cast<long long>(planned.most);
  auto duration = [](long long frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(frames) * 1000.0 / static_cast<double>(hz));
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    return out;
  };
  const std::string refresh = "画面のリフレッシュ（" + std::to_string(hz) + " Hz で " + duration(1) + " ミリ秒）";
  // Lengths of whole refreshes in whole milliseconds: multiples of 50 ms at 60 Hz.
  const long long grain = 50;
  // Integer division finds the multiples on either side: 70 gives 50 and 100. For a length under
  // 50 the lower one is 0, which is no usable length, so only 50 is suggested.
  const long long below = ms / grain * grain, above = below + grain;
  const std::string advice = "リフレッシュの整数倍にしてください（" + std::to_string(hz) + " Hz では " +
                             std::to_string(grain) + " ミリ秒の倍数が整数倍です。例: " +
                             (below > 0 ? std::to_string(below) + " か " : "") + std::to_string(above) + " ミリ秒）。";
  if (fewer == 0) {
    report.Notice(file_name, line, 0,
                  what + " " + std::to_string(ms) + " ミリ秒は" + refresh + "より短いので、" + std::to_string(hz) +
                      " Hz の画面ではステップが 0 か " + std::to_string(more) +
                      " リフレッシュになり、画面に出ないステップがあります。" + advice);
    return;
  }
  report.Notice(file_name, line, 0,
                what + " " + std::to_string(ms) + " ミリ秒は" + refresh + "の整数倍ではないので、" +
                    std::to_string(hz) + " Hz の画面ではステップが " + std::to_string(fewer) + " か " +
                    std::to_string(more) + " リフレッシュ（" + duration(fewer) + " か " + duration(more) +
                    " ミリ秒）になり、ステップごとに長さが変わります。" + advice);
}

// The path is converted to UTF-8 for the text only; loading gets it unchanged. Both texts begin
// with a line break because RunCheck puts them after the data report.
CheckResult CheckTriggerCodes(const std::string& path) {
  const std::string shown = platform::SystemTextToUtf8(path);
  try {
    const TriggerCodes codes = LoadTriggerCodes(path);
    std::string text = "\nトリガーのコード (trigger codes): " + shown + " で変えた表 (the table as " + shown + " changes it)\n";
    for (const std::string& line : codes.Lines()) text += "  " + line + "\n";
    return {text, kCheckRunsThrough};
  } catch (const TriggerCodesError& error) {
    return {"\n" + std::string(error.what()) + "\n--trigger でこのファイルを使う実行は始まりません (a run with --trigger and this file does not start)\n",
            kCheckCannotLoad};
  }
}

int RunCheck(const std::string& program, const std::function<CheckResult(platform::TextRenderer&)>& check,
             const std::optional<std::string>& trigger_codes) {
  CheckResult result;
  try {
    // Made inside the try, so a renderer that fails to start with an exception is reported with
    // kCheckCannotLoad instead of ending the program.
    platform::TextRenderer text;
    result = check(text);
  } catch (const std::exception& error) {
    result = {program + ": " + ErrorBoxMessage(error) + "\n", kCheckCannotLoad};
  }
  if (trigger_codes) {
    const CheckResult codes = CheckTriggerCodes(*trigger_codes);
    result.text += codes.text;
    // The larger code is the worse one: a run that stops (1) and a codes file that cannot be
    // loaded (2) give 2. The codes file is looked at even after the data files failed.
    result.exit_code = std::max(result.exit_code, codes.exit_code);
  }
  std::fwrite(result.text.data(), 1, result.text.size(), stdout);
  std::fflush(stdout);
  return result.exit_code;
}

}  // namespace shell
