// The trigger codes' table and its file, and the trigger line's thread on a port that keeps what it
// was given: the codes in the order of their times, the pulse's clear, a port that fails.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/keys.h"
#include "platform/trigger_line.h"
#include "shell/trigger_codes.h"

namespace {

using namespace std::chrono_literals;
using platform::SessionMark;
using shell::ReadTriggerCodes;
using shell::TriggerCodes;

// Items count from 0: Word(0) is the first word and Word(9) the last with a code, the same
// numbering a codes file uses in its "word 3" entries.
SessionMark Word(int item) {
  SessionMark mark("word", "w", 1);
  mark.item = item;
  return mark;
}

TEST(TriggerCodes, TheDefaultsGiveEachKindItemAndStimulusItsOwnCode) {
  const TriggerCodes codes = TriggerCodes::Defaults();
  struct Case {
    SessionMark mark;
    std::optional<int> code;
  };
  // By default a word's code is 110 plus its item, so item 9 gives 119, and a sentence's code is
  // its stimulus number, the fourth argument: 1 and 3 in the third place make no difference. Word
  // -1 and sentence 0 lie just below their ranges and must give no code rather than a neighbour's.
  const Case cases[] = {
      {SessionMark("start_screen"), 200}, {SessionMark("blank"), 201},      {SessionMark("cross", "+", 1), 202},
      {SessionMark("instruction", "i"), 203}, {SessionMark("prompt", "p"), 204}, {SessionMark("end_screen"), 205},
      {Word(0), 110},                      {Word(9), 119},                   {Word(-1), std::nullopt},
      {SessionMark("sentence", "s", 1, 1), 1}, {SessionMark("sentence", "s", 3, 100), 100},
      {SessionMark("sentence", "s", 3, 0), std::nullopt}, {SessionMark("error_box"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto code = codes.ForStep(c.mark);
    EXPECT_EQ(code ? std::optional<int>(*code) : std::nullopt, c.code) << c.mark.event << " " << c.mark.item;
  }
  EXPECT_EQ(codes.ForKey(platform::kKeyEnter), 250);
  EXPECT_EQ(codes.ForKey(platform::kKeyEscape), 251);
  EXPECT_EQ(codes.ForKey(platform::kKeySpace), std::nullopt) << "only Enter and Escape have codes";
}

TEST(TriggerCodes, AFileChangesTheEntriesItNamesAndLeavesTheRest) {
  // One text holds the forms a file may come in: a byte order mark, CRLF and LF endings, an empty
  // line, runs of blanks and a tab, a remark after an entry, and a last line without a newline.
  // The # must follow \xBF directly, since a hex digit there would be read as part of the escape.
  const auto read = ReadTriggerCodes(
      "\xEF\xBB\xBF# a lab's codes\r\n"
      "start_screen 1\r\n"
      "\r\n"
      "  word   3\t33   # item 3\n"
      "sentence 12 0\n"
      "escape 255");
  ASSERT_TRUE(read.codes) << (read.errors.empty() ? "" : read.errors[0]);
  const TriggerCodes& codes = *read.codes;
  EXPECT_EQ(codes.ForStep(SessionMark("start_screen")), 1);
  EXPECT_EQ(codes.ForStep(Word(3)), 33);
  EXPECT_EQ(codes.ForStep(Word(4)), 114) << "a default kept";
  EXPECT_EQ(codes.ForStep(SessionMark("sentence", "s", 1, 12)), std::nullopt) << "0: no code";
  EXPECT_EQ(codes.ForKey(platform::kKeyEscape), 255);
  const auto lines = codes.Lines();
  EXPECT_EQ(lines.front(), "start_screen 1");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "sentence 12 0"), 0) << "an entry that sends nothing is not listed";
}

TEST(TriggerCodes, EveryLineThatCannotBeTakenIsSaidByItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"fixation 3", "1 行目: 'fixation' は表にありません"},
      {"blank", "blank takes one code"},
      {"blank 1 2", "blank takes one code"},
      {"word 3", "word takes a number and a code"},
      {"blank 256", "the code '256' is not a number 0 to 255"},
      {"blank -1", "the code '-1' is not a number 0 to 255"},
      {"blank 0x10", "'0x10'"},
      {"word 10 5", "the word number '10' is not 0 to 9"},
      {"sentence 0 5", "the sentence number '0' is not 1 to 100"},
      {"sentence 101 5", "'101'"},
      {"\n\nblank 1\nblank 2", "4 行目: blank は二度目です"},
      {"word 1 5\nword 01 6", "word 1 is given twice"},
  };
  for (const Case& c : cases) {
    const auto read = ReadTriggerCodes(c.text);
    EXPECT_FALSE(read.codes) << c.text;
    // An assertion, as the next line reads errors[0]; its failure ends the test with the remaining
    // cases untried.
    ASSERT_EQ(read.errors.size(), 1u) << c.text;
    EXPECT_NE(read.errors[0].find(c.error), std::string::npos) << read.errors[0];
  }
  // The refused "blank x" does not count as blank's entry, otherwise "blank 3" would add a third
  // error for being given twice.
  EXPECT_EQ(ReadTriggerCodes("nope 1\nblank x\nblank 3").errors.size(), 2u) << "every error, not the first alone";
  EXPECT_TRUE(ReadTriggerCodes("").codes) << "an empty file: the defaults";
}

// A port that keeps each byte with the time it was given; it fails from byte `fail_at` on.
class KeptPort final : public platform::TriggerPort {
 public:
  struct Byte {
    std::uint8_t value;
    platform::TimePoint at;
  };
  // The record and its mutex belong to the caller and must outlive the port, which lets a test
  // read the bytes after handing the port over.
  KeptPort(std::vector<Byte>& kept, std::mutex& mutex, std::size_t fail_at) : kept_(kept), mutex_(mutex), fail_at_(fail_at) {}
  void Write(std::uint8_t byte) override {
    std::lock_guard lock(mutex_);
    // A refused byte is not kept, so the size stays at fail_at_ and later writes fail as well.
    // With fail_at 1 the first byte finds size 0 and is kept, the second finds 1 and throws.
    if (kept_.size() >= fail_at_) throw platform::TriggerPortError("unplugged");
    kept_.push_back({byte, platform::SteadyClock::now()});
  }

 private:
  std::vector<Byte>& kept_;
  std::mutex& mutex_;
  std::size_t fail_at_;
};

struct Line {
  explicit Line(std::chrono::milliseconds pulse, std::size_t fail_at = 1000)
      : line(std::make_unique<KeptPort>(kept, mutex, fail_at), pulse) {}
  std::vector<KeptPort::Byte> Bytes() {
    // The copy is made before the lock is released, so the caller can walk it while the line's
    // thread goes on writing.
    std::lock_guard lock(mutex);
    return kept;
  }
  // The record and mutex are declared before the line so that they exist when its port takes
  // references to them, and are destroyed only after the line is gone.
  std::vector<KeptPort::Byte> kept;
  std::mutex mutex;
  platform::TriggerLine line;
};

std::vector<int> Values(const std::vector<KeptPort::Byte>& bytes) {
  std::vector<int> values;
  for (const auto& b : bytes) values.push_back(b.value);
  return values;
}

TEST(TriggerLine, CodesGoOutInTheOrderOfTheirTimesNeverBeforeAndTheLinesAreClearedAfterEach) {
  Line t(5ms);
  const auto now = platform::SteadyClock::now();
  // Sent out of order on purpose: 2, 1, 3 go in and 3, 1, 2 must come out, which only the times
  // can explain.
  const auto late = t.line.Send(2, now + 60ms);
  const auto early = t.line.Send(1, now + 20ms);
  const auto passed = t.line.Send(3, now - 1s);  // due already: at once
  // The bytes are compared right after this, so Finish has to wait for the code due at 60 ms and
  // for its clear.
  t.line.Finish();
  EXPECT_EQ(Values(t.Bytes()), (std::vector<int>{3, 0, 1, 0, 2, 0}));
  const auto one = t.line.Take(early), two = t.line.Take(late), three = t.line.Take(passed);
  // Two levels are checked: whether there is an outcome for the ticket, and whether it holds a
  // time of sending.
  ASSERT_TRUE(one && one->sent && two && two->sent && three && three->sent);
  EXPECT_GE(*one->sent, now + 20ms);
  EXPECT_GE(*two->sent, now + 60ms);
  const auto bytes = t.Bytes();
  // Bytes alternate between code and clear, so steps of two compare the pairs 0 and 1, 2 and 3, 4
  // and 5.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    EXPECT_GE(bytes[i + 1].at - bytes[i].at, 5ms) << "a clear before its pulse is over, the last one too: " << i;
  }
  EXPECT_FALSE(t.line.Take(early)) << "an outcome is taken once";
  EXPECT_TRUE(t.line.Failure().empty());
}

TEST(TriggerLine, WithoutAPulseTheLinesStaySetUntilTheNextCodeAndAreClearedAtTheEnd) {
  Line t(0ms);
  const auto now = platform::SteadyClock::now();
  t.line.Send(7, now);
  t.line.Send(8, now + 10ms);
  // The single 0 expected below comes from here, as a pulse of 0 sets no clear between 7 and 8.
  t.line.Finish();
  EXPECT_EQ(Values(t.Bytes()), (std::vector<int>{7, 8, 0}));
}

TEST(TriggerLine, ACodeDueBeforeTheClearReplacesTheOneOnTheLines) {
  // The clear of 7 would fall at 50 ms, but 8 is due at 10 ms, so no 0 may appear between them.
  Line t(50ms);
  const auto now = platform::SteadyClock::now();
  t.line.Send(7, now);
  t.line.Send(8, now + 10ms);
  t.line.Finish();
  EXPECT_EQ(Values(t.Bytes()), (std::vector<int>{7, 8, 0}));
}

TEST(TriggerLine, APortThatFailsSendsNothingMoreAndSaysWhy) {
  Line t(0ms, 1);  // the first byte goes out, the second fails
  const auto now = platform::SteadyClock::now();
  const auto first = t.line.Send(1, now);
  const auto second = t.line.Send(2, now + 5ms);
  const auto third = t.line.Send(3, now + 10ms);
  // The failure is known once the second code's time has come.
  while (t.line.Failure().empty()) std::this_thread::sleep_for(1ms);
  // Sent with the failure already known, this code must still get a ticket whose outcome can be
  // taken.
  const auto after = t.line.Send(4, platform::SteadyClock::now());
  t.line.Finish();
  // No closing 0 either: the port refuses the clear as it does the codes.
  EXPECT_EQ(Values(t.Bytes()), (std::vector<int>{1}));
  EXPECT_EQ(t.line.Failure(), "unplugged");
  const auto one = t.line.Take(first);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->sent);
  // Three ways of not being sent: refused by the port, still waiting when it failed, and given
  // after the failure.
  for (auto ticket : {second, third, after}) {
    const auto outcome = t.line.Take(ticket);
    ASSERT_TRUE(outcome) << ticket;
    EXPECT_FALSE(outcome->sent) << "told as not sent: " << ticket;
  }
}

}  // namespace
