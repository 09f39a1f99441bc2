// The key table: one row per name.
#include "platform/keys.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {
namespace {

// Lookups in both directions scan these rows from the top, so where a code has several names the
// order of its rows matters: KeyNameOf(13) gives "Return", while "Keypad Enter" is only ever
// matched by name.
constexpr auto kTable = std::to_array<KeyName>({
    {kKeyBackspace, "Backspace"},
    {kKeyTab, "Tab"},
    {kKeyEnter, "Return"},
    {kKeyEnter, "Keypad Enter"},
    {kKeyShift, "Left Shift"},
    {kKeyShift, "Right Shift"},
    {kKeyControl, "Left Ctrl"},
    {kKeyControl, "Right Ctrl"},
    {kKeyAlt, "Left Alt"},
    {kKeyAlt, "Right Alt"},
    {kKeyEscape, "Escape"},
    {kKeySpace, "Space"},
    {kKeyPageUp, "PageUp"},
    {kKeyPageDown, "PageDown"},
    {kKeyEnd, "End"},
    {kKeyHome, "Home"},
    {kKeyLeft, "Left"},
    {kKeyUp, "Up"},
    {kKeyRight, "Right"},
    {kKeyDown, "Down"},
    {kKeyInsert, "Insert"},
    {kKeyDelete, "Delete"},
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"},
    {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'A', "A"}, {'B', "B"}, {'C', "C"}, {'D', "D"}, {'E', "E"}, {'F', "F"}, {'G', "G"},
    {'H', "H"}, {'I', "I"}, {'J', "J"}, {'K', "K"}, {'L', "L"}, {'M', "M"}, {'N', "N"},
    {'O', "O"}, {'P', "P"}, {'Q', "Q"}, {'R', "R"}, {'S', "S"}, {'T', "T"}, {'U', "U"},
    {'V', "V"}, {'W', "W"}, {'X', "X"}, {'Y', "Y"}, {'Z', "Z"},
    {96, "Keypad 0"}, {97, "Keypad 1"}, {98, "Keypad 2"}, {99, "Keypad 3"}, {100, "Keypad 4"},
    {101, "Keypad 5"}, {102, "Keypad 6"}, {103, "Keypad 7"}, {104, "Keypad 8"}, {105, "Keypad 9"},
    {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"}, {117, "F6"},
    {118, "F7"}, {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"},
});
// Keeps KeyTable's promise of code order at compile time: a row put out of place stops the build.
// Equal codes may stand side by side, as the two rows for 16 do.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const KeyName& a, const KeyName& b) { return a.code < b.code; }));

// The sizes are compared first because std::equal reads as many characters of `b` as `a` has. The
// casts are needed because toupper is undefined for a negative char.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const KeyName> KeyTable() { return kTable; }

// Letter case is ignored but spaces count: "keypad enter" gives 13, "KeypadEnter" gives kKeyOther,
// as does an empty name.
Word KeyFromName(std::string_view name) {
  for (const KeyName& row : kTable) {
    if (SameName(row.name, name)) return row.code;
  }
  return kKeyOther;
}

// The range is checked before the cast to Word, so a large number cannot be narrowed into some
// table code.
Word KeyFromVirtualKey(unsigned number) {
  // Only the table's own: a key it does not name is kKeyOther here as on a system that names its
  // keys, so the same key has the same code everywhere.
  if (number < 1 || number > 254) return kKeyOther;
  // An empty name means no row has the number: 112 stays 112, 186 becomes kKeyOther.
  return KeyNameOf(static_cast<Word>(number)).empty() ? kKeyOther : static_cast<Word>(number);
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view KeyNameOf(Word code) {
  for (const KeyName& row : kTable) {
    if (row.code == code) return row.name;
  }
  return {};
}

}  // namespace platform
