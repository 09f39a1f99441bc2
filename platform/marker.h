// The light sensor's patch (--marker): a small square in a corner of the screen that turns white
// on the first step and then black and white in turn on every step, in the same present as the
// step, for a photodiode taped over it (onsetcheck times the monitor from its recording).
// "A step" is a turn in which the program marked a change of what is shown (a SessionMark that is
// not a fact of the run): timer steps and key-driven ones alike, as the record counts them.
#pragma once

#include <optional>
#include <string>

#include "platform/surface.h"
#include "platform/types.h"

namespace platform {

// Where the patch sits and how big it is: --marker[=CORNER][:SIZE] (see ParseMarker).
struct MarkerSpec {
  enum class Corner { BottomLeft, BottomRight, TopLeft, TopRight };
  Corner corner = Corner::BottomLeft;
  int size = 40;  // pixels, each side
  bool operator==(const MarkerSpec&) const = default;
};

inline constexpr int kMarkerMinSize = 4;
inline constexpr int kMarkerMaxSize = 400;
inline constexpr const char* kMarkerSyntax = "--marker[=CORNER][:SIZE]";

// The value after "--marker=" ("" for a bare --marker): CORNER is bottom-left (the default),
// bottom-right, top-left or top-right, SIZE the side in pixels (4 to 400, default 40):
// "top-right:60", "60", "bottom-right". None: not understood.
std::optional<MarkerSpec> ParseMarker(const std::string& value);

class Marker {
 public:
  explicit Marker(MarkerSpec spec) : spec_(spec) {}

  // The patch's place on a screen of the surface's size.
  Rect Place(const Surface& surface) const;
  // The program marked a step in the turn under way: its present flips the patch.
  void StepMarked() { step_pending_ = true; }
  // Before the present of a turn: draws the patch (flipped when the turn marked a step, redrawn
  // in its colour when what the program drew covers it) and returns the area to present, which
  // then holds the patch whenever it changed on the surface.
  Rect BeforePresent(Surface& surface, Rect area);
  // The patch's colour now (black before the first step).
  TColor Colour() const { return white_ ? clWhite : clBlack; }

 private:
  MarkerSpec spec_;
  bool white_ = false;
  bool step_pending_ = false;
};

}  // namespace platform
