// sorbek --check: the data file as a run will use it, trial by trial.
#include "sorbek/check.h"

#include <algorithm>
#include <string>

#include "platform/text_codec.h"
#include "platform/text_renderer.h"
#include "sorbek/sorbeka.h"

namespace sorbek {
namespace {

// Loads the data file with load_sequence_data and reports on it without running a trial.
// CheckDataFile first lists the settings with their lines, then walks the presentation order byte
// by byte, and last measures the words against several screen widths through CheckItemWidths.
// Everything is gathered in one report: plain lines, notices, and stops for characters that would
// end a run; Finish turns it into the result. If loading fails, that is all the report says, as
// there is nothing to walk through.
std::string OnLine(int line) { return "（" + std::to_string(line) + " 行目）"; }

// The trial text's place and em on a screen `width` pixels wide.
struct TrialTextLayout {
  int screen_x;
  int px;
};

TrialTextLayout LayoutFor(int width) {
  // The client offset is added because the text is compared with the right edge of the screen, not
  // of the window.
  return {Sadjust(width, kTrialTextX) + shell::kClientToScreen, shell::FontPixels(Sadjust(width, kTrialFontSize))};
}

void CheckItemWidths(platform::TextRenderer& text, shell::CheckReport& report, const ProgramData& data,
                     const DataFileLines& lines) {
  // Words and their line numbers are both indexed from 1, as in the messages.
  for (int i = 1; i <= data.item_count; ++i) {
    const std::string& item = data.items[static_cast<std::size_t>(i)];
    std::string where;
    int first_cut = 0;
    // All widths are gone through before anything is reported, so a word gets one notice that
    // names every width where it is cut.
    for (int width : shell::kCheckedScreenWidths) {
      const TrialTextLayout layout = LayoutFor(width);
      const int cut = shell::FirstCutCharacter(text, item, layout.screen_x, layout.px, width);
      if (cut == 0) continue;
      where += (where.empty() ? "幅 " : "、") + std::to_string(width) + " では " + std::to_string(cut) +
               " 文字目から（単語の右端が " + std::to_string(layout.screen_x + shell::BoldTextWidth(text, item, layout.px)) +
               " ピクセル）";
      // The notice points at the earliest cut: 7 on one width and 5 on another give 5. Zero means
      // none so far, so it must not go into the minimum.
      first_cut = first_cut == 0 ? cut : std::min(first_cut, cut);
    }
    if (first_cut > 0) {
      report.Notice(kDataFileName, lines.items[static_cast<std::size_t>(i)], first_cut,
                    "単語 " + std::to_string(i) + shell::Quoted(item) + "は画面に収まりません。" + where +
                        "が画面の右端を越えて切れます。");
    }
  }
}

}  // namespace

shell::CheckResult CheckDataFile(platform::TextRenderer& text) {
  shell::CheckReport report("sorbek");
  ProgramData data;
  DataFileLines lines;
  try {
    load_sequence_data(data, &lines);
  } catch (const std::exception& error) {
    // A refused number is the last number the loader reached.
    return report.LoadFailed(error, kDataFileName, lines.step_interval ? lines.step_interval : lines.item_count);
  }

  report.Line(kDataFileName + ":");
  shell::ListEncoding(report, kDataFileName);
  report.Line("  単語の数: " + std::to_string(data.item_count) + OnLine(lines.item_count));
  for (int i = 1; i <= data.item_count; ++i) {
    report.Line("  単語 " + std::to_string(i) + ": " + shell::Quoted(data.items[static_cast<std::size_t>(i)]) +
                OnLine(lines.items[static_cast<std::size_t>(i)]));
  }
  report.Line("  ステップの長さ: " + std::to_string(data.step_interval) + " ミリ秒" + OnLine(lines.step_interval));
  shell::CheckPace(report, kDataFileName, lines.step_interval, "ステップの長さ", data.step_interval);
  report.Line("  提示順: " + shell::Quoted(data.sequence) + OnLine(lines.sequence) + "、" +
              std::to_string(data.sequence.size()) + " 試行");

  // Trial by trial, as the cycle takes the sequence: one byte a trial, converted by StrToInt.
  std::vector<bool> shown(kMaxItems + 1, false);
  // Set at the first character that is not a digit. The trial listing ends there, but the loop
  // goes on, so that later characters are checked as well.
  bool stopped = false;
  for (std::size_t i = 0; i < data.sequence.size(); ++i) {
    const std::size_t trial = i + 1;
    const int column = shell::CharacterColumn(data.sequence, i);
    const char c = data.sequence[i];
    if (c < '0' || c > '9') {
      // A character of two bytes is named whole in the report, although the trial takes only its
      // first byte.
      const std::size_t bytes = platform::Cp932Step(data.sequence, i);
      const std::string character = shell::NamedCharacter(std::string_view(data.sequence).substr(i, bytes));
      const std::string message = shell::StrToIntError(std::string(1, c)).value_or("");
      if (!stopped) report.Line("    試行 " + std::to_string(trial) + ": " + character + " → ここで止まります");
      report.Stop(kDataFileName, lines.sequence, column,
                  character + "は数字ではありません。試行 " + std::to_string(trial) + " で「" + message +
                      "」と表示され、実行がそこで止まります（箱を閉じたあと、窓が描き直される環境では箱のあった四角の中だけにスタート画面が描かれ（まわりは止まったときの画面のまま）、Enter で最初からやり直しになります。描き直されない環境では止まったときの画面のままで、Escape で終えるだけです）。提示順は半角の数字だけで書いてください。");
      stopped = true;
      // Skips the rest of the character, with the loop's own step: two bytes at i = 3 go on at 5.
      // Otherwise the second byte would be checked as a character of its own.
      i += bytes - 1;
      continue;
    }
    const int code = c - '0';
    if (!stopped) {
      report.Line("    試行 " + std::to_string(trial) + ": " + std::string(1, c) + " → " +
                  shell::Quoted(ItemText(data, code)));
    }
    // The test also keeps the index inside `shown`. The digit 0 always ends in the notice below,
    // as words are numbered from 1.
    if (code >= 1 && code <= data.item_count) {
      shown[static_cast<std::size_t>(code)] = true;
    } else {
      report.Notice(kDataFileName, lines.sequence, column,
                    std::string("「") + c + "」に当たる単語がないので（単語は " + std::to_string(data.item_count) +
                        " 個）、試行 " + std::to_string(trial) + " では単語の代わりに「　　？　　」が出ます。");
    }
  }
  if (stopped) report.Line("    （止まった試行から先は行われません）");
  if (data.sequence.empty()) {
    report.Notice(kDataFileName, lines.sequence, 0,
                  "提示順が空です。Enter のあと空白が出て、すぐ終わりの画面になります。");
  }
  for (int i = 1; i <= data.item_count; ++i) {
    // An empty word that the presentation order does not pick is left without a notice.
    if (shown[static_cast<std::size_t>(i)] && data.items[static_cast<std::size_t>(i)].empty()) {
      report.Notice(kDataFileName, lines.items[static_cast<std::size_t>(i)], 0,
                    "単語 " + std::to_string(i) + " が空なので、この単語の試行では何も出ません。");
    }
  }
  if (data.item_count == kMaxItems) {
    report.Notice(kDataFileName, lines.items[kMaxItems], 0,
                  "単語 10 は提示順の 1 文字では選べないので、出ることはありません（選べるのは 1 から 9 までです）。");
  }

  report.Line("文字の大きさ（太字、96 dpi・拡大率 100 % として計算）:");
  for (int width : shell::kCheckedScreenWidths) {
    // The same layout as in CheckItemWidths, so the number of characters given here and the cuts
    // reported there rest on the same place and size.
    const TrialTextLayout layout = LayoutFor(width);
    report.Line("  画面の幅 " + std::to_string(width) + ": 単語は x = " + std::to_string(layout.screen_x) +
                " から 1 文字 " + std::to_string(layout.px) + " ピクセルで、全角 " +
                std::to_string(shell::FullWidthCharactersThatFit(text, layout.screen_x, layout.px, width)) +
                " 文字まで収まります。");
  }
  CheckItemWidths(text, report, data, lines);
  shell::CheckCharacters(report, kDataFileName);
  return report.Finish();
}

}  // namespace sorbek
