// The keys as the handlers see them: one table of key codes, numbered as the Windows virtual keys
// (Enter 13, Escape 27, Space 32, 'A'..'Z' 65.., '0'..'9' 48.., the arrows 37..40, F1.. 112..),
// the same on every system. A backend gives each key its code through this table alone: by the
// key's name (KeyFromName: a system that names its keys, as SDL does on X11) or by its number
// (KeyFromVirtualKey: a system that numbers them as the table does, Windows and a browser's
// keyCode). Keys outside the table are one other key, kKeyOther.
#pragma once

#include <span>
#include <string_view>

#include "platform/types.h"

namespace platform {

inline constexpr Word kKeyBackspace = 8;
inline constexpr Word kKeyTab = 9;
inline constexpr Word kKeyEnter = 13;
inline constexpr Word kKeyShift = 16;
inline constexpr Word kKeyControl = 17;
inline constexpr Word kKeyAlt = 18;
inline constexpr Word kKeyEscape = 27;
inline constexpr Word kKeySpace = 32;
inline constexpr Word kKeyPageUp = 33;
inline constexpr Word kKeyPageDown = 34;
inline constexpr Word kKeyEnd = 35;
inline constexpr Word kKeyHome = 36;
inline constexpr Word kKeyLeft = 37;
inline constexpr Word kKeyUp = 38;
inline constexpr Word kKeyRight = 39;
inline constexpr Word kKeyDown = 40;
inline constexpr Word kKeyInsert = 45;
inline constexpr Word kKeyDelete = 46;
inline constexpr Word kKeyDigit0 = '0';   // .. '9'
inline constexpr Word kKeyLetterA = 'A';  // .. 'Z'
inline constexpr Word kKeyKeypad0 = 96;   // .. 105
inline constexpr Word kKeyF1 = 112;       // .. F12 123
// Every key the table does not name (never 13 or 27).
inline constexpr Word kKeyOther = 0xFF;

// One row of the table: a key's code and one of its names (a code may have several: both Enter
// keys are 13). Names are the keys' plain English names as SDL gives them ("Return", "Escape",
// "Space", "A", "0", "F1", "Left", "PageUp", "Keypad 1", "Left Shift").
struct KeyName {
  Word code;
  std::string_view name;
};

// The whole table, in the order of the codes.
std::span<const KeyName> KeyTable();

// The code of the key named `name` (the table's names, letters in either case); kKeyOther for a
// name the table does not hold.
Word KeyFromName(std::string_view name);

// The code of a key a system numbers as the table does: the number itself for a key of the
// table, else kKeyOther (as KeyFromName gives for a name outside the table: ';' is the same
// other key on every system, whatever number the system's layout gives it).
Word KeyFromVirtualKey(unsigned number);

// The table's first name for `code` (empty when it has none).
std::string_view KeyNameOf(Word code);

}  // namespace platform
