// onsetcheck RECORD.csv RECORDING: a light sensor's recording of the --marker patch against a
// session's record — the monitor's lag, the jitter, steps missing, extra or of another length.
#include <cstdio>
#include <string>
#include <vector>

#include "onsetcheck/onsets.h"
#include "platform/files.h"
#include "shell/command_line.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadFile = 1;  // a file could not be read, or held nothing to pair
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: onsetcheck RECORD.csv RECORDING [--channel N] [--key-channel N] [--run N] [--sync MS]\n"
    "                  [--refresh-hz HZ] [--svg FILE] [--json] [--lang ja|en] [--help] [--version]\n";

const char kHelp[] =
    "\n"
    "光センサーの録音を実行の記録と突き合わせ、モニターの遅れとばらつきを測ります\n"
    "(checks a light sensor's recording of the --marker patch against a session's record)\n\n"
    "  RECORD.csv   --record で書かれた記録 (the record written by --record)\n"
    "  RECORDING    光センサーの録音: WAV (PCM 16/24/32 ビット、32 ビット浮動小数点) か、時刻 (ms) の CSV\n"
    "               (a WAV file, or a CSV of times in ms, one a line; a second column 1/0, rise/fall or key)\n\n"
    "オプション (options):\n"
    "  --channel N  センサーを録った WAV のチャンネル (既定 1) (the WAV file's channel of the sensor; default 1)\n"
    "  --key-channel N\n"
    "               Enter キーのそばのマイクを録った WAV のチャンネル。その音の始まりを実行の Enter として遅れを\n"
    "               測ります (the WAV file's channel of a microphone by the Enter key: the onset of its click\n"
    "               is the run's Enter, and gives the lag)\n"
    "  --run N      調べる実行 (既定: ステップの最も多い実行) (the run to check; default: the one with most steps)\n"
    "  --sync MS    実行の Enter が押された録音上の時刻 (ms)。--key-channel や key の行の代わりに使います\n"
    "               (the recording's time of the run's Enter, in place of --key-channel or key rows)\n"
    "  --refresh-hz HZ\n"
    "               画面のリフレッシュ (既定: 記録の frame から、なければ 60) (the display's refresh)\n"
    "  --svg FILE   ずれの図を SVG で書きます (writes a plot of the residuals as SVG)\n"
    "  --json       結果を JSON の 1 つのオブジェクトで出します (prints the result as one JSON object)\n"
    "  --lang ja|en 表と図の言葉 (既定 ja) (the table's and plot's language; default ja)\n"
    "  --help       この説明 (this help)\n"
    "  --version    版 (the version)\n\n"
    "遅れ (lag) を測るには、録音と記録の両方の時計に共通の時点、実行の Enter が要ります: --key-channel\n"
    "(ステレオの録音のもう一方のチャンネルの Enter の音)、時刻の CSV の key の行 (マイコンが押した Enter)、\n"
    "または --sync MS。どれもなければ、表に何を足すかが出ます\n"
    "(the lag needs an instant on both clocks, the run's Enter: --key-channel, a CSV's key rows, or --sync MS;\n"
    " without one the table says what to add)\n\n"
    "終了コード (exit codes):\n"
    "  0  結果を出した (the report was made)\n"
    "  1  ファイルを読めない、または対にできるものがない (a file cannot be read or holds nothing to pair)\n"
    "  2  コマンドラインを理解できなかった (the command line was not understood)\n";

// Returns the usage exit code, so that main can print the reason and leave in one statement.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "onsetcheck: %s\n%s詳しくは onsetcheck --help (see onsetcheck --help)\n", why.c_str(), kUsage);
  return kExitUsage;
}

// Accepts the text only if strtod consumes all of it and the result lies in low to high, both
// included. NaN fails both comparisons and infinity fails the finite bounds the callers pass.
// `value` may be overwritten even when the result is false, so callers must use it only after
// true.
bool ParseNumber(const std::string& text, double low, double high, double& value) {
  if (text.empty() || text.size() > 32) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value >= low && value <= high;
}

// `what`: the file's name in Japanese, then in English.
bool Read(const std::string& path, const char* what_ja, const char* what_en, std::string& bytes) {
  // The file is opened with the path as given; the UTF-8 form is made only for the message. The
  // message is printed here, so the caller has just the exit code left to return.
  if (const int error = platform::ReadWholeFile(path, bytes); error != 0) {
    std::fprintf(stderr, "onsetcheck: %sを読めません (cannot read the %s): %s: %s\n", what_ja, what_en,
                 platform::SystemTextToUtf8(path).c_str(), platform::SystemErrorText(error).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // With an argc of 0 both ends are argv itself, which gives an empty list instead of a range that
  // starts past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  std::vector<std::string> files;
  onsetcheck::Options options;
  onsetcheck::Lang lang = onsetcheck::Lang::ja;
  // Counted from 0, while the command line counts from 1: --channel 2 is stored as 1, and the
  // default of 0 is the first channel.
  int channel = 0;
  std::optional<int> key_channel;
  bool json = false;
  std::optional<std::string> svg;
  // A pass of its own, before any option is checked, so help and version win wherever they stand,
  // even after a wrong option or in the place of an option's value.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("onsetcheck %s\n\n%s%s", shell::Version(), kUsage, kHelp);
      return kExitOk;
    }
    if (arg == "--version") {
      std::printf("onsetcheck %s\n", shell::Version());
      return kExitOk;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option or file. A leading minus is not refused here, which lets --sync take a
    // negative time. `arg` still refers to the option itself afterwards.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    double number = 0;
    if (arg == "--json") {
      json = true;
    } else if (arg == "--channel") {
      // The order of the tests matters: the range check keeps the cast to int within bounds, and
      // the comparison then refuses fractions, as 2.5 differs from 2.
      if (!value(text) || !ParseNumber(text, 1, 64, number) || number != static_cast<int>(number)) {
        return Refuse("--channel には 1〜64 のチャンネル番号を指定してください (--channel takes 1 to 64)");
      }
      channel = static_cast<int>(number) - 1;
    } else if (arg == "--key-channel") {
      if (!value(text) || !ParseNumber(text, 1, 64, number) || number != static_cast<int>(number)) {
        return Refuse("--key-channel には 1〜64 のチャンネル番号を指定してください (--key-channel takes 1 to 64)");
      }
      key_channel = static_cast<int>(number) - 1;
    } else if (arg == "--run") {
      if (!value(text) || !ParseNumber(text, 0, 1000000, number) || number != static_cast<int>(number)) {
        return Refuse("--run には実行の番号を指定してください (--run takes a run number)");
      }
      options.run = static_cast<int>(number);
    } else if (arg == "--sync") {
      // Unlike the channel and run numbers, this may be negative or have a fraction.
      if (!value(text) || !ParseNumber(text, -1e12, 1e12, number)) {
        return Refuse("--sync には録音の時刻 (ms) を指定してください (--sync takes the recording's time in ms)");
      }
      options.sync_ms = number;
    } else if (arg == "--refresh-hz") {
      if (!value(text) || !ParseNumber(text, 10, 1000, number)) {
        return Refuse("--refresh-hz には 10〜1000 の数を指定してください (--refresh-hz takes 10 to 1000)");
      }
      // The option is a rate but the analysis takes a period: 50 Hz becomes 20 ms. The lower limit
      // of 10 also keeps the divisor away from 0.
      options.refresh_ms = 1000.0 / number;
    } else if (arg == "--svg") {
      if (!value(text) || text.empty()) return Refuse("--svg にはファイル名を指定してください (--svg takes a file name)");
      svg = text;
    } else if (arg == "--lang") {
      if (!value(text) || (text != "ja" && text != "en")) {
        return Refuse("--lang には ja か en を指定してください (--lang takes ja or en)");
      }
      lang = text == "ja" ? onsetcheck::Lang::ja : onsetcheck::Lang::en;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Reached only after the known options have been tried. A lone "-" is one character long, so
      // it goes to the file names instead.
      return Refuse("不明なオプション '" + arg + "' (unknown option)");
    } else {
      files.push_back(arg);
    }
  }
  // The order counts as well as the number: the first file is read as the record, the second as
  // the recording. They may stand before, between or after the options.
  if (files.size() != 2) {
    return Refuse("記録と録音の 2 つのファイルを指定してください (give the record and the recording)");
  }

  std::string record_bytes, recording_bytes, error;
  // The second file is not read when the first fails, so only one message appears.
  if (!Read(files[0], "記録", "record", record_bytes) || !Read(files[1], "録音", "recording", recording_bytes)) {
    return kExitBadFile;
  }
  std::vector<onsetcheck::RecordStep> steps;
  if (!onsetcheck::ReadRecord(record_bytes, steps, error)) {
    std::fprintf(stderr, "onsetcheck: %s: %s\n", platform::SystemTextToUtf8(files[0]).c_str(), error.c_str());
    return kExitBadFile;
  }
  onsetcheck::Recording recording;
  if (!onsetcheck::ReadRecording(recording_bytes, channel, recording, error, key_channel)) {
    std::fprintf(stderr, "onsetcheck: %s: %s\n", platform::SystemTextToUtf8(files[1]).c_str(), error.c_str());
    return kExitBadFile;
  }
  onsetcheck::Report report;
  if (!onsetcheck::Analyse(steps, recording, options, report, error)) {
    std::fprintf(stderr, "onsetcheck: %s\n", error.c_str());
    return kExitBadFile;
  }
  // The plot is written before the report is printed, so a plot that cannot be written ends the
  // program with nothing on stdout.
  if (svg) {
    const std::string plot = onsetcheck::SvgPlot(report, lang);
    std::FILE* out = std::fopen(svg->c_str(), "wb");
    const bool written = out && std::fwrite(plot.data(), 1, plot.size(), out) == plot.size();
    // fwrite may leave bytes in the buffer, so a full disk can show up only at fclose. Setting
    // `out` to null passes that failure to the test below, even when `written` is true.
    if (out && std::fclose(out) != 0) out = nullptr;
    if (!written || !out) {
      std::fprintf(stderr, "onsetcheck: 図を書けません (cannot write the plot): %s\n",
                   platform::SystemTextToUtf8(*svg).c_str());
      return kExitBadFile;
    }
  }
  // JSON is printed without the heading line that the table gets, so that stdout holds nothing but
  // the report's own text.
  if (json) {
    std::fputs(onsetcheck::JsonReport(report).c_str(), stdout);
  } else {
    std::printf("onsetcheck: %s + %s (%s)\n", platform::SystemTextToUtf8(files[0]).c_str(),
                platform::SystemTextToUtf8(files[1]).c_str(), recording.note.c_str());
    std::fputs(onsetcheck::TextReport(report, lang).c_str(), stdout);
  }
  // Output may still be buffered here; flushing it before returning lets a failed write change the
  // exit code, which would otherwise be settled already.
  return std::fflush(stdout) == 0 ? kExitOk : kExitBadFile;
}
