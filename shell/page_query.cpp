// The page's query read by the program's own rules.
#include "shell/page_query.h"

#include <algorithm>
#include <cstdio>

#include "shell/record.h"

namespace shell {
namespace {

// Turns the page's query string into arguments for the program's command line. DecodeQuery splits
// and decodes the text, ReadPageQuery sorts the result into arguments, ignored names and a
// refusal, and PageQueryJson writes that answer for the page. Participant values pass through the
// same RefuseParticipant that the record uses. KeepPageQuery stores the ignored names in one
// function-local static, so PageQueryIgnored gives nothing until it has been called.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. One escape makes one byte, so a UTF-8 character
      // of several bytes builds up over successive escapes.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;  // a '%' not followed by two hex digits stays, as the browser keeps it
    }
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
    // control characters below; unsigned, they are copied as they are.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

std::optional<std::vector<std::string>>& Kept() {
  static std::optional<std::vector<std::string>> kept;
  return kept;
}

}  // namespace

std::vector<QueryParameter> DecodeQuery(const std::string& query) {
  std::vector<QueryParameter> parameters;
  std::size_t from = !query.empty() && query[0] == '?' ? 1 : 0;
  // The last part sets from to size + 1, which ends the loop. Empty parts, as in "a=1&&b=2", add
  // no parameter.
  while (from <= query.size()) {
    std::size_t end = query.find('&', from);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(from, end - from);
    if (!part.empty()) {
      // Splitting comes before decoding, so an escaped "%26" or "%3D" stays in the name or value.
      // Only the first '=' divides: "a=b=c" has the value "b=c".
      const std::size_t equals = part.find('=');
      parameters.push_back({Decode(part.substr(0, equals)),
                            equals == std::string::npos ? "" : Decode(part.substr(equals + 1))});
    }
    from = end + 1;
  }
  return parameters;
}

std::vector<std::string> PageQueryNames(const ProgramUsage& usage) {
  std::vector<std::string> names;
  if (usage.has_window) names.emplace_back("participant");  // the page always keeps a record
  if (usage.has_seed) names.emplace_back("seed");
  return names;
}

PageQuery ReadPageQuery(const std::vector<QueryParameter>& query, const ProgramUsage& usage) {
  PageQuery result;
  const std::vector<std::string> names = PageQueryNames(usage);
  std::vector<std::string> seen;
  for (const QueryParameter& p : query) {
    const bool taken = std::find(names.begin(), names.end(), p.name) != names.end();
    const bool again = std::find(seen.begin(), seen.end(), p.name) != seen.end();
    seen.push_back(p.name);
    if (!taken) {
      if (!again) result.ignored.push_back(p.name);
      continue;
    }
    // After the first refusal the loop goes on only to collect ignored names; later values are not
    // checked and the first reason stands.
    if (!result.refused.empty()) continue;
    if (again) {
      result.refused = "アドレスに " + p.name + " が 2 回以上あります。1 回だけにしてください (" + p.name +
                       " is given more than once)";
    } else if (p.name == "participant") {
      if (auto why = RefuseParticipant(p.value)) {
        result.refused = "アドレスの participant を使えません (the address's participant cannot be used): " + *why;
      } else {
        result.args.insert(result.args.end(), {"--participant", p.value});
      }
    } else if (p.name == "seed") {
      if (!ParseSeed(p.value)) {
        result.refused = "アドレスの seed '" + p.value +
                         "' は 0〜4294967295 の数ではありません (the address's seed is not a number 0 to 4294967295)";
      } else {
        result.args.insert(result.args.end(), {"--seed", p.value});
      }
    }
  }
  // Arguments accepted before the refusal are dropped, so a refused query never starts the program
  // with half its settings.
  if (!result.refused.empty()) result.args.clear();
  return result;
}

std::string PageQueryJson(const PageQuery& query) {
  return "{\"refused\": " + JsonString(query.refused) + ", \"args\": " + JsonList(query.args) +
         ", \"ignored\": " + JsonList(query.ignored) + "}";
}

// An empty list is still kept as a list, which tells a page that left nothing out from a program
// that no page asked.
void KeepPageQuery(const PageQuery& query) { Kept() = query.ignored; }

std::optional<std::vector<std::string>> PageQueryIgnored() { return Kept(); }

}  // namespace shell
