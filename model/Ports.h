// The ports of the pump the chamber-pressure field and the delivery flow assume: each chamber opens to
// discharge when its middle passes the stator's largest radius and to suction when it passes the smallest,
// so that it discharges while it shrinks and fills while it grows (exactly so on a profile symmetric about
// those two angles).
#pragma once

#include <cmath>

#include "model/Profile.h"
#include "model/Sectors.h"

struct Ports {
  double largest = 0.0;   // polar angle of the stator's largest radius (the first row that has it)
  double smallest = 0.0;  // and of its smallest

  // Whether a chamber whose middle lies at polar angle `middle` is open to discharge.
  bool discharging(double middle) const {
    const double turn = machine::kFullTurn;
    const double from = std::fmod(std::fmod(middle - largest, turn) + turn, turn);
    const double span = std::fmod(std::fmod(smallest - largest, turn) + turn, turn);
    return from < span;
  }
};

inline Ports portsOf(const Profile& profile) {
  Ports p;
  double most = -INFINITY, least = INFINITY;
  for (std::size_t i = 0; i < profile.r.size(); ++i) {
    if (profile.r[i] > most) most = profile.r[i], p.largest = profile.theta[i];
    if (profile.r[i] < least) least = profile.r[i], p.smallest = profile.theta[i];
  }
  return p;
}
