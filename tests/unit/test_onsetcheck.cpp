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
  int key_channel = 0;       // the microphone's channel (1-based; 0: none)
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

// A microphone by the keyboard: the clicks of keys, the room's noise and the mains' hum, and the
// sensor's signal heard faintly across (a sound card's channels are not quite apart).
struct Microphone {
  struct Sound {
    double ms;
    double loudness;
  };
  std::vector<Sound> sounds;
  double noise = 0.002;
  double hum = 0;        // 50 Hz
  double crosstalk = 0;  // the sensor's share
};

// A key's click from its onset: a 3 kHz ring dying in a few ms, and the switch's rattle after it.
double Click(double since_ms) {
  if (since_ms < 0 || since_ms > 40) return 0;
  const double two_pi = 2 * std::numbers::pi;
  double v = std::exp(-since_ms / 3) * std::sin(two_pi * 3.0 * since_ms);
  if (since_ms >= 9) v += 0.4 * std::exp(-(since_ms - 9) / 2) * std::sin(two_pi * 4.7 * (since_ms - 9));
  return v;
}

double Heard(const Microphone& mic, double t_ms, std::mt19937& random) {
  std::normal_distribution<double> noise(0, mic.noise);
  double v = noise(random) + mic.hum * std::sin(2 * std::numbers::pi * 0.05 * t_ms);
  for (const Microphone::Sound& sound : mic.sounds) v += sound.loudness * Click(t_ms - sound.ms);
  return v;
}

// The sensor's signal at 48 kHz in a WAV file (with a microphone on `m.key_channel`).
std::string Wav(const std::vector<Edge>& edges, const Monitor& m, unsigned seed, const Microphone* mic = nullptr) {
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
  for (std::size_t i = 0; i < n; ++i) {
    const double sample = std::max(-0.99, std::min(0.99, 0.4 * (y[i] + noise(random))));
    const double heard =
        mic ? std::max(-0.99, std::min(0.99, Heard(*mic, static_cast<double>(i) * 1000 / kRate, random) +
                                                 mic->crosstalk * sample))
            : 0;
    for (int c = 0; c < m.channels; ++c) {
      // The other channels hold something else.
      const double value = c + 1 == m.channels ? sample : mic && c + 1 == m.key_channel ? heard : 0.3;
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
                         onsetcheck::Options options = {}, std::optional<int> key_channel = std::nullopt) {
  std::vector<onsetcheck::RecordStep> steps;
  std::string error;
  EXPECT_TRUE(onsetcheck::ReadRecord(record_csv, steps, error)) << error;
  onsetcheck::Recording rec;
  EXPECT_TRUE(onsetcheck::ReadRecording(recording, channel, rec, error, key_channel)) << error;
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

// The onsets of sounds in a microphone's signal: each click's first wave, a press and what follows
// it within 100 ms of quiet one sound, nothing in a room's noise and hum alone.
TEST(OnsetcheckSounds, EachSoundIsFoundAtItsOnset) {
  struct Case {
    const char* name;
    Microphone mic;
    std::vector<double> onsets;
  };
  const std::vector<Case> cases = {
      {"clicks apart", {{{500, 0.3}, {1500, 0.3}, {1700, 0.2}}}, {500, 1500, 1700}},
      {"a release 60 ms after the press is the same sound", {{{500, 0.3}, {560, 0.1}}}, {500}},
      {"a quiet click in a quiet room", {{{800, 0.02}}, 0.0005}, {800}},
      {"hum and noise", {{{300, 0.3}, {2000, 0.4}}, 0.01, 0.1}, {300, 2000}},
      {"hum and noise alone", {{}, 0.01, 0.1}, {}},
      {"silence", {{}, 0}, {}},
  };
  for (const Case& c : cases) {
    std::mt19937 random(4);
    std::vector<float> samples(48000 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<float>(Heard(c.mic, static_cast<double>(i) / 48.0, random));
    }
    const std::vector<double> found = onsetcheck::DetectSounds(samples, 48000);
    ASSERT_EQ(found.size(), c.onsets.size()) << c.name;
    for (std::size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], c.onsets[k], 0.1) << c.name;
  }
}

// A stereo recording, the sensor on one channel and a microphone by the keyboard on another: the
// Enter's click is the run's time 0 on the recording's clock, and gives the lag without --sync.
// Other keys before it (more than the longest lag before) and after, the release, the sensor heard
// on the microphone and a noisy room change nothing.
TEST(OnsetcheckSounds, TheEntersClickOnTheKeyChannelGivesTheLag) {
  const Session session = MakeSession(7);
  struct Case {
    const char* name;
    int channels, key_channel;  // the sensor on the last channel
    Microphone mic;
  };
  const std::vector<Case> cases = {
      {"Enter and its release", 2, 1, {{{kSync, 0.4}, {kSync + 110, 0.15}}}},
      {"keys before and after", 2, 1, {{{kSync - 2600, 0.3}, {kSync - 700, 0.2}, {kSync, 0.4}, {kSync + 40000, 0.3}}}},
      {"a noisy room", 2, 1, {{{kSync, 0.3}, {kSync + 130, 0.1}}, 0.01, 0.08, 0.02}},
      {"the sensor heard across", 2, 1, {{{kSync, 0.2}}, 0.001, 0, 0.05}},
      {"three channels, the microphone on the second", 3, 2, {{{kSync - 3000, 0.3}, {kSync, 0.3}}}},
  };
  for (const Case& c : cases) {
    Monitor m;
    m.lag_ms = 13.5;
    m.jitter_sd_ms = 0.4;
    m.falling_extra_ms = 2;
    m.channels = c.channels;
    m.key_channel = c.key_channel;
    const std::string wav = Wav(Changes(session, m, 3), m, 4, &c.mic);
    const onsetcheck::Report r = Check(session.csv, wav, c.channels - 1, {}, c.key_channel - 1);
    EXPECT_EQ(r.paired, 120u) << c.name;
    ASSERT_TRUE(r.sync_ms.has_value()) << c.name << "\n" << onsetcheck::TextReport(r, onsetcheck::Lang::en);
    EXPECT_EQ(r.sync_from, onsetcheck::SyncFrom::key_sound) << c.name;
    EXPECT_NEAR(*r.sync_ms, kSync, 0.1) << c.name;
    ASSERT_TRUE(r.lag_rising_ms && r.lag_falling_ms) << c.name;
    EXPECT_NEAR(*r.lag_rising_ms, m.lag_ms, 0.5) << c.name;
    EXPECT_NEAR(*r.lag_falling_ms, m.lag_ms + m.falling_extra_ms, 0.5) << c.name;
    const std::string en = onsetcheck::TextReport(r, onsetcheck::Lang::en);
    EXPECT_NE(en.find("the key's sound, channel " + std::to_string(c.key_channel)), std::string::npos) << en;
    EXPECT_NE(onsetcheck::JsonReport(r).find("\"sync_from\": \"key_sound\""), std::string::npos);
  }
}

// The same steps twice in one recording (the run restarted with the same data), and one Enter heard:
// the Enter's click says which run it is. --sync, when given, is the instant all the same.
TEST(OnsetcheckSounds, TheEntersClickPicksTheRunAmongRunsOfTheSameSteps) {
  const Session session = MakeSession(7);
  std::vector<onsetcheck::RecordStep> steps;
  std::string error;
  ASSERT_TRUE(onsetcheck::ReadRecord(session.csv, steps, error)) << error;
  Monitor m;
  m.lag_ms = 10;
  m.jitter_sd_ms = 0.3;
  constexpr double kLater = 80000;
  onsetcheck::Recording rec;
  rec.channels = 2;
  rec.key_channel = 0;
  rec.channel = 1;
  for (double shift : {0.0, kLater}) {
    for (const Edge& e : Changes(session, m, 3)) rec.edges.push_back({e.ms + shift, e.polarity});
  }
  for (double enter : {kSync, kSync + kLater}) {
    rec.key_sounds = {kSync - 5000, enter, enter + 100};
    onsetcheck::Report r;
    ASSERT_TRUE(onsetcheck::Analyse(steps, rec, {}, r, error)) << error;
    EXPECT_EQ(r.paired, 120u);
    ASSERT_TRUE(r.sync_ms.has_value());
    EXPECT_DOUBLE_EQ(*r.sync_ms, enter);
    EXPECT_NEAR(r.offset_ms, enter + m.lag_ms, 0.5) << "the other run's changes taken";
  }
  onsetcheck::Options options;
  options.sync_ms = kSync + kLater;
  onsetcheck::Report r;
  ASSERT_TRUE(onsetcheck::Analyse(steps, rec, options, r, error)) << error;
  EXPECT_EQ(r.sync_from, onsetcheck::SyncFrom::option);
  EXPECT_NEAR(r.offset_ms, kSync + kLater + m.lag_ms, 0.5);
}

// No instant on both clocks: every step is still paired, and the table says what to add for this
// recording (which option, which channel, which recording), in both languages.
TEST(OnsetcheckSounds, WithoutTheEnterTheTableSaysWhatToAdd) {
  const Session session = MakeSession(7);
  Monitor mono;
  mono.lag_ms = 12;
  Monitor stereo = mono;
  stereo.channels = 2;
  stereo.key_channel = 1;  // the sensor on channel 2
  const std::vector<Edge> edges = Changes(session, mono, 3);
  const Microphone silent{{}, 0.002};
  const Microphone elsewhere{{{kSync - 2000, 0.3}, {kSync + 30000, 0.3}}};
  std::string times;
  for (const Edge& e : edges) times += std::to_string(e.ms) + "\n";
  struct Case {
    const char* name;
    std::string recording;
    int channel;
    std::optional<int> key_channel;
    std::vector<const char*> ja, en;  // what each table says
  };
  const std::vector<Case> cases = {
      {"a mono recording", Wav(edges, mono, 4), 0, std::nullopt,
       {"1 チャンネル", "ステレオで録り直し", "--key-channel 2"},
       {"one channel", "in stereo", "channel 2", "--key-channel 2"}},
      {"stereo, no key channel given", Wav(edges, stereo, 4, &silent), 1, std::nullopt,
       {"2 チャンネル", "センサーは 2 チャンネル", "--key-channel 1"},
       {"2 channels", "the sensor on channel 2", "--key-channel 1"}},
      {"a silent key channel", Wav(edges, stereo, 4, &silent), 1, 0,
       {"--key-channel 1 のチャンネルに音が見つかりません"}, {"channel 1 (--key-channel) holds no sound"}},
      {"no sound near the Enter", Wav(edges, stereo, 4, &elsewhere), 1, 0,
       {"--key-channel 1 のチャンネルの音 2 個のどれも", "ms にありません"},
       {"none of the 2 sound(s) on channel 1 (--key-channel)"}},
      {"a CSV of times without keys", times, 0, std::nullopt, {"key の行", "1000.0,key"}, {"key row", "1000.0,key"}},
  };
  for (const Case& c : cases) {
    const onsetcheck::Report r = Check(session.csv, c.recording, c.channel, {}, c.key_channel);
    EXPECT_EQ(r.paired, 120u) << c.name;
    EXPECT_FALSE(r.lag_ms.has_value()) << c.name;
    EXPECT_EQ(r.sync_from, onsetcheck::SyncFrom::none) << c.name;
    for (const auto& [lang, words] : {std::pair{onsetcheck::Lang::ja, c.ja}, std::pair{onsetcheck::Lang::en, c.en}}) {
      const std::string table = onsetcheck::TextReport(r, lang);
      for (const char* w : words) EXPECT_NE(table.find(w), std::string::npos) << c.name << ": " << w << "\n" << table;
      EXPECT_NE(table.find("--sync MS"), std::string::npos) << c.name << "\n" << table;
    }
  }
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
    // Japanese faces before the generic one: a converter whose sans-serif has no Japanese still
    // draws the labels.
    const std::size_t at = svg.find("font-family=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string faces = svg.substr(at, svg.find('"', at + 13) - at);
    const std::size_t generic = faces.find("sans-serif");
    ASSERT_NE(generic, std::string::npos) << faces;
    for (const char* face : {"IPAGothic", "Noto Sans CJK JP", "Yu Gothic", "Meiryo"}) {
      EXPECT_LT(faces.find(face), generic) << face << " in " << faces;
    }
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
  // Channels it does not have, a key channel that is the sensor's, a key channel for a CSV of times.
  struct Channels {
    const char* name;
    const std::string* bytes;
    int channel;
    std::optional<int> key_channel;
    const char* says;
  };
  const std::string list = "100\n200\n";
  for (const Channels& c : {Channels{"a mono file has no second channel", &wav, 1, std::nullopt, "1 channel"},
                            Channels{"nor a key channel 2", &wav, 0, 1, "--key-channel 2 is not one"},
                            Channels{"the key channel is the sensor's", &wav, 0, 0, "sensor's channel"},
                            Channels{"a CSV of times has no channels", &list, 0, 1, "key row"}}) {
    onsetcheck::Recording rec;
    std::string error;
    EXPECT_FALSE(onsetcheck::ReadRecording(*c.bytes, c.channel, rec, error, c.key_channel)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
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
