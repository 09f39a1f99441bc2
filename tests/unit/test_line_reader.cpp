// The data-file reader: byte-level line, Ctrl-Z and integer rules, error codes and messages; the
// same rules on files saved as UTF-8 or UTF-16, and the message for one that cannot be converted.
#include "shell/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text_codec.h"
#include "tests/support/saved_as.h"
#include "tests/support/system.h"
#include "tests/support/text_and_pixels.h"
#include "tests/support/working_folder.h"

namespace {

using shell::TextFile;
using testing_support::kOnWindows;

// A private folder for fixture files, removed afterwards.
class TempFolder {
 public:
  // path_ takes its value from folder_, so the private folder exists on disk before any path is
  // built from it.
  TempFolder() : path_(folder_.Path().string()) {}

  // Writes the file; returns its path joined as the programs join paths: with the system's
  // separator.
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that dies at the end of this statement, so the bytes are flushed
    // and the file closed before the path is returned. Binary mode keeps LF and CR LF exactly as
    // the case gives them on Windows too. Writing the same name again replaces the old content.
    std::ofstream(Folder() / name, std::ios::binary) << bytes;
    return PathOf(name);
  }
  // Only joins strings and never looks at the disk, so it also serves for paths that must not
  // exist. Slashes inside relative_path stay as they are.
  std::string PathOf(const std::string& relative_path) const {
    return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + relative_path;
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  // Must stay declared before path_: members are initialised in the order of declaration, and
  // path_ is read from this one.
  testing_support::PrivateFolder folder_{"line_reader_"};
  std::string path_;
};

// Check throws the pending error and clears it, so asking for the code also resets the file for
// the next operation. Only EInOutError is turned into a code; an exception of another type goes on
// to the test and fails it.
int PendingCode(TextFile& file) {
  try {
    file.Check();
  } catch (const platform::EInOutError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// One operation on the file and what it gives: 'T' read text, 'S' skip to next line, 'I' read
// integer; then the pending error (0 none), which is cleared before the next step.
struct Step {
  char op;
  std::string result;  // the text, or the integer in decimal; ignored for 'S' and after an error
  // With a code other than 0 here the returned value is not compared, only the code.
  int error = 0;
};

struct ReaderCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  std::string content;
  std::vector<Step> steps;
};

// Kept as a string of its own and joined with +, because a hex escape takes in every hex digit
// that follows: written in one literal, the Ctrl-Z before "cd" would be read as the single escape
// \x1acd.
const std::string kCtrlZ = "\x1a";

// ReadText never moves past a line end, so the scripts need an 'S' to reach the next line. Ctrl-Z
// is treated differently by each operation: ReadText consumes it, while SkipLine and ReadInteger
// stay in front of it. In "SkipStopsBeforeCtrlZ" two skips and an integer read therefore all stop
// at the same byte, the next 'T' gives "" and passes it, and only then does 'T' give "cd".
std::vector<ReaderCase> ReaderCases() {
  // The long cases sit on exact limits. A number token may have 32 bytes: 30 zeros and "42" give
  // 42, 31 zeros and "42" give error 106. After 127 letters the CR is byte 127 and the LF byte
  // 128, counted from 0, so the pair lies across a multiple of 128; 126 blanks put the "12" of
  // 12345 before that point and the "345" after it.
  return {
      {"LfEndsALine", "ab\ncd\n", {{'T', "ab"}, {'S', ""}, {'T', "cd"}, {'S', ""}, {'T', ""}}},
      {"CrLfEndsALine", "ab\r\ncd\r\n", {{'T', "ab"}, {'S', ""}, {'T', "cd"}, {'S', ""}, {'T', ""}}},
      {"ReadTextLeavesTheLineEnd", "ab\r\ncd", {{'T', "ab"}, {'T', ""}, {'S', ""}, {'T', "cd"}}},
      {"CrOnlyFileIsOneLine", "ab\rcd\ref\r", {{'T', "abcdef"}, {'S', ""}, {'T', ""}}},
      {"LoneCrIsDroppedFromText", "a\rb\r\r\nc", {{'T', "ab"}, {'S', ""}, {'T', "c"}}},
      {"SkipPassesOverLoneCr", "a\rb\nc", {{'S', ""}, {'T', "c"}}},
      {"LastLineWithoutBreak", "one\ntwo", {{'T', "one"}, {'S', ""}, {'T', "two"}, {'S', ""}, {'T', ""}}},
      {"BlankLines", "\n\r\n\nx", {{'T', ""}, {'S', ""}, {'T', ""}, {'S', ""}, {'S', ""}, {'T', "x"}}},
      {"TextIsPassedThroughUnchanged", "\x82\xa0\t\x01\x7f\xff \n", {{'T', "\x82\xa0\t\x01\x7f\xff "}}},
      {"EmptyFile", "", {{'T', ""}, {'I', "0"}, {'S', ""}, {'T', ""}, {'I', "0"}}},
      {"ReadTextStopsAtCtrlZAndConsumesIt",
       "ab" + kCtrlZ + "cd\nef",
       {{'T', "ab"}, {'T', "cd"}, {'S', ""}, {'T', "ef"}}},
      {"ReadTextAtCtrlZGivesEmptyText", kCtrlZ + kCtrlZ + "x", {{'T', ""}, {'T', ""}, {'T', "x"}}},
      {"SkipStopsBeforeCtrlZ",
       "ab" + kCtrlZ + "cd\nef\n",
       {{'S', ""}, {'S', ""}, {'I', "0"}, {'T', ""}, {'T', "cd"}, {'S', ""}, {'T', "ef"}}},
      {"ReadIntegerStopsAtCtrlZ",
       "\n " + kCtrlZ + " 5\n",
       {{'I', "0"}, {'I', "0"}, {'T', ""}, {'I', "5"}}},
      {"CtrlZEndsAToken", "12" + kCtrlZ + "34", {{'I', "12"}, {'I', "0"}, {'T', ""}, {'I', "34"}}},
      {"NumberAfterBlankLines", " \n\t\n  \r\n\n 42 \n7", {{'I', "42"}, {'S', ""}, {'I', "7"}}},
      {"ControlBytesAreSkippedBeforeANumber", "\x01\x02\x0b\x0c\x1b 9", {{'I', "9"}}},
      {"LettersRightAfterANumber", "12abc\n5", {{'I', "", 106}, {'S', ""}, {'I', "5"}}},
      {"BlankThenLetters", "12 abc\n5", {{'I', "12"}, {'S', ""}, {'I', "5"}}},
      {"TokenEndLeftUnread", "12\nabc", {{'I', "12"}, {'T', ""}, {'S', ""}, {'T', "abc"}}},
      {"SuccessiveNumbersOnALine", "1 2\t3\r\n4", {{'I', "1"}, {'I', "2"}, {'I', "3"}, {'I', "4"}, {'I', "0"}}},
      {"DollarHex", "$1F\n", {{'I', "31"}}},
      {"NegativeHex", "-0x10\n", {{'I', "-16"}}},
      {"AllOnesHex", "$FFFFFFFF", {{'I', "-1"}}},
      {"LargestDecimal", "2147483647", {{'I', "2147483647"}}},
      {"SmallestDecimal", "-2147483648", {{'I', "-2147483648"}}},
      {"DecimalOutOfRange", "2147483648", {{'I', "", 106}}},
      {"SignWithoutDigits", "- 5", {{'I', "", 106}, {'I', "5"}}},
      {"NineHexDigits", "$123456789", {{'I', "", 106}}},
      {"TokenOf32Bytes", std::string(30, '0') + "42 7", {{'I', "42"}, {'I', "7"}}},
      {"TokenOf33Bytes", std::string(31, '0') + "42\n7", {{'I', "", 106}, {'S', ""}, {'I', "7"}}},
      {"HighBytesBelongToTheToken", "12\x82\xa0 5", {{'I', "", 106}, {'I', "5"}}},
      {"CrLfAcrossABlockBoundary",
       std::string(127, 'a') + "\r\nb",
       {{'T', std::string(127, 'a')}, {'S', ""}, {'T', "b"}}},
      {"LineLongerThanABlock",
       std::string(300, 'x') + "\n" + std::string(200, ' ') + "-77",
       {{'T', std::string(300, 'x')}, {'S', ""}, {'I', "-77"}}},
      {"TokenAcrossABlockBoundary", std::string(126, ' ') + "12345", {{'I', "12345"}}},
  };
}

// Found by GoogleTest through the argument's type; without it a failure would print the raw bytes
// of the struct instead of the case's name.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Holds nothing itself; it ties the table to both parameterised tests below, so a new row is run
// on the plain bytes and on the UTF forms.
class ReaderCaseTest : public testing::TestWithParam<ReaderCase> {};

// Plays a script on a file that has just been opened. The function must return void because
// ASSERT_EQ leaves it with a plain return: when the open failed, the steps are passed over and the
// caller carries on.
void RunSteps(TextFile& file, const std::vector<Step>& steps) {
  ASSERT_EQ(PendingCode(file), 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " '" + step.op + "'");
    std::string result;
    if (step.op == 'T') result = file.ReadText();
    if (step.op == 'I') result = std::to_string(file.ReadInteger());
    if (step.op == 'S') file.SkipLine();
    // Asked after each step, 'S' included, so that an error left by one step cannot be counted
    // against the next.
    EXPECT_EQ(PendingCode(file), step.error);
    // A failing 'I' step has "" as its result, which std::to_string can never give, so comparing
    // it would always fail.
    if (step.op != 'S' && step.error == 0) {
      EXPECT_EQ(result, step.result);
    }
  }
  // Closing a file that is open leaves no error, even when the script stopped before the end of
  // the content.
  file.Close();
  EXPECT_EQ(PendingCode(file), 0);
}

TEST_P(ReaderCaseTest, GivesTheExpectedResults) {
  const ReaderCase& c = GetParam();
  TempFolder folder;
  TextFile file;
  file.Open(folder.Write("data.txt", c.content));
  RunSteps(file, c.steps);
}

// The rules work on the text as cp932, whatever the file was saved as: the same file saved as
// UTF-8 (with the mark, so that plain ASCII is taken as UTF-8 too) or UTF-16 reads alike, line
// ends, Ctrl-Z and control bytes included.
TEST_P(ReaderCaseTest, GivesTheSameResultsSavedAsUtf) {
  const ReaderCase& c = GetParam();
  const std::string utf8 = platform::Cp932ToUtf8(c.content);
  // The other forms are made from the UTF-8 text, so a case is usable only if its bytes survive
  // the way to UTF-8 and back. GTEST_SKIP returns from the test, and the loop below is not
  // reached.
  if (testing_support::Utf8ToCp932(utf8) != c.content) GTEST_SKIP() << "bytes that are not cp932 text";
  for (const testing_support::Saved form : {testing_support::Saved::kUtf8Bom, testing_support::Saved::kUtf16LE,
                                            testing_support::Saved::kUtf16BE}) {
    SCOPED_TRACE(testing_support::SavedName(form));
    // Each form gets a new folder and a new TextFile, so nothing of the previous form's state can
    // carry over.
    TempFolder folder;
    TextFile file;
    file.Open(folder.Write("data.txt", testing_support::SaveUtf8Text(form, utf8)));
    RunSteps(file, c.steps);
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReaderCaseTest, testing::ValuesIn(ReaderCases()),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(LineReaderTest, StatementFormsCheckAfterReading) {
  TempFolder folder;
  TextFile file;
  file.Open(folder.Write("data.txt", "title\n 12 rest\nskipped\n\n 3x\nlast"));
  file.Check();
  EXPECT_EQ(file.ReadLine(), "title");
  // The number ends at the blank, and " rest" is dropped together with its line; the next
  // operation starts at "skipped".
  EXPECT_EQ(file.ReadNumberLine(), 12);
  file.SkipLineChecked();
  try {
    file.ReadNumberLine();  // passes over the blank line to "3x"
    ADD_FAILURE() << "no exception for 3x";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 106);
  }
  EXPECT_EQ(file.ReadLine(), "last");  // the malformed line was still skipped
  // Reading past the end is no error for the statement forms: text comes back empty and a number
  // as 0, both without an exception.
  EXPECT_EQ(file.ReadLine(), "");
  EXPECT_EQ(file.ReadNumberLine(), 0);
  file.Close();
  file.Check();
}

TEST(LineReaderTest, ReadsAVeryLongLine) {
  TempFolder folder;
  // 1,048,576 characters, of which the one at index 1000 becomes a lone CR. That CR is dropped
  // from the text, and the CR before the LF belongs to the line end, so 1,048,575 are expected.
  std::string line(1 << 20, 'w');
  line[1000] = '\r';
  std::string path = folder.Write("long.txt", line + "\r\nnext\n");
  TextFile file;
  file.Open(path);
  std::string text = file.ReadLine();
  EXPECT_EQ(text.size(), line.size() - 1);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(file.ReadLine(), "next");
}

TEST(LineReaderTest, CheckRaisesThePendingErrorOnceAndClearsIt) {
  TempFolder folder;
  TextFile file;
  file.Open(folder.Write("data.txt", "1x\n"));
  file.Check();
  // Does not throw: "1x" is no number, and the code 106 is kept in the file until Check is called.
  file.ReadInteger();
  // PendingError only looks at the code; the Check after it still has the error to raise.
  EXPECT_EQ(file.PendingError(), 106);
  try {
    file.Check();
    ADD_FAILURE() << "no exception";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 106);
    // Messages are held in cp932 while the literals in this source are UTF-8, hence the conversion
    // before comparing.
    EXPECT_EQ(e.Message(), testing_support::Utf8ToCp932("入力値が数値ではありません"));
  }
  EXPECT_EQ(file.PendingError(), 0);
  EXPECT_NO_THROW(file.Check());
}

TEST(LineReaderTest, LineNumbersAndOurOwnMessages) {
  TempFolder folder;
  std::string path = folder.Write("data.txt", "head\r\n\n  \n  12 rest\nitem\n");
  TextFile file;
  file.Open(path);
  file.ReadLine();
  // Line gives the number of the line that will be read next: 2 once "head" has been read.
  EXPECT_EQ(file.Line(), 2);
  int number_line = 0;
  EXPECT_EQ(file.ReadNumberLine(&number_line), 12);
  EXPECT_EQ(number_line, 4);  // blank lines passed over
  EXPECT_EQ(file.ReadLine(), "item");
  EXPECT_EQ(file.Line(), 6);

  // The short name goes into the message and the full path only into Detail.
  platform::Exception ours = shell::DataFileError("data.txt", 4, testing_support::Utf8ToCp932("範囲外です"), path);
  EXPECT_EQ(ours.Message(), testing_support::Utf8ToCp932("data.txt の 4 行目: 範囲外です"));
  EXPECT_EQ(ours.Detail, path);

  file.Close();
  file.Close();  // error 103, reported with the path for the console copy
  try {
    file.Check();
    ADD_FAILURE() << "no exception";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.Detail, path);
  }
}

// Codes 2, 3, 4, 5, 100, 101 and 106 have a sentence of their own; the other codes tried here get
// the general form with the number in brackets.
TEST(LineReaderTest, MessagesByErrorCode) {
  struct {
    int code;
    const char* message;  // UTF-8
  } const cases[] = {
      {2, "ファイルが見つかりません"},
      {3, "ファイル名の指定が間違っています"},
      {4, "オープンしたファイルが多すぎます"},
      {5, "ファイルへのアクセスが拒否されました"},
      {100, "ファイルの末尾以降を読み込みました"},
      {101, "ディスクがいっぱいです"},
      {106, "入力値が数値ではありません"},
      {32, "I/O エラー (32)"},
      {103, "I/O エラー (103)"},
      {104, "I/O エラー (104)"},
      {1, "I/O エラー (1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::InOutErrorMessage(c.code), testing_support::Utf8ToCp932(c.message)) << "code " << c.code;
  }
  // The exact bytes of one message and of the numbered form.
  EXPECT_EQ(shell::InOutErrorMessage(2),
            "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1");
  // Written out as bytes so that the check does not lean on Utf8ToCp932. The blank after \x5b also
  // ends that escape.
  EXPECT_EQ(shell::InOutErrorMessage(36), "I/O \x83\x47\x83\x89\x81\x5b (36)");
}

struct OpenCase {
  const char* name;
  std::string relative_path;  // inside the fixture folder
  int error;
};

// The code tells how far the path could be followed: 2 when its folder exists but the last name
// does not, 3 when a folder on the way is missing or is really a file, 5 when the name exists but
// is not an ordinary file.
TEST(LineReaderTest, OpenErrors) {
  TempFolder folder;
  folder.Write("file.txt", "x\n");
  std::filesystem::create_directory(folder.Folder() / "folder");
  const testing_support::NotAFile not_a_file = testing_support::MakeNotAFile(folder.Folder());
  const OpenCase cases[] = {
      {"missing file", "missing.txt", 2},
      {"missing file in an existing folder", "folder/missing.txt", 2},
      {"missing folder on the path", "nofolder/file.txt", 3},
      {"missing folders on the path", "no/such/file.txt", 3},
      {"a file used as a folder", "file.txt/x.txt", 3},
      {"a folder in place of the file", "folder", 5},
      {not_a_file.what, not_a_file.name, 5},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file;
    // Open never throws for these paths; it leaves the file closed with the code pending, to be
    // raised by Check.
    file.Open(folder.PathOf(c.relative_path));
    EXPECT_FALSE(file.IsOpen());
    try {
      file.Check();
      ADD_FAILURE() << "no exception";
    } catch (const platform::EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.error);
      EXPECT_EQ(e.Message(), shell::InOutErrorMessage(c.error));
    }
    // The path is kept although the open failed, so a message can still name the file.
    EXPECT_EQ(file.Path(), folder.PathOf(c.relative_path));
    // The open error was cleared by Check, so this read reports its own error, 104, for a file
    // that is not open.
    file.ReadText();
    EXPECT_EQ(PendingCode(file), 104);
  }
}

TEST(LineReaderTest, OpenWithoutReadPermissionIsAccessDenied) {
  if (testing_support::ReadsEveryFile()) GTEST_SKIP() << "this process reads every file (root)";
  TempFolder folder;
  std::string path = folder.Write("secret.txt", "x\n");
  testing_support::MakeUnreadable(folder.Folder() / "secret.txt");
  TextFile file;
  file.Open(path);
  EXPECT_EQ(PendingCode(file), 5);
}

TEST(LineReaderTest, RelativePathIsTakenFromTheCurrentDirectory) {
  TextFile file;
  file.Open("no_such_data_file_for_line_reader_test.txt");
  // A bare name has no folder part that could be missing, so the answer is 2 and not 3.
  EXPECT_EQ(PendingCode(file), 2);
}

// Two codes are kept apart: 103 for closing a file that is not open, whether never opened or
// already closed, and 104 for reading from one. The reads still return a value, "" or 0, and leave
// the code pending.
TEST(LineReaderTest, OperationsOnAHandleThatIsNotOpen) {
  TempFolder folder;
  std::string path = folder.Write("data.txt", "12\n");
  TextFile never_opened;
  never_opened.Close();
  EXPECT_EQ(PendingCode(never_opened), 103);

  TextFile closed;
  closed.Open(path);
  closed.Close();
  EXPECT_EQ(PendingCode(closed), 0);
  EXPECT_EQ(closed.ReadText(), "");
  EXPECT_EQ(PendingCode(closed), 104);
  closed.SkipLine();
  EXPECT_EQ(PendingCode(closed), 104);
  EXPECT_EQ(closed.ReadInteger(), 0);
  EXPECT_EQ(PendingCode(closed), 104);
  closed.Close();
  EXPECT_EQ(PendingCode(closed), 103);
  // ReadLine checks for itself, so here the same error comes as an exception and not as a pending
  // code.
  EXPECT_THROW(closed.ReadLine(), platform::EInOutError);

  closed.Open(path);  // reopening reads from the start
  EXPECT_EQ(closed.ReadNumberLine(), 12);
}

// The file is read whole at Open: no system handle is held while it is read, so a load abandoned
// by an error leaves nothing open (on Windows a held read handle would also refuse the rewrite
// below as a sharing violation).
TEST(LineReaderTest, HoldsNoSystemHandleWhileOpen) {
  TempFolder folder;
  std::string path = folder.Write("data.txt", "1\n2\n");
  // Counted after the fixture is written and its stream closed, so the only thing that could
  // change the count is Open.
  std::size_t before = testing_support::OpenHandleCount();
  TextFile file;
  file.Open(path);
  EXPECT_EQ(testing_support::OpenHandleCount(), before);
  EXPECT_EQ(file.ReadNumberLine(), 1);
  folder.Write("data.txt", "3\n");  // replaced meanwhile: the open file is read as it was
  EXPECT_EQ(file.ReadNumberLine(), 2);
  // Opened again without a Close: the rest of the old content is given up and the new one read
  // from its start.
  file.Open(path);
  EXPECT_EQ(file.ReadNumberLine(), 3);
}

struct UnconvertibleCase {
  const char* name;
  std::string content;
  const char* message;  // UTF-8
};

// A UTF file that cannot be brought to cp932 is not opened; Check raises our own data-file message
// with the file's name, the line and the column, once, and the handle reads as any handle that is not open.
TEST(LineReaderTest, UtfFileThatCannotBeConverted) {
  const UnconvertibleCase cases[] = {
      {"emoji", "title\n2\n\xF0\x9F\x98\x80\n", "data.txt の 3 行目 1 文字目: 文字 U+1F600 は Shift-JIS で表せません"},
      {"broken UTF-8", "\xEF\xBB\xBF" "a\r\nb\xE3\x81\n", "data.txt の 2 行目 2 文字目: UTF-8 として正しくないバイト 0xE3 があります"},
      {"unpaired surrogate", std::string("\xFF\xFE\x00\xD8", 4),
       "data.txt の 1 行目 1 文字目: UTF-16 として正しくないデータ 0xD800 があります"},
  };
  for (const UnconvertibleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Write("data.txt", c.content);
    TextFile file;
    file.Open(path);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.PendingError(), shell::kUnconvertibleText);
    try {
      file.Check();
      ADD_FAILURE() << "no exception";
    } catch (const platform::EInOutError& e) {
      // Stands before the handler for platform::Exception so that an EInOutError is reported as a
      // failure whatever else it would match.
      ADD_FAILURE() << "an input/output error " << e.ErrorCode;
    } catch (const platform::Exception& e) {
      EXPECT_EQ(platform::Cp932ToUtf8(e.Message()), c.message);
      EXPECT_EQ(e.Detail, path);
    }
    EXPECT_EQ(file.PendingError(), 0);
    file.ReadText();
    EXPECT_EQ(PendingCode(file), 104);
  }
}

// The separator is added without looking at how the folder ends, so a root that already ends in
// one gets two: "/" gives "//stim.txt".
TEST(LineReaderTest, DataFilePathJoinsWithOneSeparator) {
  struct {
    bool windows;
    const char* folder;
    const char* path;
  } const cases[] = {
      {false, "/home/lab", "/home/lab/stim.txt"},
      {false, "/", "//stim.txt"},
      {true, "C:\\lab", "C:\\lab\\stim.txt"},
      {true, "C:\\", "C:\\\\stim.txt"},  // a drive root: doubled
  };
  for (const auto& c : cases) {
    // The separator is the running system's own, so only that system's rows can be checked.
    if (c.windows == kOnWindows) {
      EXPECT_EQ(shell::DataFilePath(c.folder, "stim.txt"), c.path);
    }
  }
}

TEST(LineReaderTest, CurrentDirectoryIsTheWorkingFolder) {
  TempFolder folder;
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(folder.Folder());
  std::string cwd = shell::CurrentDirectory();
  // The current directory belongs to the whole process. It is put back before the comparison and
  // before the folder is removed, since Windows does not delete a folder that is some process's
  // current directory.
  std::filesystem::current_path(saved);
  // The system may report the directory with symbolic links resolved, so the expected path is
  // resolved as well.
  EXPECT_EQ(cwd, std::filesystem::canonical(folder.Folder()).string());
}

}  // namespace
