// Shared by the bad-input tables: the check of the safe state a program must be left in after a
// start-up error.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"
#include "tests/support/working_folder.h"

namespace bad_input {

using namespace testing_support;

using DataFolder = testing_support::WorkingFolder;

inline bool RunningAsRoot() { return geteuid() == 0; }

// The program shows exactly one error box with `message` (UTF-8, as the user reads it), and after
// it is dismissed: repaints bring no second box, Enter draws nothing and starts no timer, and
// Escape quits.
template <class Form>
void ExpectOneBoxAndSafeState(Harness<Form>& t, const std::string& message) {
  ASSERT_EQ(t.backend.Boxes().size(), 1u);
  EXPECT_EQ(platform::Cp932ToUtf8(t.backend.Boxes()[0].message), message);
  t.backend.DismissBox();
  for (int i = 0; i < 3; ++i) t.backend.RepaintAll(Ms(100 * i));
  t.Run(1000ms);
  EXPECT_EQ(t.backend.Boxes().size(), 1u) << "the same error reported again on a repaint";
  EXPECT_FALSE(t.form.Timer1.Enabled());

  const std::size_t drawn = t.backend.Ops().size();
  t.Key(platform::VK_RETURN, 10000ms);
  t.Key(platform::VK_RETURN, 10000ms);
  EXPECT_EQ(t.backend.Ops().size(), drawn) << "Enter acted on bad data";
  EXPECT_FALSE(t.form.Timer1.Enabled());
  EXPECT_EQ(t.Key(platform::VK_ESCAPE), 0);
  EXPECT_TRUE(t.app.Terminated());
}

// Bytes of a PNG file's header: binary data where text is expected (with a Ctrl-Z in line 2).
inline const std::string kBinary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x5c\x72\xa8\x66", 33);

}  // namespace bad_input
