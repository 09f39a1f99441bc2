// A program's form on the headless backend: virtual clock, scripted keys and repaints, the
// drawing record (kept by the headless backend's canvas) and the presented pixels.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "platform/text_codec.h"
#include "tests/support/run_for.h"
#include "tests/support/text_and_pixels.h"

namespace testing_support {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

template <class Form>
class Harness {
 public:
  // `listener`: told what the session does, as a record is (none by default).
  explicit Harness(platform::TScreen screen = {1024, 768, 96}, std::string title = "program",
                   platform::SessionListener* listener = nullptr)
      : backend(screen), app(backend, std::move(title)), form((app.SetListener(listener), app)) {
    app.Start(form);
    Run(0ms);  // the first repaint
  }

  // Runs `span` of virtual time; returns the application's Run result (0 once it has quit).
  int Run(Ms span) { return RunFor(backend, app, span); }
  int Key(platform::Word key, Ms then = 0ms) {
    backend.PressKey(key);
    return Run(then);
  }
  Ms Now() const { return backend.Elapsed(); }

  // Text operations drawn since index `from` (cp932 texts).
  std::vector<platform::HeadlessBackend::TimedOp> TextsSince(std::size_t from) {
    std::vector<platform::HeadlessBackend::TimedOp> out;
    auto& ops = backend.Ops();
    for (std::size_t i = from; i < ops.size(); ++i) {
      if (ops[i].op.kind == platform::DrawOp::Kind::Text) out.push_back(ops[i]);
    }
    return out;
  }
  platform::TColor Pixel(int x, int y) const { return backend.Screenshot().At(x, y); }

  // A step that raises draws nothing: no drawing operation of any kind (a clear, a rectangle, a
  // text) at or after the time its error box opened, and the last operation before it is
  // `last_text`, the step before the failing one (cp932).
  void ExpectFailingStepDrewNothing(const std::string& last_text) {
    ASSERT_FALSE(backend.Boxes().empty());
    const Ms box_at = backend.Boxes().back().at;
    auto& ops = backend.Ops();
    ASSERT_FALSE(ops.empty());
    for (const auto& op : ops) {
      EXPECT_LT(op.at, box_at) << "drawn by the failing step: "
                               << (op.op.kind == platform::DrawOp::Kind::Text ? "text" : "rectangle");
    }
    EXPECT_EQ(ops.back().op.kind, platform::DrawOp::Kind::Text);
    EXPECT_EQ(ops.back().op.Text, last_text);
  }

  platform::HeadlessBackend backend;
  platform::Application app;
  Form form;
};

}  // namespace testing_support
