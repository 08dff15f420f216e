#include "host/run/ExactLoads.h"

#include <algorithm>
#include <cmath>

namespace {

// A part of a facet, a flat polygon in the facet's plane with its corners in the facet's order. Sixteen
// corners hold anything the cuts make of a triangle: each cut at most doubles the count (a corner and a
// crossing per edge), and a triangle is cut three times, once at the cylinder and twice along axes, with at
// most four corners after the first.
struct Polygon {
  std::array<glm::dvec3, 16> p;
  int n = 0;
  void push(const glm::dvec3& q) { p[n++] = q; }
};

double squaredRadius(const glm::dvec3& p) {
  return p.x * p.x + p.y * p.y;
}

// Where the edge from `in`, inside the cylinder |xy|^2 = r2, to `out`, outside it, crosses it: the root in
// (0, 1] of |in + t (out - in)|^2 = r2 over x and y, in the form that loses no digits to cancellation.
glm::dvec3 cylinderCrossing(const glm::dvec3& in, const glm::dvec3& out, double r2) {
  const double dx = out.x - in.x, dy = out.y - in.y;
  const double a = dx * dx + dy * dy, b = in.x * dx + in.y * dy, c = squaredRadius(in) - r2;  // c < 0
  const double root = std::sqrt(std::max(b * b - a * c, 0.0));
  const double t = b >= 0.0 ? -c / (b + root) : (root - b) / a;
  return in + std::clamp(t, 0.0, 1.0) * (out - in);
}

// The polygon cut at the cylinder: into its part inside, `under`, and outside.
void cutAtCylinder(const Polygon& poly, double r2, Polygon& under, Polygon& outside) {
  for (int i = 0; i < poly.n; ++i) {
    const glm::dvec3& a = poly.p[i];
    const glm::dvec3& b = poly.p[(i + 1) % poly.n];
    const bool aIn = squaredRadius(a) < r2, bIn = squaredRadius(b) < r2;
    (aIn ? under : outside).push(a);
    if (aIn == bIn) continue;
    const glm::dvec3 x = aIn ? cylinderCrossing(a, b, r2) : cylinderCrossing(b, a, r2);
    under.push(x);
    outside.push(x);
  }
}

// Which side of the plane through the z axis along the unit vector u a point lies on: above 0 to its left
// (counter-clockwise from u), below 0 to its right.
double side(const glm::dvec2& u, const glm::dvec3& p) {
  return u.x * p.y - u.y * p.x;
}

// The part of the polygon on the side of the plane along u that `sign` names (+1 left, -1 right).
Polygon clipped(const Polygon& poly, const glm::dvec2& u, double sign) {
  Polygon kept;
  for (int i = 0; i < poly.n; ++i) {
    const glm::dvec3& a = poly.p[i];
    const glm::dvec3& b = poly.p[(i + 1) % poly.n];
    const double da = sign * side(u, a), db = sign * side(u, b);
    if (da >= 0.0) kept.push(a);
    if ((da >= 0.0) != (db >= 0.0)) kept.push(a + (da / (da - db)) * (b - a));
  }
  return kept;
}

// One level over a flat polygon: the fan of triangles from its first corner, each at its own centroid.
void addPolygon(SurfaceLoad& load, const Polygon& poly, double v) {
  for (int i = 1; i + 1 < poly.n; ++i) {
    const glm::dvec3 f = -0.5 * v * glm::cross(poly.p[i] - poly.p[0], poly.p[i + 1] - poly.p[0]);
    const glm::dvec3 c = (poly.p[0] + poly.p[i] + poly.p[i + 1]) / 3.0;
    load.force += f;
    load.torque += c.x * f.y - c.y * f.x;
  }
}

}  // namespace

ExactLoads::ExactLoads(const Field& field, double rotorAngle)
    : pieces_(field.kind() == FieldSettings::Kind::Chambers),
      underSquared_(field.underRotorSquared()),
      cos_(std::cos(rotorAngle)),
      sin_(std::sin(rotorAngle)) {
  if (!pieces_) return;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double c = std::cos(k * machine::kVanePitch), s = std::sin(k * machine::kVanePitch);
    axis_[k] = {cos_ * c - sin_ * s, sin_ * c + cos_ * s};
  }
  // Each level asked of the field itself, at a point well inside its piece: whatever rule opens a chamber
  // to discharge, the loads follow the field the plug-in was handed.
  const double out = 2.0 * std::sqrt(underSquared_) + 1.0;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double middle = rotorAngle + (k + 0.5) * machine::kVanePitch;
    level_[k] = field.at({out * std::cos(middle), out * std::sin(middle), 0.0}, rotorAngle);
  }
  level_[kUnder] = field.at({0.0, 0.0, 0.0}, rotorAngle);
}

void ExactLoads::addPieces(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1,
                           const glm::dvec3& p2) const {
  Polygon facet, under, outside;
  facet.push(p0);
  facet.push(p1);
  facet.push(p2);
  cutAtCylinder(facet, underSquared_, under, outside);
  addPolygon(load, under, level_[kUnder]);
  if (outside.n < 3) return;

  // Most cut facets lie in one chamber or across one vane's axis, between two neighbouring chambers: the
  // outer part lies in the wedge of the chambers its corners are in when that wedge is convex, one
  // chamber or two neighbours.
  unsigned seen = 0;
  for (int i = 0; i < outside.n; ++i) seen |= 1u << chamber(outside.p[i]);
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const int next = (k + 1) % machine::kVaneCount;
    if (seen == 1u << k) {
      addPolygon(load, outside, level_[k]);
      return;
    }
    if (seen == (1u << k | 1u << next)) {
      addPolygon(load, clipped(outside, axis_[next], -1.0), level_[k]);
      addPolygon(load, clipped(outside, axis_[next], 1.0), level_[next]);
      return;
    }
  }

  // Any other, a facet that reaches round the axis or across a whole chamber: chamber k is the wedge left
  // of vane k's axis and right of vane k+1's, a wedge of 60 degrees, the intersection of those two
  // half-spaces. A wedge that the part lies wholly right of its first plane or left of its second is
  // passed over.
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const int next = (k + 1) % machine::kVaneCount;
    bool leftOfFirst = false, rightOfSecond = false;
    for (int i = 0; i < outside.n; ++i) {
      leftOfFirst = leftOfFirst || side(axis_[k], outside.p[i]) > 0.0;
      rightOfSecond = rightOfSecond || side(axis_[next], outside.p[i]) < 0.0;
    }
    if (!leftOfFirst || !rightOfSecond) continue;
    addPolygon(load, clipped(clipped(outside, axis_[k], 1.0), axis_[next], -1.0), level_[k]);
  }
}

SurfaceLoad surfaceLoad(const std::vector<glm::dvec3>& points,
                        const std::vector<std::array<std::size_t, 3>>& facets,
                        const std::vector<double>& values, const ExactLoads& exact) {
  std::vector<ExactLoads::Region> regions;
  regions.reserve(points.size());
  for (const glm::dvec3& p : points) regions.push_back(exact.region(p));
  SurfaceLoad load;
  for (const auto& t : facets)
    exact.add(load, points[t[0]], points[t[1]], points[t[2]], values[t[0]], values[t[1]], values[t[2]],
              regions[t[0]], regions[t[1]], regions[t[2]]);
  return load;
}
