/*
 * Derives the level of the vane tip's corners from its arc, then shifts it to the smallest stator
 * to size the slot chamfer.
 */
#include "model/MachineGeometry.h"

#include <algorithm>
#include <cmath>

#include "fsi/machine.h"

double tipHalfAngle(const MachineGeometry& g) {
  // The cap keeps asin in its domain: thickness 4 on tip radius 1 gives 2, cut to 1, a quarter
  // turn each side.
  return std::asin(std::min(1.0, 0.5 * g.vaneThickness / g.tipRadius));
}

double tipCornerAlong(const MachineGeometry& g) {
  return machine::kReferenceRadius - g.tipRadius * (1.0 - std::cos(tipHalfAngle(g)));
}

double slotChamferDepth(const MachineGeometry& g, double smallestStator) {
  const double half = 0.5 * g.vaneThickness;
  const double mouth = std::sqrt(g.rotorRadius * g.rotorRadius - half * half);
  const double lowestCorner =
      tipCornerAlong(g) + smallestStator - machine::kClearance - machine::kReferenceRadius;
  const double margin = 0.5 * (smallestStator - g.rotorRadius);
  return std::max(0.0, mouth - (lowestCorner - margin));
}

double deepestSlotChamfer(const MachineGeometry& g) {
  return 0.5 * g.vaneThickness;
}
