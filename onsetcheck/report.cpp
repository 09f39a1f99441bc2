// onsetcheck's report: a table for people (Japanese or English), one JSON object for scripts, a
// plot of every step's residual as SVG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "onsetcheck/onsets.h"

namespace onsetcheck {
namespace {

std::string Fixed(double value, int digits = 2) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

// Adds the plus sign that printf leaves out, so that a reader can tell a difference from an
// absolute time; a negative value brings its own minus from Fixed.
std::string Signed(double value, int digits = 2) { return (value >= 0 ? "+" : "") + Fixed(value, digits); }

// Returns the text as a quoted JSON string. The loop variable is unsigned on purpose: with a
// signed char, the bytes of a UTF-8 character would be negative, pass the test for control
// characters and be escaped one by one. As it is, they are copied through unchanged.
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

// An absent value becomes null rather than 0, so a script can tell a lag that was not measured
// from a lag of zero.
std::string Json(const std::optional<double>& value) { return value ? Fixed(*value, 3) : "null"; }

// Escapes text for element content and for attributes in double quotes; an apostrophe passes
// unchanged. Each input character is looked at once and the result goes to a separate string, so
// the ampersand of an escape just written is not escaped again.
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
  // Japanese comes first: the braced pairs given to the t lambdas fill these two members by
  // position, so swapping them would swap the languages of every text.
  const char* ja;
  const char* en;
  const char* In(Lang lang) const { return lang == Lang::ja ? ja : en; }
};

// Run 2, step 15 and event key give "2/15 key".
std::string StepName(const RecordStep& s) {
  return std::to_string(s.run) + "/" + std::to_string(s.step) + " " + s.event;
}

}  // namespace

// Builds the summary lines first, then a table holding only the steps that have something to tell,
// then the unexplained changes. Nothing is computed afresh except unit conversions: the counts and
// the fit are taken from the report as they stand.
std::string TextReport(const Report& r, Lang lang) {
  auto t = [lang](Words w) { return std::string(w.In(lang)); };
  const std::size_t total = r.steps.size();
  std::string out;
  out += t({"実行 ", "run "}) + std::to_string(r.run) + t({": ステップ ", ": "}) + std::to_string(total) +
         t({"、録音の明るさの変化 ", " steps; changes of light in the recording: "}) + std::to_string(r.edges_seen) +
         t({"、リフレッシュ ", "; refresh "}) + Fixed(r.refresh_ms, 3) + " ms\n\n";
  auto line = [&out](const std::string& label, const std::string& value) {
    out += "  " + label + "  " + value + "\n";
  };
  line(t({"対になったステップ      ", "steps paired           "}), std::to_string(r.paired) + " / " + std::to_string(total));
  line(t({"録音に見えないステップ  ", "steps not in recording "}), std::to_string(r.missing));
  line(t({"記録にない変化          ", "changes not in record  "}), std::to_string(r.extra.size()));
  if (r.lag_ms) {
    std::string lag = Fixed(*r.lag_ms) + " ms";
    // The split by direction is added only when both lags exist, since one alone would have
    // nothing to be compared with.
    if (r.lag_rising_ms && r.lag_falling_ms) {
      lag += t({"（立ち上がり ", " (rising "}) + Fixed(*r.lag_rising_ms) + t({" ms、立ち下がり ", " ms, falling "}) +
             Fixed(*r.lag_falling_ms) + t({" ms）", " ms)"});
    }
    line(t({"一定の遅れ (lag)        ", "constant lag           "}), lag);
  } else {
    line(t({"一定の遅れ (lag)        ", "constant lag           "}),
         t({"測れません: 二つの時計に共通の時点がありません（--sync MS、またはキーを記録したマイコン）",
            "not measured: the two clocks share no instant (--sync MS, or a microcontroller that logs its key)"}));
    // The gap between falling and rising edges lies within the recording's own clock, so it can be
    // told even when no shared instant gives the lag itself.
    if (r.has_polarity) {
      line(t({"立ち下がり − 立ち上がり ", "falling − rising       "}), Signed(r.falling_shift_ms) + " ms");
    }
  }
  line(t({"ばらつき (jitter) SD    ", "jitter SD              "}), Fixed(r.jitter_sd_ms) + " ms");
  line(t({"ばらつき 99 パーセンタイル", "jitter p99 (|residual|)"}), Fixed(r.p99_ms) + " ms");
  // A scale of 1.00002 prints as +20.0 ppm: the recording's clock then counts more milliseconds
  // than the record's over the same stretch.
  line(t({"時計の進みの差 (drift)  ", "clock drift            "}), Signed((r.scale - 1) * 1e6, 1) + " ppm");
  line(t({"リフレッシュ半分以上ずれ", "off by half a refresh+ "}), std::to_string(r.off_refresh));
  line(t({"長さの違うステップ      ", "steps of another length"}), std::to_string(r.duration_differs.size()));

  bool header = false;
  // The column titles are written with the first row, so a run with nothing to tell gets no empty
  // table.
  auto row = [&](const RecordStep& s, const std::string& what) {
    if (!header) {
      out += t({"\n実行/ステップ 内容          shown_ms   できごと\n", "\nrun/step event            shown_ms   what\n"});
      header = true;
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%-24s %10.1f   ", StepName(s).c_str(), s.shown_ms);
    out += buffer + what + "\n";
  };
  // The cursor d moves through duration_differs once while the loop goes through the steps. This
  // needs both lists in the same order: an entry whose step has already gone by would hold the
  // cursor, and neither it nor those after it would be printed.
  std::size_t d = 0;
  for (const PairedStep& p : r.steps) {
    if (!p.edge) row(p.step, t({"録音に見えない (missing)", "not in the recording (missing)"}));
    if (p.edge && p.off_refresh) {
      // With a 10 ms refresh, a residual of -15 ms reads "off by -15.00 ms (-1.5 refreshes)". The
      // division needs a refresh_ms other than zero.
      row(p.step, t({"ずれ ", "off by "}) + Signed(p.residual_ms) + " ms (" + Signed(p.residual_ms / r.refresh_ms, 1) +
                      t({" リフレッシュ)", " refreshes)"}));
    }
    while (d < r.duration_differs.size() && r.duration_differs[d].step.run == p.step.run &&
           r.duration_differs[d].step.step == p.step.step) {
      const DurationDiff& x = r.duration_differs[d++];
      // Recorded as 20 ms and measured as 30 ms at a 10 ms refresh, a step shows +1 refreshes; the
      // difference is rounded to whole refreshes.
      row(x.step, t({"長さ ", "lasted "}) + Fixed(x.measured_ms, 1) + t({" ms（記録では ", " ms (the record: "}) +
                      Fixed(x.recorded_ms, 1) + t({" ms、", " ms, "}) +
                      Signed((x.measured_ms - x.recorded_ms) / r.refresh_ms, 0) + t({" リフレッシュ）", " refreshes)"}));
    }
  }
  if (!r.extra.empty()) {
    out += t({"\n記録にない変化（録音の時刻 ms）:", "\nchanges not in the record (recording's ms):"});
    // Only the first 50 times are listed, to keep the text readable; the count in the summary
    // above still covers them all, and the JSON lists each one.
    for (std::size_t i = 0; i < r.extra.size() && i < 50; ++i) out += " " + Fixed(r.extra[i].ms, 1);
    if (r.extra.size() > 50) out += " ...";
    out += "\n";
  }
  return out;
}

// Assembles the object by hand on one line, scalars first and then the lists. The commas are part
// of the literals, so a new field has to bring its own.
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
  // Without polarity the shift is written as null, because its plain number could be mistaken for
  // a measured difference.
  out += ", \"falling_minus_rising_ms\": " + Json(r.has_polarity ? std::optional(r.falling_shift_ms) : std::nullopt);
  out += ", \"sync_ms\": " + Json(r.sync_ms);
  out += ", \"offset_ms\": " + Fixed(r.offset_ms, 3);
  out += ", \"jitter_sd_ms\": " + Fixed(r.jitter_sd_ms, 3);
  out += ", \"p99_ms\": " + Fixed(r.p99_ms, 3);
  out += ", \"drift_ppm\": " + Fixed((r.scale - 1) * 1e6, 2);
  out += ", \"refresh_ms\": " + Fixed(r.refresh_ms, 3);
  out += ", \"off_refresh\": " + std::to_string(r.off_refresh);
  out += ", \"missing_steps\": [";
  // A flag decides the comma here, not an index: steps are skipped, so the first one written need
  // not be the first in the list.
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
    // A step without an edge is already under missing_steps and has no measured residual to give.
    if (!p.edge || !p.off_refresh) continue;
    out += std::string(first ? "" : ", ") + "{\"run\": " + std::to_string(p.step.run) +
           ", \"step\": " + std::to_string(p.step.step) + ", \"event\": " + Json(p.step.event) +
           ", \"residual_ms\": " + Fixed(p.residual_ms, 3) + "}";
    first = false;
  }
  out += "], \"extra_ms\": [";
  for (std::size_t i = 0; i < r.extra.size(); ++i) out += (i ? ", " : "") + Fixed(r.extra[i].ms, 3);
  out += "], \"duration_differs\": [";
  // Nothing is skipped in this list, so the index is enough to place the commas.
  for (std::size_t i = 0; i < r.duration_differs.size(); ++i) {
    const DurationDiff& d = r.duration_differs[i];
    out += std::string(i ? ", " : "") + "{\"run\": " + std::to_string(d.step.run) +
           ", \"step\": " + std::to_string(d.step.step) + ", \"event\": " + Json(d.step.event) +
           ", \"recorded_ms\": " + Fixed(d.recorded_ms, 3) + ", \"measured_ms\": " + Fixed(d.measured_ms, 3) + "}";
  }
  out += "]}\n";
  return out;
}

std::string SvgPlot(const Report& r, Lang lang) {
  auto t = [lang](Words w) { return std::string(w.In(lang)); };
  // The margins leave a plot area 870 wide and 320 high, and everything below is placed from these
  // constants.
  constexpr double kW = 960, kH = 420, kLeft = 70, kRight = 20, kTop = 40, kBottom = 60;
  // The first and last steps are taken as the ends of the time axis, which relies on the steps
  // being in time order. The end is kept at least 1 ms after the start, so a run with a single
  // step does not make x divide by zero.
  const double t0 = r.steps.empty() ? 0 : r.steps.front().step.shown_ms;
  const double t1 = r.steps.empty() ? 1 : std::max(r.steps.back().step.shown_ms, t0 + 1);
  // The residual axis: wide enough for every residual, to ±1.5 refreshes at most, ±2 ms at least.
  double largest = 0;
  for (const PairedStep& p : r.steps) {
    if (p.edge) largest = std::max(largest, std::fabs(p.residual_ms));
  }
  // At a 16 ms refresh, a largest residual of 5 gives 6, and one of 40 gives 24 rather than 48.
  // The floor of 2 is applied last, so it wins over the cap when the refresh is very short.
  const double limit = std::max(2.0, std::min(1.5 * r.refresh_ms, 1.2 * largest));
  auto x = [&](double ms) { return kLeft + (ms - t0) / (t1 - t0) * (kW - kLeft - kRight); };
  // SVG's y grows downwards, so positive residuals are turned to the upper half: with a limit of
  // 6, a residual of 6 lands at 40, 0 at 200 and -6 at 360. Larger ones are held at the frame's
  // edge instead of being drawn outside it.
  auto y = [&](double residual) {
    const double v = std::max(-limit, std::min(limit, residual));
    return kTop + (limit - v) / (2 * limit) * (kH - kTop - kBottom);
  };
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kW, 0) + "\" height=\"" + Fixed(kH, 0) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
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
    // On a narrow axis the half-refresh lines would be clamped onto the frame and mislabel it, so
    // they are left out. The exact comparison for the dashes below works because v comes from the
    // same expression.
    if (std::fabs(v) > limit) continue;
    out += "<line x1=\"" + Fixed(kLeft, 1) + "\" x2=\"" + Fixed(kW - kRight, 1) + "\" y1=\"" + Fixed(y(v), 1) +
           "\" y2=\"" + Fixed(y(v), 1) + "\" stroke=\"#bbb\"" +
           (std::fabs(v) == r.refresh_ms / 2 ? " stroke-dasharray=\"4 4\"" : "") + "/>\n";
    out += "<text x=\"" + Fixed(kLeft - 6, 0) + "\" y=\"" + Fixed(y(v) + 4, 1) + "\" text-anchor=\"end\">" +
           Fixed(v, 1) + "</text>\n";
  }
  // The rotation centre is the text's own anchor, so the label turns in place beside the middle of
  // the axis.
  out += "<text x=\"16\" y=\"" + Fixed((kTop + kH - kBottom) / 2, 0) + "\" transform=\"rotate(-90 16 " +
         Fixed((kTop + kH - kBottom) / 2, 0) + ")\" text-anchor=\"middle\">" +
         Xml(t({"当てはめからのずれ (ms)", "residual from the fit (ms)"})) + "</text>\n";
  // Six labels divide the span into fifths, converted from milliseconds to seconds.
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
      out += "<path d=\"M" + Fixed(px - 4, 1) + " " + Fixed(kH - kBottom, 1) + " l4 -8 l4 8 z\" fill=\"#d00\"/>\n";
      continue;
    }
    // Red takes precedence over the direction's colour, and an edge of unknown polarity is drawn
    // blue like a rising one.
    const char* colour = p.off_refresh ? "#d00" : p.edge->polarity < 0 ? "#e80" : "#15c";
    out += "<circle cx=\"" + Fixed(x(p.step.shown_ms), 1) + "\" cy=\"" + Fixed(y(p.residual_ms), 1) +
           "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
  }
  for (const Edge& e : r.extra) {
    // Undoes the fit to bring the edge onto the record's clock: with an offset of 500 and a scale
    // of 1, an edge at 1500 ms belongs at 1000 ms. The result may lie before the first step or
    // after the last, so the mark is then held to the frame's sides.
    const double record_ms = (e.ms - r.offset_ms) / r.scale;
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
