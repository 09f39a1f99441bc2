// The error box's controller (what dismisses a box, one at a time) and the key table it reads.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/box_controller.h"
#include "platform/keys.h"

namespace {

using platform::BoxController;
using Outcome = BoxController::Outcome;
using Target = BoxController::KeyTarget;
// The right and bottom edges lie outside the button: the click cases below count 174, 102 as on OK
// and 175 as beside it.
constexpr platform::Rect kOk{100, 80, 175, 103};

TEST(BoxController, KeysToTheBoxAndToTheWindow) {
  struct Case {
    platform::Word key;
    Target target;
    Outcome outcome;
  };
  const Case cases[] = {
      {platform::kKeyEnter, Target::Box, Outcome::Dismissed},  {platform::kKeySpace, Target::Box, Outcome::Dismissed},
      {platform::kKeyEscape, Target::Box, Outcome::Dismissed}, {'A', Target::Box, Outcome::Taken},
      {platform::kKeyOther, Target::Box, Outcome::Taken},      {platform::kKeyTab, Target::Box, Outcome::Taken},
      // The box keeps the focus: keys that came to the window meanwhile are dropped, Enter too.
      {platform::kKeyEnter, Target::Window, Outcome::Taken},   {'A', Target::Window, Outcome::Taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case needs its own controller: after a Taken key the box is still up, so in a shared
    // one the next case's first Key would not give Window and its Open would return false.
    BoxController boxes;
    EXPECT_EQ(boxes.Key(c.key, c.target), Outcome::Window);  // no box: the window's
    ASSERT_TRUE(boxes.Open({"caption", "text"}));
    EXPECT_EQ(boxes.Key(c.key, c.target), c.outcome);
    // Taken means the box swallowed the key and stays up; with a single box open, Dismissed leaves
    // none.
    EXPECT_EQ(boxes.Up(), c.outcome != Outcome::Dismissed);
  }
}

TEST(BoxController, OkDismissesOnAReleaseOverItAfterAPressOnIt) {
  struct Case {
    const char* what;
    int press_x, press_y, release_x, release_y;
    Outcome outcome;
  };
  // The points sit at the button's edges: 101, 81 is just inside the top left corner, 174, 102 the
  // last pixel inside the bottom right one, x 99 one pixel left of it and y 79 one pixel above.
  const Case cases[] = {
      {"pressed and released on OK", 101, 81, 174, 102, Outcome::Dismissed},
      {"pressed on OK, released beside it", 120, 90, 175, 90, Outcome::Taken},
      {"pressed beside OK, released on it", 99, 90, 120, 90, Outcome::Taken},
      {"pressed and released above it", 120, 79, 120, 79, Outcome::Taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxController boxes;
    EXPECT_EQ(boxes.Press(c.press_x, c.press_y, kOk), Outcome::Window);
    boxes.Open({"caption", "text"});
    EXPECT_EQ(boxes.Press(c.press_x, c.press_y, kOk), Outcome::Taken);
    EXPECT_EQ(boxes.Release(c.release_x, c.release_y, kOk), c.outcome);
    // A release alone never dismisses.
    if (boxes.Up()) {
      // This point is on OK, so the release would dismiss the box if the earlier press still
      // counted. In the second case that press was on OK, which shows that the release beside it
      // used the press up.
      EXPECT_EQ(boxes.Release(120, 90, kOk), Outcome::Taken);
    }
  }
}

TEST(BoxController, OneBoxUpTheOthersWaitInOrder) {
  BoxController boxes;
  EXPECT_EQ(boxes.Close(), Outcome::Window);
  EXPECT_TRUE(boxes.Open({"p", "first"}));
  // False means the box has to wait, not that it is refused: the loop below meets all three texts
  // in the order they were opened.
  EXPECT_FALSE(boxes.Open({"p", "second"}));
  EXPECT_FALSE(boxes.Open({"p", "third"}));
  for (const char* text : {"first", "second", "third"}) {
    ASSERT_TRUE(boxes.Up());
    EXPECT_EQ(boxes.Current().message_cp932, text);
    // Close reports Dismissed even when the next waiting box comes up in its place, so the result
    // alone doesn't tell that no box is left.
    EXPECT_EQ(boxes.Close(), Outcome::Dismissed);
  }
  EXPECT_FALSE(boxes.Up());
  EXPECT_EQ(boxes.Key(platform::kKeyEnter, Target::Box), Outcome::Window);
}

TEST(KeyTable, NamesAndNumbers) {
  struct Case {
    const char* name;
    platform::Word code;
  };
  const Case cases[] = {
      {"Return", 13}, {"Keypad Enter", 13}, {"Escape", 27}, {"Space", 32}, {"a", 'A'},     {"Z", 'Z'},
      {"0", '0'},     {"9", '9'},           {"F1", 112},    {"F12", 123},  {"Left", 37},   {"Down", 40},
      {"Keypad 0", 96}, {"Keypad 9", 105}, {"Left Shift", 16}, {"PageUp", 33}, {"Delete", 46},
      {"", platform::kKeyOther}, {"Menu", platform::kKeyOther}, {"F13", platform::kKeyOther},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::KeyFromName(c.name), c.code) << c.name;
  EXPECT_EQ(platform::KeyFromVirtualKey(13), 13);
  EXPECT_EQ(platform::KeyFromVirtualKey(0xBA), platform::kKeyOther);  // ';' on a US layout: not the table's
  EXPECT_EQ(platform::KeyFromVirtualKey(0), platform::kKeyOther);
  EXPECT_EQ(platform::KeyFromVirtualKey(0x1FF), platform::kKeyOther);
  // Both routes give a key the same code: by number (Windows, a browser) and by name (X11).
  for (unsigned number = 0; number < 0x200; ++number) {
    const platform::Word code = platform::KeyFromVirtualKey(number);
    // Codes outside the table share this one value, so they have no name of their own to lead back
    // to a number.
    if (code == platform::kKeyOther) continue;
    EXPECT_EQ(platform::KeyFromName(platform::KeyNameOf(code)), code) << number;
  }
  std::set<std::string> names;
  for (const platform::KeyName& row : platform::KeyTable()) {
    // Only names must be unique. Codes may repeat, as Return and Keypad Enter both give 13.
    EXPECT_TRUE(names.insert(std::string(row.name)).second) << "named twice: " << row.name;
    EXPECT_NE(row.code, platform::kKeyOther);
    EXPECT_EQ(platform::KeyFromName(row.name), row.code) << row.name;
  }
}

}  // namespace
