// naldor --check: the instruction pages and the stimulus sentences as a run will draw them.
#include "naldor/check.h"

#include <string>

#include "naldor/naldora.h"
#include "platform/text_codec.h"
#include "platform/text_renderer.h"

namespace naldor {
namespace {

// Replays what a run would draw without running it, and writes the findings into one CheckReport.
// CheckDataFiles loads both files through load_experiment_files, which also fills a FileLines with
// the place of each value, so a finding can point at its line. The instruction pages and words are
// listed first, then each stimulus is composed and cut with the functions the window itself uses,
// and its pieces are measured against the checked screen sizes. Loading must come first, since the
// later steps index Variables and FileLines in parallel.
std::string OnLine(int line) { return "（" + std::to_string(line) + " 行目）"; }

// Texts are placed in client coordinates but cut at the screen's edge, so the offset between the
// two is added before measuring.
const int kScreenX = kTextX + shell::kClientToScreen;

// The widths at which a text drawn in one piece from kTextX runs off the screen, and the first
// character cut on the narrowest of them (0 when it fits everywhere).
struct Overflow {
  std::string where;
  int first_cut = 0;
};

// If a text is cut at character 20 on the first width and 25 on the second, `where` names both
// widths, joined by "、", and first_cut is 20.
Overflow OverflowOf(platform::TextRenderer& text, std::string_view cp932) {
  Overflow out;
  const int px = shell::FontPixels(kFontSize);
  for (int width : shell::kCheckedScreenWidths) {
    const int cut = shell::FirstCutCharacter(text, cp932, kScreenX, px, width);
    if (cut == 0) continue;
    out.where += (out.where.empty() ? "幅 " : "、") + std::to_string(width) + " では " + std::to_string(cut) + " 文字目から";
    // Keeps the first cut found, which is the narrowest screen's only while kCheckedScreenWidths
    // lists the narrowest first.
    if (out.first_cut == 0) out.first_cut = cut;
  }
  return out;
}

void ListInstructions(platform::TextRenderer& text, shell::CheckReport& report, const Variables& v, const FileLines& lines) {
  report.Line(kInstFileName + ":");
  shell::ListEncoding(report, kInstFileName);
  for (std::size_t i = 0; i < v.inst_lines.size(); ++i) {
    const std::string label = std::to_string(i / 3 + 1) + " ページ目 " + std::to_string(i % 3 + 1) + " 行目";
    const FileLines::Whole& at = lines.inst_lines[i];
    report.Line("  " + label + ": " + shell::Quoted(v.inst_lines[i]) + OnLine(at.line));
    // Only a line beyond the end of the file is noticed here; a blank line inside the file can be
    // a deliberate gap on the page.
    if (at.past_end) {
      report.Notice(kInstFileName, at.line, 0,
                    "ファイルがここまでに終わっているので、説明の " + label + "は空の行になります（説明は 6 行です）。");
    }
    const Overflow overflow = OverflowOf(text, v.inst_lines[i]);
    if (overflow.first_cut > 0) {
      report.Notice(kInstFileName, at.line, overflow.first_cut,
                    "説明の " + label + "は 1 行で描かれ、画面に収まりません。" + overflow.where +
                        "が画面の右端を越えて切れます。");
    }
  }
}

void ListWords(shell::CheckReport& report, const Variables& v, const FileLines& lines) {
  report.Line(kStimFileName + ":");
  shell::ListEncoding(report, kStimFileName);
  report.Line("  共通語: " + shell::Quoted(v.common_word) + OnLine(lines.common_word.line));
  // Starts at 1 because entry 0 of choice_words is unused, so that a key can serve as the index.
  for (std::size_t k = 1; k <= 2; ++k) {
    report.Line("  選択語 " + std::to_string(k) + ": " + shell::Quoted(v.choice_words[k]) +
                OnLine(lines.choice_words[k].line));
  }
  report.Line("  表示時間: " + std::to_string(v.display_time) + " ミリ秒" + OnLine(lines.display_time));
  shell::CheckPace(report, kStimFileName, lines.display_time, "表示時間", v.display_time);
  report.Line("  刺激の数: " + std::to_string(v.stimulus_count) + OnLine(lines.stimulus_count));
}

// The screen heights on which the pieces of a sentence, drawn one under the other, do not all fit:
// "高さ 768 では 8 行目から" for each, the shortest first (empty when they fit on every height).
std::string PiecesCutOff(std::size_t pieces) {
  const int em = shell::FontPixels(kFontSize);
  std::string where;
  for (int height : shell::kCheckedScreenHeights) {
    // The last piece whose em lies wholly on the screen, counted from 1.
    const int top = kFirstPieceY + shell::kClientToScreen;
    // Piece n ends at top + em + (n - 1) * kPieceSpacing. With 150 pixels left below the first
    // piece, 150 / 70 + 1 = 3 pieces fit. The test beforehand is needed because division truncates
    // towards zero: -10 / 70 + 1 would count one piece as fitting when none does.
    const int fitting = height >= top + em ? (height - top - em) / kPieceSpacing + 1 : 0;
    if (static_cast<std::size_t>(fitting) >= pieces) continue;
    where += (where.empty() ? "高さ " : "、") + std::to_string(height) + " では " + std::to_string(fitting + 1) + " 行目から";
  }
  return where;
}

// A piece that holds nothing but closing marks (a sentence cut just before its "。").
bool OnlyClosingMarks(std::string_view piece) {
  // 。、」』）！？…．，
  static const std::string_view kMarks[] = {"\x81\x42", "\x81\x41", "\x81\x76", "\x81\x78", "\x81\x6a",
                                            "\x81\x49", "\x81\x48", "\x81\x63", "\x81\x44", "\x81\x43"};
  // Without this an empty piece would pass the loop untested and count as all marks.
  if (piece.empty()) return false;
  for (std::string_view c : shell::Characters(piece)) {
    bool mark = false;
    for (std::string_view m : kMarks) mark = mark || c == m;
    if (!mark) return false;
  }
  return true;
}

// A stimulus whose key StrToInt refuses: the run stops when it comes up.
void ReportBadKey(shell::CheckReport& report, std::size_t i, std::size_t count, const FileLines& lines,
                  const std::string& message) {
  const FileLines::Whole& at = lines.stimuli[i];
  // The stimulus line as read, because the split into key and text has already dropped its second
  // byte.
  const std::string& whole = lines.stimulus_lines[i];
  const std::string stops = "この刺激の番になると「" + message +
                            "」と表示され、実行がそこで止まります（出る順番はランダムなので、何番目で止まるかは実行ごとに変わります）。";
  if (whole.empty()) {
    // Past the end, the count and the lines disagree: say so, with how many lines there are.
    std::string missing = " の行が空です";
    if (at.past_end) {
      // Counts the stimulus lines that exist. With a count of 10 and a file ending after stimulus
      // 7, the report for i = 9 stops at stimulus 8, the first past the end, and gives 7. The
      // search needs to go no further than i - 1, as stimulus i is known to be missing.
      std::size_t present = 0;
      while (present + 1 < i && !lines.stimuli[present + 1].past_end) ++present;
      missing = " の行がありません（刺激の数は " + std::to_string(count) +
                " ですが、ファイルは刺激 " + std::to_string(present) + " の行で終わっています）";
    }
    report.Stop(kStimFileName, at.line, 0, "刺激 " + std::to_string(i) + missing + "。番号のない刺激として読まれ、" + stops);
    report.Line("  刺激 " + std::to_string(i) + OnLine(at.line) + ": 空 → この刺激の番で止まります");
    return;
  }
  // The key is a single byte, so for a full-width "１" it holds only half the character. The name
  // is therefore taken from the whole line.
  const std::string first = std::string(shell::Characters(whole).front());
  report.Line("  刺激 " + std::to_string(i) + OnLine(at.line) + ": 選択語の番号" + shell::NamedCharacter(first) +
              " → この刺激の番で止まります");
  report.Stop(kStimFileName, at.line, 1,
              "選択語の番号" + shell::NamedCharacter(first) + "は 1 でも 2 でもありません（番号は行の 1 バイト目です）。" +
                  stops + "番号は半角の 1 か 2 にしてください。");
}

}  // namespace

shell::CheckResult CheckDataFiles(platform::TextRenderer& text) {
  shell::CheckReport report("naldor");
  Variables v;
  FileLines lines;
  try {
    // The loader fills `lines` as it goes, so the positions survive a throw. Line numbers start at
    // 1, hence a stimulus_count line of 0 means the loader stopped before the count.
    load_experiment_files(v, &lines);
  } catch (const std::exception& error) {
    // A refused number is the last number the loader reached.
    return report.LoadFailed(error, kStimFileName, lines.stimulus_count ? lines.stimulus_count : lines.display_time);
  }

  ListInstructions(text, report, v, lines);
  ListWords(report, v, lines);
  report.Line("刺激（出る順番は実行ごとにランダムです。文は 40 バイトごとに次の行へ分けて描かれます）:");
  for (std::size_t i = 1; i <= v.stimulus_count; ++i) {
    const stimulus_type& stimulus = v.stimuli[i];
    const FileLines::Whole& at = lines.stimuli[i];
    // Must come before compose_sentence, which converts the same key and would throw, ending the
    // check at the first bad stimulus. The loader has already refused digits other than 1 and 2,
    // so an accepted key stays within choice_words.
    if (const std::optional<std::string> message = shell::StrToIntError(stimulus.key)) {
      ReportBadKey(report, i, v.stimulus_count, lines, *message);
      continue;
    }
    // There is at least one piece even when all the words are empty, because the joining "の" is
    // part of every sentence.
    const std::vector<std::string> pieces = sentence_pieces(compose_sentence(v, stimulus));
    report.Line("  刺激 " + std::to_string(i) + OnLine(at.line) + ": 選択語 " + stimulus.key +
                (pieces.size() > 1 ? "、" + std::to_string(pieces.size()) + " 行に分けて表示" : ""));
    if (const std::string cut = PiecesCutOff(pieces.size()); !cut.empty()) {
      report.Notice(kStimFileName, at.line, 0,
                    "刺激 " + std::to_string(i) + " の文は " + std::to_string(pieces.size()) +
                        " 行に分けて描かれ、画面の下に収まりません。" + cut + "が画面の下端を越えて見えません。");
    }
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      report.Line("    " + shell::Quoted(pieces[j]));
      // The first piece is left out, since only a later one can be what a 40-byte cut left over.
      if (j > 0 && OnlyClosingMarks(pieces[j])) {
        report.Notice(kStimFileName, at.line, 0,
                      "刺激 " + std::to_string(i) + " の文の " + std::to_string(j + 1) + " 行目は" +
                          shell::Quoted(pieces[j]) + "だけになります（文は 40 バイトごとに次の行へ分けて描かれます）。");
      }
      const Overflow overflow = OverflowOf(text, pieces[j]);
      if (overflow.first_cut > 0) {
        // No character position is passed, unlike for the instructions: first_cut counts within a
        // piece of the composed sentence, which does not match a position in the file's line.
        report.Notice(kStimFileName, at.line, 0,
                      "刺激 " + std::to_string(i) + " の文の " + std::to_string(j + 1) + " 行目が画面に収まりません。" +
                          overflow.where + "が画面の右端を越えて切れます。");
      }
    }
    const std::string& whole = lines.stimulus_lines[i];
    // Byte 0 is the key, byte 1 is dropped as the separator and the text starts at byte 2. For
    // "1彼" (31 94 DE) the 94 is dropped and the text starts with DE. A line of two bytes has no
    // text to damage, so more than two are required.
    if (whole.size() > 2 && platform::IsCp932LeadByte(static_cast<unsigned char>(whole[1]))) {
      const std::string second = std::string(shell::Characters(whole.substr(1)).front());
      report.Notice(kStimFileName, at.line, 2,
                    "番号のすぐ後の" + shell::NamedCharacter(second) +
                        "は 2 バイトの文字なので、その 1 バイト目だけが区切りとして捨てられ、本文は文字の途中から始まります（崩れた文字が出ます）。番号の後は半角の空白で区切ってください。");
    }
  }

  const int px = shell::FontPixels(kFontSize);
  report.Line("文字の大きさ（太字、96 dpi・拡大率 100 % として計算）: 説明と文は x = " + std::to_string(kScreenX) +
              " から 1 文字 " + std::to_string(px) + " ピクセル。");
  // Uses the same start and character size as OverflowOf, so that these limits can be compared
  // with the notices above.
  for (int width : shell::kCheckedScreenWidths) {
    report.Line("  画面の幅 " + std::to_string(width) + ": 全角 " +
                std::to_string(shell::FullWidthCharactersThatFit(text, kScreenX, px, width)) + " 文字まで収まります。");
  }
  shell::CheckCharacters(report, kInstFileName);
  shell::CheckCharacters(report, kStimFileName);
  return report.Finish();
}

}  // namespace naldor
