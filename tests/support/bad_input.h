// Shared by the bad-input tables: the check of the safe state a program must be left in after a
// start-up error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/keys.h"
#include "tests/support/harness.h"
#include "tests/support/system.h"
#include "tests/support/working_folder.h"

namespace bad_input {

using namespace testing_support;

using DataFolder = testing_support::WorkingFolder;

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
  t.Key(platform::kKeyEnter, 10000ms);
  t.Key(platform::kKeyEnter, 10000ms);
  EXPECT_EQ(t.backend.Ops().size(), drawn) << "Enter acted on bad data";
  EXPECT_FALSE(t.form.Timer1.Enabled());
  EXPECT_EQ(t.Key(platform::kKeyEscape), 0);
  EXPECT_TRUE(t.app.Terminated());
}

// One row of a bad-input table: how to lay out the folder, and the message the user must see.
struct BadFile {
  const char* name;
  std::function<void(const DataFolder&)> make;
  std::string message;  // UTF-8
  bool needs_permissions = false;  // the folder holds a file made unreadable
};

inline void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// The messages of the input/output errors as the user reads them.
inline const std::string kNotFound = "ファイルが見つかりません.";
inline const std::string kDenied = "ファイルへのアクセスが拒否されました.";
inline const std::string kNotANumber = "入力値が数値ではありません.";

// Starts the program (a Harness) on the folder the row lays out: one box with the row's message,
// the safe state after it, and the folder left as it was. `also` checks the program further.
template <class Program>
void ExpectBadFileHandled(const BadFile& c, const std::function<void(Program&)>& also = nullptr) {
  if (c.needs_permissions && ReadsEveryFile()) GTEST_SKIP() << "this process reads every file (root)";
  DataFolder folder;
  c.make(folder);
  const auto before = folder.Snapshot();
  {
    Program t;
    ExpectOneBoxAndSafeState(t, c.message);
    if (also) also(t);
  }
  EXPECT_EQ(folder.Snapshot(), before);
}

// Bytes of a PNG file's header: binary data where text is expected (with a Ctrl-Z in line 2).
inline const std::string kBinary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x5c\x72\xa8\x66", 33);

}  // namespace bad_input
