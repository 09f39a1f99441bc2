// Codes on a trigger line at given times: each code goes out on the trigger port at the moment
// asked for (a thread of its own sleeps until shortly before it, then watches the clock to it), and
// the lines go back to 0 a pulse later. What went out when is kept for whoever asked, by ticket.
// A port that fails (unplugged) sends nothing more, says why, and every code from then on is told
// as not sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/trigger_port.h"

namespace platform {

// What became of one code: out at `sent` (on the steady clock), or not sent (none): the port had
// failed by then.
struct TriggerOutcome {
  std::optional<TimePoint> sent;
};

// Where a session's codes go: the trigger line of a run, or what a test keeps.
class TriggerOutput {
 public:
  virtual ~TriggerOutput() = default;
  // Puts `code` (1 to 255) on the lines at `at` (one that has passed: at once). Returns its ticket.
  virtual std::uint64_t Send(std::uint8_t code, TimePoint at) = 0;
  // What became of `ticket` once it is known (taken: asked once).
  virtual std::optional<TriggerOutcome> Take(std::uint64_t ticket) = 0;
  // Why the port stopped taking codes (UTF-8; empty while it works).
  virtual std::string Failure() const = 0;
  // Sends what is still due, sets the lines back to 0 (after the last code's pulse) and closes the
  // port. Nothing is sent after.
  virtual void Finish() = 0;
};

class TriggerLine final : public TriggerOutput {
 public:
  // The lines are set back to 0 `pulse` after each code (zero: they stay set until the next code).
  // A code due before the lines were set back replaces the one on them.
  TriggerLine(std::unique_ptr<TriggerPort> port, std::chrono::milliseconds pulse);
  ~TriggerLine() override;
  TriggerLine(const TriggerLine&) = delete;
  TriggerLine& operator=(const TriggerLine&) = delete;

  std::uint64_t Send(std::uint8_t code, TimePoint at) override;
  std::optional<TriggerOutcome> Take(std::uint64_t ticket) override;
  std::string Failure() const override;
  void Finish() override;

  // The thread sleeps until this long before a code's time and watches the clock from there: a
  // sleep on a loaded machine wakes up to about this late.
  static constexpr auto kFinalApproach = std::chrono::microseconds(1500);

 private:
  struct Pending {
    std::uint64_t ticket;
    std::uint8_t code;
  };
  void Run();
  // Writes `byte`, unlocked; false when the port failed (its failure kept).
  bool Write(std::unique_lock<std::mutex>& lock, std::uint8_t byte);

  std::unique_ptr<TriggerPort> port_;
  const std::chrono::milliseconds pulse_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<TimePoint, Pending> pending_;  // by the time each is due
  std::optional<TimePoint> clear_at_;          // when the lines go back to 0
  bool lines_set_ = false;
  std::map<std::uint64_t, TriggerOutcome> outcomes_;
  std::uint64_t next_ticket_ = 1;
  std::string failure_;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace platform
