// Where a chamber is open to discharge. Unless the settings give the discharge port's arc, each chamber
// delivers while its volume falls and fills while it rises: ports cut to the chambers' own extremes, the
// only ones that neither trap a shrinking chamber on suction nor let a growing one draw from discharge,
// whatever the stator (one lobe or several, symmetric or not). That rule needs the chambers' volumes, which
// the machine's analysis gives (host/design/Analysis.h); an arc is a window fixed in the stator.
#pragma once

#include <cmath>

#include "model/Sectors.h"

// The discharge port: a chamber is open to discharge while its middle lies counter-clockwise from
// `fromDegrees` to `toDegrees` (polar angles in the stator's frame, any number of turns either way), and to
// suction otherwise.
struct PortArc {
  double fromDegrees = 0.0, toDegrees = 0.0;

  // Whether a chamber whose middle lies at polar angle `middle` (radians) is open to discharge.
  bool contains(double middle) const {
    return wrapped(middle - opens(), machine::kFullTurn) < radians(span());
  }
  // The arc's extent in degrees, from 0 up to a turn: taken in degrees, so that an arc of whole turns is
  // empty rather than a rounding's worth of a turn.
  double span() const { return wrapped(toDegrees - fromDegrees, 360.0); }
  // The polar angles (radians) at which a chamber's middle opens to discharge and to suction.
  double opens() const { return radians(fromDegrees); }
  double closes() const { return radians(toDegrees); }

 private:
  static double radians(double degrees) { return degrees * machine::kFullTurn / 360.0; }
  // x less whole periods, in [0, period).
  static double wrapped(double x, double period) {
    double r = std::fmod(x, period);
    if (r < 0) r += period;
    return r < period ? r : 0.0;
  }
};
