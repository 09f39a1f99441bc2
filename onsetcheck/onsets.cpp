// Reading the record and the sensor's recording, finding the step changes, pairing and the fit.
#include "onsetcheck/onsets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <numeric>
#include <set>
#include <utility>

#include "platform/csv.h"
#include "platform/statistics.h"

namespace onsetcheck {
namespace {

// --- text ---

std::string Trim(std::string s) {
  // Spaces, tabs, and what a spreadsheet-safe field may carry around a number: ="...", '...
  auto strip = [&s] {
    const std::size_t a = s.find_first_not_of(" \t");
    const std::size_t b = s.find_last_not_of(" \t");
    s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
  };
  // Stripping first brings the marker to the front, and the second strip clears blanks that were
  // inside the quotes: ` =" 12.5" ` becomes `=" 12.5"`, then `" 12.5"`, then ` 12.5`, then `12.5`.
  // A lone quote is left as it is, because a pair needs at least two characters.
  strip();
  if (!s.empty() && (s[0] == '=' || s[0] == '\'')) s.erase(0, 1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  strip();
  return s;
}

// The whole trimmed field has to be consumed by strtod, so `12ms` gives nothing rather than 12.
// strtod also accepts `inf`, `nan` and values that overflow, such as 1e999; the isfinite test
// turns those into nullopt, so callers can do arithmetic on any value they get.
std::optional<double> Number(const std::string& field) {
  const std::string s = Trim(field);
  if (s.empty() || s.size() > 64) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Goes through Number, so `12.0` and `1e3` count as integers while `12.5` does not. The limit of
// 9e15 lies below 2^53, where a double still holds each whole number exactly, and it keeps the
// cast within long long.
std::optional<long long> Integer(const std::string& field) {
  const std::optional<double> value = Number(field);
  if (!value || *value != std::floor(*value) || std::fabs(*value) > 9e15) return std::nullopt;
  return static_cast<long long>(*value);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// --- bytes ---

std::uint32_t U32(const std::string& b, std::size_t at) {
  // Little-endian, as RIFF stores its numbers. Going through unsigned char matters where char is
  // signed: a byte 0xFF would otherwise widen to 0xFFFFFFFF and overwrite the other bytes in the
  // OR. There is no bounds check here, so the caller must know that four bytes exist from `at`.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
unsigned U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
         static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

}  // namespace

// Fails for an empty file, a missing column or a record without one usable step. A single bad row
// is passed over without a message, so the number of steps can be lower than the number of rows.
// The steps keep the file's order; Analyse sorts them by time.
bool ReadRecord(const std::string& bytes, std::vector<RecordStep>& steps, std::string& error) {
  steps.clear();
  const auto rows = platform::ReadCsv(platform::WithoutUtf8Bom(bytes), platform::BlankLines::kSkipped);
  if (rows.empty()) {
    error = "空のファイルです (the file is empty)";
    return false;
  }
  std::map<std::string, std::size_t> column;
  // emplace keeps the first column when a name occurs twice in the header.
  for (std::size_t i = 0; i < rows[0].size(); ++i) column.emplace(Trim(rows[0][i]), i);
  for (const char* name : {"run", "step", "event", "shown_ms"}) {
    if (!column.count(name)) {
      error = std::string("記録の CSV ではありません: 列 ") + name + " がありません (not a record: no column " + name + ")";
      return false;
    }
  }
  const std::size_t run_at = column["run"], step_at = column["step"], event_at = column["event"],
                    shown_at = column["shown_ms"];
  const bool has_frame = column.count("frame") > 0;
  const std::size_t frame_at = has_frame ? column["frame"] : 0;
  std::set<std::pair<long long, long long>> seen;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    // A row shorter than the header gives empty fields here instead of reading past its end;
    // Integer and Number then reject them, and the row is skipped if the field was a required one.
    auto field = [&row](std::size_t at) { return at < row.size() ? row[at] : std::string(); };
    const std::string event = Trim(field(event_at));
    if (event == "key" || event == "error_box") continue;
    const auto run = Integer(field(run_at));
    const auto step = Integer(field(step_at));
    const auto shown = Number(field(shown_at));
    // The bounds on run and step also make the casts to int below exact. Run 0 is admitted, while
    // steps count from 1.
    if (!run || !step || *step <= 0 || *run < 0 || *run > 1000000 || *step > 100000000 || !shown) continue;
    // The first usable row of a run and step wins. The insert comes after the checks above, so a
    // row with an unreadable time does not block a later good row for the same step.
    if (!seen.insert({*run, *step}).second) continue;
    RecordStep s;
    s.run = static_cast<int>(*run);
    s.step = static_cast<int>(*step);
    s.event = event;
    s.shown_ms = *shown;
    // An unreadable frame leaves the optional empty and the step is still kept; Analyse then
    // leaves that step out when it works out the refresh period.
    if (has_frame) s.frame = Integer(field(frame_at));
    steps.push_back(std::move(s));
  }
  if (steps.empty()) {
    error = "記録に表示の時刻 (shown_ms) のあるステップがありません (the record has no step with a shown_ms)";
    return false;
  }
  return true;
}

// Walks the RIFF chunks up to the first data chunk, checks that the format is one it can decode,
// then extracts one channel as floats of about -1 to 1. `channel` counts from 0, while the
// messages and the note show it counted from 1.
bool ReadWave(const std::string& bytes, int channel, Wave& wave, std::string& error) {
  wave = Wave{};
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    error = "WAV ファイルではありません (not a WAV file)";
    return false;
  }
  unsigned format = 0, channels = 0, bits = 0, block = 0;
  std::uint32_t rate = 0;
  bool have_format = false, have_data = false, cut = false;
  std::size_t data_at = 0, data_size = 0;
  std::size_t at = 12;
  // The walk ends at the first data chunk, so the fmt chunk has to come before it; with the order
  // reversed the file is refused as having no readable fmt.
  while (at + 8 <= bytes.size() && !have_data) {
    const std::string id = bytes.substr(at, 4);
    const std::uint64_t size = U32(bytes, at + 4);
    const std::size_t body = at + 8;
    // A chunk may claim more bytes than the file holds, for instance when a recording was broken
    // off. What is there gets used, and `cut` records the shortfall for the note.
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - body));
    if (id == "fmt ") {
      if (available < 16) break;
      format = U16(bytes, body);
      channels = U16(bytes, body + 2);
      rate = U32(bytes, body + 4);
      block = U16(bytes, body + 12);
      bits = U16(bytes, body + 14);
      if (format == 0xFFFE && available >= 26) format = U16(bytes, body + 24);  // the sub-format's first bytes
      have_format = true;
    } else if (id == "data") {
      have_data = true;
      data_at = body;
      data_size = available;
      cut = size > available;
    }
    // RIFF chunks are padded to an even length: a chunk of 5 bytes is followed by one pad byte, so
    // the next header is at body + 6. The sum is made in 64 bits and held to the file's size, so a
    // huge size field ends the loop instead of wrapping round.
    at = static_cast<std::size_t>(std::min<std::uint64_t>(body + size + (size & 1), bytes.size()));
  }
  if (!have_format) {
    error = "WAV ファイルの形式 (fmt) が読めません (no readable fmt chunk)";
    return false;
  }
  if (!have_data) {
    error = "WAV ファイルに音のデータ (data) がありません (no data chunk)";
    return false;
  }
  const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
  const bool floating = format == 3 && bits == 32;
  if (!pcm && !floating) {
    error = "この WAV の形式は読めません: PCM 16/24/32 ビットか 32 ビット浮動小数点にしてください (format " +
            std::to_string(format) + ", " + std::to_string(bits) + " bits: use PCM 16/24/32-bit or 32-bit float)";
    return false;
  }
  // The block size must be exactly the channels times the sample width, such as 2 × 16 / 8 = 4
  // bytes. This keeps the division by `block` below from being by zero, and keeps each sample's
  // bytes inside its frame.
  if (channels == 0 || channels > 64 || rate < 1000 || rate > 1000000 || block != channels * bits / 8) {
    error = "WAV ファイルの形式の値が正しくありません (the fmt chunk's values do not fit together)";
    return false;
  }
  if (channel < 0 || static_cast<unsigned>(channel) >= channels) {
    error = "WAV ファイルのチャンネルは " + std::to_string(channels) + " つです (the file has " +
            std::to_string(channels) + " channel(s); --channel " + std::to_string(channel + 1) + " is not one)";
    return false;
  }
  // The integer division drops an incomplete last frame, which a file that was cut short may have.
  const std::size_t frames = data_size / block;
  if (frames < 2) {
    error = "WAV ファイルに音のデータがありません (no samples)";
    return false;
  }
  wave.rate = rate;
  wave.channels = static_cast<int>(channels);
  wave.samples.resize(frames);
  const std::size_t width = bits / 8;
  for (std::size_t f = 0; f < frames; ++f) {
    // With the data at byte 44, 16-bit stereo and channel 1, frame 10 is read from 44 + 10 × 4 + 1
    // × 2 = 86.
    const std::size_t p = data_at + f * block + static_cast<std::size_t>(channel) * width;
    float v = 0;
    if (floating) {
      const std::uint32_t raw = U32(bytes, p);
      std::memcpy(&v, &raw, sizeof v);
      // One NaN or infinity would stay in the running sum of DetectEdges and spoil the smoothed
      // level of all samples after it, so such a sample counts as silence.
      if (!std::isfinite(v)) v = 0;
    } else if (bits == 16) {
      v = static_cast<float>(static_cast<std::int16_t>(U16(bytes, p))) / 32768.0f;
    } else if (bits == 24) {
      const std::uint32_t raw =
          U16(bytes, p) | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[p + 2])) << 16;
      // Shifting left puts the 24-bit sign into bit 31, and the signed shift back copies it
      // downwards: 0xFFFFFF becomes 0xFFFFFF00 and then -1, not 16777215.
      const std::int32_t value = static_cast<std::int32_t>(raw << 8) >> 8;
      v = static_cast<float>(value) / 8388608.0f;
    } else {
      v = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(bytes, p))) / 2147483648.0);
    }
    wave.samples[f] = v;
  }
  char note[160];
  std::snprintf(note, sizeof note, "WAV %u Hz, %u ch (%d), %u bit%s, %.1f s%s", rate, channels, channel + 1, bits,
                floating ? " float" : "", static_cast<double>(frames) / rate, cut ? ", cut short" : "");
  wave.note = note;
  return true;
}

// Reads one time in ms per line, with an optional second column that gives the direction of the
// change or marks a key. Unlike ReadRecord, it stops with an error at a line it cannot read, since
// a lost time would later look like a missing change.
bool ReadTimes(const std::string& bytes, Recording& recording, std::string& error) {
  recording = Recording{};
  const std::string text(platform::WithoutUtf8Bom(bytes));
  std::size_t line_no = 0, start = 0;
  bool header_seen = false;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line) {
      // With the separators made into spaces, a run of them counts as one. An empty column
      // therefore disappears: `12,,1` reads the same as `12,1`.
      if (c == ',' || c == ';' || c == '\t') c = ' ';
    }
    std::vector<std::string> fields;
    for (std::size_t p = 0; p < line.size();) {
      const std::size_t a = line.find_first_not_of(' ', p);
      if (a == std::string::npos) break;
      const std::size_t b = std::min(line.find(' ', a), line.size());
      fields.push_back(line.substr(a, b - a));
      p = b;
    }
    if (fields.empty() || fields[0][0] == '#') continue;
    const auto time = Number(fields[0]);
    if (!time) {
      // One line without a number is accepted as a header, and that only before the first time or
      // key. A second such line, or one further down, is an error.
      if (!header_seen && recording.edges.empty() && recording.keys.empty()) {
        header_seen = true;
        continue;
      }
      error = std::to_string(line_no) + " 行目の時刻 '" + fields[0] + "' が数ではありません (line " +
              std::to_string(line_no) + ": not a time in ms)";
      return false;
    }
    // 0 stands for an unknown direction, which is what a line with a time alone gets. A single
    // edge of that kind among the paired ones makes Analyse treat rising and falling alike.
    int polarity = 0;
    if (fields.size() > 1) {
      const std::string kind = Lower(Trim(fields[1]));
      if (kind == "key") {
        recording.keys.push_back(*time);
        continue;
      }
      if (kind == "1" || kind == "high" || kind == "rise" || kind == "+" || kind == "white") {
        polarity = 1;
      } else if (kind == "0" || kind == "low" || kind == "fall" || kind == "-" || kind == "black") {
        polarity = -1;
      } else {
        error = std::to_string(line_no) + " 行目の '" + fields[1] +
                "' が分かりません: 1/0, high/low, rise/fall, +/-, key のどれか (line " + std::to_string(line_no) +
                ": the second column is one of 1/0, high/low, rise/fall, +/-, key)";
        return false;
      }
    }
    recording.edges.push_back(Edge{*time, polarity});
  }
  if (recording.edges.empty()) {
    error = "時刻が 1 つもありません (no times in the file)";
    return false;
  }
  // Analyse searches the keys by bisection, so they must leave here in order of time. Keys alone
  // are not enough for a recording: without edges the function has already failed above.
  std::stable_sort(recording.edges.begin(), recording.edges.end(),
                   [](const Edge& a, const Edge& b) { return a.ms < b.ms; });
  std::sort(recording.keys.begin(), recording.keys.end());
  recording.note = "CSV, " + std::to_string(recording.edges.size()) + " times" +
                   (recording.keys.empty() ? "" : ", " + std::to_string(recording.keys.size()) + " keys");
  return true;
}

bool ReadRecording(const std::string& bytes, int channel, Recording& recording, std::string& error,
                   std::optional<int> key_channel) {
  // The first four bytes decide the path: RIFF goes through ReadWave and DetectEdges, anything
  // else is read as a CSV of times. Both paths fill the same Recording, so Analyse need not know
  // which was taken, except that keys come from a CSV and key sounds from a WAV.
  recording = Recording{};
  if (bytes.compare(0, 4, "RIFF") != 0) {
    if (key_channel) {
      error = "キーの音のチャンネル (--key-channel) は WAV の録音のものです。時刻の CSV では Enter を key の行で書きます "
              "(--key-channel is a WAV recording's; a CSV of times gives the Enter as a key row)";
      return false;
    }
    return ReadTimes(bytes, recording, error);
  }
  if (key_channel && *key_channel == channel) {
    error = "キーの音のチャンネル (--key-channel) がセンサーのチャンネル (--channel) と同じです (--key-channel is the "
            "sensor's channel: give the channel that holds the keyboard's sound)";
    return false;
  }
  Wave wave;
  if (!ReadWave(bytes, channel, wave, error)) return false;
  recording.channels = wave.channels;
  recording.channel = channel;
  recording.edges = DetectEdges(wave.samples, wave.rate);
  recording.note = wave.note;
  if (recording.edges.empty()) {
    error = "録音に明るさの変化が見つかりません: センサーの位置と録音の音量を確かめてください (no change of light found "
            "in the recording: check the sensor's place and the input level)";
    return false;
  }
  if (key_channel) {
    if (*key_channel >= wave.channels) {
      const std::string n = std::to_string(wave.channels);
      error = "WAV ファイルのチャンネルは " + n + " つで、キーの音のチャンネル " + std::to_string(*key_channel + 1) +
              " はありません: ステレオで録ってください (the file has " + n + " channel(s); --key-channel " +
              std::to_string(*key_channel + 1) + " is not one: record in stereo)";
      return false;
    }
    Wave keys;
    // The file is decoded a second time for the key channel. Both channels share the same frames,
    // so the sounds and the edges are on one clock and their times can be subtracted directly.
    if (!ReadWave(bytes, *key_channel, keys, error)) return false;
    recording.key_channel = key_channel;
    recording.key_sounds = DetectSounds(keys.samples, keys.rate);
    recording.note += ", key sound ch " + std::to_string(*key_channel + 1) + ": " +
                      std::to_string(recording.key_sounds.size()) + " sound(s)";
  }
  return true;
}

// Finds jumps in two passes over the smoothed signal's change: the first uses thresholds from the
// noise and the largest change, the second from the size of a typical jump. Each jump is then
// timed where the level crosses halfway between its two sides, interpolated between samples. An
// empty result means no change stood out from the noise, or too few samples.
std::vector<Edge> DetectEdges(const std::vector<float>& samples, double rate) {
  std::vector<Edge> edges;
  const std::size_t n = samples.size();
  if (n < 16 || !(rate > 0)) return edges;
  // Smoothed (a centred mean over 0.2 ms: no shift in time), then the change over a window of
  // 4 ms: a jump shows as a pulse there whether the input holds a level or lets only changes by.
  const std::size_t half = static_cast<std::size_t>(std::lround(rate * 0.0001));
  // (Single precision for the long arrays: a recording of many minutes stays within memory.)
  std::vector<float> s(n);
  double sum = 0;
  std::size_t from = 0, to = 0;  // the samples summed: [from, to)
  for (std::size_t i = 0; i < n; ++i) {
    // Near the ends fewer samples lie in the window, and dividing by b - a keeps the mean at the
    // true level there. At 48 kHz `half` is 5, so a full window has 11 samples. The two moving
    // bounds add and remove each sample at most once, so the cost does not grow with the window.
    const std::size_t a = i >= half ? i - half : 0, b = std::min(n, i + half + 1);
    while (to < b) sum += samples[to++];
    while (from < a) sum -= samples[from++];
    s[i] = static_cast<float>(sum / static_cast<double>(b - a));
  }
  const std::size_t window = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(rate * 0.004)));
  if (n <= 2 * window) return edges;
  std::vector<float> d(n, 0.0f);
  for (std::size_t i = window; i < n; ++i) d[i] = s[i] - s[i - window];
  // The noise: the spread of the change where nothing happens (most of the time).
  double noise = 0, largest = 0;
  {
    std::vector<float> magnitude(n - window);
    for (std::size_t i = window; i < n; ++i) magnitude[i - window] = std::fabs(d[i]);
    largest = *std::max_element(magnitude.begin(), magnitude.end());
    // The median magnitude ignores the jumps as long as they fill less than half of the recording.
    // For normally distributed noise, 1.4826 times it equals the standard deviation, so the
    // factors of `noise` below read as numbers of sigmas.
    noise = platform::HighMedian(std::move(magnitude)) * 1.4826;
  }
  if (!(largest > 0) || largest < 8 * noise) return edges;

  // Jumps above `on` (falling back below `off` ends one), each with its direction and extent.
  struct Event {
    std::size_t begin, end;
    int sign;
    double peak;
  };
  // `on` must not be below `off`: the sample that starts an event then also passes the test of the
  // inner loop, and the event holds at least one sample. A swing to the other direction is
  // negative after the multiplication by `sign`, so it ends the event too.
  auto events_over = [&](double on, double off) {
    std::vector<Event> out;
    for (std::size_t i = window; i < n; ++i) {
      if (std::fabs(d[i]) < on) continue;
      const int sign = d[i] > 0 ? 1 : -1;
      Event e{i, i, sign, 0};
      while (e.end < n && sign * d[e.end] >= off) {
        e.peak = std::max(e.peak, sign * static_cast<double>(d[e.end]));
        ++e.end;
      }
      // A jump whose change dips below `off` in the noise and comes back is one jump.
      if (!out.empty() && out.back().sign == sign && i < out.back().end + window) {
        out.back().end = e.end;
        out.back().peak = std::max(out.back().peak, e.peak);
      } else {
        out.push_back(e);
      }
      i = e.end;
    }
    return out;
  };
  // With noise 0.001 and a largest change of 1.0 this pass starts jumps at 0.05 and ends them at
  // 0.025. If their median peak is 0.8, the second pass uses 0.32 and 0.16. Taking the median
  // keeps one unusually large jump from setting the threshold for the others.
  const auto first = events_over(std::max(10 * noise, 0.05 * largest), std::max(5 * noise, 0.025 * largest));
  if (first.empty()) return edges;
  std::vector<double> peaks;
  for (const Event& e : first) peaks.push_back(e.peak);
  const double typical = platform::Median(peaks);
  const auto events = events_over(std::max(0.4 * typical, 6 * noise), std::max(0.2 * typical, 3 * noise));

  const std::size_t before = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * 0.001)));
  for (const Event& e : events) {
    // The level before the jump, the level it reached, and where it crossed the middle.
    const std::size_t base_end = e.begin - window;  // e.begin >= window
    const std::size_t base_begin = base_end >= before ? base_end - before : 0;
    std::vector<double> base(s.begin() + static_cast<std::ptrdiff_t>(base_begin),
                             s.begin() + static_cast<std::ptrdiff_t>(base_end + 1));
    const double low = platform::Median(base);
    double high = low;
    const std::size_t last = std::min(n - 1, e.end + window);
    // The extreme is used rather than an average, because an input that lets only changes by
    // starts falling back towards zero soon after the jump.
    for (std::size_t i = e.begin; i <= last; ++i) {
      high = e.sign > 0 ? std::max<double>(high, s[i]) : std::min<double>(high, s[i]);
    }
    const double middle = (low + high) / 2;
    for (std::size_t i = base_end + 1; i <= last; ++i) {
      // Multiplying by the sign makes a falling jump look like a rising one, so one test serves
      // both. With a = -0.3 and b = 0.1 the crossing lies 0.3 / 0.4 = 0.75 of a sample after i -
      // 1. The test a < 0 <= b keeps the divisor from being zero. An event without a crossing
      // gives no edge.
      const double a = e.sign * (s[i - 1] - middle), b = e.sign * (s[i] - middle);
      if (a < 0 && b >= 0) {
        const double t = static_cast<double>(i - 1) + a / (a - b);
        edges.push_back(Edge{t * 1000.0 / rate, e.sign});
        break;
      }
    }
  }
  return edges;
}

std::vector<double> DetectSounds(const std::vector<float>& samples, double rate) {
  std::vector<double> onsets;
  const std::size_t n = samples.size();
  if (n < 16 || !(rate > 0)) return onsets;
  // Two first-order high passes at 100 Hz: the level, the mains' hum and the room's rumble go,
  // a click's first wave stays where it was.
  std::vector<float> h(samples.begin(), samples.end());
  // At 48 kHz alpha is about 0.987. It depends on the rate, so the cutoff stays at 100 Hz whatever
  // the recording's rate is.
  const double rc = 1 / (2 * std::numbers::pi * 100), alpha = rc / (rc + 1 / rate);
  for (int pass = 0; pass < 2; ++pass) {
    // Starting from the first sample makes a constant level give zero from the outset; starting
    // from 0 would turn that level into a click at the beginning of the file. The filter writes in
    // place, so the input has to be saved in previous_in before `v` is replaced.
    double previous_in = h[0], out = 0;
    for (float& v : h) {
      out = alpha * (out + v - previous_in);
      previous_in = v;
      v = static_cast<float>(out);
    }
  }
  for (float& v : h) v = std::fabs(v);
  // The room's noise: the spread where nothing sounds (most of the time).
  const float largest = *std::max_element(h.begin(), h.end());
  const double noise = platform::HighMedian(h) * 1.4826;
  // The fixed 1e-4 of full scale matters for a digitally silent channel, where the noise is 0 and
  // the other terms may be tiny.
  const double threshold = std::max({8 * noise, 0.02 * static_cast<double>(largest), 1e-4});
  if (!(largest > threshold)) return onsets;
  const auto quiet = static_cast<std::size_t>(std::lround(rate * 0.1));  // what ends a sound
  std::size_t last_loud = 0;
  bool sounding = false;
  for (std::size_t i = 1; i < n; ++i) {
    if (h[i] < threshold) continue;
    // The pause is counted from the last loud sample, not from the onset, so a long sound stays
    // one sound however long it lasts. At 48 kHz a new one needs more than 4800 samples below the
    // threshold.
    if (!sounding || i - last_loud > quiet) {
      const double a = h[i - 1], b = h[i];
      // Interpolates the moment the threshold was crossed: with a threshold of 0.02 and samples of
      // 0.01 and 0.05, that is a quarter of the way from i - 1 to i.
      const double t = static_cast<double>(i - 1) + (a < threshold && b > a ? (threshold - a) / (b - a) : 1.0);
      onsets.push_back(t * 1000.0 / rate);
      sounding = true;
    }
    last_loud = i;
  }
  return onsets;
}

namespace {

// Maps a time s on the record's clock to the time e at which the recording should show it. A
// polarity of 0 is treated like a rising edge. Measuring s from `origin` keeps the sums of squares
// small when a run starts late in the record.
struct Fit {
  double a = 0, b = 1, c = 0;  // e = a + b·(s - origin) + c·[falling]
  double origin = 0;
  double At(double s, int polarity) const { return a + b * (s - origin) + (polarity < 0 ? c : 0); }
};

// Least squares of e on (s - origin) and the falling edges' indicator, over `use`.
Fit LeastSquares(const std::vector<double>& s, const std::vector<double>& e, const std::vector<int>& pol,
                 const std::vector<bool>& use, double origin, bool with_slope, bool by_direction) {
  // An unknown that is left out keeps its default, b = 1 or c = 0, so At works the same for each
  // variant of the fit. `use` must mark at least one point; Analyse sees to that by falling back
  // to all pairs when fewer than three remain.
  Fit f;
  f.origin = origin;
  // Normal equations for up to three unknowns, solved by Gaussian elimination.
  double m[3][4] = {};
  const int k = 1 + (with_slope ? 1 : 0) + (by_direction ? 1 : 0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!use[i]) continue;
    double x[3] = {1, 0, 0};
    int j = 1;
    if (with_slope) x[j++] = s[i] - origin;
    if (by_direction) x[j++] = pol[i] < 0 ? 1 : 0;
    const double y = with_slope ? e[i] : e[i] - (s[i] - origin);  // without a slope: the clocks' rates alike
    for (int r = 0; r < k; ++r) {
      for (int c = 0; c < k; ++c) m[r][c] += x[r] * x[c];
      m[r][k] += x[r] * y;
    }
  }
  for (int p = 0; p < k; ++p) {
    int best = p;
    for (int r = p + 1; r < k; ++r) {
      if (std::fabs(m[r][p]) > std::fabs(m[best][p])) best = r;
    }
    // A vanishing pivot means the points cannot determine that unknown, for example when no
    // falling edge is in use. The direction term is dropped, and the slope as well if it was the
    // second unknown that failed, and the smaller system is solved instead.
    if (std::fabs(m[best][p]) < 1e-12) return LeastSquares(s, e, pol, use, origin, with_slope && p != 1, false);
    for (int c = 0; c <= k; ++c) std::swap(m[p][c], m[best][c]);
    for (int r = 0; r < k; ++r) {
      if (r == p) continue;
      // Elimination runs above the pivot as well as below it, so the matrix ends up diagonal and
      // each unknown is one division. The read-out below has to follow the order in which the
      // columns were filled: constant, slope, direction.
      const double factor = m[r][p] / m[p][p];
      for (int c = p; c <= k; ++c) m[r][c] -= factor * m[p][c];
    }
  }
  int j = 0;
  f.a = m[j][k] / m[j][j];
  ++j;
  if (with_slope) {
    f.b = m[j][k] / m[j][j];
    ++j;
  }
  if (by_direction) f.c = m[j][k] / m[j][j];
  return f;
}

struct Pairing {
  std::vector<std::optional<std::size_t>> edge_of;  // per step
  std::size_t paired = 0;
  double cost = 0;  // the sum of |residual| of the pairs
};

// Walks the steps in order from a first guess of the offset, each paired with the nearest edge not
// yet taken after the previous pair's, within `tol` of where the clocks (followed as it goes)
// put it.
Pairing Track(const std::vector<double>& s, const std::vector<Edge>& edges, double offset, double tol, double refresh) {
  // Returns a pairing even if few steps match; the caller compares pairings by `paired` and then
  // by `cost`. Both `s` and `edges` must be sorted by time, since the walk goes forward only.
  Pairing p;
  p.edge_of.assign(s.size(), std::nullopt);
  double b = 1;
  std::vector<double> recent;   // e - b·s of the latest pairs near the fit
  std::vector<std::pair<double, double>> fitted;  // (s, e) of the pairs near the fit
  double a = offset;
  std::size_t next = 0;  // edges before this are taken or passed
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double predicted = a + b * s[i];
    auto it = std::lower_bound(edges.begin() + static_cast<std::ptrdiff_t>(next), edges.end(), predicted,
                               [](const Edge& e, double t) { return e.ms < t; });
    std::optional<std::size_t> best;
    // The nearest edge is either the first one at or after the prediction or the one just before
    // it. The one before counts only if it is not below `next`; otherwise end() stands in for it
    // and is skipped. This keeps an edge from being paired twice and the pairs in order.
    for (auto candidate : {it, it == edges.begin() + static_cast<std::ptrdiff_t>(next) ? edges.end() : it - 1}) {
      if (candidate == edges.end()) continue;
      const auto j = static_cast<std::size_t>(candidate - edges.begin());
      if (std::fabs(edges[j].ms - predicted) > tol) continue;
      if (!best || std::fabs(edges[j].ms - predicted) < std::fabs(edges[*best].ms - predicted)) best = j;
    }
    // A step without an edge leaves `next` and the clock as they were, so one missing change does
    // not push the later steps onto wrong edges.
    if (!best) continue;
    const double residual = edges[*best].ms - predicted;
    p.edge_of[i] = best;
    ++p.paired;
    p.cost += std::fabs(residual);
    next = *best + 1;
    // A change shown a refresh late is still a pair, but it must not pull the clock along. At 60
    // Hz the limit is 8.3 ms, so a step that is 16.7 ms late is counted and then ignored by the
    // fit.
    if (std::fabs(residual) >= refresh / 2) continue;
    fitted.emplace_back(s[i], edges[*best].ms);
    // At every 32nd good pair, once the pairs span two seconds, the slope is refitted over all of
    // them. `recent` is then rebuilt, because its entries were computed with the old slope and
    // would not agree with the new one.
    if (fitted.size() % 32 == 0 && fitted.back().first - fitted.front().first >= 2000) {
      double ms = 0, me = 0;
      for (const auto& [x, y] : fitted) ms += x, me += y;
      ms /= static_cast<double>(fitted.size());
      me /= static_cast<double>(fitted.size());
      double sxy = 0, sxx = 0;
      for (const auto& [x, y] : fitted) sxy += (x - ms) * (y - me), sxx += (x - ms) * (x - ms);
      if (sxx > 0) b = sxy / sxx;
      recent.clear();
      for (std::size_t k = fitted.size() > 9 ? fitted.size() - 9 : 0; k < fitted.size(); ++k) {
        recent.push_back(fitted[k].second - b * fitted[k].first);
      }
    } else {
      recent.push_back(edges[*best].ms - b * s[i]);
      if (recent.size() > 9) recent.erase(recent.begin());
    }
    // The median of the last nine offsets follows a slow drift between the clocks without jumping
    // at a single late change.
    a = platform::Median(recent);
  }
  return p;
}

}  // namespace

// Chooses a run, estimates the refresh period, tries several offsets between the clocks and keeps
// the pairing that matches most steps. A robust line through those pairs then gives the offset,
// the clocks' ratio and the shift of falling edges, from which come the residuals, the differing
// durations, the extra changes and the lag. Without a shared instant the rest is still reported
// and the lag stays empty.
bool Analyse(const std::vector<RecordStep>& record, const Recording& recording, const Options& options,
             Report& report, std::string& error) {
  report = Report{};
  std::map<int, std::size_t> per_run;
  for (const RecordStep& s : record) ++per_run[s.run];
  if (options.run) {
    if (!per_run.count(*options.run)) {
      error = "記録に実行 " + std::to_string(*options.run) + " がありません (the record has no run " +
              std::to_string(*options.run) + ")";
      return false;
    }
    report.run = *options.run;
  } else {
    // The run with most steps; the start screens before the first Enter (run 0) only when
    // nothing else is there.
    std::size_t most = 0;
    // The map goes through the runs in ascending order and the comparison is strict, so among runs
    // of equal length the lowest number wins.
    for (const auto& [run, count] : per_run) {
      if (run > 0 && count > most) {
        most = count;
        report.run = run;
      }
    }
  }
  std::vector<RecordStep> steps;
  for (const RecordStep& s : record) {
    if (s.run == report.run) steps.push_back(s);
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const RecordStep& a, const RecordStep& b) { return a.shown_ms < b.shown_ms; });
  std::vector<Edge> edges = recording.edges;
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ms < b.ms; });
  report.edges_seen = edges.size();
  if (steps.size() < 2) {
    error = "実行 " + std::to_string(report.run) + " のステップが 2 つ未満です (run " + std::to_string(report.run) +
            " has fewer than 2 steps)";
    return false;
  }
  if (edges.empty()) {
    error = "録音に明るさの変化がありません (no change of light in the recording)";
    return false;
  }

  // The refresh: given, or from the record's refreshes and times, or 60 Hz.
  if (options.refresh_ms) {
    report.refresh_ms = *options.refresh_ms;
  } else {
    std::vector<double> periods;
    for (std::size_t i = 1; i < steps.size(); ++i) {
      if (steps[i].frame && steps[i - 1].frame && *steps[i].frame > *steps[i - 1].frame) {
        // Two steps 50 ms and 3 frames apart give 16.67 ms. The median leaves out odd pairs, and a
        // result outside 2 to 100 ms is replaced by 60 Hz.
        periods.push_back((steps[i].shown_ms - steps[i - 1].shown_ms) /
                          static_cast<double>(*steps[i].frame - *steps[i - 1].frame));
      }
    }
    const double median = platform::Median(periods);
    report.refresh_ms = !periods.empty() && median >= 2 && median <= 100 ? median : 1000.0 / 60.0;
  }
  const double refresh = report.refresh_ms;

  // First guesses of the offset: what pairs most of the run's first seconds' steps with edges.
  std::vector<double> s(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) s[i] = steps[i].shown_ms;
  // Takes the first 8 steps whatever their times, then up to 20 as long as they lie within 15
  // seconds of the first, and fewer if the run is shorter. The bound limits the work, since each
  // of these steps is tried against each edge.
  std::size_t window = 1;
  while (window < steps.size() && window < 20 && (window < 8 || s[window] - s[0] <= 15000)) ++window;
  const double close = std::max(2.0, 0.3 * refresh);
  auto nearest = [&edges](double t) {
    auto it = std::lower_bound(edges.begin(), edges.end(), t, [](const Edge& e, double v) { return e.ms < v; });
    double best = 1e300;
    if (it != edges.end()) best = it->ms - t;
    if (it != edges.begin() && std::fabs((it - 1)->ms - t) < std::fabs(best)) best = (it - 1)->ms - t;
    return best;
  };
  // The instants one of which is the run's Enter: the keys a microcontroller logged, or else the
  // sounds on the key channel.
  const std::vector<double>& instants = !recording.keys.empty() ? recording.keys : recording.key_sounds;
  // An offset is where the record's time 0 falls on the recording, so offset minus instant is the
  // lag. The first instant from offset - kLongestLag on is the only one to look at: if it is past
  // offset + kLagBelowSync, the later ones are too. This needs `instants` in ascending order.
  auto instant_near = [&instants](double offset) {
    const auto key = std::lower_bound(instants.begin(), instants.end(), offset - kLongestLag);
    return key != instants.end() && *key <= offset + kLagBelowSync;
  };
  // At 60 Hz this is 20.8 ms, more than one refresh, so a step shown one refresh late still finds
  // its edge and can be reported as off.
  const double tol = std::max(3.0, 1.25 * refresh);
  // The pairing of the best first guesses; `by_instant`: only the guesses an instant admits.
  auto pair_up = [&](bool by_instant) {
    std::vector<std::pair<int, double>> candidates;  // (score, offset)
    for (std::size_t i = 0; i < window; ++i) {
      for (const Edge& e : edges) {
        const double offset = e.ms - s[i];
        // Given the run's Enter on the recording, the lag lies between a little before it and half
        // a second after: another run with the same steps cannot be taken for this one.
        if (options.sync_ms &&
            (offset < *options.sync_ms - kLagBelowSync || offset > *options.sync_ms + kLongestLag)) {
          continue;
        }
        // So too with the instants: one of them is the run's Enter.
        if (by_instant && !instant_near(offset)) continue;
        int score = 0;
        // The score counts how many of the first steps have an edge close to where this offset
        // puts them, within 5 ms at 60 Hz. It is a quick filter; Track decides over the whole run.
        for (std::size_t k = 0; k < window; ++k) score += std::fabs(nearest(s[k] + offset)) <= close ? 1 : 0;
        candidates.emplace_back(score, offset);
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<double> tried;
    Pairing best;
    for (const auto& candidate : candidates) {
      const int score = candidate.first;
      const double offset = candidate.second;
      // At most eight distinct offsets are tracked, and none that scores below half of the best:
      // with a best score of 9 the limit is 4. Offsets within `close` of one already tried would
      // lead to much the same pairing and are passed over below.
      if (tried.size() >= 8 || score < std::max(1, candidates.front().first / 2)) break;
      if (std::any_of(tried.begin(), tried.end(), [&](double t) { return std::fabs(t - offset) <= close; })) continue;
      tried.push_back(offset);
      Pairing p = Track(s, edges, offset, tol, refresh);
      if (p.paired > best.paired || (p.paired == best.paired && p.cost < best.cost)) {
        best = std::move(p);
      }
    }
    return best;
  };
  Pairing best = pair_up(!options.sync_ms && !instants.empty());
  if (!options.sync_ms && recording.keys.empty() && !recording.key_sounds.empty()) {
    // A microphone hears more than the Enter (a cough, a chair): a sound admits a guess only when
    // that pairs as many steps as the best guess of all; else the lag is not measured, the rest is.
    Pairing any = pair_up(false);
    // On a tie the pairing that a sound admits is kept, as it allows a lag to be measured. Key
    // rows get no such second chance: if no guess fits them, the pairing fails below.
    if (any.paired > best.paired) best = std::move(any);
  }
  if (best.paired < 2) {
    error = "録音の変化を記録のステップと対にできません: 録音が実行 " + std::to_string(report.run) +
            " を含んでいるか確かめてください (cannot pair the recording's changes with the record's steps: does the "
            "recording hold run " + std::to_string(report.run) + "?)";
    return false;
  }

  // The fit, robust: refitted on the pairs within half a refresh of the previous fit.
  std::vector<double> ps, pe;
  std::vector<int> pol;
  // ps, pe, pol and step_of run in parallel, one entry per pair, and step_of leads back to the
  // index in `steps`.
  std::vector<std::size_t> step_of;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!best.edge_of[i]) continue;
    ps.push_back(s[i]);
    pe.push_back(edges[*best.edge_of[i]].ms);
    pol.push_back(edges[*best.edge_of[i]].polarity);
    step_of.push_back(i);
  }
  // The shift of falling edges can be separated from the offset only when each paired edge has a
  // direction and both directions occur.
  report.has_polarity = std::all_of(pol.begin(), pol.end(), [](int p) { return p != 0; }) &&
                        std::count(pol.begin(), pol.end(), 1) > 0 && std::count(pol.begin(), pol.end(), -1) > 0;
  const double origin = ps.front();
  const bool with_slope = ps.back() - ps.front() >= 2000;
  Fit fit;
  fit.origin = origin;
  {
    std::vector<double> offsets;
    for (std::size_t k = 0; k < ps.size(); ++k) offsets.push_back(pe[k] - ps[k]);
    fit.a = origin + platform::Median(offsets);  // e at s = origin, with b = 1
  }
  std::vector<bool> use(ps.size(), true);
  bool slope = with_slope;
  // Each round picks the pairs near the previous line and fits again, so late changes lose their
  // hold on the result. Round 4 may drop the slope, and round 5 then refits without it; the test
  // has to come before the last round for that reason.
  for (int round = 0; round < 6; ++round) {
    std::vector<double> r(ps.size());
    for (std::size_t k = 0; k < ps.size(); ++k) r[k] = pe[k] - fit.At(ps[k], pol[k]);
    const double centre = round == 0 ? platform::Median(r) : 0;
    for (std::size_t k = 0; k < ps.size(); ++k) use[k] = std::fabs(r[k] - centre) < refresh / 2;
    if (std::count(use.begin(), use.end(), true) < 3) std::fill(use.begin(), use.end(), true);
    fit = LeastSquares(ps, pe, pol, use, origin, slope, report.has_polarity);
    if (round == 4 && slope) {
      // The clocks' rates are taken as alike unless the pairs show otherwise (a drift of three
      // standard errors or more): a slope from the jitter alone would move the lag.
      double rss = 0, sxx = 0, mean = 0;
      std::size_t n = 0;
      for (std::size_t k = 0; k < ps.size(); ++k) {
        if (!use[k]) continue;
        const double d = pe[k] - fit.At(ps[k], pol[k]);
        rss += d * d;
        mean += ps[k];
        ++n;
      }
      mean /= static_cast<double>(n);
      for (std::size_t k = 0; k < ps.size(); ++k) {
        if (use[k]) sxx += (ps[k] - mean) * (ps[k] - mean);
      }
      // The standard error of the slope, with three unknowns taken from the number of pairs. With
      // a standard error of 0.00001 the rates must differ by at least 0.00003, which is 30 ms in
      // 1000 s, to keep the slope. With three pairs or fewer it is set to 1, which in practice
      // drops the slope.
      const double se = n > 3 && sxx > 0 ? std::sqrt(rss / static_cast<double>(n - 3) / sxx) : 1;
      if (std::fabs(fit.b - 1) < 3 * se) slope = false;
    }
  }
  report.scale = fit.b;
  report.falling_shift_ms = report.has_polarity ? fit.c : 0;
  // This is the line at s = 0 for a rising edge: with origin 1000, a = 1250 and b = 1 it gives
  // 250.
  report.offset_ms = fit.a - fit.b * origin;  // the recording's time of the record's 0 (plus the lag)

  // Every step, its edge and residual; the durations as the sensor saw them.
  std::vector<double> inliers;
  report.steps.resize(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    report.steps[i].step = steps[i];
    if (best.edge_of[i]) {
      const Edge& e = edges[*best.edge_of[i]];
      report.steps[i].edge = e;
      report.steps[i].residual_ms = e.ms - fit.At(s[i], e.polarity);
      report.steps[i].off_refresh = std::fabs(report.steps[i].residual_ms) >= refresh / 2;
      ++report.paired;
      if (report.steps[i].off_refresh) {
        ++report.off_refresh;
      } else {
        inliers.push_back(report.steps[i].residual_ms);
      }
    } else {
      ++report.missing;
    }
  }
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const PairedStep& a = report.steps[i];
    const PairedStep& b = report.steps[i + 1];
    if (!a.edge || !b.edge) continue;
    const double recorded = s[i + 1] - s[i];
    // The residuals are in the recording's time, so their difference is divided by the slope to
    // get back to the record's clock. A step recorded as 500 ms whose successor came 16.7 ms late
    // measures 516.7 ms and is listed at 60 Hz. The falling shift is already in the residuals'
    // line, so it does not show up as a changed duration.
    const double measured = recorded + (b.residual_ms - a.residual_ms) / fit.b;
    if (std::fabs(measured - recorded) > refresh / 2) report.duration_differs.push_back({steps[i], recorded, measured});
  }
  if (!inliers.empty()) {
    double mean = std::accumulate(inliers.begin(), inliers.end(), 0.0) / static_cast<double>(inliers.size());
    double sum = 0;
    for (double r : inliers) sum += (r - mean) * (r - mean);
    // The standard deviation is taken around the mean of the residuals, while the 99th percentile
    // below uses their distance from the fitted line. Steps off by half a refresh or more are in
    // neither.
    report.jitter_sd_ms = inliers.size() > 1 ? std::sqrt(sum / static_cast<double>(inliers.size() - 1)) : 0;
    std::vector<double> magnitude;
    for (double r : inliers) magnitude.push_back(std::fabs(r));
    report.p99_ms = platform::Quantile(magnitude, 0.99);
  }

  // Changes within the run's span that no step explains.
  const double span_begin = fit.At(s.front(), 0) - refresh, span_end = fit.At(s.back(), 0) + refresh;
  // Only edges between the first and last step, with one refresh to spare on both sides, can be
  // extra; changes outside that span are not held against this run.
  std::vector<bool> taken(edges.size(), false);
  for (const auto& j : best.edge_of) {
    if (j) taken[*j] = true;
  }
  for (std::size_t j = 0; j < edges.size(); ++j) {
    if (!taken[j] && edges[j].ms >= span_begin && edges[j].ms <= span_end) report.extra.push_back(edges[j]);
  }

  // The lag, where the two clocks share an instant: the run's Enter.
  report.channels = recording.channels;
  report.channel = recording.channel;
  report.key_channel = recording.key_channel;
  report.key_sounds = recording.key_sounds.size();
  report.sync_ms = options.sync_ms;
  if (report.sync_ms) report.sync_from = SyncFrom::option;
  if (!report.sync_ms && !recording.keys.empty()) {
    const double first = edges[*best.edge_of[step_of.front()]].ms;
    for (double k : recording.keys) {
      // The keys are sorted, so the last assignment leaves the latest key not after the first
      // paired change: with keys at 100, 900 and 1500 and a first change at 1000, it is 900.
      if (k <= first) {
        report.sync_ms = k;
        report.sync_from = SyncFrom::key_row;
      }
    }
  }
  if (!report.sync_ms && recording.keys.empty()) {
    // The Enter's click: the first sound within the lags a monitor may have before the run's
    // time 0 as the fit puts it on the recording (a release or the first change heard on the
    // microphone come after it).
    const auto sound = std::lower_bound(recording.key_sounds.begin(), recording.key_sounds.end(),
                                        report.offset_ms - kLongestLag);
    // If the first sound from the longest lag on is already past the upper bound, no sound fits,
    // sync_ms stays empty and no lag is reported.
    if (sound != recording.key_sounds.end() && *sound <= report.offset_ms + kLagBelowSync) {
      report.sync_ms = *sound;
      report.sync_from = SyncFrom::key_sound;
    }
  }
  if (report.sync_ms) {
    report.lag_rising_ms = report.offset_ms - *report.sync_ms;
    if (report.has_polarity) report.lag_falling_ms = *report.lag_rising_ms + report.falling_shift_ms;
    double sum = 0;
    std::size_t count = 0;
    for (const PairedStep& p : report.steps) {
      if (!p.edge || p.off_refresh) continue;
      // The lag of one step: an edge at 1290 with the Enter at 250 and a step shown at 1000 gives
      // 40 ms when b is 1. Averaging over the steps in their refresh mixes rising and falling
      // edges in the proportion in which they occur.
      sum += p.edge->ms - *report.sync_ms - fit.b * p.step.shown_ms;
      ++count;
    }
    report.lag_ms = count ? sum / static_cast<double>(count) : *report.lag_rising_ms;
    // Without directions the offset belongs to no particular kind of edge, so the rising lag is
    // withdrawn. This has to follow the line above, which uses it as the fallback when no step
    // qualifies for the mean.
    if (!report.has_polarity) report.lag_rising_ms.reset();
  }
  return true;
}

}  // namespace onsetcheck
