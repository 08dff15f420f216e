// How long a time step the flow of a ported compressor's fluid mesh can take. The mesh turns with the
// rotor, so the cells that see the fastest flow relative to them are those along the stator: its faces
// slide past them at the tips' speed, the gas in the tip and seal gaps shears at several times that, and a
// pressure rise drives jets through the gaps. The solver follows that flow only while it crosses less than
// about one and a half cells a step; measured on the generated meshes (the 50 mm machine, 20 columns a
// chamber): 360 steps a revolution run at no pressure rise and 180 do not; at a pressure ratio of 2,
// 11 520 run and 5 760 do not.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/glm.hpp>
#include <vector>

// The cells the flow crosses in a step, at most.
inline constexpr double kCellsPerStep = 1.5;
// The gas in the gaps, relative to the stator's faces, at this many times the tips' speed.
inline constexpr double kGapShear = 3.0;
// Step counts are whole multiples of this, so that the rotor's angle at each step is a round number.
inline constexpr long kStepQuantum = 360;

// The speed (m/s) of gas driven through a gap by a pressure rise (Pa) from the density (kg/m3) it comes
// from: Bernoulli's, the upper bound of a gap's flow.
inline double gapJetSpeed(double pressureRise, double density) {
  return pressureRise > 0.0 && density > 0.0 ? std::sqrt(2.0 * pressureRise / density) : 0.0;
}

// The fewest steps a revolution (seconds) runs with: tipSpeed the fastest tip's (m/s), jetSpeed
// gapJetSpeed's, narrowestCell the narrowest stator face along the stator (m).
inline long fewestCompressorSteps(double revolution, double tipSpeed, double jetSpeed, double narrowestCell) {
  const double crossings = revolution * (kGapShear * tipSpeed + jetSpeed) / (kCellsPerStep * narrowestCell);
  const long quanta = static_cast<long>(std::ceil(crossings / static_cast<double>(kStepQuantum)));
  return std::max(1L, quanta) * kStepQuantum;
}

// The narrowest of the faces along the stator: each face's extent about the axis at its distance from it,
// in the points' unit. Faces of points that all lie at one polar angle (none here) are passed over.
template <class Faces>
double narrowestStatorCell(const std::vector<glm::dvec3>& points, const Faces& faces) {
  const double turn = 2.0 * 3.14159265358979323846;
  double narrowest = HUGE_VAL;
  for (const auto& f : faces) {
    const glm::dvec3& first = points[static_cast<std::size_t>(f[0])];
    const double a0 = std::atan2(first.y, first.x);
    double least = 0.0, most = 0.0;
    for (const auto q : f) {
      const glm::dvec3& p = points[static_cast<std::size_t>(q)];
      const double d = std::remainder(std::atan2(p.y, p.x) - a0, turn);
      least = std::min(least, d);
      most = std::max(most, d);
    }
    if (most > least) narrowest = std::min(narrowest, (most - least) * std::hypot(first.x, first.y));
  }
  return narrowest;
}
