/*
 * Measures how far a point's polar angle lies from a sector edge.
 */
#include "model/Sectors.h"

#include <cmath>

namespace machine {

double distanceFromSectorEdge(double x, double y) {
  const double phi = std::atan2(y, x);
  // remainder rounds to the nearest edge: 85 degrees gives -5, not 55.
  const double fromEdge = std::remainder(phi - kHalfSector, kVanePitch);
  return std::abs(fromEdge);
}

}  // namespace machine
