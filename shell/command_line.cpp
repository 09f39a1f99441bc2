// Options, help and version of the programs.
#include "shell/command_line.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/trigger_port.h"

#ifndef STIMULUS_VERSION
#error "STIMULUS_VERSION is set by the build from packaging/debian/changelog"
#endif

namespace shell {
namespace {

// Turns a program's arguments into options, or into a text and an exit code, and builds the usage
// and help texts. The same ProgramUsage flags choose the paragraphs of the help and the options
// the parser accepts, so the two must change together. StartCommandLine collects argv, has
// ParseCommandLine fill a CommandLine, enters the -C folder and then prints the texts. A set
// exit_code means that the program ends at once; an unset one means that the options hold and the
// current folder is already the one asked for.
std::string DataFilesLine(const ProgramUsage& usage) {
  std::string files;
  for (const std::string& f : usage.data_files) files += (files.empty() ? "" : ", ") + f;
  return files;
}

// The console program has its own table, because its codes come from run-time error numbers. It
// returns before the --check part, so only a window program can show that part.
std::string ExitCodes(const ProgramUsage& usage) {
  if (!usage.has_window) {
    return "終了コード (exit codes):\n"
           "  0    正常に終了した (ended normally)\n"
           "  1    -C のフォルダに移れなかった (the folder of -C could not be entered)\n"
           "  2    コマンドラインを理解できなかった (the command line was not understood)\n"
           "  その他  実行時エラーの番号の下位 8 ビット。ディスクがいっぱいのときは 101\n"
           "       (the low 8 bits of the run-time error number; 101: the disk is full)\n";
  }
  std::string text =
      "終了コード (exit codes):\n"
      "  0    Escape で終了した (ended with Escape)\n"
      "  1    起動できなかった: ディスプレイ、ウィンドウ、フォントがない、-C のフォルダに移れない、記録を始められない\n"
      "       トリガーのポートを開けない、コードのファイルに誤りがある\n"
      "       (could not start: no display, window or font; the folder of -C or of --record is missing or cannot be\n"
      "       written; the participant ID cannot be a file name; the trigger port cannot be opened, the codes file\n"
      "       has errors)\n"
      "  2    コマンドラインを理解できなかった。--participant の ID が空のときも\n"
      "       (the command line was not understood, an empty participant ID too)\n"
      "  3    エラーボックスが出た後に終了した (ended after an error box)\n"
      "  4    記録を最後まで書けなかった、またはトリガーのコードを送れなくなった。実験は続いた\n"
      "       (the record could not be written to the end, or the trigger port stopped taking codes; the run went on)\n"
      "  128+N  シグナル N で中断された: 130 Ctrl+C (SIGINT)、143 kill (SIGTERM)、129 端末を閉じた (SIGHUP)\n"
      "       (interrupted by signal N; the record's last row says so)\n"
      "  3 と 4 が重なったときは 3、中断は常に 128+N (3 before 4; an interruption always gives 128+N)\n";
  if (usage.has_check) {
    text +=
        "--check の終了コード (exit codes of --check):\n"
        "  0  最後まで進む (a run goes through)  1  途中で止まる (a run would stop)\n"
        "  2  読み込めない。-C のフォルダに移れないときも (cannot load, or the folder of -C cannot be entered)\n";
  }
  return text;
}

}  // namespace

const char* Version() { return STIMULUS_VERSION; }

// Each part appears only for a program that has the option, and nested brackets show dependence:
// an ID needs a record, which ParseCommandLine enforces after its loop. HelpText and the refusals
// count on the closing line break.
std::string UsageLine(const ProgramUsage& usage) {
  std::string line = "usage: " + usage.name;
  if (usage.has_check) line += " [--check]";
  line += " [-C FOLDER]";
  if (usage.has_window) line += " [--record FOLDER [--participant ID]]";
  if (usage.has_seed) line += " [--seed N]";
  if (usage.has_window) {
    line += " [--present immediate|frame] [--marker[=CORNER][:SIZE]]"
            " [--trigger PORT [--trigger-pulse MS] [--trigger-codes FILE]]";
  }
  return line + " [--help] [--version]\n";
}

std::string HelpText(const ProgramUsage& usage) {
  std::string text = usage.name + " " + Version() + " — " + usage.purpose + "\n\n" + UsageLine(usage) + "\n";
  if (!usage.data_files.empty()) {
    text += "データファイル (data files): " + DataFilesLine(usage) +
            "\n  現在のフォルダ、または -C で指定したフォルダから読みます (read from the current folder, or the "
            "folder given with -C)\n\n";
  }
  text += "オプション (options):\n";
  if (usage.has_check) {
    text += "  --check      データファイルを確かめて結果を表示します。ウィンドウは開きません\n"
            "               (checks the data files and prints what a run will show; opens no window)\n";
  }
  if (usage.data_files.empty()) {
    text += "  -C FOLDER    FOLDER に移ってから始めます (changes to FOLDER first)\n";
  } else {
    text += "  -C FOLDER    データファイルを FOLDER から読みます (reads the data files from FOLDER)\n";
  }
  if (usage.has_window) {
    text += "  --record FOLDER\n"
            "               実行の記録 (CSV) を FOLDER に新しいファイルとして書きます。-C の後では -C のフォルダから\n"
            "               (writes a record of the session, a new CSV file, in FOLDER; relative to -C's folder)\n"
            "  --participant ID\n"
            "               記録のファイル名に参加者 ID を入れます (puts the participant ID in the record's name)\n";
  }
  if (usage.has_seed) {
    text += "  --seed N     提示順の乱数の種を N (0〜4294967295) にします。同じ N なら同じ順になります\n"
            "               (the random order's seed: the same N gives the same order; recorded either way)\n";
  }
  if (usage.has_window) {
    // The pulse range and its default are written out here as numbers, so a change to
    // kLongestTriggerPulseMs or kDefaultTriggerPulseMs needs this text and the refusal in
    // ParseCommandLine changed with it.
    text += "  --present immediate\n"
            "               画面のリフレッシュを待たずに、すぐに表示します（比較用）\n"
            "               (puts each step on the screen at once, not on the display's refresh; for comparison)\n"
            "  --present frame\n"
            "               各画面を予定の時刻にいちばん近いリフレッシュに出します（指定しないときと同じ）\n"
            "               (puts each step on the display's refresh nearest its time: the default)\n"
            "  --marker[=CORNER][:SIZE]\n"
            "               画面の隅に光センサー用の四角を出し、表示が変わるたびに白と黒を切り替えます\n"
            "               CORNER: bottom-left (既定), bottom-right, top-left, top-right; SIZE: 4〜400 ピクセル (既定 40)\n"
            "               (a square for a light sensor in a corner, white and black in turn at every step;\n"
            "               e.g. --marker, --marker=top-right:60; measured with onsetcheck)\n"
            "  --trigger PORT\n"
            "               脳波計などのトリガーボックスのシリアルポート PORT に、各画面のコードを、その画面を\n"
            "               出すリフレッシュの時刻に送ります (/dev/ttyUSB0, /dev/ttyACM0, COM3;\n"
            "               " + std::string(platform::kTriggerPortSettings) + ")\n"
            "               (sends each step's code to a trigger box on serial port PORT at the refresh that shows it)\n"
            "  --trigger-pulse MS\n"
            "               コードを送って MS ミリ秒後に線を 0 に戻します (0〜1000、既定 10。0 では次のコードまで)\n"
            "               (sets the lines back to 0 MS ms after each code; 0 keeps them until the next code)\n"
            "  --trigger-codes FILE\n"
            "               コードの表を FILE で変えます" + std::string(usage.has_check ? "。--check でも確かめます" : "") +
            "\n               (changes the table of codes by FILE" +
            std::string(usage.has_check ? "; --check checks it too" : "") + ")\n";
  }
  text += "  --help       この説明を表示します (shows this help)\n"
          "  --version    版を表示します (shows the version)\n\n";
  text += ExitCodes(usage);
  return text;
}

// Accepts plain decimal digits only; a sign, a blank or an empty text gives nothing. Leading zeros
// count toward the length: 0000000007 is 7, but with one more zero it is refused. --trigger-pulse
// reads its number through this too.
std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  std::uint64_t value = 0;
  // Ten digits are enough for 4294967295, and the limit keeps the 64-bit sum from overflowing,
  // since it can reach 9999999999 at most.
  bool digits = !text.empty() && text.size() <= 10;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 4294967296 has ten digits and gets through the loop, but it is one above the 32-bit range and
  // has to stop here, before the cast would turn it into 0.
  if (!digits || value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const ProgramUsage& usage) {
  CommandLine result;
  // Fills the shared result and returns a copy of it. Options read before the refusal stay in it,
  // so a caller must look at exit_code before options.
  auto refuse = [&](const std::string& why) {
    result.exit_code = kExitUsage;
    result.err = usage.name + ": " + why + "\n" + UsageLine(usage) + "詳しくは " + usage.name +
                 " --help (see " + usage.name + " --help)\n";
    return result;
  };
  // Help and version win over whatever else is on the line, errors included: '--bogus --help'
  // prints the help and ends with 0. This pass does not tell values from options, so '-C --help'
  // shows the help too.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.exit_code = kExitOk;
      result.out = HelpText(usage);
      return result;
    }
    if (arg == "--version") {
      result.exit_code = kExitOk;
      result.out = usage.name + " " + Version() + "\n";
      return result;
    }
  }
  // trigger_pulse_ms holds its default when nothing was given, so the value cannot tell whether
  // the option was there; this flag can.
  bool pulse_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--check" && usage.has_check) {
      result.options.check = true;
    } else if (arg == "-C") {
      if (i + 1 >= args.size()) return refuse("-C にはフォルダを指定してください (-C needs a folder)");
      // ++i takes the value along with its option, so the loop does not read it again as an
      // argument. The value is taken as it stands: '-C --check' names a folder called --check.
      const std::string& folder = args[++i];
      if (folder.empty()) return refuse("-C のフォルダが空です (-C was given an empty folder)");
      if (result.options.folder) return refuse("-C は一度だけ指定できます (-C may be given once)");
      result.options.folder = folder;
    } else if (arg == "--record" && usage.has_window) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return refuse("--record には記録のフォルダを指定してください (--record needs a folder)");
      }
      if (result.options.record) return refuse("--record は一度だけ指定できます (--record may be given once)");
      result.options.record = args[++i];
    } else if (arg == "--participant" && usage.has_window) {
      if (i + 1 >= args.size()) return refuse("--participant には ID を指定してください (--participant needs an ID)");
      // An empty ID is refused below, so a non-empty one here means that the option came before.
      if (!result.options.participant.empty()) {
        return refuse("--participant は一度だけ指定できます (--participant may be given once)");
      }
      result.options.participant = args[++i];
      if (result.options.participant.empty()) return refuse("--participant の ID が空です (the ID is empty)");
    } else if (arg == "--seed" && usage.has_seed) {
      if (i + 1 >= args.size()) return refuse("--seed には数を指定してください (--seed needs a number)");
      const std::string& text = args[++i];
      result.options.seed = ParseSeed(text);
      if (!result.options.seed) {
        return refuse("--seed の '" + text + "' は 0〜4294967295 の数ではありません (not a number 0 to 4294967295)");
      }
    } else if (arg == "--present" && usage.has_window) {
      if (i + 1 >= args.size() || (args[i + 1] != "immediate" && args[i + 1] != "frame")) {
        return refuse("--present には immediate か frame を指定してください (--present takes immediate or frame)");
      }
      // The value is known to be one of the two words here. A repeated --present is not refused;
      // the last one counts, as with --seed.
      result.options.present_immediately = args[++i] == "immediate";
    } else if ((arg == "--marker" || arg.starts_with("--marker=")) && usage.has_window) {
      if (result.options.marker) return refuse("--marker は一度だけ指定できます (--marker may be given once)");
      // '--marker=' is nine characters long, so --marker=top-right:60 leaves 'top-right:60'. A
      // word such as --markers matches neither form and ends as an unknown option.
      const std::string value = arg == "--marker" ? "" : arg.substr(9);
      result.options.marker = platform::ParseMarker(value);
      // A bare --marker and '--marker=' both hand ParseMarker an empty text. Only the first may
      // stand for the defaults, so the second is refused separately.
      if (!result.options.marker || (arg != "--marker" && value.empty())) {
        return refuse("--marker の '" + value + "' を理解できません。" + platform::kMarkerSyntax +
                      ", CORNER: bottom-left, bottom-right, top-left, top-right, SIZE: 4-400 "
                      "(--marker takes a corner and a size)");
      }
    } else if (arg == "--trigger" && usage.has_window) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return refuse("--trigger にはシリアルポートを指定してください (--trigger needs a serial port)");
      }
      if (result.options.trigger) return refuse("--trigger は一度だけ指定できます (--trigger may be given once)");
      result.options.trigger = args[++i];
    } else if (arg == "--trigger-pulse" && usage.has_window) {
      // A missing value becomes an empty text, which ParseSeed refuses, so one message covers a
      // missing, a malformed and a too large number.
      const std::string text = i + 1 < args.size() ? args[++i] : "";
      const std::optional<std::uint32_t> ms = ParseSeed(text);
      // Compared before the cast to int, while the number can still be as large as 4294967295:
      // 1000 passes, 1001 does not.
      if (!ms || *ms > static_cast<std::uint32_t>(kLongestTriggerPulseMs)) {
        return refuse("--trigger-pulse の '" + text + "' は 0〜1000 のミリ秒ではありません (not 0 to 1000 ms)");
      }
      if (pulse_given) return refuse("--trigger-pulse は一度だけ指定できます (--trigger-pulse may be given once)");
      pulse_given = true;
      result.options.trigger_pulse_ms = static_cast<int>(*ms);
    } else if (arg == "--trigger-codes" && usage.has_window) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return refuse("--trigger-codes にはファイルを指定してください (--trigger-codes needs a file)");
      }
      if (result.options.trigger_codes) {
        return refuse("--trigger-codes は一度だけ指定できます (--trigger-codes may be given once)");
      }
      result.options.trigger_codes = args[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return refuse("不明なオプション '" + arg + "' (unknown option)");
    } else {
      return refuse("余分な引数 '" + arg + "' (unexpected argument)");
    }
  }
  // These checks wait until all arguments are read, so the order on the line does not matter:
  // --participant may stand before --record.
  if (!result.options.participant.empty() && !result.options.record) {
    return refuse("--participant は --record と使います (--participant goes with --record)");
  }
  if (pulse_given && !result.options.trigger) {
    return refuse("--trigger-pulse は --trigger と使います (--trigger-pulse goes with --trigger)");
  }
  if (result.options.trigger_codes && !result.options.trigger && !result.options.check) {
    return refuse("--trigger-codes は --trigger か --check と使います (--trigger-codes goes with --trigger or --check)");
  }
  return result;
}

CommandLine StartCommandLine(int argc, const char* const* argv, const ProgramUsage& usage) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  CommandLine line = ParseCommandLine(args, usage);
  // The folder is entered only after the whole line was accepted, so a refused line leaves the
  // current folder as it was. Relative paths used later, such as the one of --record, start from
  // the new folder.
  if (!line.exit_code && line.options.folder) {
    if (const int error = platform::ChangeDirectory(*line.options.folder); error != 0) {
      // A check has exit codes of its own, so the same failure gives 2 there and 1 in a run.
      line.exit_code = line.options.check ? kExitCheckCannotLoad : kExitCannotStart;
      line.err = usage.name + ": フォルダに移れません (cannot enter the folder): " + *line.options.folder + ": " +
                 platform::SystemErrorText(error) + "\n";
    }
  }
  // Both texts are empty when the program goes on. The flush puts them out before the entry acts
  // on exit_code.
  std::fwrite(line.out.data(), 1, line.out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(line.err.data(), 1, line.err.size(), stderr);
  std::fflush(stderr);
  return line;
}

}  // namespace shell
