// sorbek --check on the example and on data files with each mistake a lab makes: the report's lines
// (where, what a normal run does there) and the exit code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sorbek/check.h"
#include "sorbek/sorbeka.h"
#include "tests/support/check_report.h"
#include "tests/support/source_tree.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using testing_support::ExamplesFolder;
using testing_support::kCannotLoadVerdict;
using testing_support::ReadBytes;
using testing_support::sj;

TEST(SorbekCheck, ReportsTheExampleTrialByTrial) {
  testing_support::WorkingFolder folder;
  folder.Write("sorbekdata.txt", ReadBytes(ExamplesFolder() / "sorbek" / "sorbekdata.txt"));
  const shell::CheckResult result = sorbek::CheckDataFile(testing_support::CheckText());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.text,
            "sorbek のデータファイルの確認\n"
            "フォルダ: " + folder.Path() + "\n"
            "sorbekdata.txt:\n"
            "  単語の数: 5（2 行目）\n"
            "  単語 1: 「電車」（4 行目）\n"
            "  単語 2: 「時計」（5 行目）\n"
            "  単語 3: 「手紙」（6 行目）\n"
            "  単語 4: 「野菜」（7 行目）\n"
            "  単語 5: 「音楽」（8 行目）\n"
            "  ステップの長さ: 1000 ミリ秒（10 行目）\n"
            "  提示順: 「314253421535」（12 行目）、12 試行\n"
            "    試行 1: 3 → 「手紙」\n"
            "    試行 2: 1 → 「電車」\n"
            "    試行 3: 4 → 「野菜」\n"
            "    試行 4: 2 → 「時計」\n"
            "    試行 5: 5 → 「音楽」\n"
            "    試行 6: 3 → 「手紙」\n"
            "    試行 7: 4 → 「野菜」\n"
            "    試行 8: 2 → 「時計」\n"
            "    試行 9: 1 → 「電車」\n"
            "    試行 10: 5 → 「音楽」\n"
            "    試行 11: 3 → 「手紙」\n"
            "    試行 12: 5 → 「音楽」\n"
            "文字の大きさ（太字、96 dpi・拡大率 100 % として計算）:\n"
            "  画面の幅 1024: 単語は x = 225 から 1 文字 128 ピクセルで、全角 6 文字まで収まります。\n"
            "  画面の幅 1280: 単語は x = 283 から 1 文字 160 ピクセルで、全角 6 文字まで収まります。\n"
            "  画面の幅 1920: 単語は x = 426 から 1 文字 240 ピクセルで、全角 6 文字まで収まります。\n"
            "\n"
            "結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。\n");
}

// A data file from its parts (UTF-8, LF line ends): heading, count, items, interval, sequence.
std::string DataFile(const std::string& count_line, const std::vector<std::string>& items,
                     const std::string& interval_line, const std::string& sequence_line) {
  std::string text = "見出し\n" + count_line + "\n単語\n";
  for (const std::string& item : items) text += item + "\n";
  return sj(text + "間隔\n" + interval_line + "\n順番\n" + sequence_line + "\n");
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct MistakeCase {
  const char* name;
  std::string file;  // cp932 bytes of sorbekdata.txt
  int exit_code;
  std::vector<std::string> lines;  // each must be a whole line of the report (UTF-8)
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.name; }

class SorbekMistake : public testing::TestWithParam<MistakeCase> {};

TEST_P(SorbekMistake, IsReportedWithWhereAndWhatARunDoes) {
  const MistakeCase& c = GetParam();
  testing_support::WorkingFolder folder;
  folder.Write("sorbekdata.txt", c.file);
  const shell::CheckResult result = sorbek::CheckDataFile(testing_support::CheckText());
  testing_support::ExpectReport(result, c.exit_code, c.lines);
}

const std::string kStops = "と表示され、実行がそこで止まります（箱を閉じたあと、窓が描き直される環境では箱のあった四角の中だけにスタート画面が描かれ（まわりは止まったときの画面のまま）、Enter で最初からやり直しになります。描き直されない環境では止まったときの画面のままで、Escape で終えるだけです）。提示順は半角の数字だけで書いてください。";

std::vector<MistakeCase> MistakeCases() {
  return {
      {"LetterInTheOrder",
       DataFile("2", {"電車", "時計"}, "500", "1a2b"),
       1,
       {"    試行 1: 1 → 「電車」", "    試行 2: 「a」 → ここで止まります", "    （止まった試行から先は行われません）",
        "  sorbekdata.txt の 9 行目 2 文字目: 「a」は数字ではありません。試行 2 で「'a' は整数ではありません」" + kStops,
        "  sorbekdata.txt の 9 行目 4 文字目: 「b」は数字ではありません。試行 4 で「'b' は整数ではありません」" + kStops,
        "結果: 通常の実行は途中で止まります。"}},
      // The cycle converts one byte a trial: the full-width digit's first byte is what it refuses,
      // and the trials after it are counted in bytes.
      {"FullWidthDigitInTheOrder",
       DataFile("2", {"電車", "時計"}, "500", "1２2x"),
       1,
       {"    試行 2: 「２」（全角の数字） → ここで止まります",
        "  sorbekdata.txt の 9 行目 2 文字目: 「２」（全角の数字）は数字ではありません。試行 2 で「'\uFFFD' は整数ではありません」" +
            kStops,
        "  sorbekdata.txt の 9 行目 4 文字目: 「x」は数字ではありません。試行 5 で「'x' は整数ではありません」" + kStops}},
      {"BlankInTheOrder",
       DataFile("2", {"電車", "時計"}, "500", "1 2"),
       1,
       {"  sorbekdata.txt の 9 行目 2 文字目: 「 」（半角の空白）は数字ではありません。試行 2 で「' ' は整数ではありません」" +
        kStops}},
      // The pace against a 60 Hz screen's refresh: shorter than one, or not a whole number of them.
      {"StepShorterThanARefresh",
       DataFile("2", {"電車", "時計"}, "10", "12"),
       0,
       {"  sorbekdata.txt の 7 行目: ステップの長さ 10 ミリ秒は画面のリフレッシュ（60 Hz で 16.7 ミリ秒）より短いので、"
        "60 Hz の画面ではステップが 0 か 1 リフレッシュになり、画面に出ないステップがあります。リフレッシュの整数倍にして"
        "ください（60 Hz では 50 ミリ秒の倍数が整数倍です。例: 50 ミリ秒）。"}},
      {"StepNotAWholeNumberOfRefreshes",
       DataFile("2", {"電車", "時計"}, "1010", "12"),
       0,
       {"  sorbekdata.txt の 7 行目: ステップの長さ 1010 ミリ秒は画面のリフレッシュ（60 Hz で 16.7 ミリ秒）の整数倍では"
        "ないので、60 Hz の画面ではステップが 60 か 61 リフレッシュ（1000 か 1016.7 ミリ秒）になり、ステップごとに長さが"
        "変わります。リフレッシュの整数倍にしてください（60 Hz では 50 ミリ秒の倍数が整数倍です。例: 1000 か 1050 ミリ秒）。",
        "結果: 通常の実行は最後まで進みますが、注意する箇所が 1 つあります。"}},
      {"ZeroShowsTheQuestionMark",
       DataFile("2", {"電車", "時計"}, "500", "102"),
       0,
       {"    試行 2: 0 → 「　　？　　」",
        "  sorbekdata.txt の 9 行目 2 文字目: 「0」に当たる単語がないので（単語は 2 個）、試行 2 では単語の代わりに「　　？　　」が出ます。",
        "結果: 通常の実行は最後まで進みますが、注意する箇所が 1 つあります。"}},
      {"DigitAboveTheCountShowsTheQuestionMark",
       DataFile("2", {"電車", "時計"}, "500", "1239"),
       0,
       {"    試行 3: 3 → 「　　？　　」", "    試行 4: 9 → 「　　？　　」",
        "  sorbekdata.txt の 9 行目 3 文字目: 「3」に当たる単語がないので（単語は 2 個）、試行 3 では単語の代わりに「　　？　　」が出ます。",
        "  sorbekdata.txt の 9 行目 4 文字目: 「9」に当たる単語がないので（単語は 2 個）、試行 4 では単語の代わりに「　　？　　」が出ます。"}},
      // Seven full-width characters: sorbek scales position and size with the width, so the seventh
      // is cut on every screen. Six fit (the example).
      {"WordWiderThanTheScreen",
       DataFile("2", {"電車", "国際宇宙ステー"}, "500", "12"),
       0,
       {"  単語 2: 「国際宇宙ステー」（5 行目）",
        "  sorbekdata.txt の 5 行目 7 文字目: 単語 2「国際宇宙ステー」は画面に収まりません。"
        "幅 1024 では 7 文字目から（単語の右端が 1128 ピクセル）、1280 では 7 文字目から（単語の右端が 1410 ピクセル）、"
        "1920 では 7 文字目から（単語の右端が 2113 ピクセル）が画面の右端を越えて切れます。"}},
      {"HalfWidthWordWiderThanTheScreen",
       DataFile("1", {"abcdefghijklm"}, "500", "1"),
       0,
       {"  sorbekdata.txt の 4 行目 13 文字目: 単語 1「abcdefghijklm」は画面に収まりません。"
        "幅 1024 では 13 文字目から（単語の右端が 1070 ピクセル）、1280 では 13 文字目から（単語の右端が 1336 ピクセル）、"
        "1920 では 13 文字目から（単語の右端が 1999 ピクセル）が画面の右端を越えて切れます。"}},
      {"FullWidthBlankAfterTheInterval",
       DataFile("2", {"電車", "時計"}, "1000　← ミリ秒", "12"),
       2,
       {"読み込めません: 入力値が数値ではありません.",
        "  sorbekdata.txt の 7 行目 5 文字目: 「1000」のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、"
        "「1000　←」全体を数として読もうとして読み込みが止まります。半角の空白にしてください。",
        kCannotLoadVerdict}},
      // A blank line before the count is passed over: the count is on line 3.
      {"FullWidthBlankAfterTheCount",
       sj("見出し\n\n2　単語の数\n単語\n電車\n時計\n間隔\n500\n順番\n12\n"),
       2,
       {"  sorbekdata.txt の 3 行目 2 文字目: 「2」のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、"
        "「2　単語の数」全体を数として読もうとして読み込みが止まります。半角の空白にしてください。"}},
      {"FullWidthDigitsInTheInterval",
       DataFile("2", {"電車", "時計"}, "  １０００", "12"),
       2,
       {"  sorbekdata.txt の 7 行目 3 文字目: 「１０００」は数として読めません（「１」（全角の数字）のところ）。数字は半角で書いてください。"}},
      {"LettersAfterTheInterval",
       DataFile("2", {"電車", "時計"}, "500ms", "12"),
       2,
       {"  sorbekdata.txt の 7 行目 4 文字目: 「500ms」は数として読めません（「m」のところ）。"
        "数は半角の数字で書き、後ろに書き足すときは半角の空白で区切ってください。"}},
      {"IntervalTooLarge",
       DataFile("2", {"電車", "時計"}, "99999999999", "12"),
       2,
       {"  sorbekdata.txt の 7 行目 1 文字目: 「99999999999」は大きすぎて使えません（-2147483648 から 2147483647 までです）。"}},
      // A UTF-8 file with a character Shift-JIS lacks: the box gives its code, the report the
      // character itself too, at its place.
      {"EmojiInAUtf8File",
       "見出し\n2\n単語\n電車\n時計 😀\n間隔\n500\n順番\n12\n",
       2,
       {"読み込めません: sorbekdata.txt の 5 行目 4 文字目: 文字 U+1F600 は Shift-JIS で表せません.",
        "  sorbekdata.txt の 5 行目 4 文字目: 文字「😀」(U+1F600) は Shift-JIS で表せません。", kCannotLoadVerdict}},
      {"BrokenUtf8AfterTheMark",
       "\xEF\xBB\xBF見出し\n2\n単語\n電車\n時\xE8\xA8\n間隔\n500\n順番\n12\n",
       2,
       {"読み込めません: sorbekdata.txt の 5 行目 2 文字目: UTF-8 として正しくないバイト 0xE8 があります.",
        kCannotLoadVerdict}},
      // EUC-JP with kana enough is read as the Shift-JIS file; the listing says so.
      {"EucJpFile",
       "\xa4\xdf\xa4\xc0\xa4\xb7\x0a\x32\x0a\xa4\xbf\xa4\xf3\xa4\xb4\x0a\xa4\xc7\xa4\xf3\xa4\xb7\xa4\xe3\x0a\xa4\xc8"
       "\xa4\xb1\xa4\xa4\x0a\xa4\xab\xa4\xf3\xa4\xab\xa4\xaf\x0a\x35\x30\x30\x0a\xa4\xb8\xa4\xe5\xa4\xf3\xa4\xd0"
       "\xa4\xf3\x0a\x31\x32\x0a",
       0,
       {"sorbekdata.txt:", "  文字コード: EUC-JP（Shift-JIS に変換して読みます）", "  単語 1: 「でんしゃ」（4 行目）",
        "結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。"}},
      {"Utf8File",
       "見出し\n2\n単語\n電車\n時計\n間隔\n500\n順番\n12\n",
       0,
       {"  文字コード: UTF-8（Shift-JIS に変換して読みます）", "  単語 2: 「時計」（5 行目）"}},
      // EUC-JP of kanji alone (見出し 2 単語 電車 時計 間隔 500 順番 12) is too close to half-width
      // katakana to be read as EUC-JP: it is read as Shift-JIS, with the advice.
      {"EucJpFileWithoutKanaEnough",
       "\xb8\xab\xbd\xd0\xa4\xb7\x0a\x32\x0a\xc3\xb1\xb8\xec\x0a\xc5\xc5\xbc\xd6\x0a\xbb\xfe\xb7\xd7\x0a\xb4\xd6"
       "\xb3\xd6\x0a\x35\x30\x30\x0a\xbd\xe7\xc8\xd6\x0a\x31\x32\x0a",
       0,
       {"  単語 1: 「ﾅﾅｼﾖ」（4 行目）",
        "  sorbekdata.txt の 3 行目 4 文字目: バイト 0xEC は Shift-JIS の文字ではないので、表示すると空の四角になります。",
        "  sorbekdata.txt: EUC-JP で保存されたファイルのようです。Shift-JIS として読むと文字化けします。UTF-8 か "
        "Shift-JIS で保存し直してください（the file seems to be saved as EUC-JP: save it again as UTF-8 or Shift-JIS）。"}},
      // Bytes that are no cp932 character: a pair of an empty row, an undefined byte, a lead byte at
      // the end of the line; the first of each line, at its column.
      {"BytesThatAreNoCharacter",
       sj("見出し\n2\n単語\n電") + "\x85\x40" + sj("車\n") + "a\xFD\x82\n" + sj("間隔\n500\n順番\n12\n"),
       0,
       {"  sorbekdata.txt の 4 行目 2 文字目: バイト 0x85 0x40 は Shift-JIS の文字ではないので、表示すると空の四角になります。",
        "  sorbekdata.txt の 5 行目 2 文字目: バイト 0xFD は Shift-JIS の文字ではないので、表示すると空の四角になります"
        "（この行にはほかに 1 か所あります）。"}},
      {"BytesThatAreNoCharacterOnManyLines",
       "\x85\x40\n10\n\x85\x40\n" + Repeat("\x85\x40\n", 10) + "\x85\x40\n500\n\x85\x40\n12\n",
       0,
       {"  sorbekdata.txt の 11 行目 1 文字目: バイト 0x85 0x40 は Shift-JIS の文字ではないので、表示すると空の四角になります。",
        "  sorbekdata.txt: ほかに 4 行に Shift-JIS の文字ではないバイトがあります。"}},
      {"RejectedCount",
       DataFile("11", {}, "500", "1"),
       2,
       {"読み込めません: sorbekdata.txt の 2 行目: 項目の数 11 は使えません。0 から 10 までの数にしてください.", kCannotLoadVerdict}},
      {"EmptyOrder",
       DataFile("1", {"電車"}, "500", ""),
       0,
       {"  提示順: 「」（8 行目）、0 試行",
        "  sorbekdata.txt の 8 行目: 提示順が空です。Enter のあと空白が出て、すぐ終わりの画面になります。"}},
      {"EmptyWordThatIsShown",
       DataFile("2", {"電車", ""}, "500", "12"),
       0,
       {"  sorbekdata.txt の 5 行目: 単語 2 が空なので、この単語の試行では何も出ません。"}},
      {"TenthWordCannotBeChosen",
       DataFile("10", {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"}, "500", "19"),
       0,
       {"  sorbekdata.txt の 13 行目: 単語 10 は提示順の 1 文字では選べないので、出ることはありません（選べるのは 1 から 9 までです）。"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, SorbekMistake, testing::ValuesIn(MistakeCases()),
                         [](const testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

TEST(SorbekCheck, AMissingFileGivesTheErrorBoxMessage) {
  testing_support::WorkingFolder folder;
  const shell::CheckResult result = sorbek::CheckDataFile(testing_support::CheckText());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.text,
            "sorbek のデータファイルの確認\n"
            "フォルダ: " + folder.Path() + "\n"
            "\n"
            "読み込めません: ファイルが見つかりません.\n"
            "  ファイル: " + folder.FilePath("sorbekdata.txt") + "\n"
            "\n" + kCannotLoadVerdict + "\n");
}

// Files made of random lines: the check always gives a report, and says the file cannot be
// loaded exactly when the program's loader refuses it.
TEST(SorbekCheck, AnyFileGivesAReportAndCannotLoadOnlyWhatTheLoaderRefuses) {
  const std::vector<std::string> lines = {"2",
                                          "0",
                                          "5",
                                          "12",
                                          "3a",
                                          "500",
                                          " 1000 ms",
                                          sj("1000　"),
                                          sj("１０００"),
                                          sj("電車"),
                                          sj("国際宇宙ステーション"),
                                          "",
                                          "123",
                                          "1a3",
                                          sj("0９"),
                                          "1 2",
                                          "\x82",
                                          "\x1a",
                                          "$1F",
                                          "-"};
  std::mt19937 random(7);
  testing_support::WorkingFolder folder;
  int loaded = 0;
  for (int round = 0; round < 400; ++round) {
    std::string file = sj("見出し\n") + std::to_string(random() % 4) + "\n";
    for (std::uint32_t i = 0, n = random() % 10; i < n; ++i) file += lines[random() % lines.size()] + "\n";
    folder.Write("sorbekdata.txt", file);
    const shell::CheckResult result = sorbek::CheckDataFile(testing_support::CheckText());
    bool refused = false;
    try {
      sorbek::ProgramData data;
      sorbek::load_sequence_data(data);
    } catch (const std::exception&) {
      refused = true;
    }
    loaded += refused ? 0 : 1;
    testing_support::ExpectReportAgreesWithTheLoader(result, refused);
  }
  EXPECT_GT(loaded, 40);  // the lines make loadable files too
}

}  // namespace
