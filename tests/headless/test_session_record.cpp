// The session record of whole runs on the virtual clock: what each row says was shown, when, by
// which key, each sentence's reading time, the seed and order of each start, a run begun again
// after a repaint, and the error box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "naldor/naldora.h"
#include "platform/csv.h"
#include "platform/keys.h"
#include "platform/random.h"
#include "shell/session_record.h"
#include "shell/sha256.h"
#include "tests/support/harness.h"
#include "tests/support/recorded_session.h"
#include "tests/support/working_folder.h"
#include "trivan/trivana.h"

namespace {

using namespace testing_support;
using platform::kKeyEscape;
using platform::kKeyEnter;

const shell::ProgramUsage kNaldor{"naldor", "", {"inst.txt", "stim.txt"}, true, true, true};
const shell::ProgramUsage kTrivan{"trivan", "", {}, false, true};

struct NaldorFolder : WorkingFolder {
  NaldorFolder() {
    Write("inst.txt", "p1 l1\np1 l2\np1 l3\np2 l1\np2 l2\np2 l3\n");
    Write("stim.txt", sj("共通語\n本\n選択語\n兄の\n姉の\n表示時間\n700\n刺激の数\n3\n刺激\n1 一\n2 二\n1 三\n"));
  }
};

// Enter on the start screen and after both pages, then after each of the three prompts 300 ms
// after it came up: every sentence is read for 700 + 300 ms.
void ReadThreeSentences(Harness<naldor::TForm1>& t) {
  for (int page = 0; page < 2; ++page) t.Key(kKeyEnter, 9000ms);
  t.Key(kKeyEnter, 2000ms);
  for (int i = 0; i < 3; ++i) {
    t.Run(1000ms);
    t.Key(kKeyEnter, 500ms);
  }
}

TEST(SessionRecord, NaldorReadingTimesInTheOrderShown) {
  NaldorFolder folder;
  RecordedSession session(kNaldor, 7);
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor", session.Listener());
  t.Run(1000ms);
  ReadThreeSentences(t);
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();

  const auto order = Where(rows, "order");
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(Where(rows, "seed").at(0).at("text"), "7");
  std::vector<std::string> shown;
  for (const Row& s : Where(rows, "sentence")) {
    shown.push_back(s.at("stimulus"));
    EXPECT_EQ(s.at("run"), "1");
    EXPECT_EQ(s.at("deadline_ms"), s.at("shown_ms")) << "the virtual clock meets each deadline exactly";
  }
  std::string drawn;
  for (const std::string& s : shown) drawn += (drawn.empty() ? "" : " ") + s;
  EXPECT_EQ(drawn, order[0].at("text"));

  std::vector<std::string> reading, stimuli;
  for (const Row& r : rows) {
    if (r.at("reading_time_ms").empty()) continue;
    reading.push_back(r.at("reading_time_ms"));
    stimuli.push_back(r.at("stimulus"));
    EXPECT_EQ(r.at("event"), "key");
    EXPECT_EQ(r.at("key"), "13");
  }
  EXPECT_EQ(reading, (std::vector<std::string>{"1000.000", "1000.000", "1000.000"}));
  EXPECT_EQ(stimuli, shown);

  // Times count from the run's Enter, one second after the start screen.
  const Row first_key = Where(rows, "key").at(0);
  EXPECT_EQ(first_key.at("key_ms"), "0.000");
  EXPECT_EQ(Where(rows, "start_screen").at(0).at("run"), "1") << "a start's rows are the run's it begins";
  for (const Row& r : rows) EXPECT_EQ(r.at("participant"), "P01");
  EXPECT_EQ(Where(rows, "instruction").at(0).at("shown_ms"), "2000.000");
  EXPECT_EQ(Where(rows, "sentence").at(0).at("shown_ms"), "20000.000");
  EXPECT_EQ(Where(rows, "end_screen").size(), 1u);
  EXPECT_EQ(Where(rows, "key").back().at("key"), "27");
}

TEST(SessionRecord, ARepaintBeginsTheRunAgainWithTheSameSeedsOrder) {
  NaldorFolder folder;
  RecordedSession session(kNaldor, 12345);
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor", session.Listener());
  t.Key(kKeyEnter, 3000ms);
  t.backend.RepaintAll();  // the start screen again: Enter begins run 2
  t.Run(500ms);
  t.Key(kKeyEnter, 2500ms);
  t.Key(kKeyEnter);  // ignored while the first line is awaited: still a key of run 2
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();
  const auto orders = Where(rows, "order");
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0].at("text"), orders[1].at("text"));
  const auto starts = Where(rows, "start_screen");
  ASSERT_EQ(starts.size(), 2u);
  // The start that ends run 1 begins run 2: its start screen, data files, seed and order are run 2's.
  for (const std::string event : {"start_screen", "seed", "order"}) {
    const auto of = Where(rows, event);
    ASSERT_EQ(of.size(), 2u) << event;
    EXPECT_EQ(of[0].at("run") + " " + of[1].at("run"), "1 2") << event;
  }
  const auto data = Where(rows, "data_file");
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[2].at("run"), "2");
  EXPECT_EQ(data[3].at("text"), data[1].at("text")) << "the same stim.txt";
  EXPECT_EQ(std::stod(starts[1].at("shown_ms")) - std::stod(starts[0].at("shown_ms")), 3000.0)
      << "a start's rows count from the session's start";
  std::vector<std::string> key_runs;
  for (const Row& k : Where(rows, "key")) key_runs.push_back(k.at("run") + "@" + k.at("key_ms"));
  EXPECT_EQ(key_runs, (std::vector<std::string>{"1@0.000", "2@0.000", "2@2500.000", "2@2500.000"}));
  EXPECT_EQ(Where(rows, "instruction").size(), 2u);
}

TEST(SessionRecord, TrivanStepsWithTheirTrialsAndDeadlines) {
  RecordedSession session(kTrivan);
  Harness<trivan::TForm1> t({1024, 768, 96}, "trivan", session.Listener());
  t.Key(kKeyEnter, 40000ms);
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();
  const auto words = Where(rows, "word");
  ASSERT_EQ(words.size(), trivan::trial_codes.size());
  const auto crosses = Where(rows, "cross");
  ASSERT_EQ(crosses.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].at("trial"), std::to_string(i + 1));
    EXPECT_EQ(crosses[i].at("trial"), std::to_string(i + 1));
    EXPECT_FALSE(words[i].at("text").empty());
    EXPECT_LT(std::stod(crosses[i].at("shown_ms")), std::stod(words[i].at("shown_ms")));
  }
  EXPECT_EQ(words[0].at("text"), words[2].at("text")) << "codes 1 2 1: the first and third trial show one word";
  EXPECT_NE(words[0].at("text"), words[1].at("text"));
  EXPECT_EQ(Where(rows, "end_screen").size(), 1u);
  const auto blanks = Where(rows, "blank");
  ASSERT_FALSE(blanks.empty());
  EXPECT_EQ(blanks[0].at("key_ms"), "");
  EXPECT_EQ(blanks[0].at("shown_ms"), "0.000") << "the Enter that starts the run clears the screen";
}

TEST(SessionRecord, AnErrorBoxIsARow) {
  WorkingFolder folder;  // no data files
  RecordedSession session(kNaldor);
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor", session.Listener());
  t.backend.DismissBox();
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();
  const auto boxes = Where(rows, "error_box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].at("run"), "1");
  EXPECT_EQ(boxes[0].at("text"), "ファイルが見つかりません.") << "the box's own text, in UTF-8";
}

// The data file mended while the error box is up: the repaint's start reads the new file, and the
// record says so, in that start's rows and in the facts of the run it began.
TEST(SessionRecord, EachStartRecordsTheDataFilesItRead) {
  NaldorFolder folder;
  const std::string good = sj("共通語\n本\n選択語\n兄の\n姉の\n表示時間\n700\n刺激の数\n3\n刺激\n1 一\n2 二\n1 三\n");
  folder.Write("stim.txt", sj("共通語\n本\n選択語\n兄の\n姉の\n表示時間\n0\n"));
  RecordedSession session(kNaldor, 3);
  Harness<naldor::TForm1> t({1024, 768, 96}, "naldor", session.Listener());
  ASSERT_EQ(t.backend.Boxes().size(), 1u) << "the display time 0 is refused";
  folder.Write("stim.txt", good);
  t.backend.DismissBox();
  t.backend.RepaintAll();
  t.Run(500ms);
  t.Key(kKeyEnter, 1000ms);
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();
  std::vector<std::string> stim;
  for (const Row& r : Where(rows, "data_file")) {
    if (r.at("text").rfind("stim.txt ", 0) == 0) stim.push_back(r.at("text"));
  }
  const std::string mended = "stim.txt " + shell::Sha256Hex(good) + " Shift-JIS (cp932)";
  ASSERT_GE(stim.size(), 2u);
  EXPECT_NE(stim.front(), mended);
  EXPECT_EQ(stim.back(), mended);
  const auto facts = session.Facts();
  EXPECT_EQ(facts.at("run 1 stim.txt"), shell::Sha256Hex(good) + " Shift-JIS (cp932)");
  EXPECT_NE(facts.at("stim.txt sha256"), shell::Sha256Hex(good)) << "the session's start read the broken file";
}

// A key row names the trial the program says the key came in, wherever it falls between steps.
TEST(SessionRecord, KeysNameTheTrialThatWasOnScreen) {
  RecordedSession session(kTrivan);
  Harness<trivan::TForm1> t({1024, 768, 96}, "trivan", session.Listener());
  // Steps every 1200 ms from the Enter: trial 1's word at 3600, trial 2's blank at 4800.
  t.Key(kKeyEnter, 4700ms);
  t.Key('A', 200ms);     // between trial 1's word and trial 2's blank
  t.Key('B', 40000ms);   // trial 2's blank on screen
  t.Key('C');            // the end screen
  t.Key(kKeyEscape);
  const std::vector<Row> rows = session.Rows();
  std::vector<std::string> keys;
  for (const Row& k : Where(rows, "key")) keys.push_back(k.at("key") + ":" + k.at("trial"));
  EXPECT_EQ(keys, (std::vector<std::string>{"13:", "65:1", "66:2", "67:", "27:"}));
}

}  // namespace
