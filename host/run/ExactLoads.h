// The load of fsi-host's own field on a facet, integrated over the facet rather than taken from its corners.
//
// The chamber field is constant in pieces: its level changes across the radial half-planes through the
// vanes' axes and across the cylinder under the rotor surface. A facet across one of them, as the mean of
// its corners' levels, gives each level a third of its area per corner instead of the share it covers:
// the facets of a vane's sides where they leave the slot, and those of its tip on its axis, are where the
// rotor torque of a step came out several per cent off. So a facet whose corners all lie in one piece takes
// that piece's level, as before, and a facet across a boundary is cut into its parts on either side, each
// loaded with its own level at its own centroid.
//
// The cuts along the vanes' axes are exact: they are planes through the z axis. The cut at the cylinder
// runs straight between the points where the facet's edges cross it, which is exact on the vanes' sides
// and the slots' walls (planes parallel to the z axis meet the cylinder in straight lines) and off by the
// sagitta of the facet's span elsewhere (an end cap). A facet with its corners on the cylinder's outside
// is wholly outside: the rotor's own facets, whose chords dip below the circle their corners lie on, face
// the chambers.
//
// The linear field keeps the corners' mean, which is its mean over a flat facet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "fsi/machine.h"
#include "host/run/FacetLoads.h"
#include "host/run/Field.h"

class ExactLoads {
 public:
  // The piece of the field a point lies in: chamber k (0..5), from vane k's axis to vane k+1's, or under
  // the rotor (6).
  using Region = std::uint8_t;

  // The field as it stands when the rotor has turned by rotorAngle (radians, counter-clockwise about +z).
  // Keeps only what it needs of the field at that angle: one step's loads come from one of these.
  ExactLoads(const Field& field, double rotorAngle);

  // The region of a point, for add. A run asks it once per vertex, beside the field's value there: each
  // vertex is a corner of about six facets. A point on a boundary may go to either side.
  Region region(const glm::dvec3& p) const {
    if (!pieces_) return 0;  // the linear field's loads take no regions
    return static_cast<Region>(p.x * p.x + p.y * p.y < underSquared_ ? kUnder : chamber(p));
  }

  // Adds one facet's share, as addFacetLoad does: the corners counter-clockwise seen from outside the solid,
  // v0..v2 the field at them as handed to the plug-in, which the linear field's load is taken from, and
  // r0..r2 their regions. Inline: a run calls it for every facet of the mesh every step, and most facets
  // lie in one region.
  void add(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2, double v0,
           double v1, double v2, Region r0, Region r1, Region r2) const {
    if (!pieces_)
      addFacetLoad(load, p0, p1, p2, v0, v1, v2);
    else if (r0 == r1 && r1 == r2)
      addUniform(load, p0, p1, p2, level_[r0]);
    else
      addPieces(load, p0, p1, p2);
  }
  // The same with the regions found here.
  void add(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2, double v0,
           double v1, double v2) const {
    add(load, p0, p1, p2, v0, v1, v2, region(p0), region(p1), region(p2));
  }

 private:
  static constexpr int kUnder = machine::kVaneCount;

  // The chamber whose wedge holds the point, whatever its distance from the axis. Without branches or an
  // arc tangent, as neighbouring vertices lie in different chambers as often as not.
  int chamber(const glm::dvec3& p) const {
    // In the rotor's frame, where vane k's axis lies at k * 60 degrees; a point below the x axis turned by
    // 180 degrees into the upper half, chambers 3..5 onto 0..2.
    const double x = cos_ * p.x + sin_ * p.y, y = cos_ * p.y - sin_ * p.x;
    const bool lower = y < 0.0;
    const double ux = lower ? -x : x, uy = lower ? -y : y;
    // At or above the 60-degree line, and at or above the 120-degree one.
    const double t = kSqrt3 * ux;
    return 3 * lower + (uy >= t) + (uy <= -t);
  }

  // A facet whose corners lie in different regions: cut at the cylinder, then the outer part along the
  // axes.
  void addPieces(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2) const;

  // f = -n A v at the centroid, for one level over the facet. The centroid's third taken once, of the
  // torque, instead of a division per coordinate.
  static void addUniform(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2,
                         double v) {
    const glm::dvec3 f = -0.5 * v * glm::cross(p1 - p0, p2 - p0);
    const glm::dvec3 c3 = p0 + p1 + p2;
    load.force += f;
    load.torque += (c3.x * f.y - c3.y * f.x) / 3.0;
  }

  static constexpr double kSqrt3 = 1.7320508075688772;

  bool pieces_ = false;           // the chamber field; the linear field takes its corners' mean
  double underSquared_ = 0.0;     // points closer to the axis than its square root are under the rotor
  double cos_ = 1.0, sin_ = 0.0;  // of the rotor angle
  std::array<glm::dvec2, machine::kVaneCount> axis_{};   // vane k's axis, a unit vector, at this angle
  std::array<double, machine::kVaneCount + 1> level_{};  // chambers 0..5, then under the rotor
};

// The load on a surface of facets by corner position, with the field by position, under the field at a
// rotor angle.
SurfaceLoad surfaceLoad(const std::vector<glm::dvec3>& points,
                        const std::vector<std::array<std::size_t, 3>>& facets,
                        const std::vector<double>& values, const ExactLoads& exact);
