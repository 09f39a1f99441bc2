// onsetcheck on any bytes: the record and the recording (a WAV file or a list of times), then the
// analysis and every report. The input is the record, then "\0--\0", then the recording (without
// the separator, the same bytes are both). The recording is read as a lab reads a stereo one too,
// the second channel the key's sound (--key-channel 2). Each reader either refuses with a message
// or gives what the analysis can take; a report has no NaN and the JSON's brackets balance.
#include <algorithm>
#include <string>
#include <vector>

#include "onsetcheck/onsets.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(fuzz::AsText(data, size));
  const std::string separator("\0--\0", 4);
  const std::size_t at = input.find(separator);
  const std::string record = at == std::string::npos ? input : input.substr(0, at);
  const std::string recording = at == std::string::npos ? input : input.substr(at + separator.size());

  std::string error;
  std::vector<onsetcheck::RecordStep> steps;
  const bool record_read = onsetcheck::ReadRecord(record, steps, error);
  FUZZ_CHECK(record_read ? !steps.empty() : !error.empty());
  onsetcheck::Recording sensor;
  error.clear();
  const bool recording_read = onsetcheck::ReadRecording(recording, 0, sensor, error);
  FUZZ_CHECK(recording_read ? !sensor.edges.empty() : !error.empty());
  // With the second channel's sounds: the same light changes, the sounds in order.
  onsetcheck::Recording with_keys;
  error.clear();
  if (onsetcheck::ReadRecording(recording, 0, with_keys, error, 1)) {
    FUZZ_CHECK(recording_read && with_keys.edges.size() == sensor.edges.size() && with_keys.channels >= 2);
    FUZZ_CHECK(std::is_sorted(with_keys.key_sounds.begin(), with_keys.key_sounds.end()));
    sensor = std::move(with_keys);
  } else {
    FUZZ_CHECK(!error.empty());
  }
  if (!record_read || !recording_read) return 0;

  onsetcheck::Report report;
  error.clear();
  if (!onsetcheck::Analyse(steps, sensor, {}, report, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(report.paired + report.missing == report.steps.size());
  FUZZ_CHECK(report.lag_ms.has_value() == report.sync_ms.has_value());
  FUZZ_CHECK((report.sync_from == onsetcheck::SyncFrom::none) == !report.sync_ms.has_value());
  if (report.sync_from == onsetcheck::SyncFrom::key_sound) {
    FUZZ_CHECK(*report.sync_ms >= report.offset_ms - onsetcheck::kLongestLag &&
               *report.sync_ms <= report.offset_ms + onsetcheck::kLagBelowSync);
  }
  const std::string json = onsetcheck::JsonReport(report);
  // The brackets outside its strings (a record's event may hold any of them) balance.
  long depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (in_string) {
      if (json[i] == '\\') ++i;
      else if (json[i] == '"') in_string = false;
    } else if (json[i] == '"') {
      in_string = true;
    } else if (json[i] == '{' || json[i] == '[') {
      ++depth;
    } else if (json[i] == '}' || json[i] == ']') {
      FUZZ_CHECK(--depth >= 0);
    }
  }
  FUZZ_CHECK(depth == 0 && !in_string);
  for (onsetcheck::Lang lang : {onsetcheck::Lang::ja, onsetcheck::Lang::en}) {
    const std::string svg = onsetcheck::SvgPlot(report, lang);
    FUZZ_CHECK(svg.find("nan") == std::string::npos && svg.find("inf") == std::string::npos);
    onsetcheck::TextReport(report, lang);
  }
  return 0;
}
