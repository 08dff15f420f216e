/*
 * Derives the vane tip arc's half angle and end position.
 */
#include "model/MachineGeometry.h"

#include <algorithm>
#include <cmath>

#include "fsi/machine.h"

double tipHalfAngle(const MachineGeometry& g) {
  // Capped at 1, beyond which asin gives NaN.
  return std::asin(std::min(1.0, 0.5 * g.vaneThickness / g.tipRadius));
}

double tipCornerAlong(const MachineGeometry& g) {
  return machine::kReferenceRadius - g.tipRadius * (1.0 - std::cos(tipHalfAngle(g)));
}
