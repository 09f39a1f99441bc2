// The trigger line of a session (--trigger PORT): puts each step's code on the line at the refresh
// planned for the step, and a key's code when the program reads the key (TriggerCodes gives the
// codes), and tells the record what went out when. It stands between the application and the
// record (when one was asked for): each turn goes on to the record once its codes are out, with
// their times in it. A line that fails is said on stderr once and in the record at the place it
// failed; the session's end then says the codes were not all sent (exit code 4).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/session.h"
#include "platform/trigger_line.h"
#include "shell/trigger_codes.h"

namespace shell {

// Codes more than this far from the refresh that showed their step are counted at the end.
inline constexpr auto kTriggerTolerance = std::chrono::milliseconds(1);

class TriggerSession final : public platform::SessionListener {
 public:
  // `port`: the port's name as given, for the messages. `record`: told every turn on (none: no
  // record). `clock`: the backend's, the one the codes' times are on.
  TriggerSession(platform::TriggerOutput& output, TriggerCodes codes, std::string program, std::string port,
                 const platform::Clock& clock, platform::SessionListener* record);
  // A session ended by a fatal error: what is still waiting goes on to the record, which keeps it.
  ~TriggerSession() override;
  TriggerSession(const TriggerSession&) = delete;
  TriggerSession& operator=(const TriggerSession&) = delete;

  void WindowShown(const std::string& present_source) override;
  void KeyRead(platform::SessionTurn& turn) override;
  // A present for a refresh not known yet (before the display's first reports) sends its code when
  // its report comes, never before the refresh that shows it.
  void Presenting(platform::SessionTurn& turn, std::optional<platform::TimePoint> due, bool reported) override;
  void Turn(const platform::SessionTurn& turn) override;
  void Idle(platform::TimePoint now, std::optional<platform::TimePoint> next) override;
  // Sends what is still due, then tells the record the rest and the summary (Summary, as a fact
  // row). False when the record failed or a code was not sent.
  bool End(const std::string& present_summary) override;
  void Interrupted(const std::string& how) override;

  // What was sent: "trigger: N codes on PORT, ...", with the codes more than kTriggerTolerance
  // after or before the refresh that showed their step, and the codes not sent.
  std::string Summary() const;

 private:
  // Hands on the turns whose codes are out, in order (all of them once the line is finished).
  void Forward(bool all);
  bool Resolve(platform::SentTrigger& trigger, bool finished);
  void Count(const platform::SessionTurn& turn);
  // The line failed: said once, on stderr and in the record before the first code not sent.
  void TellFailure();

  platform::TriggerOutput& output_;
  TriggerCodes codes_;
  std::string program_;
  std::string port_;
  const platform::Clock& clock_;
  platform::SessionListener* record_;
  std::deque<platform::SessionTurn> waiting_;
  bool failure_told_ = false;
  bool ended_ = false;
  long long sent_ = 0;
  long long not_sent_ = 0;
  long long late_ = 0;   // sent more than kTriggerTolerance after the refresh that showed the step
  long long early_ = 0;  // ... before it (the step came a refresh late)
};

}  // namespace shell
