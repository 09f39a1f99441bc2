// The command line of the four programs: what each accepts, its help and version texts, and what
// a start asks for. Pure logic: the program's entry prints what this hands back and applies it.
// Without arguments every program starts as it always has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/marker.h"

namespace shell {

// Exit codes shared by the programs (--check keeps its own 0/1/2, see shell/data_check.h).
inline constexpr int kExitOk = 0;            // the run ended with Escape (or --help, --version)
inline constexpr int kExitCannotStart = 1;   // no display, no window, no font: nothing was shown
inline constexpr int kExitUsage = 2;         // the command line was not understood
inline constexpr int kExitAfterErrorBox = 3;  // the run ended after an error box was shown
inline constexpr int kExitRecordFailed = 4;   // the record could not be written to the end, or trigger codes
                                              // could not all be sent (the run went on)
// A run ended by a signal: 128 + its number (platform/interrupt.h). --check's "cannot load",
// which a -C folder that cannot be entered gives too.
inline constexpr int kExitCheckCannotLoad = 2;

// What a program offers on its command line.
struct ProgramUsage {
  std::string name;                     // "sorbek"
  std::string purpose;                  // one line, UTF-8
  std::vector<std::string> data_files;  // read from the data folder; none for trivan and pellox
  bool has_check = false;               // --check
  bool has_window = true;               // false for pellox, the console program; a window program keeps a record
  bool has_seed = false;                // --seed N: the random order's seed
};

// The trigger line's pulse unless --trigger-pulse says otherwise, and the longest it may say.
inline constexpr int kDefaultTriggerPulseMs = 10;
inline constexpr int kLongestTriggerPulseMs = 1000;

// What a start asks for, once the command line was understood.
struct Options {
  bool check = false;                 // --check: report on the data files, open no window
  std::optional<std::string> folder;  // -C FOLDER: the data folder instead of the current one
  std::optional<std::string> record;  // --record FOLDER: keep a record of the session there
  std::string participant;            // --participant ID: names the record (empty: none given)
  std::optional<std::uint32_t> seed;  // --seed N
  bool present_immediately = false;   // --present immediate: steps go out at once, not on the refresh
                                      // (--present frame: on the refresh, the default)
  std::optional<platform::MarkerSpec> marker;   // --marker[=CORNER][:SIZE]: the light sensor's patch
  std::optional<std::string> trigger;           // --trigger PORT: each step's code on a trigger box's port
  int trigger_pulse_ms = kDefaultTriggerPulseMs;  // --trigger-pulse MS: the lines back to 0 after MS (0: never)
  std::optional<std::string> trigger_codes;     // --trigger-codes FILE: the codes' table changed by FILE
};

// What the entry does with the command line: go on with `options`, or print `out` (stdout) and
// `err` (stderr) and end with `exit_code`.
struct CommandLine {
  Options options;
  std::optional<int> exit_code;
  std::string out;  // UTF-8
  std::string err;  // UTF-8
};

// The package's version, as the Debian package and the Windows zip name it.
const char* Version();

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const ProgramUsage& usage);

// Reads the command line of a program, prints what it asks to print, and makes the folder of -C
// the current one (a folder that cannot be entered ends the program with kExitCannotStart, or with
// --check's kExitCheckCannotLoad). The entry returns `exit_code` at once when it is set.
CommandLine StartCommandLine(int argc, const char* const* argv, const ProgramUsage& usage);

// The value of --seed: a number 0 to 4294967295 in decimal digits; nothing when it is not one.
std::optional<std::uint32_t> ParseSeed(const std::string& text);

// The --help text and the one-line usage that follows a refused argument.
std::string HelpText(const ProgramUsage& usage);
std::string UsageLine(const ProgramUsage& usage);

}  // namespace shell
