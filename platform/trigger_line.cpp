// The trigger line's thread.
#include "platform/trigger_line.h"

#include <utility>

namespace platform {

// The thread starts in the last initializer: thread_ is declared last, so everything Run touches
// is already constructed.
TriggerLine::TriggerLine(std::unique_ptr<TriggerPort> port, std::chrono::milliseconds pulse)
    : port_(std::move(port)), pulse_(pulse), thread_([this] { Run(); }) {}

TriggerLine::~TriggerLine() { Finish(); }

// A refused code still gets a ticket, its empty outcome stored at once, so Take answers for it
// like any other.
std::uint64_t TriggerLine::Send(std::uint8_t code, TimePoint at) {
  std::lock_guard lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  if (!failure_.empty() || finishing_) {
    outcomes_[ticket] = TriggerOutcome{};
  } else {
    pending_.emplace(at, Pending{ticket, code});
    // The new code may be due before the one the thread is sleeping towards.
    wake_.notify_one();
  }
  return ticket;
}

std::optional<TriggerOutcome> TriggerLine::Take(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  const auto found = outcomes_.find(ticket);
  if (found == outcomes_.end()) return std::nullopt;
  TriggerOutcome outcome = found->second;
  outcomes_.erase(found);
  return outcome;
}

std::string TriggerLine::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Blocks until the codes still pending have gone out at their own times, or the port fails. The
// join happens outside the lock because Run needs the mutex to end; a repeated call finds nothing
// to join.
void TriggerLine::Finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

// Entered and left with the lock held, but pending_ can grow while the port takes the byte.
bool TriggerLine::Write(std::unique_lock<std::mutex>& lock, std::uint8_t byte) {
  lock.unlock();
  std::string failure;
  try {
    port_->Write(byte);
  } catch (const TriggerPortError& e) {
    failure = e.what();
  }
  lock.lock();
  if (failure.empty()) return true;
  failure_ = failure;
  // The code being written has already left pending_, so Run records its outcome itself.
  for (const auto& [at, code] : pending_) outcomes_[code.ticket] = TriggerOutcome{};
  pending_.clear();
  clear_at_.reset();
  return false;
}

void TriggerLine::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // At the end, once the last code's pulse is over.
    if (!failure_.empty() || (finishing_ && pending_.empty() && !clear_at_)) break;
    std::optional<TimePoint> next = clear_at_;
    // On a tie the code wins over the clearing, so it replaces the old one with no 0 between.
    if (!pending_.empty() && (!next || pending_.begin()->first <= *next)) next = pending_.begin()->first;
    if (!next) {
      wake_.wait(lock);
      continue;
    }
    const TimePoint due = *next;
    if (SteadyClock::now() < due - kFinalApproach) {
      wake_.wait_until(lock, due - kFinalApproach);
      continue;  // a code given meanwhile may be due first
    }
    lock.unlock();
    while (SteadyClock::now() < due) std::this_thread::yield();
    lock.lock();
    // Looked up afresh, since Send may have added an earlier code during the unlocked watch.
    if (!pending_.empty() && pending_.begin()->first <= due) {
      const Pending code = pending_.begin()->second;
      pending_.erase(pending_.begin());
      if (!Write(lock, code.code)) {
        outcomes_[code.ticket] = TriggerOutcome{};
        break;
      }
      outcomes_[code.ticket] = TriggerOutcome{SteadyClock::now()};
      lines_set_ = true;
      clear_at_.reset();
      // The pulse counts from the finished write: due at 100 ms, written by 102, a 10 ms pulse
      // ends at 112.
      if (pulse_ > std::chrono::milliseconds::zero()) clear_at_ = SteadyClock::now() + pulse_;
    } else if (clear_at_ && *clear_at_ <= due + kFinalApproach) {
      clear_at_.reset();
      if (!Write(lock, 0)) break;
      lines_set_ = false;
    }
  }
  // The session is over: the lines are left at 0 when the port still takes bytes (without a pulse,
  // the last code is cleared now).
  if (failure_.empty() && lines_set_) {
    lines_set_ = false;
    Write(lock, 0);
  }
}

}  // namespace platform
