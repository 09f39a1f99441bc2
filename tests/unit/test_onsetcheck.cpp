// onsetcheck on recordings made here from records with a known monitor: a record written as the
// programs write it, the patch's changes put on a recording clock with a known lag, jitter, drift,
// dropped and held frames and flickers, drawn as a sensor's signal (slow rise, noise, a sound card
// that lets only changes through) into a WAV file or a microcontroller's list; and files that are
// not what they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "onsetcheck/onsets.h"
#include "shell/record.h"

namespace {

using onsetcheck::Edge;

constexpr double kRefresh = 1000.0 / 60.0;

// The monitor and the sensor of one made-up session.
struct Monitor {
  const char* name;
  double lag_ms = 0;         // from the record's shown_ms to the middle of the patch's change
  double falling_extra_ms = 0;  // a darkening change comes this much later still
  double jitter_sd_ms = 0;
  double drift_ppm = 0;      // the recording's clock runs this much fast
  std::set<int> unseen;      // steps (0-based) whose change never reached the screen
  std::set<int> held;        // steps shown a refresh late (the frame before held once more)
  bool flicker = false;      // two changes in the middle of a long step that no step made
  double rise_tau_ms = 0.2;  // the change's first-order rise
  double noise = 0.01;       // noise SD, as a share of the change
  bool ac_coupled = false;   // a sound card's input: only changes pass (20 Hz)
  int bits = 16;             // 16, 24, or 32 (float)
  int channels = 1;          // the sensor on the last one
  double stop_after_ms = 0;  // the recording stops this long after the run's start (0: goes on)
};

// A run of 120 steps of 3 to 72 refreshes, 60 Hz; the record's CSV as the programs write it, with
// key rows and the start screen before the run.
struct Session {
  std::vector<double> shown;  // run 1's steps' shown_ms
  std::string csv;
};

Session MakeSession(unsigned seed) {
  Session s;
  std::mt19937 random(seed);
  const int lengths[] = {3, 5, 12, 30, 72};
  std::uint64_t frame = 5000;
  s.csv = shell::CsvHeader();
  shell::RecordRow start;
  start.run = 0;
  start.step = 1;
  start.event = "start_screen";
  start.shown_ms = 12.0;
  start.frame = 4000;
  s.csv += shell::CsvRow("P01", start);
  shell::RecordRow key;
  key.run = 1;
  key.event = "key";
  key.key = 13;
  key.key_ms = 0.0;
  s.csv += shell::CsvRow("P01", key);
  const double origin = static_cast<double>(frame) * kRefresh - 7.3;  // the Enter, between refreshes
  for (int i = 0; i < 120; ++i) {
    frame += i == 0 ? 1 : static_cast<std::uint64_t>(lengths[random() % 5]);
    shell::RecordRow row;
    row.run = 1;
    row.step = i + 1;
    row.trial = i / 3 + 1;
    row.event = i % 3 == 0 ? "blank" : i % 3 == 1 ? "cross" : "word";
    row.text = i % 3 == 2 ? "りんご, \"赤\"" : "";
    row.shown_ms = static_cast<double>(frame) * kRefresh - origin;
    row.deadline_ms = *row.shown_ms - 1;
    row.frame = frame;
    row.frames_late = 0;
    s.shown.push_back(std::round(*row.shown_ms * 1000) / 1000);
    s.csv += shell::CsvRow("P01", row);
    if (i == 60) s.csv += shell::CsvRow("P01", key);  // a key in mid-run: not a step
  }
  return s;
}

constexpr double kSync = 2345.6;  // the recording's time of the run's Enter

// The patch's changes on the recording's clock, in order, each with its direction.
std::vector<Edge> Changes(const Session& s, const Monitor& m, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> jitter(0, m.jitter_sd_ms > 0 ? m.jitter_sd_ms : 1);
  const double scale = 1 + m.drift_ppm * 1e-6;
  std::vector<Edge> edges{{kSync - 3000, 1}};  // the start screen, before the run
  int level = 1;
  bool flickered = false;
  for (int i = 0; i < static_cast<int>(s.shown.size()); ++i) {
    double t = kSync + m.lag_ms + scale * s.shown[static_cast<std::size_t>(i)];
    if (m.jitter_sd_ms > 0) t += jitter(random);
    if (m.held.count(i)) t += kRefresh;
    if (m.unseen.count(i)) continue;
    level = -level;
    if (level < 0) t += m.falling_extra_ms;
    edges.push_back({t, level});
    const auto next = static_cast<std::size_t>(i) + 1;
    if (m.flicker && !flickered && i >= 60 && next < s.shown.size() && s.shown[next] - s.shown[next - 1] > 450) {
      edges.push_back({t + 200, -level});
      edges.push_back({t + 240, level});
      flickered = true;
    }
  }
  return edges;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The sensor's signal at 48 kHz in a WAV file.
std::string Wav(const std::vector<Edge>& edges, const Monitor& m, unsigned seed) {
  constexpr double kRate = 48000;
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, m.noise);
  double end_ms = edges.back().ms + 500;
  if (m.stop_after_ms > 0) end_ms = kSync + m.stop_after_ms;
  const auto n = static_cast<std::size_t>(end_ms / 1000 * kRate);
  std::vector<double> y(n, 0.0);
  const double shift = m.rise_tau_ms * std::log(2.0);  // the change starts so that its middle is on time
  std::size_t k = 0;         // changes begun by now
  std::size_t settled = 0;   // changes long complete ...
  double before = 0;         // ... and the level they left
  std::vector<double> begun;  // when each change began
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * 1000 / kRate;
    while (k < edges.size() && edges[k].ms - shift <= t) begun.push_back(edges[k++].ms - shift);
    while (settled < k && t - begun[settled] > 40 * m.rise_tau_ms) before += edges[settled++].polarity;
    // Each change under way: a first-order response from the level before it to the next.
    double level = before;
    for (std::size_t j = settled; j < k; ++j) {
      level += edges[j].polarity * (1 - std::exp(-(t - begun[j]) / m.rise_tau_ms));
    }
    y[i] = level;
  }
  if (m.ac_coupled) {
    const double rc = 1 / (2 * std::numbers::pi * 20), dt = 1 / kRate, alpha = rc / (rc + dt);
    double previous_in = y[0], out = 0;
    for (double& v : y) {
      out = alpha * (out + v - previous_in);
      previous_in = v;
      v = out;
    }
  } else {
    for (double& v : y) v -= 0.5;
  }
  std::string data;
  for (double v : y) {
    const double sample = std::max(-0.99, std::min(0.99, 0.4 * (v + noise(random))));
    for (int c = 0; c < m.channels; ++c) {
      const double value = c + 1 == m.channels ? sample : 0.3;  // the other channels hold something else
      if (m.bits == 16) {
        Put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))), 2);
      } else if (m.bits == 24) {
        Put(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 8388607))), 3);
      } else {
        float f = static_cast<float>(value);
        std::uint32_t raw = 0;
        std::memcpy(&raw, &f, 4);
        Put(data, raw, 4);
      }
    }
  }
  const int width = m.bits / 8;
  std::string wav = "RIFF";
  Put(wav, 4 + 8 + 16 + 8 + 8 + data.size(), 4);
  wav += "WAVE";
  wav += "LIST";  // a chunk before the format, as recorders write
  Put(wav, 4, 4);
  wav += "INFO";
  wav += "fmt ";
  Put(wav, 16, 4);
  Put(wav, m.bits == 32 ? 3 : 1, 2);
  Put(wav, static_cast<std::uint64_t>(m.channels), 2);
  Put(wav, 48000, 4);
  Put(wav, static_cast<std::uint64_t>(48000 * width * m.channels), 4);
  Put(wav, static_cast<std::uint64_t>(width * m.channels), 2);
  Put(wav, static_cast<std::uint64_t>(m.bits), 2);
  wav += "data";
  Put(wav, data.size(), 4);
  return wav + data;
}

onsetcheck::Report Check(const std::string& record_csv, const std::string& recording, int channel,
                         onsetcheck::Options options = {}) {
  std::vector<onsetcheck::RecordStep> steps;
  std::string error;
  EXPECT_TRUE(onsetcheck::ReadRecord(record_csv, steps, error)) << error;
  onsetcheck::Recording rec;
  EXPECT_TRUE(onsetcheck::ReadRecording(recording, channel, rec, error)) << error;
  onsetcheck::Report report;
  EXPECT_TRUE(onsetcheck::Analyse(steps, rec, options, report, error)) << error;
  return report;
}

std::vector<int> MissingSteps(const onsetcheck::Report& r) {
  std::vector<int> out;
  for (const auto& p : r.steps) {
    if (!p.edge) out.push_back(p.step.step - 1);
  }
  return out;
}

class KnownMonitor : public testing::TestWithParam<Monitor> {};

TEST_P(KnownMonitor, LagJitterAndEveryStepItCannotPairAreFound) {
  const Monitor& m = GetParam();
  const Session session = MakeSession(7);
  const std::vector<Edge> edges = Changes(session, m, 11);
  onsetcheck::Options options;
  options.sync_ms = kSync;
  const onsetcheck::Report r = Check(session.csv, Wav(edges, m, 13), m.channels - 1, options);

  EXPECT_EQ(r.run, 1);
  ASSERT_EQ(r.steps.size(), 120u);
  EXPECT_NEAR(r.refresh_ms, kRefresh, 0.001) << "from the record's refreshes";
  // The steps the recording does not hold, exactly; where it stops, every step after.
  std::vector<int> expected(m.unseen.begin(), m.unseen.end());
  if (m.stop_after_ms > 0) {
    for (int i = 0; i < 120; ++i) {
      if (session.shown[static_cast<std::size_t>(i)] + m.lag_ms + 1 > m.stop_after_ms && !m.unseen.count(i)) {
        expected.push_back(i);
      }
    }
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(MissingSteps(r), expected);
  EXPECT_EQ(r.paired + r.missing, 120u);
  EXPECT_EQ(r.extra.size(), m.flicker ? 2u : 0u);

  ASSERT_TRUE(r.lag_ms.has_value());
  if (m.falling_extra_ms == 0) {
    EXPECT_NEAR(*r.lag_ms, m.lag_ms, 0.5);
  } else {
    ASSERT_TRUE(r.lag_rising_ms && r.lag_falling_ms);
    EXPECT_NEAR(*r.lag_rising_ms, m.lag_ms, 0.5);
    EXPECT_NEAR(*r.lag_falling_ms, m.lag_ms + m.falling_extra_ms, 0.5);
  }
  EXPECT_NEAR(r.jitter_sd_ms, m.jitter_sd_ms, 0.2);
  EXPECT_NEAR((r.scale - 1) * 1e6, m.drift_ppm, 5);

  // A held frame: that step off by a refresh, the one before it a refresh longer, it a refresh
  // shorter. Nothing else lasted otherwise.
  std::set<int> off, longer;
  for (const auto& p : r.steps) {
    if (p.off_refresh) off.insert(p.step.step - 1);
  }
  for (const auto& d : r.duration_differs) longer.insert(d.step.step - 1);
  std::set<int> expected_longer;
  for (int h : m.held) expected_longer.insert({h - 1, h});
  for (int u : m.unseen) expected_longer.erase(u), expected_longer.erase(u - 1);
  EXPECT_EQ(off, m.held);
  EXPECT_EQ(longer, expected_longer);
}

Monitor Make(const char* name, auto change) {
  Monitor m;
  m.name = name;
  change(m);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, KnownMonitor,
    testing::Values(
        Make("Exact", [](Monitor& m) { m.lag_ms = 10; }),
        Make("LagJitterDrift", [](Monitor& m) { m.lag_ms = 23.4, m.jitter_sd_ms = 1.0, m.drift_ppm = 80; }),
        Make("SlowDrift", [](Monitor& m) { m.lag_ms = 5, m.jitter_sd_ms = 0.3, m.drift_ppm = -150; }),
        Make("DroppedAndHeldFrames", [](Monitor& m) {
          m.lag_ms = 12, m.jitter_sd_ms = 0.5, m.unseen = {10, 11, 57}, m.held = {30, 95};
        }),
        Make("Flicker", [](Monitor& m) { m.lag_ms = 8, m.jitter_sd_ms = 0.4, m.flicker = true; }),
        Make("SlowRiseAndNoise", [](Monitor& m) {
          m.lag_ms = 17, m.jitter_sd_ms = 0.6, m.rise_tau_ms = 2.5, m.noise = 0.05, m.drift_ppm = 40;
        }),
        Make("DarkeningLater", [](Monitor& m) { m.lag_ms = 9, m.falling_extra_ms = 4, m.jitter_sd_ms = 0.3; }),
        Make("SoundCardInput", [](Monitor& m) {
          m.lag_ms = 14, m.jitter_sd_ms = 0.5, m.ac_coupled = true, m.noise = 0.02, m.held = {40};
        }),
        Make("Stereo24Bit", [](Monitor& m) { m.lag_ms = 11, m.jitter_sd_ms = 0.4, m.bits = 24, m.channels = 2; }),
        Make("Float32", [](Monitor& m) { m.lag_ms = 11, m.jitter_sd_ms = 0.4, m.bits = 32; }),
        Make("RecordingStopsMidRun", [](Monitor& m) { m.lag_ms = 15, m.jitter_sd_ms = 0.4, m.stop_after_ms = 25000; })),
    [](const testing::TestParamInfo<Monitor>& info) { return std::string(info.param.name); });

// A microcontroller's list: times with their direction and the key it pressed (the Enter), which
// gives the lag without --sync.
TEST(OnsetcheckTimes, AMicrocontrollersListWithItsKeyGivesTheLag) {
  const Session session = MakeSession(3);
  Monitor m;
  m.lag_ms = 21.5;
  m.jitter_sd_ms = 0.8;
  m.drift_ppm = 30;
  m.unseen = {5, 6};
  std::string list =
      "time_ms,edge\r\n" + std::to_string(kSync - 8000) + ",key\r\n" + std::to_string(kSync) + ",key\r\n";
  for (const Edge& e : Changes(session, m, 5)) {
    list += std::to_string(e.ms) + "," + (e.polarity > 0 ? "1" : "0") + "\r\n";
  }
  const onsetcheck::Report r = Check(session.csv, list, 0);
  ASSERT_TRUE(r.sync_ms.has_value());
  EXPECT_DOUBLE_EQ(*r.sync_ms, kSync) << "the last key before the run's first change";
  ASSERT_TRUE(r.lag_ms.has_value());
  EXPECT_NEAR(*r.lag_ms, m.lag_ms, 0.5);
  EXPECT_NEAR(r.jitter_sd_ms, m.jitter_sd_ms, 0.2);
  EXPECT_EQ(MissingSteps(r), (std::vector<int>{5, 6}));

  // Times alone, no key: everything but the lag.
  std::string bare;
  for (const Edge& e : Changes(session, m, 5)) bare += std::to_string(e.ms) + "\n";
  const onsetcheck::Report without = Check(session.csv, bare, 0);
  EXPECT_FALSE(without.lag_ms.has_value());
  EXPECT_NEAR(without.jitter_sd_ms, m.jitter_sd_ms, 0.2);
  EXPECT_EQ(MissingSteps(without), (std::vector<int>{5, 6}));
  EXPECT_NE(onsetcheck::TextReport(without, onsetcheck::Lang::en).find("not measured"), std::string::npos);
  EXPECT_NE(onsetcheck::JsonReport(without).find("\"lag_ms\": null"), std::string::npos);
}

// The report: every field a script reads, the steps named, the plot a whole SVG document.
TEST(OnsetcheckReport, TableJsonAndPlotNameWhatWasFound) {
  const Session session = MakeSession(7);
  Monitor m;
  m.lag_ms = 12;
  m.unseen = {10};
  m.held = {30};
  onsetcheck::Options options;
  options.sync_ms = kSync;
  const onsetcheck::Report r = Check(session.csv, Wav(Changes(session, m, 1), m, 2), 0, options);
  const std::string json = onsetcheck::JsonReport(r);
  for (const char* key : {"\"lag_ms\": 1", "\"jitter_sd_ms\": ", "\"p99_ms\": ", "\"paired\": 119", "\"missing\": 1",
                          "\"extra\": 0", "\"missing_steps\": [{\"run\": 1, \"step\": 11, \"event\": \"cross\"",
                          "\"duration_differs\": [{\"run\": 1, \"step\": 30,"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
  }
  EXPECT_EQ(json.back(), '\n');
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
  const std::string ja = onsetcheck::TextReport(r, onsetcheck::Lang::ja);
  const std::string en = onsetcheck::TextReport(r, onsetcheck::Lang::en);
  EXPECT_NE(ja.find("一定の遅れ"), std::string::npos);
  EXPECT_NE(ja.find("1/11 cross"), std::string::npos);
  EXPECT_NE(en.find("constant lag"), std::string::npos);
  EXPECT_NE(en.find("not in the recording (missing)"), std::string::npos);
  EXPECT_EQ(en.find("一定"), std::string::npos);
  for (onsetcheck::Lang lang : {onsetcheck::Lang::ja, onsetcheck::Lang::en}) {
    const std::string svg = onsetcheck::SvgPlot(r, lang);
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<'), std::count(svg.begin(), svg.end(), '>'));
    EXPECT_EQ(svg.find("nan"), std::string::npos);
  }
}

// A recording of something else: no pattern in common, nothing claimed.
TEST(OnsetcheckPairing, ARecordingOfAnotherSessionIsNotPairedByChance) {
  const Session session = MakeSession(7);
  const Session other = MakeSession(99);
  Monitor m;
  m.lag_ms = 10;
  std::string list;
  for (const Edge& e : Changes(other, m, 1)) list += std::to_string(e.ms) + "\n";
  std::vector<onsetcheck::RecordStep> steps;
  std::string error;
  ASSERT_TRUE(onsetcheck::ReadRecord(session.csv, steps, error));
  onsetcheck::Recording rec;
  ASSERT_TRUE(onsetcheck::ReadRecording(list, 0, rec, error));
  onsetcheck::Report r;
  if (onsetcheck::Analyse(steps, rec, {}, r, error)) {
    EXPECT_LT(r.paired, 60u) << "half the steps or more paired with another session's changes";
    EXPECT_GT(r.missing, 60u);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

// A recording of the same steps twice (the run restarted with the same data): --sync says which.
TEST(OnsetcheckPairing, TheSyncPicksTheRunAmongRunsOfTheSameSteps) {
  const Session session = MakeSession(7);
  Monitor m;
  m.lag_ms = 10;
  m.jitter_sd_ms = 0.3;
  constexpr double kLater = 80000;
  std::string list;
  for (double shift : {0.0, kLater}) {
    for (const Edge& e : Changes(session, m, 3)) list += std::to_string(e.ms + shift) + "\n";
  }
  for (double sync : {kSync, kSync + kLater}) {
    onsetcheck::Options options;
    options.sync_ms = sync;
    // The same as a microcontroller's key row (the first run's Enter not logged).
    const std::string with_key = list + std::to_string(sync) + ",key\n";
    for (const auto& [recording, given] : {std::pair{list, options}, std::pair{with_key, onsetcheck::Options{}}}) {
      const onsetcheck::Report r = Check(session.csv, recording, 0, given);
      EXPECT_EQ(r.paired, 120u);
      EXPECT_TRUE(r.extra.empty());
      ASSERT_TRUE(r.lag_ms.has_value());
      EXPECT_NEAR(*r.lag_ms, m.lag_ms, 0.5) << "sync " << sync;
      EXPECT_NEAR(r.offset_ms, sync + m.lag_ms, 0.5) << "the other run's changes taken";
    }
  }
}

// Files that are not what they should be: a message, never a crash or a report.
TEST(OnsetcheckFiles, BadFilesAreRefusedWithAMessage) {
  const Session session = MakeSession(7);
  Monitor m;
  m.lag_ms = 10;
  const std::string wav = Wav(Changes(session, m, 1), m, 2);
  Monitor quiet = m;
  quiet.stop_after_ms = 1000;
  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::vector<Bad> recordings = {
      {"empty", ""},
      {"header only", "time_ms\n"},
      {"a word for a time", "12.5\nabc\n"},
      {"an unknown edge", "12.5,up\n"},
      {"not a number at all", "\x01\x02\x03"},
      {"RIFF but not WAVE", "RIFF\x10\0\0\0AVI LIST"},
      {"no data chunk", wav.substr(0, 12 + 12 + 24)},
      {"a silent WAV", Wav({{kSync + 5000, 1}}, quiet, 2)},
  };
  std::string bad_format = wav;
  bad_format[12 + 12 + 8] = 2;  // ADPCM
  recordings.push_back({"ADPCM", bad_format});
  for (std::size_t cut = 0; cut < 12 + 12 + 24 + 8; ++cut) {
    recordings.push_back({"cut in the header", wav.substr(0, cut)});
  }
  for (const Bad& bad : recordings) {
    onsetcheck::Recording rec;
    std::string error;
    EXPECT_FALSE(onsetcheck::ReadRecording(bad.bytes, 0, rec, error)) << bad.name;
    EXPECT_FALSE(error.empty()) << bad.name;
  }
  {
    onsetcheck::Recording rec;
    std::string error;
    EXPECT_FALSE(onsetcheck::ReadRecording(wav, 1, rec, error)) << "a mono file has no second channel";
    EXPECT_NE(error.find("1 channel"), std::string::npos) << error;
  }
  // Cut in its data: read as far as it goes.
  {
    onsetcheck::Recording rec;
    std::string error;
    EXPECT_TRUE(onsetcheck::ReadRecording(wav.substr(0, wav.size() / 2 + 1), 0, rec, error)) << error;
    EXPECT_NE(rec.note.find("cut short"), std::string::npos);
  }
  // Bytes changed anywhere in the header: a report or a message, nothing else.
  std::mt19937 random(1);
  for (int i = 0; i < 500; ++i) {
    std::string bytes = wav.substr(0, 4000);
    bytes[random() % 60] = static_cast<char>(random());
    onsetcheck::Recording rec;
    std::string error;
    if (!onsetcheck::ReadRecording(bytes, 0, rec, error)) {
      EXPECT_FALSE(error.empty());
    }
  }

  const std::vector<Bad> records = {
      {"empty", ""},
      {"header only", shell::CsvHeader()},
      {"no shown_ms column", "run,step,event\r\n1,1,blank\r\n"},
      {"steps without times", "run,step,event,shown_ms\r\n1,1,blank,\r\n1,2,cross,x\r\n"},
      {"an open quote", "run,step,event,shown_ms\r\n1,1,\"blank,12\r\n"},
  };
  for (const Bad& bad : records) {
    std::vector<onsetcheck::RecordStep> steps;
    std::string error;
    EXPECT_FALSE(onsetcheck::ReadRecord(bad.bytes, steps, error)) << bad.name;
    EXPECT_FALSE(error.empty()) << bad.name;
  }
  // A record with one step: nothing to pair, said so.
  std::vector<onsetcheck::RecordStep> steps;
  std::string error;
  ASSERT_TRUE(
      onsetcheck::ReadRecord("\xEF\xBB\xBFrun,step,event,shown_ms\r\n1,1,blank,\"=\"\"16.7\"\"\"\r\n", steps, error));
  EXPECT_DOUBLE_EQ(steps.at(0).shown_ms, 16.7) << "a number kept from a spreadsheet's formula";
  onsetcheck::Recording rec;
  rec.edges = {{100, 1}};
  onsetcheck::Report r;
  EXPECT_FALSE(onsetcheck::Analyse(steps, rec, {}, r, error));
  EXPECT_NE(error.find("fewer than 2 steps"), std::string::npos) << error;
  onsetcheck::Options options;
  options.run = 7;
  EXPECT_FALSE(onsetcheck::Analyse(steps, rec, options, r, error));
  EXPECT_NE(error.find("no run 7"), std::string::npos) << error;
}

}  // namespace
