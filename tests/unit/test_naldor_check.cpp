// naldor --check on the example and on files with each mistake a lab makes: the report's lines (where,
// what a normal run does there) and the exit code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "naldor/check.h"
#include "naldor/naldora.h"
#include "tests/support/check_report.h"
#include "tests/support/source_tree.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using namespace std::string_literals;

using testing_support::ExamplesFolder;
using testing_support::kCannotLoadVerdict;
using testing_support::ReadBytes;
using testing_support::sj;

// How many full-width characters of the 43-pixel em fit from x = 45: 22, 28 and 42 with the
// advances of the face on Linux; a system whose face is hinted wider fits fewer (the check
// measures with the system's own face, as the screen draws).
std::string Fitting(int width) {
  return std::to_string(shell::FullWidthCharactersThatFit(testing_support::CheckText(), 45, 43, width));
}

TEST(NaldorCheck, ReportsTheExampleSentenceBySentence) {
  testing_support::WorkingFolder folder;
  folder.Write("inst.txt", ReadBytes(ExamplesFolder() / "naldor" / "inst.txt"));
  folder.Write("stim.txt", ReadBytes(ExamplesFolder() / "naldor" / "stim.txt"));
  const shell::CheckResult result = naldor::CheckDataFiles(testing_support::CheckText());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.text,
            "naldor のデータファイルの確認\n"
            "フォルダ: " + folder.Path() + "\n"
            "inst.txt:\n"
            "  1 ページ目 1 行目: 「これから短い文が一つずつ画面に出ます。」（1 行目）\n"
            "  1 ページ目 2 行目: 「文は少しの時間だけ表示されて消えます。」（2 行目）\n"
            "  1 ページ目 3 行目: 「声を出さずに、よく読んでください。」（3 行目）\n"
            "  2 ページ目 1 行目: 「文が消えたら Enterキーを押してください。」（4 行目）\n"
            "  2 ページ目 2 行目: 「少しすると次の文が出ます。」（5 行目）\n"
            "  2 ページ目 3 行目: 「最後まで同じように進めてください。」（6 行目）\n"
            "stim.txt:\n"
            "  共通語: 「買ってきた本」（2 行目）\n"
            "  選択語 1: 「兄が」（4 行目）\n"
            "  選択語 2: 「姉が」（5 行目）\n"
            "  表示時間: 1500 ミリ秒（7 行目）\n"
            "  刺激の数: 6（9 行目）\n"
            "刺激（出る順番は実行ごとにランダムです。文は 40 バイトごとに次の行へ分けて描かれます）:\n"
            "  刺激 1（11 行目）: 選択語 1\n"
            "    「兄が買ってきた本の表紙は青かった。」\n"
            "  刺激 2（12 行目）: 選択語 2\n"
            "    「姉が買ってきた本の題名は長かった。」\n"
            "  刺激 3（13 行目）: 選択語 1\n"
            "    「兄が買ってきた本の値段は高かった。」\n"
            "  刺激 4（14 行目）: 選択語 2、2 行に分けて表示\n"
            "    「姉が買ってきた本の最後のページには古い地」\n"
            "    「図が挟まっていた。」\n"
            "  刺激 5（15 行目）: 選択語 1\n"
            "    「兄が買ってきた本の作者は外国の人だった。」\n"
            "  刺激 6（16 行目）: 選択語 2\n"
            "    「姉が買ってきた本の中身は難しかった。」\n"
            "文字の大きさ（太字、96 dpi・拡大率 100 % として計算）: 説明と文は x = 45 から 1 文字 43 ピクセル。\n"
            "  画面の幅 1024: 全角 " + Fitting(1024) + " 文字まで収まります。\n"
            "  画面の幅 1280: 全角 " + Fitting(1280) + " 文字まで収まります。\n"
            "  画面の幅 1920: 全角 " + Fitting(1920) + " 文字まで収まります。\n"
            "\n"
            "結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。\n");
}

const std::string kInst = sj("一\n二\n三\n四\n五\n六\n");

// stim.txt (UTF-8, LF line ends) with the given display time, count and stimulus lines: the
// display time is on line 7, the count on line 9, the stimuli from line 11.
std::string Stim(const std::string& display_time, const std::string& count, const std::vector<std::string>& lines) {
  std::string s = "共通語\n本\n選択語\n兄が\n姉が\n表示時間\n" + display_time + "\n刺激の数\n" + count + "\n刺激\n";
  for (const std::string& line : lines) s += line + "\n";
  return sj(s);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct MistakeCase {
  const char* name;
  std::string inst, stim;  // cp932 bytes
  int exit_code;
  std::vector<std::string> lines;  // each must be a whole line of the report (UTF-8)
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class NaldorMistake : public testing::TestWithParam<MistakeCase> {};

TEST_P(NaldorMistake, IsReportedWithWhereAndWhatARunDoes) {
  const MistakeCase& c = GetParam();
  testing_support::WorkingFolder folder;
  folder.Write("inst.txt", c.inst);
  folder.Write("stim.txt", c.stim);
  const shell::CheckResult result = naldor::CheckDataFiles(testing_support::CheckText());
  // "{cut W}": the first full-width character cut at screen width W, as the system's face has it.
  std::vector<std::string> lines = c.lines;
  for (std::string& line : lines) {
    for (const int width : {1024, 1280}) {
      const std::string mark = "{cut " + std::to_string(width) + "}";
      const std::string cut = std::to_string(std::stoi(Fitting(width)) + 1);
      for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) line.replace(at, mark.size(), cut);
    }
  }
  testing_support::ExpectReport(result, c.exit_code, lines);
}

const std::string kStops =
    "」と表示され、実行がそこで止まります（出る順番はランダムなので、何番目で止まるかは実行ごとに変わります）。";

std::vector<MistakeCase> MistakeCases() {
  return {
      {"LetterKey",
       kInst,
       Stim("1500", "2", {"1 表紙", "a 題名"}),
       1,
       {"  刺激 2（12 行目）: 選択語の番号「a」 → この刺激の番で止まります",
        "  stim.txt の 12 行目 1 文字目: 選択語の番号「a」は 1 でも 2 でもありません（番号は行の 1 バイト目です）。"
        "この刺激の番になると「'a' は整数ではありません" + kStops + "番号は半角の 1 か 2 にしてください。",
        "結果: 通常の実行は途中で止まります。"}},
      // The key is the first byte: of a full-width digit, half a character.
      {"FullWidthDigitKey",
       kInst,
       Stim("1500", "1", {"１ 値段"}),
       1,
       {"  stim.txt の 11 行目 1 文字目: 選択語の番号「１」（全角の数字）は 1 でも 2 でもありません（番号は行の 1 バイト目です）。"
        "この刺激の番になると「'\uFFFD' は整数ではありません" + kStops + "番号は半角の 1 か 2 にしてください。"}},
      // A digit other than 1 and 2 is refused when the files are read.
      {"DigitKeyThatSelectsNoWord",
       kInst,
       Stim("1500", "2", {"1 表紙", "3 題名"}),
       2,
       {"読み込めません: stim.txt の 12 行目: 選択語の番号が 3 です。1 か 2 にしてください.", kCannotLoadVerdict}},
      {"FewerStimulusLinesThanTheCount",
       kInst,
       Stim("1500", "4", {"1 表紙", "2 題名"}),
       1,
       {"  刺激 3（13 行目）: 空 → この刺激の番で止まります",
        "  刺激 4（14 行目）: 空 → この刺激の番で止まります",
        "  stim.txt の 13 行目: 刺激 3 の行がありません（刺激の数は 4 ですが、ファイルは刺激 2 の行で終わっています）。"
        "番号のない刺激として読まれ、この刺激の番になると「'' は整数ではありません" + kStops,
        "  stim.txt の 14 行目: 刺激 4 の行がありません（刺激の数は 4 ですが、ファイルは刺激 2 の行で終わっています）。"
        "番号のない刺激として読まれ、この刺激の番になると「'' は整数ではありません" + kStops}},
      // 兄が + 本 + の + 16 characters + 。: the full stop alone on the second line.
      {"FullStopAloneOnItsLine",
       kInst,
       Stim("1500", "1", {"1 " + Repeat("読", 16) + "。"}),
       0,
       {"  stim.txt の 11 行目: 刺激 1 の文の 2 行目は「。」だけになります（文は 40 バイトごとに次の行へ分けて描かれます）。"}},
      // Nine lines of 40 bytes from y = 220, 70 apart: eight fit 768 pixels, all fit 1024.
      {"SentenceTallerThanTheScreen",
       kInst,
       Stim("1500", "1", {"1 " + Repeat("読", 176)}),
       0,
       {"  stim.txt の 11 行目: 刺激 1 の文は 9 行に分けて描かれ、画面の下に収まりません。高さ 768 では 9 行目からが画面の下端を越えて見えません。"}},
      {"EmptyStimulusLine",
       kInst,
       Stim("1500", "3", {"1 表紙", "", "2 題名"}),
       1,
       {"  stim.txt の 12 行目: 刺激 2 の行が空です。番号のない刺激として読まれ、この刺激の番になると「'' は整数ではありません" +
        kStops}},
      // Without a separator, the first byte of the text's first character is dropped: 表 leaves
      // its second byte, a backslash.
      {"NoSeparatorCutsACharacter",
       kInst,
       Stim("1500", "1", {"1表紙"}),
       0,
       {"    「兄が本の\\紙」",
        "  stim.txt の 11 行目 2 文字目: 番号のすぐ後の「表」は 2 バイトの文字なので、その 1 バイト目だけが区切りとして捨てられ、"
        "本文は文字の途中から始まります（崩れた文字が出ます）。番号の後は半角の空白で区切ってください。",
        "結果: 通常の実行は最後まで進みますが、注意する箇所が 1 つあります。"}},
      {"FullWidthBlankAsSeparator",
       kInst,
       Stim("1500", "1", {"1　表紙"}),
       0,
       {"    「兄が本の@表紙」",
        "  stim.txt の 11 行目 2 文字目: 番号のすぐ後の「　」（全角の空白）は 2 バイトの文字なので、その 1 バイト目だけが区切りとして"
        "捨てられ、本文は文字の途中から始まります（崩れた文字が出ます）。番号の後は半角の空白で区切ってください。"}},
      // Instruction lines are drawn whole from x = 45 with a 43-pixel em: 22 full-width characters
      // fit on a 1024 screen, 28 on 1280, 42 on 1920.
      {"InstructionLineWiderThanTheScreen",
       sj("一\n二\n三\n四\nあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ\n六\n"),
       Stim("1500", "1", {"1 表紙"}),
       0,
       {"  inst.txt の 5 行目 {cut 1024} 文字目: 説明の 2 ページ目 2 行目は 1 行で描かれ、画面に収まりません。"
        "幅 1024 では {cut 1024} 文字目から、1280 では {cut 1280} 文字目からが画面の右端を越えて切れます。"}},
      // 20 full-width characters fit 1024 pixels with any face (22 with Linux's, 21 with Windows').
      {"InstructionLineThatFits",
       sj("一\n二\n三\n四\nあいうえおかきくけこさしすせそたちつて\n六\n"),
       Stim("1500", "1", {"1 表紙"}),
       0,
       {"結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。"}},
      {"MissingInstructionLines",
       sj("一\n二\n三\n四\n"),
       Stim("1500", "1", {"1 表紙"}),
       0,
       {"  2 ページ目 2 行目: 「」（5 行目）",
        "  inst.txt の 5 行目: ファイルがここまでに終わっているので、説明の 2 ページ目 2 行目は空の行になります（説明は 6 行です）。",
        "  2 ページ目 3 行目: 「」（6 行目）",
        "  inst.txt の 6 行目: ファイルがここまでに終わっているので、説明の 2 ページ目 3 行目は空の行になります（説明は 6 行です）。"}},
      {"FullWidthBlankAfterTheDisplayTime",
       kInst,
       Stim("1500　ミリ秒", "1", {"1 表紙"}),
       2,
       {"読み込めません: 入力値が数値ではありません.",
        "  stim.txt の 7 行目 5 文字目: 「1500」のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、"
        "「1500　ミリ秒」全体を数として読もうとして読み込みが止まります。半角の空白にしてください。",
        kCannotLoadVerdict}},
      {"FullWidthBlankAfterTheCount",
       kInst,
       Stim("1500", "1　", {"1 表紙"}),
       2,
       {"  stim.txt の 9 行目 2 文字目: 「1」のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、"
        "「1　」全体を数として読もうとして読み込みが止まります。半角の空白にしてください。"}},
      // か followed by the combining voiced mark, as some editors save が: named by its code, at the
      // place of the mark.
      {"CombiningMarkInAUtf8File",
       kInst,
       "共通語\n本\n選択語\n兄が\n姉か\u3099\n表示時間\n1500\n刺激の数\n1\n刺激\n1 表紙\n",
       2,
       {"読み込めません: stim.txt の 5 行目 3 文字目: 文字 U+3099 は Shift-JIS で表せません.",
        "  stim.txt の 5 行目 3 文字目: 文字 U+3099（結合文字）は Shift-JIS で表せません。", kCannotLoadVerdict}},
      // stim.txt saved as EUC-JP (共通語 ほん 選択語 あにが あねが ... 1 ひょうしは「あおい」) is read as
      // the Shift-JIS file; inst.txt as UTF-16. The listing names both encodings.
      {"EucJpAndUtf16Files",
       "\xFF\xFE" "1\0\n\0" "2\0\n\0" "3\0\n\0" "4\0\n\0" "5\0\n\0" "6\0\n\0"s,
       "\xb6\xa6\xc4\xcc\xb8\xec\x0a\xa4\xdb\xa4\xf3\x0a\xc1\xaa\xc2\xf2\xb8\xec\x0a\xa4\xa2\xa4\xcb\xa4\xac\x0a"
       "\xa4\xa2\xa4\xcd\xa4\xac\x0a\xc9\xbd\xbc\xa8\xbb\xfe\xb4\xd6\x0a\x31\x35\x30\x30\x0a\xbb\xc9\xb7\xe3\xa4\xce"
       "\xbf\xf4\x0a\x31\x0a\xbb\xc9\xb7\xe3\x0a\x31\x20\xa4\xd2\xa4\xe7\xa4\xa6\xa4\xb7\xa4\xcf\xa1\xd6\xa4\xa2"
       "\xa4\xaa\xa4\xa4\xa1\xd7\x0a",
       0,
       {"inst.txt:", "  文字コード: UTF-16（Shift-JIS に変換して読みます）", "stim.txt:",
        "  文字コード: EUC-JP（Shift-JIS に変換して読みます）", "  選択語 1: 「あにが」（4 行目）",
        "    「あにがほんのひょうしは「あおい」」", "結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。"}},
      // A Shift-JIS inst.txt with a pair of an empty row on a page line.
      {"InstructionWithBytesThatAreNoCharacter",
       sj("一\n二\n三\n四\n五") + "\xEB\x40" + sj("五\n六\n"),
       Stim("1500", "1", {"1 表紙"}),
       0,
       {"  inst.txt の 5 行目 2 文字目: バイト 0xEB 0x40 は Shift-JIS の文字ではないので、表示すると空の四角になります。"}},
      {"RejectedCount",
       kInst,
       Stim("1500", "0", {}),
       2,
       {"読み込めません: stim.txt の 9 行目: 刺激の数が 0 です。1 から 100 までにしてください."}},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, NaldorMistake, testing::ValuesIn(MistakeCases()),
                         [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

TEST(NaldorCheck, AMissingFileGivesTheErrorBoxMessage) {
  testing_support::WorkingFolder folder;
  folder.Write("inst.txt", kInst);
  const shell::CheckResult result = naldor::CheckDataFiles(testing_support::CheckText());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.text,
            "naldor のデータファイルの確認\n"
            "フォルダ: " + folder.Path() + "\n"
            "\n"
            "読み込めません: ファイルが見つかりません.\n"
            "  ファイル: " + folder.FilePath("stim.txt") + "\n"
            "\n" + kCannotLoadVerdict + "\n");
}

// stim.txt made of random lines: the check always gives a report, and says the files cannot be
// loaded exactly when the program's loader refuses them.
TEST(NaldorCheck, AnyFileGivesAReportAndCannotLoadOnlyWhatTheLoaderRefuses) {
  const std::vector<std::string> lines = {sj("1 表紙"),
                                          "2",
                                          "",
                                          "a x",
                                          sj("１ 値段"),
                                          sj("1表紙"),
                                          sj("1　表紙"),
                                          "3 x",
                                          "1500",
                                          "2",
                                          "1",
                                          sj("1500　"),
                                          " 3",
                                          "\x82",
                                          "\x1a",
                                          "2,abc",
                                          "1 " + std::string(150, 'a')};
  std::mt19937 random(11);
  testing_support::WorkingFolder folder;
  folder.Write("inst.txt", sj("一\n二\n"));
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::string file = sj("共通語\n本\n選択語\n兄が\n姉が\n表示時間\n");
    for (std::uint32_t i = 0, n = random() % 16; i < n; ++i) file += lines[random() % lines.size()] + "\n";
    folder.Write("stim.txt", file);
    const shell::CheckResult result = naldor::CheckDataFiles(testing_support::CheckText());
    bool refused = false;
    try {
      naldor::Variables v;
      naldor::load_experiment_files(v);
    } catch (const std::exception&) {
      refused = true;
    }
    loaded += refused ? 0 : 1;
    testing_support::ExpectReportAgreesWithTheLoader(result, refused);
  }
  EXPECT_GT(loaded, 20);  // the lines make loadable files too
}

}  // namespace
