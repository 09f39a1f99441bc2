// The programs' command line: what goes on to a run, what ends at once and with which code.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::ParseCommandLine;
using shell::ProgramUsage;

// The four programs stand for the mixes of options a program can take, and the rows below rest on
// their differences: kWithoutData refuses --check, kWithCheck leaves out the last initialiser and
// refuses --seed, and kConsole refuses --record, --present and --marker as well. Changing a flag
// here changes which rows must end with 2.
const ProgramUsage kWithCheck{"sorbek", "語の系列 (word sequence)", {"sorbekdata.txt"}, true, true};
const ProgramUsage kWithoutData{"trivan", "果物の語 (fruit words)", {}, false, true};
const ProgramUsage kWithSeed{"naldor", "文 (sentences)", {"inst.txt", "stim.txt"}, true, true, true};
const ProgramUsage kConsole{"pellox", "変数の値 (a variable's value)", {}, false, false};

// One row of the table: the arguments for one program and the end expected of them. The usage is
// held by pointer, so it must point to one of the constants above, which live as long as the tests
// do.
struct Case {
  const char* name;
  const ProgramUsage* usage;
  std::vector<std::string> args;
  int exit_code;  // -1: the program goes on
  const char* in_out;  // a text that must be on stdout ("" for none)
  const char* in_err;  // a text that must be on stderr ("" for none)
};

class ProgramCommandLineCase : public testing::TestWithParam<Case> {};

// Each row is parsed once and then judged by its code: a negative one means the parser must leave
// the exit code unset, any other must be the exact code, with the row's text on the stream that
// belongs to it.
TEST_P(ProgramCommandLineCase, EndsOrGoesOnAsAUserExpects) {
  const Case& c = GetParam();
  const auto line = ParseCommandLine(c.args, *c.usage);
  // A program that goes on must have printed nothing at all, so in_out and in_err are not looked
  // at for these rows.
  if (c.exit_code < 0) {
    EXPECT_FALSE(line.exit_code.has_value());
    EXPECT_TRUE(line.out.empty() && line.err.empty()) << line.out << line.err;
    return;
  }
  // ASSERT rather than EXPECT: the next line dereferences the optional, which is undefined when it
  // holds no value.
  ASSERT_TRUE(line.exit_code.has_value());
  EXPECT_EQ(*line.exit_code, c.exit_code);
  // An empty string is found at position 0 of any text, so "" in a row demands nothing here; that
  // the other stream is silent is checked further down, by the exit code.
  EXPECT_NE(line.out.find(c.in_out), std::string::npos) << line.out;
  EXPECT_NE(line.err.find(c.in_err), std::string::npos) << line.err;
  // Help and version go to stdout alone, a refusal to stderr alone, so that `--help | less` works
  // and a script can tell the two apart.
  if (c.exit_code == 0) {
    EXPECT_TRUE(line.err.empty()) << line.err;
  } else {
    EXPECT_TRUE(line.out.empty()) << line.out;
  }
}

const Case kCases[] = {
    {"NoArgumentsStartsAsAlways", &kWithCheck, {}, -1, "", ""},
    {"ConsoleWithoutArgumentsRuns", &kConsole, {}, -1, "", ""},
    {"HelpNamesTheDataFiles", &kWithCheck, {"--help"}, 0, "sorbekdata.txt", ""},
    {"HelpGivesTheExitCodes", &kWithCheck, {"--help"}, 0, "3    エラーボックス", ""},
    {"HelpGivesTheSignalsExitCodes", &kWithoutData, {"--help"}, 0, "128+N  シグナル N で中断された: 130 Ctrl+C", ""},
    {"HelpGivesCheckCodeForAMissingFolder", &kWithCheck, {"--help"}, 0, "-C のフォルダに移れないときも", ""},
    {"ConsoleHelpGivesTheFolderExitCode", &kConsole, {"--help"}, 0, "1    -C のフォルダに移れなかった", ""},
    {"HelpNamesPresentFrame", &kWithoutData, {"--help"}, 0, "--present frame", ""},
    {"ShortHelp", &kWithoutData, {"-h"}, 0, "usage: trivan", ""},
    {"HelpWinsOverAnUnknownOption", &kWithCheck, {"--chek", "--help"}, 0, "--check", ""},
    {"ConsoleHelp", &kConsole, {"--help"}, 0, "usage: pellox [-C FOLDER] [--help] [--version]", ""},
    {"UnknownOptionIsNamed", &kWithCheck, {"--chek"}, 2, "", "'--chek'"},
    {"UnknownOptionShowsTheUsage", &kWithCheck, {"--chek"}, 2, "", "usage: sorbek [--check] [-C FOLDER]"},
    {"CheckIsNotAnOptionWithoutDataFiles", &kWithoutData, {"--check"}, 2, "", "'--check'"},
    {"ConsoleRefusesAnUnknownOption", &kConsole, {"-x"}, 2, "", "'-x'"},
    {"StrayArgumentIsNamed", &kWithCheck, {"data.txt"}, 2, "", "'data.txt'"},
    {"FolderWithoutItsValue", &kWithCheck, {"-C"}, 2, "", "-C"},
    {"EmptyFolder", &kWithCheck, {"-C", ""}, 2, "", "-C"},
    {"FolderTwice", &kWithCheck, {"-C", "a", "-C", "b"}, 2, "", "-C"},
    {"HelpNamesTheRecord", &kWithoutData, {"--help"}, 0, "--record FOLDER", ""},
    {"HelpNamesTheSeed", &kWithSeed, {"--help"}, 0, "--seed N", ""},
    {"HelpGivesTheRecordsExitCode", &kWithSeed, {"--help"}, 0, "4    記録を最後まで書けなかった", ""},
    {"RecordWithoutItsFolder", &kWithCheck, {"--record"}, 2, "", "--record"},
    {"RecordTwice", &kWithCheck, {"--record", "a", "--record", "b"}, 2, "", "--record"},
    {"ParticipantWithoutARecord", &kWithCheck, {"--participant", "P01"}, 2, "", "--record"},
    {"EmptyParticipant", &kWithCheck, {"--record", "r", "--participant", ""}, 2, "", "--participant"},
    {"ConsoleKeepsNoRecord", &kConsole, {"--record", "r"}, 2, "", "'--record'"},
    {"SeedOnlyWhereThereIsAnOrder", &kWithCheck, {"--seed", "1"}, 2, "", "'--seed'"},
    {"SeedNotANumber", &kWithSeed, {"--seed", "12a"}, 2, "", "'12a'"},
    {"SeedNegative", &kWithSeed, {"--seed", "-1"}, 2, "", "'-1'"},
    {"SeedBeyond32Bits", &kWithSeed, {"--seed", "4294967296"}, 2, "", "'4294967296'"},
    {"SeedWithoutItsValue", &kWithSeed, {"--seed"}, 2, "", "--seed"},
    {"HelpNamesThePresentChoice", &kWithoutData, {"--help"}, 0, "--present immediate", ""},
    {"PresentWithoutItsValue", &kWithCheck, {"--present"}, 2, "", "--present"},
    {"PresentUnknownValue", &kWithCheck, {"--present", "now"}, 2, "", "immediate"},
    {"ConsolePresentsNothing", &kConsole, {"--present", "immediate"}, 2, "", "'--present'"},
    {"HelpNamesTheMarker", &kWithoutData, {"--help"}, 0, "--marker[=CORNER][:SIZE]", ""},
    {"MarkerUnknownCorner", &kWithoutData, {"--marker=middle"}, 2, "", "'middle'"},
    {"MarkerEmptyValue", &kWithoutData, {"--marker="}, 2, "", "--marker"},
    {"MarkerTwice", &kWithoutData, {"--marker", "--marker=60"}, 2, "", "--marker"},
    {"ConsoleHasNoMarker", &kConsole, {"--marker"}, 2, "", "'--marker'"},
    {"HelpNamesTheTrigger", &kWithoutData, {"--help"}, 0, "--trigger-pulse MS", ""},
    {"TriggerWithoutItsPort", &kWithoutData, {"--trigger"}, 2, "", "--trigger needs a serial port"},
    {"TriggerTwice", &kWithoutData, {"--trigger", "COM3", "--trigger", "COM4"}, 2, "", "--trigger may be given once"},
    {"PulseWithoutTrigger", &kWithoutData, {"--trigger-pulse", "5"}, 2, "", "goes with --trigger"},
    {"PulseBeyondASecond", &kWithoutData, {"--trigger", "COM3", "--trigger-pulse", "1001"}, 2, "", "'1001'"},
    {"PulseNotANumber", &kWithoutData, {"--trigger", "COM3", "--trigger-pulse", "5ms"}, 2, "", "'5ms'"},
    {"PulseWithoutItsValue", &kWithoutData, {"--trigger", "COM3", "--trigger-pulse"}, 2, "", "''"},
    {"CodesWithoutTriggerOrCheck", &kWithCheck, {"--trigger-codes", "codes.txt"}, 2, "", "--trigger or --check"},
    {"CodesWithCheckAlone", &kWithCheck, {"--check", "--trigger-codes", "codes.txt"}, -1, "", ""},
    {"ConsoleHasNoTrigger", &kConsole, {"--trigger", "COM3"}, 2, "", "'--trigger'"},
};

// The row's name becomes part of the test's name. GoogleTest takes only letters, digits and
// underscores there and needs each name to be unique, hence the run-together words in the table.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLineCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ProgramCommandLine, RecordParticipantAndSeedReachTheRun) {
  // 4294967295 is 2^32 - 1, the largest seed, and would turn negative in a signed 32-bit type. The
  // Japanese values show that record and participant arrive unchanged.
  auto line = ParseCommandLine({"--record", "記録", "--participant", "山田", "--seed", "4294967295"}, kWithSeed);
  ASSERT_FALSE(line.exit_code.has_value()) << line.err;
  EXPECT_EQ(line.options.record, "記録");
  EXPECT_EQ(line.options.participant, "山田");
  EXPECT_EQ(line.options.seed, 4294967295u);
  // This parse gives a seed and nothing else, so the same result also shows what the options left
  // out default to.
  line = ParseCommandLine({"--seed", "0"}, kWithSeed);
  EXPECT_EQ(line.options.seed, 0u);
  EXPECT_FALSE(line.options.record.has_value()) << "no record unless asked for";
  EXPECT_FALSE(line.options.present_immediately) << "the display's refresh unless asked otherwise";
  // Both words are tried: "frame" gives the same value as leaving the option out, so only
  // "immediate" shows that the value is read.
  EXPECT_TRUE(ParseCommandLine({"--present", "immediate"}, kWithSeed).options.present_immediately);
  EXPECT_FALSE(ParseCommandLine({"--present", "frame"}, kWithSeed).options.present_immediately);
  EXPECT_FALSE(line.options.marker.has_value()) << "no patch unless asked for";
  // The corner and the size after the colon are taken apart: "top-right:60" gives TopRight and 60.
  // The expected value stands in parentheses because the preprocessor would otherwise split the
  // macro's arguments at the comma inside the braces.
  EXPECT_EQ(ParseCommandLine({"--marker=top-right:60"}, kWithSeed).options.marker,
            (platform::MarkerSpec{platform::MarkerSpec::Corner::TopRight, 60}));
}

TEST(ProgramCommandLine, OptionsReachTheRun) {
  auto line = ParseCommandLine({"-C", "データ/第1回", "--check"}, kWithCheck);
  ASSERT_FALSE(line.exit_code.has_value());
  EXPECT_TRUE(line.options.check);
  EXPECT_EQ(line.options.folder, "データ/第1回");  // passed through byte for byte

  // -C takes the next argument as its value whatever it looks like. "--check" is used up as the
  // folder, nothing is left to turn the check on, and so check must stay false.
  line = ParseCommandLine({"-C", "--check"}, kWithCheck);  // a folder may look like an option
  ASSERT_FALSE(line.exit_code.has_value());
  EXPECT_FALSE(line.options.check);
  EXPECT_EQ(line.options.folder, "--check");

  // The folder is open to the console program too, though it refuses the options for records and
  // display.
  line = ParseCommandLine({"-C", "room"}, kConsole);
  ASSERT_FALSE(line.exit_code.has_value());
  EXPECT_EQ(line.options.folder, "room");
}

TEST(ProgramCommandLine, TheTriggerOptionsReachTheRun) {
  const shell::Options plain = ParseCommandLine({}, kWithoutData).options;
  EXPECT_FALSE(plain.trigger.has_value());
  EXPECT_EQ(plain.trigger_pulse_ms, 10) << "the default pulse";
  const shell::Options given =
      ParseCommandLine({"--trigger", "/dev/ttyUSB0", "--trigger-pulse", "0", "--trigger-codes", "c.txt"}, kWithoutData)
          .options;
  EXPECT_EQ(given.trigger, "/dev/ttyUSB0");
  EXPECT_EQ(given.trigger_pulse_ms, 0) << "0: the lines stay set until the next code";
  EXPECT_EQ(given.trigger_codes, "c.txt");
}

TEST(ProgramCommandLine, VersionIsThePackagesOwn) {
  const std::string version = shell::Version();
  // Digits and dots only, as in "1.2.3"; an empty version or one with a suffix such as "-rc1"
  // fails here.
  EXPECT_TRUE(!version.empty() && version.find_first_not_of("0123456789.") == std::string::npos) << version;
  for (const ProgramUsage* usage : {&kWithCheck, &kWithoutData, &kConsole}) {
    const auto line = ParseCommandLine({"--version"}, *usage);
    // The optional is compared with 0 directly: an empty one is unequal to 0, so this also fails
    // if the program would go on.
    EXPECT_EQ(line.exit_code, 0);
    // The whole output is compared, so the version is one line with nothing before or after it.
    EXPECT_EQ(line.out, usage->name + " " + version + "\n");
    EXPECT_NE(shell::HelpText(*usage).find(usage->name + " " + version), std::string::npos);
  }
}

TEST(ProgramCommandLine, HelpListsEveryOptionTheProgramTakesAndNoOther) {
  const std::string with_check = shell::HelpText(kWithCheck);
  // HelpText is called directly, without the parser. The search is for plain substrings, so "-C
  // FOLDER" must appear with its value's name.
  for (const char* option : {"--check", "-C FOLDER", "--help", "--version"}) {
    EXPECT_NE(with_check.find(option), std::string::npos) << option;
  }
  const std::string console = shell::HelpText(kConsole);
  // The other half of the rule: help must not offer the console program what the parser refuses
  // it, and the "--check" row for kWithoutData shows such a refusal.
  EXPECT_EQ(console.find("--check"), std::string::npos);
  EXPECT_EQ(console.find("Escape"), std::string::npos) << "the console program has no Escape";
}

}  // namespace
