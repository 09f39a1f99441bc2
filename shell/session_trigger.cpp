// The trigger line between the application and the record.
#include "shell/session_trigger.h"

#include <cstdio>
#include <utility>

#include "platform/text_codec.h"

namespace shell {
namespace {

// A record row's text is cp932: what has no cp932 form becomes '?'.
std::string Cp932Of(const std::string& utf8) {
  // Each call appends what it can encode and returns how many code points it took. For "a", an
  // emoji and "b", the first call stops at 1, a '?' is added, and encoding resumes at 2, giving
  // "a?b".
  const std::u32string text = platform::CodePointsFromUtf8(utf8);
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t stop = from + platform::EncodeCp932Strict(std::u32string_view(text).substr(from), out);
    if (stop >= text.size()) break;
    out += '?';
    from = stop + 1;
  }
  return out;
}

// A turn with one mark and no key or times, so the summary and the failure notice reach the record
// through the same Turn call as everything else.
platform::SessionTurn Fact(const std::string& utf8) {
  platform::SessionTurn turn;
  turn.marks.emplace_back("trigger", Cp932Of(utf8));
  return turn;
}

}  // namespace

// The output, clock and record are not owned and must outlive this object, whose destructor may
// still use them. `record` may be null.
TriggerSession::TriggerSession(platform::TriggerOutput& output, TriggerCodes codes, std::string program,
                               std::string port, const platform::Clock& clock, platform::SessionListener* record)
    : output_(output),
      codes_(std::move(codes)),
      program_(std::move(program)),
      port_(std::move(port)),
      clock_(clock),
      record_(record) {}

TriggerSession::~TriggerSession() {
  if (ended_) return;
  output_.Finish();
  Forward(true);
}

void TriggerSession::WindowShown(const std::string& present_source) {
  if (record_) record_->WindowShown(present_source);
}

// Only the ticket is stored here. Whether and when the code went out is filled in later by
// Resolve.
void TriggerSession::KeyRead(platform::SessionTurn& turn) {
  if (!turn.key) return;
  if (const auto code = codes_.ForKey(*turn.key)) {
    turn.key_trigger = platform::SentTrigger{*code, output_.Send(*code, clock_.Now()), std::nullopt, false};
  }
}

void TriggerSession::Presenting(platform::SessionTurn& turn, std::optional<platform::TimePoint> due, bool reported) {
  const platform::SessionMark* shown = turn.ShownMark();
  if (!shown) return;
  // A known due time schedules the code for it. Without one, the code goes out now if no report
  // will come, and otherwise waits under ticket 0.
  if (const auto code = codes_.ForStep(*shown)) {
    // Ticket 0: sent once the report comes (Turn).
    const std::uint64_t ticket = due || !reported ? output_.Send(*code, due.value_or(clock_.Now())) : 0;
    turn.step_trigger = platform::SentTrigger{*code, ticket, std::nullopt, false};
  }
}

void TriggerSession::Turn(const platform::SessionTurn& turn) {
  waiting_.push_back(turn);
  // Ticket 0 marks a code not handed over yet, so Send must not return 0 for a real one, or that
  // code would be sent twice.
  if (auto& step = waiting_.back().step_trigger; step && step->ticket == 0) {
    step->ticket = output_.Send(step->code, clock_.Now());
  }
  Forward(false);
}

void TriggerSession::Idle(platform::TimePoint now, std::optional<platform::TimePoint> next) {
  // Comes before the record's Idle so that turns released now can be written in the same pause.
  Forward(false);
  if (record_) record_->Idle(now, next);
}

// Once `known` is set the outcome is not asked for again. Known with `sent` empty means the code
// did not go out.
bool TriggerSession::Resolve(platform::SentTrigger& trigger, bool finished) {
  if (trigger.known) return true;
  if (const auto outcome = output_.Take(trigger.ticket)) {
    trigger.sent = outcome->sent;
    trigger.known = true;
  } else if (finished) {
    trigger.known = true;  // the line is closed: never sent
  }
  return trigger.known;
}

// Stops at the first turn with an open outcome, even if later ones are settled, so the record gets
// turns in their original order. With `all` set nothing stays open and the queue empties.
void TriggerSession::Forward(bool all) {
  while (!waiting_.empty()) {
    platform::SessionTurn& turn = waiting_.front();
    const bool key_known = !turn.key_trigger || Resolve(*turn.key_trigger, all);
    const bool step_known = !turn.step_trigger || Resolve(*turn.step_trigger, all);
    if (!key_known || !step_known) return;
    const bool unsent = (turn.key_trigger && !turn.key_trigger->sent) || (turn.step_trigger && !turn.step_trigger->sent);
    // Told before the turn is passed on, so the notice stands just ahead of the first row whose
    // code was not sent.
    if (unsent) TellFailure();
    Count(turn);
    if (record_) record_->Turn(turn);
    waiting_.pop_front();
  }
}

void TriggerSession::Count(const platform::SessionTurn& turn) {
  for (const auto* trigger : {&turn.key_trigger, &turn.step_trigger}) {
    if (!*trigger) continue;
    if (!(*trigger)->sent) {
      ++not_sent_;
      continue;
    }
    ++sent_;
    if (trigger != &turn.step_trigger || !turn.presented) continue;
    // For a step shown at 100.0 ms, a code at 101.5 is late and one at 98.7 is early; exactly 1 ms
    // off is neither. Key codes have no refresh to compare with and are only counted as sent.
    const auto off = *(*trigger)->sent - *turn.presented;
    if (off > kTriggerTolerance) ++late_;
    if (off < -kTriggerTolerance) ++early_;
  }
}

void TriggerSession::TellFailure() {
  if (failure_told_) return;
  failure_told_ = true;
  std::string why = output_.Failure();
  if (why.empty()) why = "the line was closed";
  std::fprintf(stderr, "%s: %s -- トリガーのコードはこれ以降送っていません (no trigger codes sent from here on)\n",
               program_.c_str(), why.c_str());
  // Goes straight to the record, past waiting_, and so lands before the turns still queued.
  if (record_) record_->Turn(Fact("no codes sent from the next row on: " + why));
}

std::string TriggerSession::Summary() const {
  std::string text = "trigger: " + std::to_string(sent_) + " codes sent on " + port_ + "; " + std::to_string(late_) +
                     " more than 1 ms after the refresh that showed their step, " + std::to_string(early_) +
                     " more than 1 ms before it";
  if (not_sent_ > 0) text += "; " + std::to_string(not_sent_) + " not sent";
  return text;
}

bool TriggerSession::End(const std::string& present_summary) {
  // Set first so that the destructor does not finish the line again. Finish must precede
  // Forward(true), which takes any outcome still missing as not sent.
  ended_ = true;
  output_.Finish();
  Forward(true);
  if (!output_.Failure().empty()) TellFailure();  // a clear of the lines that failed, with no code after it
  const std::string summary = Summary();
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), summary.c_str());
  bool kept = true;
  if (record_) {
    // The summary needs the final counts, so it follows Forward, and it must reach the record
    // before End closes it.
    record_->Turn(Fact(summary));
    kept = record_->End(present_summary);
  }
  return kept && not_sent_ == 0 && !failure_told_;
}

void TriggerSession::Interrupted(const std::string& how) {
  if (record_) record_->Interrupted(how);
}

}  // namespace shell
