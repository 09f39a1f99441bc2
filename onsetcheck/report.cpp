// onsetcheck's report: a table for people (Japanese or English), one JSON object for scripts, a
// plot of every step's residual as SVG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "onsetcheck/onsets.h"

namespace onsetcheck {
namespace {

// The fixed number format behind both reports and the plot. printf rounds to the digits asked for,
// so Fixed(16.6667, 3) gives 16.667, and snprintf keeps the text within the buffer however large
// the value.
std::string Fixed(double value, int digits = 2) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

// Only the plus has to be added, since printf writes the minus itself: 1.5 becomes +1.50, and zero
// counts as positive.
std::string Signed(double value, int digits = 2) { return (value >= 0 ? "+" : "") + Fixed(value, digits); }

// Quotes text as a JSON string. The loop takes unsigned bytes so that the bytes of UTF-8 text,
// 0x80 and up, do not turn negative and fall into the control character branch; they pass through
// unchanged.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// An empty optional becomes JSON's null, so a script can tell a value that was not measured from a
// measured 0.000.
std::string Json(const std::optional<double>& value) { return value ? Fixed(*value, 3) : "null"; }

// Works one character at a time on the source text, so the ampersands it writes are not escaped
// again. Apostrophes stay as they are, which suits element text and attributes in double quotes.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// One text in both languages.
struct Words {
  const char* ja;
  const char* en;
  // Any language other than ja gets the English text.
  const char* In(Lang lang) const { return lang == Lang::ja ? ja : en; }
};

// Gives run/step and the event, for example 2/14 and then the event's text: the first column of
// the report's table.
std::string StepName(const RecordStep& s) {
  return std::to_string(s.run) + "/" + std::to_string(s.step) + " " + s.event;
}

// What to add for the lag, told from what the recording had: a time on both clocks, the run's Enter.
std::string NoLagAdvice(const Report& r, Lang lang) {
  // The --sync sentence ends every branch below, because a time given by hand works for a list of
  // times as well as for a WAV file.
  const bool ja = lang == Lang::ja;
  const std::string sync = ja ? "録音上の実行の Enter の時刻 (ms) を --sync MS で渡してください"
                              : "give the run's Enter as its time in ms on the recording with --sync MS";
  // The tests go from the least the recording offers to the most, and each relies on the ones
  // before it having returned. A list of times has no key channel either, so it must be caught
  // here before the advice about channels.
  if (r.channels == 0) {
    return ja ? "遅れを測るには: マイコンに Enter を押させ、押した時刻を、センサーの変化と同じ時計で、この時刻の CSV に "
                "key の行として書かせる (例 1000.0,key) か、" + sync + "。"
              : "for the lag: have the microcontroller press Enter and write the press into this CSV of times as a "
                "key row, on the sensor's clock (e.g. 1000.0,key), or " + sync + ".";
  }
  // Channels are stored from 0 but shown and typed from 1, so stored channel 0 reads as 1 here and
  // in the key channel below.
  const std::string sensor = std::to_string(r.channel + 1);
  if (r.channels == 1) {
    return ja ? "遅れを測るには: この録音は 1 チャンネルで、Enter の音がありません。ステレオで録り直し、センサーを "
                "1 チャンネル、Enter キーのそばのマイクを 2 チャンネルに録って --key-channel 2 を付けるか、" + sync + "。"
              : "for the lag: this recording has one channel, with no sound of the Enter. Record again in stereo, the "
                "sensor on channel 1 and a microphone by the Enter key on channel 2, and add --key-channel 2; or " +
                sync + ".";
  }
  if (!r.key_channel) {
    // The example must not name the sensor's own channel: with the sensor on the first it suggests
    // 2, otherwise 1. Recordings of one channel have already returned, so a second one exists.
    const std::string other = r.channel == 0 ? "2" : "1";
    const std::string n = std::to_string(r.channels);
    return ja ? "遅れを測るには: この録音は " + n + " チャンネルです (センサーは " + sensor +
                " チャンネル)。Enter キーのそばのマイクを録ったチャンネルを --key-channel で指定してください (例 "
                "--key-channel " + other + ")。マイクを録っていなければ、ステレオで録り直すか、" + sync + "。"
              : "for the lag: this recording has " + n + " channels (the sensor on channel " + sensor +
                "). Add --key-channel with the channel of the microphone by the Enter key (e.g. --key-channel " +
                other + "). Without one, record again with it, or " + sync + ".";
  }
  const std::string key = std::to_string(*r.key_channel + 1);
  if (r.key_sounds == 0) {
    return ja ? "遅れを測るには: --key-channel " + key +
                " のチャンネルに音が見つかりません。マイクが Enter キーのそばにあり、そのチャンネルの音量が上がっているかを確かめて"
                "録り直すか、" + sync + "。"
              : "for the lag: channel " + key + " (--key-channel) holds no sound. Check that the microphone is by "
                "the Enter key and that channel's level is up, and record again; or " + sync + ".";
  }
  // The fit puts the record's time 0 at offset_ms on the recording, which is the Enter plus the
  // lag. With lags from -20 to 500 ms admitted, the Enter lies between offset - 500 and offset +
  // 20: an offset of 1200 gives 700.0 to 1220.0.
  const std::string from = Fixed(r.offset_ms - kLongestLag, 1), to = Fixed(r.offset_ms + kLagBelowSync, 1);
  return ja ? "遅れを測るには: --key-channel " + key + " のチャンネルの音 " + std::to_string(r.key_sounds) +
              " 個のどれも、実行の Enter のあるはずの録音の " + from + "〜" + to +
              " ms にありません。録音を Enter より前に始め、Enter の前の 1 秒はほかのキーを押さずに録り直すか、" +
              sync + "。"
            : "for the lag: none of the " + std::to_string(r.key_sounds) + " sound(s) on channel " + key + " (--key-channel) is between " + from + " and " + to +
              " ms of the recording, where the run's Enter must be. Start the recording before the Enter, press no "
              "other key in the second before it, and record again; or " + sync + ".";
}

}  // namespace

// Builds the summary first, then the advice when no lag was measured, then a table of the steps
// that stand out, and last the changes no step explains. It only formats what Report holds; the
// one arithmetic done here turns values into refreshes and ppm.
std::string TextReport(const Report& r, Lang lang) {
  // Taking Words by value lets each call pass a bare pair in braces, Japanese first, and returning
  // std::string lets the pieces be joined with +.
  auto t = [lang](Words w) { return std::string(w.In(lang)); };
  const std::size_t total = r.steps.size();
  std::string out;
  out += t({"実行 ", "run "}) + std::to_string(r.run) + t({": ステップ ", ": "}) + std::to_string(total) +
         t({"、録音の明るさの変化 ", " steps; changes of light in the recording: "}) + std::to_string(r.edges_seen) +
         t({"、リフレッシュ ", "; refresh "}) + Fixed(r.refresh_ms, 3) + " ms\n\n";
  // The labels carry their own padding, because Japanese characters are wider on screen than Latin
  // ones and a printf width counts bytes. A new label needs padding in both languages.
  auto line = [&out](const std::string& label, const std::string& value) {
    out += "  " + label + "  " + value + "\n";
  };
  line(t({"対になったステップ      ", "steps paired           "}), std::to_string(r.paired) + " / " + std::to_string(total));
  line(t({"録音に見えないステップ  ", "steps not in recording "}), std::to_string(r.missing));
  line(t({"記録にない変化          ", "changes not in record  "}), std::to_string(r.extra.size()));
  if (r.lag_ms) {
    std::string lag = Fixed(*r.lag_ms) + " ms";
    // The split by direction appears only when both lags exist; otherwise the mean stands alone.
    if (r.lag_rising_ms && r.lag_falling_ms) {
      lag += t({"（立ち上がり ", " (rising "}) + Fixed(*r.lag_rising_ms) + t({" ms、立ち下がり ", " ms, falling "}) +
             Fixed(*r.lag_falling_ms) + t({" ms）", " ms)"});
    }
    line(t({"一定の遅れ (lag)        ", "constant lag           "}), lag);
    if (r.sync_ms) {
      std::string from;
      if (r.sync_from == SyncFrom::option) from = t({"（--sync）", " (--sync)"});
      if (r.sync_from == SyncFrom::key_row) from = t({"（key の行）", " (the key row)"});
      // The channel is checked as well as the source, since the next line dereferences it.
      if (r.sync_from == SyncFrom::key_sound && r.key_channel) {
        from = t({"（", " (the key's sound, channel "}) + std::to_string(*r.key_channel + 1) +
               t({" チャンネルのキーの音）", ")"});
      }
      line(t({"録音上の Enter          ", "Enter on the recording "}), Fixed(*r.sync_ms) + " ms" + from);
    }
  } else {
    line(t({"一定の遅れ (lag)        ", "constant lag           "}),
         t({"測れません: 録音と記録の二つの時計に共通の時点 (実行の Enter) がありません",
            "not measured: the recording's and the record's clocks share no instant (the run's Enter)"}));
    // The difference between the directions needs no common instant: the unknown offset between
    // the clocks is the same for both and cancels out.
    if (r.has_polarity) {
      line(t({"立ち下がり − 立ち上がり ", "falling − rising       "}), Signed(r.falling_shift_ms) + " ms");
    }
  }
  line(t({"ばらつき (jitter) SD    ", "jitter SD              "}), Fixed(r.jitter_sd_ms) + " ms");
  line(t({"ばらつき 99 パーセンタイル", "jitter p99 (|residual|)"}), Fixed(r.p99_ms) + " ms");
  // The scale's distance from 1 in parts per million: a scale of 1.00002 prints as +20.0 ppm.
  line(t({"時計の進みの差 (drift)  ", "clock drift            "}), Signed((r.scale - 1) * 1e6, 1) + " ppm");
  line(t({"リフレッシュ半分以上ずれ", "off by half a refresh+ "}), std::to_string(r.off_refresh));
  line(t({"長さの違うステップ      ", "steps of another length"}), std::to_string(r.duration_differs.size()));
  if (!r.lag_ms) out += "\n" + NoLagAdvice(r, lang) + "\n";

  // The table's heading is written with its first row, so a run with nothing to list gets no empty
  // table.
  bool header = false;
  auto row = [&](const RecordStep& s, const std::string& what) {
    if (!header) {
      out += t({"\n実行/ステップ 内容          shown_ms   できごと\n", "\nrun/step event            shown_ms   what\n"});
      header = true;
    }
    char buffer[96];
    // The name's width of 24 is a minimum counted in bytes, so a longer name pushes the later
    // columns to the right.
    std::snprintf(buffer, sizeof buffer, "%-24s %10.1f   ", StepName(s).c_str(), s.shown_ms);
    out += buffer + what + "\n";
  };
  // Index of the next length difference to print. It moves forward along with the steps, so
  // duration_differs must be in the same order as steps; an entry out of order would hold back
  // those after it.
  std::size_t d = 0;
  for (const PairedStep& p : r.steps) {
    if (!p.edge) row(p.step, t({"録音に見えない (missing)", "not in the recording (missing)"}));
    if (p.edge && p.off_refresh) {
      // The residual is also given in refreshes: +25.00 ms at 16.667 ms a refresh shows as +1.5.
      row(p.step, t({"ずれ ", "off by "}) + Signed(p.residual_ms) + " ms (" + Signed(p.residual_ms / r.refresh_ms, 1) +
                      t({" リフレッシュ)", " refreshes)"}));
    }
    // Run and step number together identify a step. This is separate from the tests above, so a
    // step can have a row for its offset and another for its length.
    while (d < r.duration_differs.size() && r.duration_differs[d].step.run == p.step.run &&
           r.duration_differs[d].step.step == p.step.step) {
      const DurationDiff& x = r.duration_differs[d++];
      // Measured less recorded, in whole refreshes: 33.3 ms against 16.7 at 16.667 ms a refresh
      // gives +1, and a step that was cut short gets a minus.
      row(x.step, t({"長さ ", "lasted "}) + Fixed(x.measured_ms, 1) + t({" ms（記録では ", " ms (the record: "}) +
                      Fixed(x.recorded_ms, 1) + t({" ms、", " ms, "}) +
                      Signed((x.measured_ms - x.recorded_ms) / r.refresh_ms, 0) + t({" リフレッシュ）", " refreshes)"}));
    }
  }
  if (!r.extra.empty()) {
    out += t({"\n記録にない変化（録音の時刻 ms）:", "\nchanges not in the record (recording's ms):"});
    // At most 50 times are listed, so a noisy recording does not flood the report; the JSON report
    // lists them without a limit.
    for (std::size_t i = 0; i < r.extra.size() && i < 50; ++i) out += " " + Fixed(r.extra[i].ms, 1);
    if (r.extra.size() > 50) out += " ...";
    out += "\n";
  }
  return out;
}

// Writes one object on one line, with the same keys whatever was measured, so scripts need not
// test whether a key is there. It takes no language, as the keys are fixed.
std::string JsonReport(const Report& r) {
  std::string out = "{";
  out += "\"run\": " + std::to_string(r.run);
  out += ", \"steps\": " + std::to_string(r.steps.size());
  out += ", \"edges\": " + std::to_string(r.edges_seen);
  out += ", \"paired\": " + std::to_string(r.paired);
  out += ", \"missing\": " + std::to_string(r.missing);
  out += ", \"extra\": " + std::to_string(r.extra.size());
  out += ", \"lag_ms\": " + Json(r.lag_ms);
  out += ", \"lag_rising_ms\": " + Json(r.lag_rising_ms);
  out += ", \"lag_falling_ms\": " + Json(r.lag_falling_ms);
  // Without directions the shift is written as null, so its default of 0 is not read as a
  // measurement.
  out += ", \"falling_minus_rising_ms\": " + Json(r.has_polarity ? std::optional(r.falling_shift_ms) : std::nullopt);
  out += ", \"sync_ms\": " + Json(r.sync_ms);
  out += ", \"sync_from\": ";
  // A new SyncFrom value needs its own case here; without one nothing would follow the colon and
  // the JSON would not parse.
  switch (r.sync_from) {
    case SyncFrom::none: out += "null"; break;
    case SyncFrom::option: out += "\"option\""; break;
    case SyncFrom::key_row: out += "\"key_row\""; break;
    case SyncFrom::key_sound: out += "\"key_sound\""; break;
  }
  // Written even when lag_ms is null: this is where the record's time 0 falls on the recording's
  // clock, which is a lag only once the Enter's time there is known.
  out += ", \"offset_ms\": " + Fixed(r.offset_ms, 3);
  out += ", \"jitter_sd_ms\": " + Fixed(r.jitter_sd_ms, 3);
  out += ", \"p99_ms\": " + Fixed(r.p99_ms, 3);
  out += ", \"drift_ppm\": " + Fixed((r.scale - 1) * 1e6, 2);
  out += ", \"refresh_ms\": " + Fixed(r.refresh_ms, 3);
  out += ", \"off_refresh\": " + std::to_string(r.off_refresh);
  out += ", \"missing_steps\": [";
  // Steps are skipped in this loop, so the index cannot tell whether a comma is due; the flag
  // marks the first one actually written.
  bool first = true;
  for (const PairedStep& p : r.steps) {
    if (p.edge) continue;
    out += std::string(first ? "" : ", ") + "{\"run\": " + std::to_string(p.step.run) +
           ", \"step\": " + std::to_string(p.step.step) + ", \"event\": " + Json(p.step.event) +
           ", \"shown_ms\": " + Fixed(p.step.shown_ms, 3) + "}";
    first = false;
  }
  out += "], \"off_refresh_steps\": [";
  first = true;
  for (const PairedStep& p : r.steps) {
    // Steps without an edge have no residual to give and are already in missing_steps.
    if (!p.edge || !p.off_refresh) continue;
    out += std::string(first ? "" : ", ") + "{\"run\": " + std::to_string(p.step.run) +
           ", \"step\": " + std::to_string(p.step.step) + ", \"event\": " + Json(p.step.event) +
           ", \"residual_ms\": " + Fixed(p.residual_ms, 3) + "}";
    first = false;
  }
  out += "], \"extra_ms\": [";
  for (std::size_t i = 0; i < r.extra.size(); ++i) out += (i ? ", " : "") + Fixed(r.extra[i].ms, 3);
  out += "], \"duration_differs\": [";
  for (std::size_t i = 0; i < r.duration_differs.size(); ++i) {
    const DurationDiff& d = r.duration_differs[i];
    out += std::string(i ? ", " : "") + "{\"run\": " + std::to_string(d.step.run) +
           ", \"step\": " + std::to_string(d.step.step) + ", \"event\": " + Json(d.step.event) +
           ", \"recorded_ms\": " + Fixed(d.recorded_ms, 3) + ", \"measured_ms\": " + Fixed(d.measured_ms, 3) + "}";
  }
  out += "]}\n";
  return out;
}

// The plot's faces: the Japanese ones a lab's Linux or Windows has, before the generic one (a
// converter whose sans-serif has no Japanese would leave the labels out).
constexpr char kFonts[] = "IPAGothic, 'Noto Sans CJK JP', 'Yu Gothic', Meiryo, sans-serif";

// Draws time across and residual upwards, in the order frame, guide lines, labels, steps, extra
// changes. SVG paints later elements over earlier ones, so the dots and marks stay on top of the
// lines.
std::string SvgPlot(const Report& r, Lang lang) {
  auto t = [lang](Words w) { return std::string(w.In(lang)); };
  constexpr double kW = 960, kH = 420, kLeft = 70, kRight = 20, kTop = 40, kBottom = 60;
  // The time axis runs from the first step to the last, so it relies on the steps being in time
  // order. The span is kept to at least 1 ms, because x() divides by it: a run of one step would
  // otherwise divide by zero.
  const double t0 = r.steps.empty() ? 0 : r.steps.front().step.shown_ms;
  const double t1 = r.steps.empty() ? 1 : std::max(r.steps.back().step.shown_ms, t0 + 1);
  // The residual axis: wide enough for every residual, to ±1.5 refreshes at most, ±2 ms at least.
  double largest = 0;
  for (const PairedStep& p : r.steps) {
    if (p.edge) largest = std::max(largest, std::fabs(p.residual_ms));
  }
  // The factor 1.2 leaves room above the largest residual. At 16.667 ms a refresh, a largest
  // residual of 3 gives ±3.6, one of 40 is held at ±25, and one of 0.5 is raised to ±2.
  const double limit = std::max(2.0, std::min(1.5 * r.refresh_ms, 1.2 * largest));
  auto x = [&](double ms) { return kLeft + (ms - t0) / (t1 - t0) * (kW - kLeft - kRight); };
  auto y = [&](double residual) {
    // Values beyond the axis are held at its edge, so they stay visible on the frame. SVG's y
    // grows downwards, hence limit - v: the upper limit lands at 40, zero at 200 and the lower
    // limit at 360.
    const double v = std::max(-limit, std::min(limit, residual));
    return kTop + (limit - v) / (2 * limit) * (kH - kTop - kBottom);
  };
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kW, 0) + "\" height=\"" + Fixed(kH, 0) +
                    "\" font-family=\"" + std::string(kFonts) + "\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  std::string title = t({"実行 ", "run "}) + std::to_string(r.run) + ": " + t({"遅れ ", "lag "}) +
                      (r.lag_ms ? Fixed(*r.lag_ms) + " ms" : t({"(測れません)", "(not measured)"})) + ", SD " +
                      Fixed(r.jitter_sd_ms) + " ms, p99 " + Fixed(r.p99_ms) + " ms, " + t({"対 ", "paired "}) +
                      std::to_string(r.paired) + "/" + std::to_string(r.steps.size()) + ", " +
                      t({"欠け ", "missing "}) + std::to_string(r.missing) + ", " + t({"余分 ", "extra "}) +
                      std::to_string(r.extra.size());
  out += "<text x=\"" + Fixed(kLeft, 0) + "\" y=\"22\" font-size=\"14\">" + Xml(title) + "</text>\n";
  // The frame, zero, ±half a refresh (dashed) and the axes' labels.
  out += "<rect x=\"" + Fixed(kLeft, 0) + "\" y=\"" + Fixed(kTop, 0) + "\" width=\"" + Fixed(kW - kLeft - kRight, 0) +
         "\" height=\"" + Fixed(kH - kTop - kBottom, 0) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  for (double v : {-r.refresh_ms / 2, -limit, 0.0, limit, r.refresh_ms / 2}) {
    // On a narrow axis the half refresh lines fall outside and are dropped; clamping in y() would
    // otherwise draw them on the frame with a wrong label. With ±3.6 the lines at ±8.3 are left
    // out.
    if (std::fabs(v) > limit) continue;
    // The exact comparison that picks the dashes holds because v comes from the same division by
    // 2, at most with its sign changed.
    out += "<line x1=\"" + Fixed(kLeft, 1) + "\" x2=\"" + Fixed(kW - kRight, 1) + "\" y1=\"" + Fixed(y(v), 1) +
           "\" y2=\"" + Fixed(y(v), 1) + "\" stroke=\"#bbb\"" +
           (std::fabs(v) == r.refresh_ms / 2 ? " stroke-dasharray=\"4 4\"" : "") + "/>\n";
    // The 4 added to y lowers the text's baseline so that the number sits level with its line.
    out += "<text x=\"" + Fixed(kLeft - 6, 0) + "\" y=\"" + Fixed(y(v) + 4, 1) + "\" text-anchor=\"end\">" +
           Fixed(v, 1) + "</text>\n";
  }
  // The text is turned about its own anchor, so the rotation's centre must stay equal to its x and
  // y.
  out += "<text x=\"16\" y=\"" + Fixed((kTop + kH - kBottom) / 2, 0) + "\" transform=\"rotate(-90 16 " +
         Fixed((kTop + kH - kBottom) / 2, 0) + ")\" text-anchor=\"middle\">" +
         Xml(t({"当てはめからのずれ (ms)", "residual from the fit (ms)"})) + "</text>\n";
  // Six labels at even fifths of the span, in seconds, though positions are worked out in ms.
  for (int i = 0; i <= 5; ++i) {
    const double ms = t0 + (t1 - t0) * i / 5;
    out += "<text x=\"" + Fixed(x(ms), 1) + "\" y=\"" + Fixed(kH - kBottom + 16, 0) + "\" text-anchor=\"middle\">" +
           Fixed(ms / 1000, 1) + "</text>\n";
  }
  out += "<text x=\"" + Fixed((kLeft + kW - kRight) / 2, 0) + "\" y=\"" + Fixed(kH - kBottom + 34, 0) +
         "\" text-anchor=\"middle\">" + Xml(t({"記録の shown_ms (秒)", "the record's shown_ms (s)"})) + "</text>\n";
  // The steps: a dot each (rising blue, falling orange, half a refresh or more off red), a red
  // mark on the lower edge for each step the recording does not hold, grey on the upper edge for
  // each change no step explains.
  for (const PairedStep& p : r.steps) {
    if (!p.edge) {
      const double px = x(p.step.shown_ms);
      // A triangle standing on the frame's lower edge, 8 wide and 8 high, with its tip at the
      // step's time; there is no residual to place it by.
      out += "<path d=\"M" + Fixed(px - 4, 1) + " " + Fixed(kH - kBottom, 1) + " l4 -8 l4 8 z\" fill=\"#d00\"/>\n";
      continue;
    }
    // Red for off by half a refresh or more comes before the direction's colour. An edge of
    // unknown direction, polarity 0, is drawn blue like a rising one.
    const char* colour = p.off_refresh ? "#d00" : p.edge->polarity < 0 ? "#e80" : "#15c";
    out += "<circle cx=\"" + Fixed(x(p.step.shown_ms), 1) + "\" cy=\"" + Fixed(y(p.residual_ms), 1) +
           "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
  }
  for (const Edge& e : r.extra) {
    // Extra changes are timed on the recording's clock, so the fit is inverted to place them on
    // the record's axis: with offset 1200 and scale 1, a change at 3200 goes to 2000.
    const double record_ms = (e.ms - r.offset_ms) / r.scale;
    // A change may fall a little before the first step or after the last, so its mark is held
    // within the frame.
    const double px = std::max(kLeft, std::min(kW - kRight, x(record_ms)));
    out += "<path d=\"M" + Fixed(px - 4, 1) + " " + Fixed(kTop, 1) + " l4 8 l4 -8 z\" fill=\"#888\"/>\n";
  }
  const std::string legend =
      t({"● 立ち上がり（青）/ 立ち下がり（橙）/ リフレッシュ半分以上のずれ（赤）  ▲ 録音に見えないステップ  ▼ 記録にない変化",
         "● rising (blue) / falling (orange) / off by half a refresh or more (red)  ▲ step not in the recording  ▼ change not in the record"});
  out += "<text x=\"" + Fixed(kLeft, 0) + "\" y=\"" + Fixed(kH - 8, 0) + "\" font-size=\"11\">" + Xml(legend) + "</text>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace onsetcheck
