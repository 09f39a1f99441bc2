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

#include "shell/sha256.h"
#include "tests/support/working_folder.h"

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second;
  return t;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

TEST(Sha256, KnownDigests) {
  // FIPS 180-4 examples, and lengths around the padding's block boundary.
  EXPECT_EQ(shell::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(shell::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(shell::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(shell::Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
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
  for (const auto& c : cases) EXPECT_EQ(shell::CsvField(c.in), c.out) << c.in;
}

TEST(RecordCsv, EmptyCellsForWhatARowDoesNotHave) {
  shell::RecordRow shown{1, 4, 2, 0, "word", "電車", 3600.0, 3600.25, {}, {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(shell::CsvRow(shown), "1,4,2,,word,電車,3600.000,3600.250,,,,,,,\r\n");
  shown.frame = 1234567;
  shown.frames_late = 2;
  EXPECT_EQ(shell::CsvRow(shown), "1,4,2,,word,電車,3600.000,3600.250,,,,1234567,2,,\r\n");
  shown.frames_planned = 3;
  shown.frames_shown = 5;
  EXPECT_EQ(shell::CsvRow(shown), "1,4,2,,word,電車,3600.000,3600.250,,,,1234567,2,3,5\r\n");
  shell::RecordRow key{2, 7, 3, 5, "key", "", {}, {}, 13, 5123.5, 1480.125, {}, {}, {}, {}};
  EXPECT_EQ(shell::CsvRow(key), "2,7,3,5,key,,,,13,5123.500,1480.125,,,,\r\n");
  // As many fields in every row as in the header.
  auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
  EXPECT_EQ(fields(shell::CsvHeader()), fields(shell::CsvRow(shown)));
}

TEST(RecordNames, ParticipantIdsThatAFileNameCannotHoldAreRefused) {
  for (const char* good : {"P01", "s-3_a", "山田", "A.B"}) {
    EXPECT_FALSE(shell::RefuseParticipant(good).has_value()) << good;
  }
  for (const char* bad : {"", "..", ".", "../x", "a/b", "a\\b", "C:x", "a*", "what?", "a\"b", "<a>", "a|b", "tab\t",
                          " lead", "trail.", "con", "NUL.txt", "com1", "LPT9"}) {
    EXPECT_TRUE(shell::RefuseParticipant(bad).has_value()) << bad;
  }
  EXPECT_TRUE(shell::RefuseParticipant(std::string(65, 'x')).has_value());
}

TEST(RecordNames, ProgramParticipantAndTimeOfStart) {
  const std::tm t = At(2026, 3, 7, 9, 5, 2);
  EXPECT_EQ(shell::RecordFileName("naldor", "P01", t), "naldor_P01_20260307-090502.csv");
  EXPECT_EQ(shell::RecordFileName("sorbek", "", t), "sorbek_20260307-090502.csv");
  EXPECT_EQ(shell::RecordFileName("trivan", "P01", t, 2), "trivan_P01_20260307-090502-2.csv");
  EXPECT_EQ(shell::IsoDateTime(t), "2026-03-07T09:05:02");
}

TEST(RecordFile, RowsReachTheFileOnlyWhenFlushedAndNothingIsReplaced) {
  testing_support::WorkingFolder folder;
  const std::tm t = At(2026, 12, 17, 10, 15, 0);
  shell::Record first(folder.Path(), "naldor", "P01", t, {{"program", "naldor"}, {"data, files", "inst.txt"}});
  const std::string path = first.Path();
  EXPECT_EQ(NameOf(path), "naldor_P01_20261217-101500.csv");
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader());
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 4) + ".session.csv"),
            "\xEF\xBB\xBFkey,value\r\nprogram,naldor\r\n\"data, files\",inst.txt\r\n");

  first.Add(shell::RecordRow{1, 1, 1, 4, "sentence", "彼は", 0.0, 0.5, {}, {}, {}, {}, {}, {}, {}});
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader()) << "a row is written only between steps";
  EXPECT_TRUE(first.Flush());
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader() + "1,1,1,4,sentence,彼は,0.000,0.500,,,,,,,\r\n");

  // A second session in the same second gets a name of its own.
  shell::Record second(folder.Path(), "naldor", "P01", t, {});
  EXPECT_NE(second.Path(), path);
  EXPECT_EQ(NameOf(second.Path()), "naldor_P01_20261217-101500-2.csv");
  second.Close();
  first.Close();
  EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + shell::CsvHeader() + "1,1,1,4,sentence,彼は,0.000,0.500,,,,,,,\r\n");
}

TEST(RecordFile, AFolderThatCannotTakeTheRecordIsRefusedWithAMessage) {
  testing_support::WorkingFolder folder;
  const std::tm t = At(2026, 12, 17, 10, 15, 0);
  folder.Write("a file", "x");
  for (const std::string& where : {folder.FilePath("missing"), folder.FilePath("a file")}) {
    try {
      shell::Record record(where, "sorbek", "", t, {});
      ADD_FAILURE() << "no error for " << where;
    } catch (const shell::RecordError& e) {
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(shell::Record(folder.Path(), "sorbek", "../up", t, {}), shell::RecordError);
  EXPECT_EQ(folder.Snapshot().size(), 1u) << "nothing was written";
}

#if defined(__linux__)
TEST(RecordFile, AWriteThatFailsEndsTheRecordNotTheProgram) {
  testing_support::WorkingFolder folder;
  shell::Record record(folder.Path(), "sorbek", "", At(2026, 12, 17, 10, 15, 0), {});
  const std::string path = record.Path();
  record.Add(shell::RecordRow{1, 1, 1, 0, "word", "kept", 0.0, 0.5, {}, {}, {}, {}, {}, {}, {}});
  ASSERT_TRUE(record.Flush());
  const std::string kept = ReadAll(path);
  // The file may grow no further (a full disk, a quota): the write fails, as it would then.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = kept.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  record.Add(shell::RecordRow{1, 2, 1, 0, "word", "lost", 1.0, 1.5, {}, {}, {}, {}, {}, {}, {}});
  const bool flushed = record.Flush();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(record.Failed());
  EXPECT_NE(record.Failure().find(path), std::string::npos) << record.Failure();
  // Later rows are dropped quietly; what was written stays as it was.
  record.Add(shell::RecordRow{1, 3, 1, 0, "word", "after", 2.0, 2.5, {}, {}, {}, {}, {}, {}, {}});
  EXPECT_FALSE(record.Flush());
  record.Close();
  EXPECT_EQ(ReadAll(path), kept);
}
#endif

}  // namespace
