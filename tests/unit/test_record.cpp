// The session record: its file names, the CSV it writes, the facts beside it, and what it does
// when the folder or a write fails.
#include "shell/record.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/csv.h"
#include "shell/sha256.h"
#include "shell/workbook.h"
#include "tests/support/source_tree.h"
#include "tests/support/working_folder.h"

namespace {

// The calendar numbers go in as people write them and are shifted to what std::tm holds, years
// from 1900 and months from 0: At(2026, 3, 7, ...) gives tm_year 126 and tm_mon 2. The fields not
// named here, such as the weekday, stay 0.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second;
  return t;
}

// Binary mode keeps the "\r\n" line ends and the byte order mark as they are on disk, so contents
// compare byte for byte. A file that cannot be opened gives an empty string, the same as an empty
// file, and the workbook checks below count on that.
std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Either separator ends the folder part. With none, find_last_of gives npos, npos + 1 wraps to 0,
// and the whole path is the name.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST(Sha256, KnownDigests) {
  // FIPS 180-4 examples, and lengths around the padding's block boundary.
  EXPECT_EQ(shell::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(shell::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes leave 8 in the 64-byte block, but the padding's marker byte and 8-byte length need 9,
  // so the padding runs over into a second block.
  EXPECT_EQ(shell::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(shell::Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The message fills its block exactly, so the padding makes up a whole block of its own.
  EXPECT_EQ(shell::Sha256Hex(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(RecordCsv, FieldsAreQuotedOnlyWhereCsvNeedsIt) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"リンゴ", "リンゴ"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
  };
  // A comma, a quote or a line break puts the field in quotes, and a quote inside is doubled. The
  // empty text stays empty rather than becoming a pair of quotes.
  for (const auto& c : cases) EXPECT_EQ(shell::CsvField(c.in), c.out) << c.in;
}

TEST(RecordCsv, EmptyCellsForWhatARowDoesNotHave) {
  // The row is filled by position, so a field put into the middle of RecordRow shifts the values
  // here and in the other rows of these tests. The fourth value, 0, comes out as an empty cell, as
  // the empty braces do.
  shell::RecordRow shown{1, 4, 2, 0, "word", "電車", 3600.0, 3600.25, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(shell::CsvRow("P01", shown), "P01,1,4,2,,word,電車,3600.000,3600.250,,,,,,,,,,,\r\n");
  shown.frame = 1234567;
  shown.frames_late = 2;
  EXPECT_EQ(shell::CsvRow("", shown), ",1,4,2,,word,電車,3600.000,3600.250,,,,1234567,2,,,,,,\r\n");
  shown.frames_planned = 3;
  shown.frames_shown = 5;
  shown.planned_ms = 3566.6;
  // Here 0 is a value and is written as "0", unlike the 0 in the row's fourth place.
  shown.shown_alone = 0;
  EXPECT_EQ(shell::CsvRow("", shown), ",1,4,2,,word,電車,3600.000,3600.250,,,,1234567,2,3,5,3566.600,0,,\r\n");
  shell::RecordRow key{2, 7, 3, 5, "key", "", {}, {}, 13, 5123.5, 1480.125, {}, {}, {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(shell::CsvRow("0012", key), "0012,2,7,3,5,key,,,,13,5123.500,1480.125,,,,,,,,\r\n")
      << "the participant as given: no quote or mark added for a spreadsheet";
  // As many fields in every row as in the header, the participant's first.
  auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
  // Counting commas counts fields only because neither line has a quoted field with a comma
  // inside.
  EXPECT_EQ(fields(shell::CsvHeader()), fields(shell::CsvRow("P01", shown)));
  EXPECT_EQ(shell::CsvHeader().rfind("participant,run,", 0), 0u);
}

TEST(RecordCsv, ParsedBackAsWritten) {
  const std::vector<std::string> texts = {"=1+2 教示", "-- 練習 --", "a,b", "say \"hi\"", "two\r\nlines", "", "1/2"};
  std::string csv = "\xEF\xBB\xBF";
  // The second field gives the empty text a comma, so its line is ",x" and not a blank line, and a
  // field that swallowed its neighbour would show.
  for (const std::string& t : texts) csv += shell::CsvField(t) + ",x\r\n";
  // The mark has to come off first, or it would be read as part of the first field and rows[0]
  // would differ from texts[0].
  const auto rows = platform::ReadCsv(platform::WithoutUtf8Bom(csv));
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(rows[i], (std::vector<std::string>{texts[i], "x"})) << i;
  }
}

TEST(Workbook, ACellIsOfItsColumnsKindWhateverItHolds) {
  EXPECT_EQ(shell::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(shell::Crc32(""), 0u);
  // A sheet is its name, its rows with the header first, and a pair for each column: whether it
  // holds numbers, and with how many decimals. So participant and text are text, run is whole
  // numbers and shown_ms has three decimals.
  const std::string book = shell::WorkbookBytes(
      {{"record",
        {{"participant", "run", "text", "shown_ms"},
         {"0012", "1", "=1+2 教示", "16.500"},
         {"P01", "2", "-- 練習 --", "100.250"},
         {"+81 3", "3", "@メモ", "0.000"},
         {"a", "4", "1/2", ""},
         {"1e5", "5", "<&>_x0041_", "-3.000"},
         {"TRUE", "6", "12", "not a time"}},
        {{false, 0}, {true, 0}, {false, 0}, {true, 3}}}});
  // Stored, not compressed: the sheet's XML is in the file as it is.
  auto has = [&](const std::string& part) { return book.find(part) != std::string::npos; };
  auto text = [](const std::string& ref, const std::string& t) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + t + "</t>";
  };
  // A text column: text, whatever it looks like (a number, a formula, a date, TRUE, 1e5).
  const std::pair<const char*, const char*> texts[] = {
      {"A2", "0012"}, {"C2", "=1+2 教示"}, {"C3", "-- 練習 --"}, {"A4", "+81 3"}, {"C4", "@メモ"},
      {"C5", "1/2"},  {"A6", "1e5"},       {"C6", "&lt;&amp;&gt;_x005F_x0041_"}, {"A7", "TRUE"}, {"C7", "12"}};
  // In C6 the XML characters are escaped, and so is the underscore that starts "_x0041_": a
  // spreadsheet would read that sequence as the letter A, so it is written "_x005F_x0041_".
  for (const auto& [ref, t] : texts) EXPECT_TRUE(has(text(ref, t))) << ref << " " << t;
  // A number column: numbers, those that end in 0 too, in the style of the column's decimals
  // (1 + decimals: whole numbers "0", three decimals "0.000").
  const std::pair<const char*, const char*> numbers[] = {
      {"B2", "<v>1</v>"}, {"D2", "<v>16.500</v>"}, {"D3", "<v>100.250</v>"}, {"D4", "<v>0.000</v>"}, {"D6", "<v>-3.000</v>"}};
  for (const auto& [ref, v] : numbers) {
    const std::string style = ref[0] == 'B' ? "1" : "4";
    EXPECT_TRUE(has("<c r=\"" + std::string(ref) + "\" s=\"" + style + "\">" + v + "</c>")) << ref;
  }
  EXPECT_TRUE(has("<numFmt numFmtId=\"166\" formatCode=\"0.000\"/>"));
  EXPECT_TRUE(has(text("D7", "not a time"))) << "a field that is no number stays what it is";
  EXPECT_TRUE(has(text("D1", "shown_ms"))) << "the header is text";
  // The search stops before the style and type, so a D5 cell of either kind would be found.
  EXPECT_FALSE(has("<c r=\"D5\"")) << "an empty field is no cell";
  EXPECT_EQ(book.substr(0, 4), "PK\x03\x04");
  // A zip file without a comment ends in a 22-byte end record, so that record's signature stands
  // 22 bytes before the end.
  EXPECT_EQ(book.substr(book.size() - 22, 4), "PK\x05\x06");
}

// The guides list the record's columns as the table has them: the same names in the same order,
// each with its kind.
TEST(RecordColumns, TheGuidesListEveryColumnWithItsKind) {
  struct Guide {
    const char* file;
    const char* header;
    const char* text;
    const char* whole;
    const char* decimals3;
  };
  const Guide guides[] = {{"docs/guide-ja.md", "| 列 | 種類 | 内容 |", "文字", "整数", "数（小数 3 桁）"},
                          {"docs/guide-en.md", "| column | kind | what it holds |", "text", "whole number",
                           "number, 3 decimals"}};
  for (const Guide& guide : guides) {
    SCOPED_TRACE(guide.file);
    std::istringstream in(testing_support::ReadBytes(testing_support::SourceTree() / guide.file));
    std::string line;
    // The loop stops on the table's header line or at the end of the file. Only the second leaves
    // the stream failed, which the assertion after it tells apart.
    while (std::getline(in, line) && line.rfind(guide.header, 0) != 0) {
    }
    ASSERT_TRUE(in) << "no table headed " << guide.header;
    std::getline(in, line);  // |---|---|---|
    std::vector<std::pair<std::string, std::string>> listed;
    while (std::getline(in, line) && line.rfind("| `", 0) == 0) {
      const std::size_t name_end = line.find("` |");
      // For "| `run` | whole number | ..." name_end is 6. The search starts at 9, past the bar
      // that closes the name's cell, and finds the kind's end at 22, so the kind is the 12
      // characters from 10.
      const std::size_t kind_end = line.find(" |", name_end + 3);
      ASSERT_NE(kind_end, std::string::npos) << line;
      listed.emplace_back(line.substr(3, name_end - 3), line.substr(name_end + 4, kind_end - name_end - 4));
    }
    std::vector<std::pair<std::string, std::string>> want;
    for (const shell::RecordColumn& c : shell::RecordColumns()) {
      // The line below takes any decimals but 0 for three, so a column with two, say, would be
      // compared under the wrong kind without this check.
      ASSERT_TRUE(!c.number || c.decimals == 0 || c.decimals == 3) << c.name << ": a kind the guides do not name";
      want.emplace_back(c.name, !c.number ? guide.text : c.decimals == 0 ? guide.whole : guide.decimals3);
    }
    EXPECT_EQ(listed, want);
  }
}

TEST(RecordNames, ParticipantIdsThatAFileNameCannotHoldAreRefused) {
  for (const char* good : {"P01", "s-3_a", "山田", "A.B"}) {
    EXPECT_FALSE(shell::RefuseParticipant(good).has_value()) << good;
  }
  // Besides separators and wildcards, the names Windows keeps for devices are refused in either
  // case and with an extension, as in "NUL.txt". A dot inside a name is fine ("A.B"), one at its
  // end is not.
  for (const char* bad : {"", "..", ".", "../x", "a/b", "a\\b", "C:x", "a*", "what?", "a\"b", "<a>", "a|b", "tab\t",
                          " lead", "trail.", "con", "NUL.txt", "com1", "LPT9"}) {
    EXPECT_TRUE(shell::RefuseParticipant(bad).has_value()) << bad;
  }
  EXPECT_TRUE(shell::RefuseParticipant(std::string(65, 'x')).has_value());
}

TEST(RecordNames, ProgramParticipantAndTimeOfStart) {
  const std::tm t = At(2026, 3, 7, 9, 5, 2);
  // Every part of the time is padded to its full width, so 9:05:02 becomes 090502. Without a
  // participant the underscore goes too, and a number given last is added as "-2".
  EXPECT_EQ(shell::RecordFileName("naldor", "P01", t), "naldor_P01_20260307-090502.csv");
  EXPECT_EQ(shell::RecordFileName("sorbek", "", t), "sorbek_20260307-090502.csv");
  EXPECT_EQ(shell::RecordFileName("trivan", "P01", t, 2), "trivan_P01_20260307-090502-2.csv");
  EXPECT_EQ(shell::IsoDateTime(t), "2026-03-07T09:05:02");
}

TEST(RecordFile, RowsReachTheFileOnlyWhenFlushedAndNothingIsReplaced) {
  testing_support::WorkingFolder folder;
  const std::tm t = At(2026, 12, 17, 10, 15, 0);
  // The constructor itself creates both files: the record with its header, and the facts beside it
  // under the same name with ".session.csv" in place of ".csv".
  shell::Record first(folder.Path(), "naldor", "P01", t, {{"program", "naldor"}, {"data, files", "inst.txt"}});
  const std::string path = first.Path();
  EXPECT_EQ(NameOf(path), "naldor_P01_20261217-101500.csv");
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader());
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 4) + ".session.csv"),
            "\xEF\xBB\xBFkey,value\r\nprogram,naldor\r\n\"data, files\",inst.txt\r\n");

  first.Add(shell::RecordRow{1, 1, 1, 4, "sentence", "彼は", 0.0, 0.5, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader()) << "a row is written only between steps";
  EXPECT_TRUE(first.Flush());
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader() + "P01,1,1,1,4,sentence,彼は,0.000,0.500,,,,,,,,,,,\r\n");

  // A second session in the same second gets a name of its own.
  shell::Record second(folder.Path(), "naldor", "P01", t, {});
  EXPECT_NE(second.Path(), path);
  EXPECT_EQ(NameOf(second.Path()), "naldor_P01_20261217-101500-2.csv");
  second.Close();
  // Added before Close, since the facts file is read again only after it. Close leaves the
  // record's rows as they were flushed.
  first.AddFacts({{"run 1 inst.txt", "abc Shift-JIS (cp932)"}});
  first.Close();
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader() + "P01,1,1,1,4,sentence,彼は,0.000,0.500,,,,,,,,,,,\r\n");
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 4) + ".session.csv"),
            "\xEF\xBB\xBFkey,value\r\nprogram,naldor\r\n\"data, files\",inst.txt\r\nrun 1 inst.txt,abc Shift-JIS (cp932)\r\n")
      << "facts known at the end follow the others";
  // The workbook for Excel beside each whole record.
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 4) + ".xlsx").substr(0, 4), "PK\x03\x04");
  // The second session had no rows, and it gets its workbook all the same.
  EXPECT_FALSE(ReadAll(second.Path().substr(0, second.Path().size() - 4) + ".xlsx").empty());
}

TEST(RecordFile, AFolderThatCannotTakeTheRecordIsRefusedWithAMessage) {
  testing_support::WorkingFolder folder;
  const std::tm t = At(2026, 12, 17, 10, 15, 0);
  folder.Write("a file", "x");
  const struct {
    std::string where, says;
  } cases[] = {{folder.FilePath("missing"), "does not exist"}, {folder.FilePath("a file"), "does not exist"}};
  for (const auto& c : cases) {
    // Caught by hand rather than with EXPECT_THROW because the message is read: it has to name the
    // folder that was asked for. A plain file in the folder's place gets the same words as a
    // missing one.
    try {
      shell::Record record(c.where, "sorbek", "", t, {});
      ADD_FAILURE() << "no error for " << c.where;
    } catch (const shell::RecordError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(shell::Record(folder.Path(), "sorbek", "../up", t, {}), shell::RecordError);
  // The one entry is "a file", which the test wrote itself.
  EXPECT_EQ(folder.Snapshot().size(), 1u) << "nothing was written";
}

#if defined(__linux__)
// The file may grow no further than `bytes` while `body` runs (a full disk, a quota): a write past
// it fails, as it would then, after writing what fits.
template <class Body>
void WithFileSizeLimit(std::size_t bytes, Body body) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
  // error, which is what the record has to handle.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary account can raise the
  // soft one back afterwards. The limit holds for every file the process writes while the body
  // runs.
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
}

shell::RecordRow Word(int step, const std::string& text) {
  return shell::RecordRow{1, step, 1, 0, "word", text, 0.0, 0.5, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

TEST(RecordFile, AWriteThatFailsEndsTheRecordOnItsLastWholeRow) {
  // The limit falls at the start of a batch, inside its second row, inside its first row: the file
  // ends on the rows that went in whole, and the message counts them.
  const struct {
    const char* what;
    int room;  // bytes past the first, flushed row; -1: half of the next row
    int rows;  // whole rows left
  } cases[] = {{"at a batch", 0, 1}, {"in its second row", 1000, 2}, {"in its first row", -1, 1}};
  for (const auto& c : cases) {
    testing_support::WorkingFolder folder;
    shell::Record record(folder.Path(), "sorbek", "P01", At(2026, 12, 17, 10, 15, 0), {});
    const std::string path = record.Path();
    record.Add(Word(1, "kept"));
    ASSERT_TRUE(record.Flush());
    const std::string one = ReadAll(path);
    const std::string second = shell::CsvRow("P01", Word(2, "second"));
    // Only the sign of c.room counts. Above zero, the room is the second row and 3 bytes of the
    // third, so two rows stay whole and a fragment has to go; below zero, half of the second row
    // fits and only "kept" stays.
    const std::size_t room = c.room < 0 ? second.size() / 2 : c.room == 0 ? 0 : second.size() + 3;
    // The limit is on the size of the whole file, so the bytes already flushed are part of it.
    WithFileSizeLimit(one.size() + room, [&] {
      record.Add(Word(2, "second"));
      record.Add(Word(3, "third"));
      EXPECT_FALSE(record.Flush()) << c.what;
    });
    EXPECT_TRUE(record.Failed());
    EXPECT_EQ(record.RowsKept(), c.rows) << c.what;
    EXPECT_NE(record.Failure().find(path), std::string::npos) << record.Failure();
    EXPECT_NE(record.Failure().find(std::to_string(c.rows) + " whole rows"), std::string::npos) << record.Failure();
    // Later rows are dropped quietly; the file holds whole rows only.
    record.Add(Word(4, "after"));
    // The limit is lifted by now and this write could succeed, but a failed record stays failed: a
    // row after the gap would make the file look complete.
    EXPECT_FALSE(record.Flush());
    record.Close();
    EXPECT_EQ(ReadAll(path), c.rows == 1 ? one : one + second) << c.what;
    EXPECT_TRUE(ReadAll(path.substr(0, path.size() - 4) + ".xlsx").empty()) << "no workbook of a cut record";
  }
}

TEST(RecordFile, ARecordThatCannotBeStartedLeavesNothing) {
  testing_support::WorkingFolder folder;
  WithFileSizeLimit(0, [&] {
    // With no byte allowed even the header cannot be written. The constructor throws, and what it
    // had already created must be gone again.
    EXPECT_THROW(shell::Record(folder.Path(), "sorbek", "P01", At(2026, 12, 17, 10, 15, 0), {{"program", "sorbek"}}),
                 shell::RecordError);
  });
  EXPECT_TRUE(folder.Snapshot().empty()) << "files left behind";
}

TEST(RecordFile, ARecordWhoseFolderWasRemovedFailsWithAMessage) {
  testing_support::WorkingFolder folder;
  const std::string inner = folder.FilePath("records");
  std::filesystem::create_directory(inner);
  shell::Record record(inner, "trivan", "", At(2026, 12, 17, 10, 15, 0), {});
  record.Add(Word(1, "shown"));
  ASSERT_TRUE(record.Flush());
  // Linux lets an open file be removed, and writes to it go on succeeding with nothing left to
  // find. A failed write therefore cannot reveal this; the record has to notice that its file is
  // gone.
  std::filesystem::remove_all(inner);
  record.Add(Word(2, "lost"));
  EXPECT_FALSE(record.Flush());
  EXPECT_NE(record.Failure().find("gone"), std::string::npos) << record.Failure();

  // Removed with nothing more to write: the end finds it.
  std::filesystem::create_directory(inner);
  shell::Record quiet(inner, "trivan", "", At(2026, 12, 17, 10, 15, 0), {});
  std::filesystem::remove_all(inner);
  // Nothing waits to be written, so Close has to look for the file even without a flush to do.
  quiet.Close();
  EXPECT_TRUE(quiet.Failed());
}
#endif

}  // namespace
