// The suction and discharge openings in the stator of a generated compressor. The fluid mesh turns with the
// rotor and its stator faces slide along the contour, so a port cannot be a patch of its own: it is a window
// fixed in the stator, and each face is open by the share of it that lies in a window at the face's current
// place. The boundary conditions and the adapter's port flows take the shares from here. Plain C++14, for
// the OpenFOAM side.
#pragma once

#include <algorithm>
#include <cmath>

namespace fsiFoam {

// A window counter-clockwise from `fromDegrees` to `toDegrees` (polar angles in the case's frame, seen from
// +z), less than a turn.
struct PortWindow {
  double fromDegrees = 0.0, toDegrees = 0.0;

  double spanDegrees() const { return wrapped(toDegrees - fromDegrees); }

  // The share of an arc (counter-clockwise from `from` over `span`, degrees, span less than a turn) that
  // lies in the window: 0 to 1, and 0 for an arc of no extent.
  double shareOf(double from, double span) const {
    if (!(span > 0.0)) return 0.0;
    const double start = wrapped(fromDegrees - from);  // the window's start, seen from the arc's
    const double width = spanDegrees();
    // The window as one interval from `start`, and as the same interval a turn earlier, both against
    // [0, span].
    const double inside =
        overlap(start, start + width, span) + overlap(start - 360.0, start - 360.0 + width, span);
    return std::min(1.0, inside / span);
  }

  // x less whole turns, in [0, 360).
  static double wrapped(double x) {
    double r = std::fmod(x, 360.0);
    if (r < 0.0) r += 360.0;
    return r < 360.0 ? r : 0.0;
  }

 private:
  static double overlap(double a, double b, double span) {
    return std::max(0.0, std::min(b, span) - std::max(a, 0.0));
  }
};

// The arc a face covers seen from the axis: counter-clockwise from `from` over `span` degrees, for a face
// whose corners lie at the given polar angles (radians, in any order, the face less than half a turn wide).
template <class Angles>
void faceArc(const Angles& radians, double& from, double& span) {
  const double kDegrees = 180.0 / 3.14159265358979323846;
  const double first = radians[0] * kDegrees;
  double least = 0.0, most = 0.0;
  for (auto a : radians) {
    // Each corner relative to the first, in (-180, 180]: a face that straddles the cut at 180 degrees stays
    // one arc.
    double d = PortWindow::wrapped(a * kDegrees - first);
    if (d > 180.0) d -= 360.0;
    least = std::min(least, d);
    most = std::max(most, d);
  }
  from = first + least;
  span = most - least;
}

}  // namespace fsiFoam
