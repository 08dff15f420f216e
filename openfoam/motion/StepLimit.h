// How long a time step the flow of a ported compressor's fluid mesh can take. The mesh turns with the
// rotor, so the cells that see the fastest flow relative to them are those along the stator: its faces
// slide past them at the tips' speed, the gas in the tip and seal gaps shears at several times that, and a
// pressure rise drives jets through the gaps. The solver follows that flow only while it crosses about one
// of the narrowest cells along the stator a step, and fewer the thinner the seal's cells are (the rows of
// the mesh across the seal gap): the count grows with the square of the rows. Measured on the 50 mm machine
// (150 steps or two revolutions each; "runs" / "diverges within 20 steps"): at no pressure rise, 20 columns
// by 10 rows runs at 360 and not at 180; 40 x 10 at 720, not 360; 20 x 15 at 720, not 360; 20 x 20 at 1 440,
// not 720; 30 x 15 at 900, not 720; 40 x 20 at 3 600, not 3 240; at a pressure ratio of 2, 20 x 10 runs at
// 11 520 and not at 5 760 (there at half a revolution, once the discharge is at its full pressure).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/glm.hpp>
#include <vector>

// The cells the flow crosses in a step, at most, on a mesh of kSealRows rows.
inline constexpr double kCellsPerStep = 1.0;
inline constexpr double kSealRows = 10.0;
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
// gapJetSpeed's, narrowestCell the narrowest stator face along the stator (m), rows the mesh's rows from
// the rotor up to the tips' level.
inline long fewestCompressorSteps(double revolution, double tipSpeed, double jetSpeed, double narrowestCell,
                                  int rows) {
  const double seal = static_cast<double>(rows) / kSealRows;
  const double crossings =
      revolution * (kGapShear * tipSpeed + jetSpeed) / (kCellsPerStep * narrowestCell) * seal * seal;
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

// The fewest steps of a mesh whose stator faces (point indices into points, in m) slide along the
// contour: the tips turn at most as fast as the stator's outermost point would, omega the rotor's speed
// (rad/s, either sense), the jets driven by pressureRise (Pa) from the suction density (kg/m3).
template <class Faces>
long fewestStatorSteps(const std::vector<glm::dvec3>& points, const Faces& stator, double revolution,
                       double omega, double pressureRise, double density, int rows) {
  double widest = 0.0;
  for (const auto& f : stator)
    for (const auto q : f) {
      const glm::dvec3& p = points[static_cast<std::size_t>(q)];
      widest = std::max(widest, std::hypot(p.x, p.y));
    }
  return fewestCompressorSteps(revolution, std::abs(omega) * widest, gapJetSpeed(pressureRise, density),
                               narrowestStatorCell(points, stator), rows);
}
