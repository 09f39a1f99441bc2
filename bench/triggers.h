// A run's trigger codes from both sides: what the trigger box stand-in (tests/e2e/trigger_box.py)
// logged as each byte arrived on its pseudo-terminal (CLOCK_MONOTONIC), and what the program's
// record says went out when (its trigger and trigger_ms columns, in ms from the run's Enter).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/damage_log.h"

namespace bench {

// One byte as the stand-in saw it arrive: "<CLOCK_MONOTONIC ns> <byte>" a line.
struct PortByte {
  Nanoseconds time = 0;
  int byte = 0;
};
// Throws std::runtime_error naming a line it cannot read.
std::vector<PortByte> ReadTriggerBoxLog(std::istream& in);

// A record row with a code, in the record's order.
struct RecordedTrigger {
  std::string run;
  std::string event;  // "key" for a key's code
  int code = 0;
  std::optional<int> key;  // the key of a key row (13 Enter, 27 Escape)
  std::optional<double> trigger_ms, shown_ms, planned_ms;
};
struct TriggerRecord {
  std::vector<RecordedTrigger> codes;  // the rows with a code
  std::string summary;                 // the text of the closing "trigger" row, empty without one
};
// Reads the record (CSV as the program writes it, columns by the header's names). Throws
// std::runtime_error for a record without the needed columns.
TriggerRecord ReadTriggerRecord(std::istream& in);

// The codes logged against the record's. The codes (the bytes other than 0) are paired with the
// record's rows in order; the times need them all the same. Enter's code puts both on one clock:
// its arrival less its trigger_ms is the run's origin on CLOCK_MONOTONIC. From then on, in Enter's
// run, for each step's code (its row has a shown_ms):
struct TriggerTimes {
  std::size_t logged = 0;    // codes the stand-in logged
  std::size_t recorded = 0;  // rows with a code
  // The first pair whose codes differ, or the place where one side ran out: none when the two
  // are the same.
  std::optional<std::size_t> first_difference;
  bool has_enter = false;                     // a key row for Enter with a code
  std::vector<double> arrival_minus_shown_ms;  // arrival − origin − shown_ms
  std::vector<double> sent_minus_planned_ms;   // trigger_ms − planned_ms, the rows with both
  std::vector<Nanoseconds> step_arrivals;      // the steps' codes' arrivals, in order
};
TriggerTimes CompareTriggers(const std::vector<RecordedTrigger>& recorded, const std::vector<PortByte>& log);

// The steps' codes' arrivals against the screen changes the damage recorder saw (both on
// CLOCK_MONOTONIC): each arrival paired with the nearest onset within `window_ms`, each onset once.
struct ArrivalsVsSeen {
  std::size_t unmatched = 0;
  std::vector<double> arrival_minus_onset_ms;  // of the pairs
};
ArrivalsVsSeen CompareArrivalsWithSeen(const std::vector<Nanoseconds>& arrivals, const std::vector<Nanoseconds>& onsets,
                                       double window_ms);

}  // namespace bench
