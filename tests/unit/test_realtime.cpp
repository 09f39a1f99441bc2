// The scheduling decision for a run, for the rights an account may have, and the start-up note.
#include <gtest/gtest.h>

#include "platform/realtime.h"

namespace {

using platform::PlanScheduling;
using platform::SchedulingRights;

constexpr long long kMiB = 1LL << 20;

TEST(Scheduling, PlanForEachKindOfAccount) {
  SchedulingRights plain;  // an ordinary login: rtprio 0, memlock 8 MiB, nice limit 0
  plain.lock_limit_bytes = 8 * kMiB;
  plain.mapped_bytes = 300 * kMiB;

  struct Case {
    const char* name;
    SchedulingRights rights;
    bool lock;
    int realtime;
    int nice;
  };
  auto with = [&plain](auto change) {
    SchedulingRights r = plain;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"ordinary account: nothing to raise", plain, false, 0, 0},
      {"root or the right to raise priorities and lock memory: the middle priority",
       with([](SchedulingRights& r) { r.may_set_any_priority = r.may_lock_any_memory = true; }), true, 50, -20},
      {"the lab's limits file: rtprio 50, memlock unlimited, nice -10",
       with([](SchedulingRights& r) { r.realtime_limit = 50, r.lock_limit_bytes = -1, r.nice_limit = 30; }), true,
       50, -10},
      {"an rtprio limit above the middle still takes the middle",
       with([](SchedulingRights& r) { r.realtime_limit = 99; }), false, 50, 0},
      {"an rtprio limit below the middle is the priority",
       with([](SchedulingRights& r) { r.realtime_limit = 20; }), false, 20, 0},
      {"a memlock limit with room for what is mapped and more: locked",
       with([](SchedulingRights& r) { r.lock_limit_bytes = 600 * kMiB; }), true, 0, 0},
      {"a memlock limit too close to what is mapped: later mappings would fail, so not locked",
       with([](SchedulingRights& r) { r.lock_limit_bytes = 400 * kMiB; }), false, 0, 0},
      {"a sanitizer's terabytes of address space are never locked, even as root",
       with([](SchedulingRights& r) {
         r.may_lock_any_memory = r.may_set_any_priority = true;
         r.mapped_bytes = 20LL << 40;
       }),
       false, 50, -20},
      {"a nice limit lowers the nice value as far as it allows",
       with([](SchedulingRights& r) { r.nice_limit = 25; }), false, 0, -5},
      {"a nice limit that allows less than the current value changes nothing",
       with([](SchedulingRights& r) { r.nice = -5, r.nice_limit = 22; }), false, 0, -5},
      {"a program started at nice 10 goes back to 0 when the limit allows it",
       with([](SchedulingRights& r) { r.nice = 10, r.nice_limit = 20; }), false, 0, 0},
      {"a system whose real-time range is 1..32",
       with([](SchedulingRights& r) { r.may_set_any_priority = true, r.highest_realtime = 32; }), false, 16, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::SchedulingPlan plan = PlanScheduling(c.rights);
    EXPECT_EQ(plan.lock_memory, c.lock);
    EXPECT_EQ(plan.realtime_priority, c.realtime);
    EXPECT_EQ(plan.nice, c.nice);
  }
}

TEST(Scheduling, NoteOnlyWithoutRealtimeAndSaysHowToGrantIt) {
  SchedulingRights plain;
  EXPECT_EQ(platform::SchedulingNote("sorbek", plain, {true, 50, 0}), "");

  const std::string refused = platform::SchedulingNote("sorbek", plain, {false, 0, 0});
  EXPECT_EQ(refused.rfind("note (sorbek): no real-time priority (this account's rtprio limit is 0)", 0), 0u) << refused;
  EXPECT_NE(refused.find("memory not locked"), std::string::npos);
  EXPECT_NE(refused.find("packaging/limits.d/stimulus-realtime.conf"), std::string::npos);
  EXPECT_NE(refused.find("/etc/security/limits.d/"), std::string::npos);
  EXPECT_EQ(refused.find('\n'), std::string::npos) << "one line";

  SchedulingRights granted;
  granted.realtime_limit = 50;
  const std::string denied = platform::SchedulingNote("trivan", granted, {true, 0, -10});
  EXPECT_NE(denied.find("(the system refused it), nice -10, memory locked"), std::string::npos) << denied;
}

}  // namespace
