// The query of a study bundle's page (platform/web/page), read by the program it starts: which of
// the address's parameters the program takes and what each becomes on its command line, which it
// ignores, and which values it cannot start with. The page asks the program (web_page.cpp) and
// keeps no list of its own, so a program and its page never disagree.
//
//   participant=ID  --participant ID, for a program that keeps a record (all the window programs);
//                   refused by the rule of --participant (RefuseParticipant)
//   seed=N          --seed N, for a program with a random order (naldor); refused unless --seed takes N
//
// Any other parameter, and one of these that the program does not take, is ignored; the session's
// facts name it (page_query_ignored). A parameter the program takes, given twice, is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace shell {

struct QueryParameter {
  std::string name;   // UTF-8, decoded
  std::string value;  // UTF-8, decoded
};

struct PageQuery {
  std::vector<std::string> args;     // the program's arguments the query gives (after the page's -C and --record)
  std::vector<std::string> ignored;  // the parameters the program takes none of, each name once, in the query's order
  std::string refused;               // why the page cannot start (UTF-8, for the experimenter); empty: it can
};

// The query's parameters, decoded from its application/x-www-form-urlencoded form (what the
// browser's URLSearchParams writes: '+' a space, %XX a byte), in their order. A leading '?' is skipped.
std::vector<QueryParameter> DecodeQuery(const std::string& query);

// The parameters the program takes from the page's query, by name.
std::vector<std::string> PageQueryNames(const ProgramUsage& usage);

// What the query asks of the program of `usage`.
PageQuery ReadPageQuery(const std::vector<QueryParameter>& query, const ProgramUsage& usage);

// The answer as the page reads it: {"refused": "...", "args": [...], "ignored": [...]}.
std::string PageQueryJson(const PageQuery& query);

// What the page's query left out, kept for the session's facts once the page has asked
// (KeepPageQuery, from web_page.cpp); nothing on the desktop, whose programs have no page.
void KeepPageQuery(const PageQuery& query);
std::optional<std::vector<std::string>> PageQueryIgnored();

// The usage of the program this module is (its main.cpp defines it): the page asks for its query
// before the program's main runs.
const ProgramUsage& ThisProgramUsage();

}  // namespace shell
