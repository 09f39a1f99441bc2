// Rows of the session record from the application's turns, and the session's facts.
#include "shell/session_record.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "platform/trigger_port.h"
#include "shell/data_encoding.h"
#include "shell/line_reader.h"
#include "shell/sha256.h"

namespace shell {
namespace {

// Turn branches on this: a fact mark becomes a row without times that carries the current step
// number, while any other mark can advance the step and gets the turn's times.
bool IsFact(const platform::SessionMark& mark) { return mark.IsFact(); }

// A row of run `run` with its place and what it names; every time and count of it empty until set.
RecordRow Row(int run, int step, int trial, int stimulus, std::string event, std::string text) {
  RecordRow row;
  row.run = run;
  row.step = step;
  row.trial = trial;
  row.stimulus = stimulus;
  row.event = std::move(event);
  row.text = std::move(text);
  return row;
}

// Mirrors how origin_ moves: BeginStart sets it back to the session's start, and Turn moves it to
// the run's Enter. Change either one and this text has to change with it.
constexpr char kTimeUnit[] =
    "ms from the run's Enter; the rows of a start (start_screen, data_file, seed, order, and keys and boxes before "
    "its Enter) from the start of the session";

}  // namespace

// Builds the list in the order the facts are to appear. The constructor calls it while creating
// record_, so every data file is read whole before the record exists.
SessionFacts FactsOf(const SessionStart& start) {
  SessionFacts facts;
  facts.emplace_back("program", start.usage.name);
  facts.emplace_back("version", shell::Version());
  facts.emplace_back("started", IsoDateTime(start.local_time));
  facts.emplace_back("participant", platform::SystemTextToUtf8(start.options.participant));
  // Arguments are joined by single spaces without quoting, so one argument "a b" reads the same
  // here as the two arguments "a" and "b".
  std::string line = start.usage.name;
  for (const std::string& arg : start.command_line) line += " " + platform::SystemTextToUtf8(arg);
  facts.emplace_back("command_line", line);
  // Tests the optional, not the list: with no page there is no such fact, while a page whose query
  // was fully used gives the fact with an empty value.
  if (start.page_query_ignored) {
    std::string names;
    for (const std::string& name : *start.page_query_ignored) names += (names.empty() ? "" : ", ") + name;
    facts.emplace_back("page_query_ignored", names);
  }
  facts.emplace_back("data_folder", platform::SystemTextToUtf8(platform::CurrentDirectory()));
  for (const std::string& name : start.usage.data_files) {
    std::string bytes;
    // An unreadable file does not stop the session. It still gets both of its facts, the hash
    // empty and the error in place of the encoding.
    if (const int error = platform::ReadWholeFile(name, bytes); error != 0) {
      facts.emplace_back(name + " sha256", "");
      facts.emplace_back(name + " encoding", "読めません (cannot read): " + platform::SystemErrorText(error));
      continue;
    }
    facts.emplace_back(name + " sha256", Sha256Hex(bytes));
    facts.emplace_back(name + " encoding", TextEncodingName(DetectEncoding(bytes).encoding));
  }
  if (!start.usage.data_files.empty()) {
    facts.emplace_back("data_files",
                       "the sha256 and encoding above: as read at the session's start; what each run read: the "
                       "rows \"run N <file>\" at the end of this file, and each start's data_file rows in the record");
  }
  if (start.options.trigger) {
    facts.emplace_back("trigger", platform::SystemTextToUtf8(*start.options.trigger) + ", " +
                                      platform::kTriggerPortSettings + ", lines back to 0 " +
                                      (start.options.trigger_pulse_ms > 0
                                           ? std::to_string(start.options.trigger_pulse_ms) + " ms after each code"
                                           : std::string("only by the next code")));
    facts.emplace_back("trigger_codes", start.trigger_codes);
  }
  facts.emplace_back("screen_width", std::to_string(start.screen.Width));
  facts.emplace_back("screen_height", std::to_string(start.screen.Height));
  facts.emplace_back("pixels_per_inch", std::to_string(start.screen.PixelsPerInch));
  // A description of the priority wins when there is one. Without it, an empty note means
  // real-time and a note means normal.
  facts.emplace_back("priority", !start.priority.empty()          ? start.priority
                                 : start.priority_note.empty() ? "real-time"
                                                                : "normal");
  if (start.usage.has_seed) {
    facts.emplace_back("seed", start.options.seed ? std::to_string(*start.options.seed) + " (--seed)"
                                                  : "each start draws its own (rows with event seed)");
  }
  facts.emplace_back("time_unit", kTimeUnit);
  facts.emplace_back("key_ms", start.key_time_source);
  return facts;
}

// start.options.record must be set, since it is dereferenced here. If record_ throws, nothing
// after it runs. The data file names are copied, so the recorder does not depend on `start`
// afterwards.
SessionRecorder::SessionRecorder(const SessionStart& start)
    : record_(*start.options.record, start.usage.name, start.options.participant, start.local_time, FactsOf(start)),
      data_files_(start.usage.data_files),
      session_origin_(start.started),
      origin_(start.started) {
  KeepDataFileReads();
}

// Measured from origin_ as it stands at the call, so origin_ must be settled before a row's times
// are filled in: with the Enter at 5000 ms, a step shown at 5016.7 ms gives 16.7. Times before the
// origin come out negative.
double SessionRecorder::Ms(platform::TimePoint t) const {
  return std::chrono::duration<double, std::milli>(t - origin_).count();
}

// The run number moves on only if the current run had its Enter. The first start stays run 1, a
// second start screen without an Enter between is still run 1, and a start after that run's Enter
// is run 2.
void SessionRecorder::BeginStart(const std::map<std::string, std::string>& reads) {
  if (run_begun_) ++run_;
  run_begun_ = false;
  step_ = trial_ = stimulus_ = 0;
  origin_ = session_origin_;
  onsets_.clear();
  // What this start read (the program reads its data files at each start, up to the first it
  // cannot load).
  start_data_.clear();
  // One entry per data file in the order of data_files_, because later code pairs the two lists by
  // index.
  for (const std::string& name : data_files_) {
    const auto read = reads.find(name);
    start_data_.push_back(read != reads.end() ? read->second : "読んでいません (not read at this start)");
  }
}

void SessionRecorder::Turn(const platform::SessionTurn& turn) {
  const std::map<std::string, std::string> reads = TakeDataFileReads();
  const platform::SessionMark* ends_reading = nullptr;
  const platform::SessionMark* key_mark = nullptr;
  // This pass comes before any row is built: the key's row needs the new run number and origin if
  // the key starts a run, and the marks that say which trial and stimulus it belongs to.
  for (const platform::SessionMark& mark : turn.marks) {
    if (mark.starts_run) {
      // After a start screen run_begun_ is false and the number BeginStart settled on is kept. A
      // run that begins straight after another takes the next number.
      if (run_begun_) ++run_;
      run_begun_ = true;
      step_ = trial_ = stimulus_ = 0;
      // The key that starts the run becomes time 0, so its own row has key_ms 0. Without a key the
      // presented time serves, and failing that the origin stays.
      origin_ = turn.key ? turn.key_time : turn.presented.value_or(origin_);
      onsets_.clear();
      // Copied now because the next start clears start_data_. The second bound covers a run begun
      // before any start screen, when that list is still empty.
      for (std::size_t i = 0; i < data_files_.size() && i < start_data_.size(); ++i) {
        run_data_.emplace_back("run " + std::to_string(run_) + " " + data_files_[i], start_data_[i]);
      }
    }
    if (mark.ends_reading) ends_reading = &mark;
    if (mark.event == "key") key_mark = &mark;
  }
  // The key's row goes in ahead of the rows of what it led to, and step_ has not advanced yet, so
  // it carries the number of the step before (0 for the key that starts a run).
  if (turn.key) {
    // The key's trial and stimulus as the program marked them; none when it marked none.
    RecordRow key = Row(run_, step_, 0, 0, "key", "");
    key.key = *turn.key;
    key.key_ms = Ms(turn.key_time);
    AddTrigger(key, turn.key_trigger);
    if (key_mark) {
      key.trial = key_mark->trial;
      key.stimulus = key_mark->stimulus;
    }
    if (ends_reading) {
      key.trial = ends_reading->trial;
      key.stimulus = ends_reading->stimulus;
      // The onset was stored by an earlier turn: a sentence shown at 1200 ms and ended by a key at
      // 1850 ms gives 650. If no onset was stored in this run, the reading time stays empty.
      if (auto onset = onsets_.find(ends_reading->stimulus); onset != onsets_.end()) {
        key.reading_time_ms = std::chrono::duration<double, std::milli>(turn.key_time - onset->second).count();
      }
    }
    record_.Add(key);
  }
  bool stepped = false;
  for (const platform::SessionMark& mark : turn.marks) {
    if (mark.event == "key") continue;
    const bool start = mark.event == "start_screen";
    // Has to come before Row and Ms, which use the run, step and origin it resets. The key's row
    // above was already added under the previous run.
    if (start) BeginStart(reads);
    RecordRow row = Row(run_, step_, mark.trial, mark.stimulus, mark.event, platform::Cp932ToUtf8(mark.text));
    if (!IsFact(mark)) {
      // Marks of one turn share one step number: after step 4, two marks shown together are both 5
      // and the next turn's is 6. A start screen stays at step 0.
      if (!stepped && !start) ++step_;
      stepped = true;
      row.step = step_;
      trial_ = mark.trial;
      stimulus_ = mark.stimulus;
      if (turn.deadline) row.deadline_ms = Ms(*turn.deadline);
      if (turn.presented) row.shown_ms = Ms(*turn.presented);
      if (turn.frame) {
        row.frame = turn.frame;
        row.frames_late = turn.frames_late;
        row.frames_planned = turn.frames_planned;
        row.frames_shown = turn.frames_shown;
      }
      if (turn.planned) row.planned_ms = Ms(*turn.planned);
      if (turn.shown_alone) row.shown_alone = *turn.shown_alone ? 1 : 0;
      // Compares addresses, so `mark` must stay a reference into turn.marks. A turn has a single
      // step code, and this puts it on one row instead of repeating it on every mark's.
      if (&mark == turn.ShownMark()) AddTrigger(row, turn.step_trigger);
      if (mark.event == "sentence" && turn.presented) onsets_[mark.stimulus] = *turn.presented;
    }
    record_.Add(row);
    // These rows follow their start_screen row, with step 0 and no times.
    if (start) {
      for (std::size_t i = 0; i < data_files_.size() && i < start_data_.size(); ++i) {
        record_.Add(Row(run_, 0, 0, 0, "data_file", data_files_[i] + " " + start_data_[i]));
      }
    }
  }
  // Comes after the marks, so the box takes the step, trial and stimulus this turn has just set.
  if (turn.box) {
    RecordRow box = Row(run_, step_, trial_, stimulus_, "error_box", platform::Cp932ToUtf8(*turn.box));
    box.shown_ms = Ms(turn.box_time);
    record_.Add(box);
    Write();  // the session may end here; what led to the box is kept
  }
}

// A code without a sent time still goes in the row, with trigger_ms left empty, which is how an
// unsent code shows.
void SessionRecorder::AddTrigger(RecordRow& row, const std::optional<platform::SentTrigger>& trigger) const {
  if (!trigger) return;
  row.trigger = trigger->code;
  if (trigger->sent) row.trigger_ms = Ms(*trigger->sent);
}

// With the next tick 10 ms away the rows are written. With 3 ms left they stay in memory for a
// later call. No next tick at all also means write.
void SessionRecorder::Idle(platform::TimePoint now, std::optional<platform::TimePoint> next) {
  if (!next || *next - now >= kWriteMargin) Write();
}

// Flush keeps returning false once the record has failed, so failure_told_ limits the message to
// one. End shares the flag.
void SessionRecorder::Write() {
  if (record_.Flush() || failure_told_) return;
  failure_told_ = true;
  std::fprintf(stderr, "%s\n", record_.Failure().c_str());
}

// Only remembered here; End turns it into the last row.
void SessionRecorder::Interrupted(const std::string& how) { interrupted_ = how; }

void SessionRecorder::WindowShown(const std::string& present_source) {
  record_.AddFacts({{"shown_ms", present_source}});
}

// The closing rows and the facts must go in before Close, which closes both files. The result is
// taken after Close so that a failure there counts too.
bool SessionRecorder::End(const std::string& present_summary) {
  if (!present_summary.empty()) {
    record_.Add(Row(run_, 0, 0, 0, "presents", present_summary));
  }
  if (!interrupted_.empty()) record_.Add(Row(run_, 0, 0, 0, "interrupted", interrupted_));
  record_.Flush();
  if (!present_summary.empty()) run_data_.emplace_back("presents", present_summary);
  record_.AddFacts(run_data_);
  record_.Close();
  if (record_.Failed() && !failure_told_) {
    failure_told_ = true;
    std::fprintf(stderr, "%s\n", record_.Failure().c_str());
  }
  return !record_.Failed();
}

// A RecordError from the constructor passes through to the caller, so the path is announced only
// for a record that was opened.
std::unique_ptr<platform::SessionListener> OpenRecord(const SessionStart& start) {
  auto recorder = std::make_unique<SessionRecorder>(start);
  std::fprintf(stderr, "%s: 記録 (record): %s\n", start.usage.name.c_str(),
               platform::SystemTextToUtf8(recorder->Path()).c_str());
  return recorder;
}

}  // namespace shell
