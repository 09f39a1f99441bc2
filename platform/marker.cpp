// The light sensor's patch: its option, its place, its colour turn by turn.
#include "platform/marker.h"

#include <algorithm>
#include <utility>

namespace platform {

// Turns the option's text into a MarkerSpec, then adds the patch to what each turn presents.
// StepMarked only sets a flag, which the next BeforePresent uses up, so several marks before one
// present flip the colour once. The patch's rectangle is worked out from the surface at each call
// and never stored.
std::optional<MarkerSpec> ParseMarker(const std::string& value) {
  static constexpr std::pair<const char*, MarkerSpec::Corner> kCorners[] = {
      {"bottom-left", MarkerSpec::Corner::BottomLeft},
      {"bottom-right", MarkerSpec::Corner::BottomRight},
      {"top-left", MarkerSpec::Corner::TopLeft},
      {"top-right", MarkerSpec::Corner::TopRight},
  };
  MarkerSpec spec;
  std::string size = value;
  // "60" skips the corner lookup, while ":60" enters it with an empty name and is refused.
  if (!value.empty() && (value[0] < '0' || value[0] > '9')) {
    const std::size_t colon = value.find(':');
    const std::string corner = value.substr(0, colon);
    const auto* found = std::find_if(std::begin(kCorners), std::end(kCorners),
                                     [&](const auto& c) { return corner == c.first; });
    if (found == std::end(kCorners)) return std::nullopt;
    spec.corner = found->second;
    if (colon == std::string::npos) return spec;
    size = value.substr(colon + 1);
    // "top-right:" is refused here, before the empty-size test below could accept it as the
    // default.
    if (size.empty()) return std::nullopt;
  }
  if (size.empty()) return spec;
  // Three digits at most keep std::stoi within int; "0060" is refused for its length.
  if (size.size() > 3 || !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  spec.size = std::stoi(size);
  if (spec.size < kMarkerMinSize || spec.size > kMarkerMaxSize) return std::nullopt;
  return spec;
}

Rect Marker::Place(const Surface& surface) const {
  const int w = std::min(spec_.size, surface.width);
  const int h = std::min(spec_.size, surface.height);
  const bool right = spec_.corner == MarkerSpec::Corner::BottomRight || spec_.corner == MarkerSpec::Corner::TopRight;
  const bool bottom = spec_.corner == MarkerSpec::Corner::BottomLeft || spec_.corner == MarkerSpec::Corner::BottomRight;
  // On a 1920-wide surface a 40-pixel patch at the right spans 1880 to 1920.
  const int left = right ? surface.width - w : 0;
  const int top = bottom ? surface.height - h : 0;
  return Rect{left, top, left + w, top + h};
}

Rect Marker::BeforePresent(Surface& surface, Rect area) {
  const Rect patch = Place(surface);
  // Tested before the overlap, so a step flips the patch even when the program drew elsewhere.
  if (step_pending_) {
    step_pending_ = false;
    white_ = !white_;
  } else if (area.Intersect(patch).Empty()) {
    return area;  // the patch is on the surface as it was
  }
  surface.Fill(patch, Colour());
  return area.Union(patch);
}

}  // namespace platform
