// The scheduling decision for a run, for the rights an account may have, and the start-up note.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/linux/realtime_plan.h"
#include "tests/support/source_tree.h"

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

// The limits the lab's file grants to its group: "@group - item value" lines, as pam_limits reads
// them ("unlimited" as -1).
struct GrantedLimits {
  std::string group;
  long rtprio = 0, nice = 0;
  long long memlock = 0;
};

GrantedLimits ReadLimitsFile(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  GrantedLimits granted;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string domain, type, item, value;
    if (!(fields >> domain >> type >> item >> value) || domain[0] == '#') continue;
    EXPECT_EQ(domain[0], '@') << "granted to a group: " << line;
    granted.group = domain.substr(1);
    const long long number = value == "unlimited" ? -1 : std::stoll(value);
    if (item == "rtprio") granted.rtprio = static_cast<long>(number);
    if (item == "memlock") granted.memlock = number;
    if (item == "nice") granted.nice = static_cast<long>(number);
  }
  return granted;
}

// The record's priority fact: what the run got, in a few words.
TEST(Scheduling, SummaryIsShort) {
  SchedulingRights plain;
  SchedulingRights limit_granted = plain;
  limit_granted.realtime_limit = 50;
  const struct {
    SchedulingRights rights;
    platform::SchedulingOutcome outcome;
    const char* summary;
  } cases[] = {
      {limit_granted, {true, 50, 0}, "fifo 50, memory locked"},
      {limit_granted, {false, 20, 0}, "fifo 20, memory not locked"},
      {plain, {false, 0, 0}, "normal, nice 0, memory not locked: no limits file"},
      {limit_granted, {true, 0, -10}, "normal, nice -10, memory locked: refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SchedulingSummary(c.rights, c.outcome), c.summary);
}

// Every note says what the run lacks, with the outcome's own nice value and memory state, and how to
// grant it: a file of the source tree to copy into /etc/security/limits.d/, whose limits, once
// granted, give the plan real-time priority and locked memory.
TEST(Scheduling, NoteSaysWhatWasMissingAndTheGrantThatGivesIt) {
  SchedulingRights plain;  // an ordinary login
  plain.lock_limit_bytes = 8 * kMiB;
  plain.mapped_bytes = 300 * kMiB;
  SchedulingRights limit_granted = plain;
  limit_granted.realtime_limit = 50;
  SchedulingRights administrator = plain;
  administrator.may_set_any_priority = true;

  struct Case {
    const char* name;
    SchedulingRights rights;
    platform::SchedulingOutcome outcome;
    const char* says;  // what follows "note (sorbek): no real-time priority"; nullptr: no note
  } cases[] = {
      {"real-time priority had: no note", plain, {true, 50, 0}, nullptr},
      {"real-time priority had without locked memory: no note", limit_granted, {false, 20, 0}, nullptr},
      {"an ordinary account", plain, {false, 0, 0},
       " (this account's rtprio limit is 0), nice 0, memory not locked: "},
      {"a granted limit the system refused (a container)", limit_granted, {true, 0, -10},
       " (the system refused it), nice -10, memory locked: "},
      {"the administrator refused all the same", administrator, {false, 0, -20},
       " (the system refused it), nice -20, memory not locked: "},
  };
  // "To grant it, copy INSTALLED (SOURCE in the sources) to TARGET, add the experiment account to the
  // group it names, and log in again." at the end of the note: the three paths, or nothing.
  const auto grant = [](const std::string& note) -> std::optional<std::array<std::string, 3>> {
    const std::string head = "To grant it, copy ", in_sources = " in the sources) to ",
                      tail = ", add the experiment account to the group it names, and log in again.";
    const std::size_t at = note.find(head);
    if (at == std::string::npos || !note.ends_with(tail)) return std::nullopt;
    const std::string paths = note.substr(at + head.size(), note.size() - tail.size() - at - head.size());
    const std::size_t open = paths.find(" ("), middle = paths.find(in_sources);
    if (open == std::string::npos || middle == std::string::npos || middle < open) return std::nullopt;
    return std::array<std::string, 3>{paths.substr(0, open), paths.substr(open + 2, middle - open - 2),
                                      paths.substr(middle + in_sources.size())};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string note = platform::SchedulingNote("sorbek", c.rights, c.outcome);
    if (c.says == nullptr) {
      EXPECT_EQ(note, "");
      continue;
    }
    // Japanese first, for the lab; the same file named in both.
    EXPECT_EQ(note.rfind("注意 (sorbek): リアルタイム優先度を得られませんでした。", 0), 0u) << note;
    const std::size_t english = note.find(" -- note (sorbek): no real-time priority");
    ASSERT_NE(english, std::string::npos) << note;
    const std::string says = std::string("note (sorbek): no real-time priority") + c.says;
    EXPECT_EQ(note.substr(english + 4, says.size()), says) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
    const auto paths = grant(note);
    ASSERT_TRUE(paths.has_value()) << note;
    const std::string& installed = (*paths)[0];
    const std::string& source = (*paths)[1];
    EXPECT_EQ((*paths)[2], "/etc/security/limits.d/");
    // The package installs the source file at the place named (scripts/package), and the Japanese
    // part names it too.
    EXPECT_EQ(installed, "/usr/share/doc/stimulus-programs/stimulus-realtime.conf");
    EXPECT_NE(note.find(installed + " を /etc/security/limits.d/ にコピー"), std::string::npos) << note;
    const std::string package_script = testing_support::ReadBytes(testing_support::SourceTree() / "scripts" / "package");
    EXPECT_NE(package_script.find("\"$ROOT/" + source + "\" \"$doc/stimulus-realtime.conf\""), std::string::npos);

    // The file the note names, as a lab finds it beside the programs' sources.
    const GrantedLimits granted = ReadLimitsFile((testing_support::SourceTree() / source).string());
    EXPECT_FALSE(granted.group.empty());
    SchedulingRights member = plain;  // the same account, in the group
    member.realtime_limit = granted.rtprio;
    member.lock_limit_bytes = granted.memlock;
    member.nice_limit = 20 - granted.nice;  // pam_limits: RLIMIT_NICE is 20 - the nice value
    const platform::SchedulingPlan plan = PlanScheduling(member);
    EXPECT_EQ(plan.realtime_priority, 50) << "the middle of the range";
    EXPECT_TRUE(plan.lock_memory);
    EXPECT_LT(plan.nice, 0) << "a fallback better than an ordinary account's";
  }
}

}  // namespace
