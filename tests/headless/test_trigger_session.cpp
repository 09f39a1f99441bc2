// The trigger line of whole runs on the virtual clock: each step's code sent for the refresh
// planned for it, a key's as it is read, the record's trigger and trigger_ms beside each row, and a
// line that fails mid-run said in the record and at the end.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/keys.h"
#include "shell/session_trigger.h"
#include "tests/support/recorded_session.h"
#include "tests/support/run_for.h"
#include "trivan/trivana.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using platform::kKeyEnter;
using platform::kKeyEscape;

constexpr std::chrono::nanoseconds kSixtyHz{16'666'667};
const shell::ProgramUsage kTrivan{"trivan", "", {}, false, true};

// A trigger line on the virtual clock: a code goes out exactly at its time, and what became of it
// is known only once that time has come. From code `fail_from` on, the port has gone.
class VirtualLine final : public platform::TriggerOutput {
 public:
  VirtualLine(const platform::Clock& clock, std::size_t fail_from) : clock_(clock), fail_from_(fail_from) {}

  std::uint64_t Send(std::uint8_t code, platform::TimePoint at) override {
    const std::uint64_t ticket = ++tickets_;
    at = std::max(at, clock_.Now());
    if (sent.size() >= fail_from_) {
      failure_ = "unplugged";
      due_[ticket] = {at, std::nullopt};
    } else {
      sent.push_back({code, at});
      due_[ticket] = {at, at};
    }
    return ticket;
  }
  std::optional<platform::TriggerOutcome> Take(std::uint64_t ticket) override {
    const auto found = due_.find(ticket);
    if (found == due_.end() || (!finished_ && clock_.Now() < found->second.first)) return std::nullopt;
    platform::TriggerOutcome outcome{found->second.second};
    due_.erase(found);
    return outcome;
  }
  std::string Failure() const override { return failure_; }
  void Finish() override { finished_ = true; }

  std::vector<std::pair<int, platform::TimePoint>> sent;

 private:
  const platform::Clock& clock_;
  std::size_t fail_from_;
  std::uint64_t tickets_ = 0;
  std::map<std::uint64_t, std::pair<platform::TimePoint, std::optional<platform::TimePoint>>> due_;
  std::string failure_;
  bool finished_ = false;
};

// trivan through to its end on a 60 Hz display (or presenting at once), with its record and a
// trigger line between them.
struct TriggeredRun {
  explicit TriggeredRun(bool refresh, std::size_t fail_from = 1000)
      : record(kTrivan), line(backend.Time(), fail_from),
        trigger(line, shell::TriggerCodes::Defaults(), "trivan", "COM3", backend.Time(), record.Listener()),
        app(backend, "trivan") {
    if (refresh) backend.SetRefresh(kSixtyHz);
    app.SetListener(&trigger);
    form = std::make_unique<trivan::TForm1>(app);
    app.Start(*form);
    RunFor(backend, app, 1000ms);
    backend.PressKey(kKeyEnter);
    RunFor(backend, app, 40000ms);
    backend.PressKey(kKeyEscape);
    RunFor(backend, app, 100ms);
  }
  std::vector<Row> Rows(bool kept = true) {
    EXPECT_EQ(trigger.End(""), kept);
    return record.Rows();
  }

  platform::HeadlessBackend backend;
  RecordedSession record;
  VirtualLine line;
  shell::TriggerSession trigger;
  platform::Application app;
  std::unique_ptr<trivan::TForm1> form;
};

int Code(const Row& r) { return r.at("trigger").empty() ? 0 : std::stoi(r.at("trigger")); }

TEST(TriggerSession, EachStepsCodeForItsRefreshAndEachKeysAsItIsRead) {
  for (const bool refresh : {true, false}) {
    SCOPED_TRACE(refresh ? "on a 60 Hz display" : "presented at once");
    TriggeredRun run(refresh);
    const std::vector<Row> rows = run.Rows();
    std::vector<int> in_rows;
    std::size_t words = 0;
    for (const Row& r : rows) {
      if (r.at("event") == "trigger") continue;
      const std::string& event = r.at("event");
      const std::map<std::string, int> kinds = {{"start_screen", 200}, {"blank", 201}, {"cross", 202}, {"end_screen", 205}};
      if (event == "key") {
        EXPECT_EQ(Code(r), r.at("key") == "13" ? 250 : 251);
        EXPECT_EQ(r.at("trigger_ms"), r.at("key_ms")) << "sent as the key was read";
      } else if (event == "word") {
        EXPECT_EQ(Code(r), 110 + (trivan::trial_codes[words++] - '0')) << "the code of the word's item";
      } else if (kinds.count(event)) {
        EXPECT_EQ(Code(r), kinds.at(event)) << event;
      }
      if (Code(r) == 0) continue;
      in_rows.push_back(Code(r));
      if (event == "key") continue;
      // Sent for the refresh planned for the step, which showed it on this display; at once, as the
      // present returned; before the display's refresh is known (the start screen), once its report
      // came: on this display at the refresh that showed it.
      if (!r.at("planned_ms").empty()) {
        EXPECT_EQ(r.at("trigger_ms"), r.at("planned_ms")) << event;
      }
      EXPECT_EQ(r.at("trigger_ms"), r.at("shown_ms")) << event;
    }
    EXPECT_EQ(words, trivan::trial_codes.size());
    std::vector<int> on_line;
    for (const auto& [code, at] : run.line.sent) on_line.push_back(code);
    EXPECT_EQ(on_line, in_rows) << "every code on the line is in the record, in its order";
    const Row& summary = rows.at(rows.size() - 1);
    EXPECT_EQ(summary.at("event"), "trigger");
    EXPECT_EQ(summary.at("text"), "trigger: " + std::to_string(in_rows.size()) +
                                      " codes sent on COM3; 0 more than 1 ms after the refresh that showed their step, "
                                      "0 more than 1 ms before it");
  }
}

TEST(TriggerSession, ALineThatFailsMidRunIsSaidWhereItFailedAndAtTheEnd) {
  TriggeredRun run(true, 6);  // Enter and five steps' codes go out, then the port is gone
  const std::vector<Row> rows = run.Rows(false);
  std::size_t failed_at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].at("event") == "trigger" && rows[i].at("text").starts_with("no codes sent")) failed_at = i;
  }
  ASSERT_GT(failed_at, 0u) << "no row says where the line failed";
  EXPECT_EQ(rows[failed_at].at("text"), "no codes sent from the next row on: unplugged");
  std::size_t sent = 0, not_sent = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (Code(rows[i]) == 0) continue;
    const bool out = !rows[i].at("trigger_ms").empty();
    EXPECT_EQ(out, i < failed_at) << "row " << i << " " << rows[i].at("event");
    (out ? sent : not_sent)++;
  }
  EXPECT_EQ(sent, 6u);
  EXPECT_GT(not_sent, 0u);
  EXPECT_TRUE(rows.back().at("text").ends_with("; " + std::to_string(not_sent) + " not sent")) << rows.back().at("text");
}

}  // namespace
