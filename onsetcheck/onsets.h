// onsetcheck's analysis: the step changes a light sensor saw (a sound card's recording of a
// photodiode on the --marker patch, or a microcontroller's list of times), paired with the steps of
// a session's record, and what the pairs say about the monitor: its constant lag, the jitter
// around it, steps it never showed or showed for longer or shorter than the record says.
// Pure logic over bytes and numbers; the program (main.cpp) reads the files and writes the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace onsetcheck {

// A change of light the sensor saw, on the recording's clock.
struct Edge {
  double ms = 0;
  int polarity = 0;  // +1 the signal rose, -1 it fell, 0 not known
};

// One step of the record: a turn that changed what is shown (the marker flipped in its present).
struct RecordStep {
  int run = 0;
  int step = 0;
  std::string event;
  double shown_ms = 0;            // on the run's own timeline (ms from the run's Enter)
  std::optional<long long> frame;  // the display's refresh, when the record has it
};

// What a recording file held: the sensor's edges, and the instants both clocks know: key presses
// it logged (a microcontroller that pressed the keys itself), or the onsets of the sounds on a WAV
// file's key channel (a microphone by the keyboard: the Enter's click).
struct Recording {
  std::vector<Edge> edges;
  std::vector<double> keys;
  std::vector<double> key_sounds;
  int channels = 0;                // the WAV file's channels (0: a list of times)
  int channel = 0;                 // the sensor's (0: the first)
  std::optional<int> key_channel;  // the key's sound's, when one was asked for
  std::string note;  // what was read (format, rate, length), for the report
};

// --- reading (every function refuses bad input with a message in `error`, never throws) ---

// The record's steps, all runs, in the file's order: rows with a step number and a shown_ms, one
// per (run, step). Columns are found by name in the header; a UTF-8 byte order mark, quoted
// fields and columns unknown here are accepted.
bool ReadRecord(const std::string& bytes, std::vector<RecordStep>& steps, std::string& error);

// One channel (0: the first) of a WAV file: PCM 16, 24 or 32 bits, or 32-bit float; mono or more
// channels. A data chunk cut short is read as far as it goes (`note` says so).
struct Wave {
  double rate = 0;
  int channels = 0;
  std::vector<float> samples;  // -1 .. 1
  std::string note;
};
bool ReadWave(const std::string& bytes, int channel, Wave& wave, std::string& error);

// A microcontroller's list: one time in ms per line, an optional header line, optionally a second
// column: 1/0, high/low, rise/fall, +/- (the edge's direction), or "key" (a key it pressed).
bool ReadTimes(const std::string& bytes, Recording& recording, std::string& error);

// Either kind, told apart by the WAV file's "RIFF" mark. `key_channel` (a WAV file's, not the
// sensor's): the channel that holds the keyboard's sound, read into `key_sounds`.
bool ReadRecording(const std::string& bytes, int channel, Recording& recording, std::string& error,
                   std::optional<int> key_channel = std::nullopt);

// --- detection ---

// The step changes in a sensor's signal: each jump between the low and the high level (either
// way; a recording through a sound card's input, which lets only changes through, works too), timed
// where it crosses the middle between the level before it and the level it reaches, interpolated
// between samples. Noise is judged from the signal itself; a jump must stand well above it.
std::vector<Edge> DetectEdges(const std::vector<float>& samples, double rate);

// The onsets of the sounds in a microphone's signal (a key's click): where the signal, rid of its
// hum and level, first stands well above the room's noise, interpolated between samples. A sound
// ends when the signal has stayed under that for 100 ms, so a press and its rattle, or a release
// soon after, are one sound; the onset is the first.
std::vector<double> DetectSounds(const std::vector<float>& samples, double rate);

// --- pairing and the fit ---

struct Options {
  std::optional<int> run;             // the run to check (default: the one with most steps)
  std::optional<double> sync_ms;      // the recording's time of the run's Enter (its time 0)
  std::optional<double> refresh_ms;   // the display's refresh (default: from the record's frames, else 60 Hz)
};

struct PairedStep {
  RecordStep step;
  std::optional<Edge> edge;         // none: the sensor saw no change for this step
  double residual_ms = 0;           // the edge against the fit (with its direction's own lag)
  bool off_refresh = false;         // shown half a refresh or more from where the fit puts it
};

struct DurationDiff {
  RecordStep step;
  double recorded_ms = 0;  // the step's duration as the record has it (its next step's shown_ms - its own)
  double measured_ms = 0;  // as the sensor saw it
};

// Where the instant both clocks know came from.
enum class SyncFrom { none, option, key_row, key_sound };

// The lags a common instant admits, from the run's Enter on the recording: a time read off a
// recording by hand may be a little late; no monitor lags half a second.
constexpr double kLagBelowSync = 20;
constexpr double kLongestLag = 500;

struct Report {
  int run = 0;
  double refresh_ms = 0;
  std::size_t edges_seen = 0;  // in the whole recording
  std::vector<PairedStep> steps;   // every step of the run, paired or not
  std::vector<Edge> extra;         // changes within the run's span that no step explains
  std::size_t paired = 0;
  std::size_t missing = 0;
  // The fit: recording ms = offset + scale · record ms (+ the falling edges' own shift).
  double offset_ms = 0;
  double scale = 1;
  double falling_shift_ms = 0;
  bool has_polarity = false;
  std::optional<double> sync_ms;  // the recording's time of the run's time 0, when known
  SyncFrom sync_from = SyncFrom::none;
  // What the recording had for it (what the report advises when there is no lag).
  int channels = 0;  // a WAV file's (0: a list of times)
  int channel = 0;
  std::optional<int> key_channel;
  std::size_t key_sounds = 0;  // on the key channel, in the whole recording
  std::optional<double> lag_ms;   // the mean lag (all edges); by direction when the edges have one
  std::optional<double> lag_rising_ms;
  std::optional<double> lag_falling_ms;
  double jitter_sd_ms = 0;  // over the steps within half a refresh of the fit
  double p99_ms = 0;        // 99th percentile of |residual| over the same steps
  std::size_t off_refresh = 0;
  std::vector<DurationDiff> duration_differs;
};

// Pairs the run's steps with the recording's edges and fits the two clocks; false (with `error`)
// when there is nothing to pair.
bool Analyse(const std::vector<RecordStep>& record, const Recording& recording, const Options& options,
             Report& report, std::string& error);

// --- the report ---

enum class Lang { ja, en };
std::string TextReport(const Report& report, Lang lang);
std::string JsonReport(const Report& report);
std::string SvgPlot(const Report& report, Lang lang);

}  // namespace onsetcheck
