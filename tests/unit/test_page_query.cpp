// The page's query as the program reads it: what it starts with, what it ignores, what it refuses;
// what the page starts it with is always a command line the program takes; the facts name what
// was ignored.
#include "shell/page_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/session_record.h"

namespace {

using shell::ProgramUsage;

// Differs from kConsole in its flags only by the last one, the window flag: with it set,
// participant is taken; without it, participant is ignored.
const ProgramUsage kTrivan{"trivan", "果物の語 (fruit words)", {}, false, true};
const ProgramUsage kSorbek{"sorbek", "語の系列 (word sequence)", {"sorbekdata.txt"}, true, true};
// The only one with a sixth value, and the only one of the four for which the cases below let seed
// through.
const ProgramUsage kNaldor{"naldor", "文 (sentences)", {"inst.txt", "stim.txt"}, true, true, true};
const ProgramUsage kConsole{"pellox", "変数の値 (a variable's value)", {}, false, false};

// One query read for one program. args and ignored are compared in full even when a refusal is
// expected, so a refused case must still list the names it ignored.
struct Case {
  const char* name;
  const ProgramUsage* usage;
  const char* query;  // as URLSearchParams writes it
  std::vector<std::string> args;
  std::vector<std::string> ignored;
  // Matched as a substring, so a case can pin just the quoted value or the allowed range. It is
  // dereferenced to choose the branch, so it must never be null.
  const char* refused;  // a text the refusal holds; "" when the page can start
};

class PageQueryCase : public testing::TestWithParam<Case> {};

TEST_P(PageQueryCase, StartsIgnoresOrRefusesByTheProgramsOwnOptions) {
  const Case& c = GetParam();
  const shell::PageQuery read = shell::ReadPageQuery(shell::DecodeQuery(c.query), *c.usage);
  if (*c.refused == '\0') {
    EXPECT_EQ(read.refused, "");
  } else {
    EXPECT_NE(read.refused.find(c.refused), std::string::npos) << read.refused;
    // One bad value drops the good ones too: participant=P01&seed=abc leaves no args, although P01
    // alone would be accepted.
    EXPECT_TRUE(read.args.empty()) << "nothing to start with once refused";
  }
  EXPECT_EQ(read.args, c.args);
  // Order counts: names stand in order of first appearance, each once, so b=1&a=2&b=3 gives b, a.
  EXPECT_EQ(read.ignored, c.ignored);
  // A refused query has no arguments to try, and a program without a window is not given these
  // options, so the round trip through the parser is only for the rest.
  if (!read.refused.empty() || !c.usage->has_window) return;
  // The page starts the program with its own -C and --record, then these: never a usage text.
  std::vector<std::string> line{"-C", "/data", "--record", "/record"};
  // For kNaldor, participant=P01&seed=5 makes the line -C /data --record /record --participant P01
  // --seed 5.
  line.insert(line.end(), read.args.begin(), read.args.end());
  const shell::CommandLine parsed = shell::ParseCommandLine(line, *c.usage);
  // An exit code would mean the parser wants to stop instead of running the program; its error
  // text is printed to show why.
  EXPECT_FALSE(parsed.exit_code.has_value()) << parsed.err;
}

// The seed limit is the largest unsigned 32-bit value, tried at 4294967295 and one above. A name
// the program takes may come only once, even with equal values (seed=1&seed=1), while ignored
// names may repeat. The refusal fragments are exact text, so rewording a message means changing
// them here.
const Case kCases[] = {
    {"NoQuery", &kSorbek, "", {}, {}, ""},
    {"OnlyTheQuestionMark", &kSorbek, "?", {}, {}, ""},
    {"ParticipantOnEveryWindowProgram", &kTrivan, "participant=P01", {"--participant", "P01"}, {}, ""},
    {"SeedIgnoredByAProgramWithoutARandomOrder", &kSorbek, "participant=P01&seed=5", {"--participant", "P01"},
     {"seed"}, ""},
    {"SeedIgnoredByTrivan", &kTrivan, "seed=5&participant=P01", {"--participant", "P01"}, {"seed"}, ""},
    {"SeedTakenByNaldor", &kNaldor, "participant=P01&seed=5", {"--participant", "P01", "--seed", "5"}, {}, ""},
    {"LargestSeed", &kNaldor, "seed=4294967295", {"--seed", "4294967295"}, {}, ""},
    {"SeedTooLarge", &kNaldor, "seed=4294967296", {}, {}, "seed '4294967296'"},
    {"SeedNotANumber", &kNaldor, "participant=P01&seed=abc", {}, {}, "seed 'abc'"},
    {"SeedEmpty", &kNaldor, "seed=", {}, {}, "seed ''"},
    {"NegativeSeed", &kNaldor, "seed=-1", {}, {}, "0〜4294967295"},
    {"ABadSeedWhereNoneIsTakenIsIgnoredNotRefused", &kTrivan, "seed=abc", {}, {"seed"}, ""},
    {"UnsafeParticipant", &kSorbek, "participant=a%2Fb", {}, {}, "参加者 ID"},
    {"EmptyParticipant", &kSorbek, "participant=", {}, {}, "参加者 ID が空"},
    {"ParticipantWithoutValue", &kSorbek, "participant", {}, {}, "参加者 ID が空"},
    {"ParticipantTwice", &kSorbek, "participant=P01&participant=P02", {}, {}, "participant が 2 回"},
    {"SeedTwice", &kNaldor, "seed=1&seed=1", {}, {}, "seed が 2 回"},
    {"AnIgnoredNameTwiceIsNamedOnce", &kSorbek, "b=1&a=2&b=3&participant=P01", {"--participant", "P01"}, {"b", "a"},
     ""},
    {"NamesAreExact", &kSorbek, "Participant=P01", {}, {"Participant"}, ""},
    {"DecodedAsTheBrowserEncodes", &kSorbek, "participant=%E5%B1%B1%E7%94%B0+1", {"--participant", "山田 1"}, {},
     ""},
    {"IgnoredNamesDecoded", &kSorbek, "%E6%9D%A1%E4%BB%B6=A", {}, {"条件"}, ""},
    {"RefusedWhateverElseIsIgnored", &kNaldor, "x=1&seed=zz", {}, {"x"}, "seed 'zz'"},
    {"AProgramWithoutAWindowTakesNothing", &kConsole, "participant=P01&seed=1", {}, {"participant", "seed"}, ""},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Page, PageQueryCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PageQuery, EachNameItTakesIsAnOptionOfTheProgram) {
  for (const ProgramUsage* usage : {&kTrivan, &kSorbek, &kNaldor, &kConsole}) {
    for (const std::string& name : shell::PageQueryNames(*usage)) {
      // The trailing space keeps a longer option from passing for a shorter one: "--seed " is not
      // found in "--seeds".
      EXPECT_NE(shell::UsageLine(*usage).find("--" + name + " "), std::string::npos) << usage->name << ": " << name;
    }
  }
  EXPECT_EQ(shell::PageQueryNames(kNaldor), (std::vector<std::string>{"participant", "seed"}));
}

TEST(PageQuery, DecodingKeepsWhatIsNotAnEscape) {
  // Splitting is at the first equals sign only, so c=1=2 keeps "1=2". The empty piece in && yields
  // no parameter, but =x yields one with an empty name. %ZZ and the cut-off %4 stay as written,
  // while %25 becomes a percent sign.
  const std::vector<shell::QueryParameter> read = shell::DecodeQuery("a=%ZZ&b=%4&=x&c=1=2&&d=%25");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& p : read) got.emplace_back(p.name, p.value);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"a", "%ZZ"}, {"b", "%4"}, {"", "x"}, {"c", "1=2"}, {"d", "%"}}));
}

TEST(PageQuery, TheAnswerIsJsonWhateverTheNames) {
  shell::PageQuery read;
  read.args = {"--participant", "P01"};
  // Ignored names come from the URL, so they can hold a quote, a backslash or a control character,
  // each of which would break the JSON if written raw.
  read.ignored = {"a\"b", "c\\d", "e\nf"};
  EXPECT_EQ(shell::PageQueryJson(read),
            "{\"refused\": \"\", \"args\": [\"--participant\", \"P01\"], "
            "\"ignored\": [\"a\\\"b\", \"c\\\\d\", \"e\\u000af\"]}");
  // The initialiser's order is args, ignored, refused, whereas the JSON puts refused first.
  EXPECT_EQ(shell::PageQueryJson({{}, {}, "seed 'x'"}), "{\"refused\": \"seed 'x'\", \"args\": [], \"ignored\": []}");
}

TEST(PageQuery, TheFactsNameTheIgnoredParametersOfAPageOnly) {
  const shell::Options options;
  shell::SessionStart start{kTrivan, options, {}, {1024, 768, 96}, "", "", "keys", {}, {}, {}, {}};
  // Returns an iterator into the facts passed in, so they must be a named object that outlives it,
  // and the result compares only with that same object's end().
  auto has = [](const shell::SessionFacts& facts, const std::string& key) {
    return std::find_if(facts.begin(), facts.end(), [&](const auto& f) { return f.first == key; });
  };
  const shell::SessionFacts desktop = shell::FactsOf(start);
  EXPECT_EQ(has(desktop, "page_query_ignored"), desktop.end()) << "no page, no such fact";

  // An empty list is not the same as no list: a page that ignored nothing still gets the fact,
  // with empty text.
  start.page_query_ignored = std::vector<std::string>{};
  const shell::SessionFacts none = shell::FactsOf(start);
  // ASSERT rather than EXPECT, since the next line dereferences the iterator and end() must not
  // be.
  ASSERT_NE(has(none, "page_query_ignored"), none.end());
  EXPECT_EQ(has(none, "page_query_ignored")->second, "");

  start.page_query_ignored = std::vector<std::string>{"seed", "条件"};
  const shell::SessionFacts two = shell::FactsOf(start);
  ASSERT_NE(has(two, "page_query_ignored"), two.end());
  EXPECT_EQ(has(two, "page_query_ignored")->second, "seed, 条件");
}

}  // namespace
