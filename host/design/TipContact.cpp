#include "host/design/TipContact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fsi/machine.h"

namespace {

// Samples over the searched window, a vane's 60-degree sector: 0.083 degrees apart. The contour's
// distance from a point inside it has one minimum this close to the vane's axis; the scan only has to land
// within a sample of it.
constexpr int kScanSamples = 720;

glm::dvec2 statorAt(const Profile& p, double theta) {
  return p.radius(theta) * glm::dvec2(std::cos(theta), std::sin(theta));
}

double squaredDistance(const Profile& p, glm::dvec2 x, double theta) {
  const glm::dvec2 d = statorAt(p, theta) - x;
  return glm::dot(d, d);
}

// A stretch of polar angles within one row segment of the table, where r is linear in theta.
struct Piece {
  double from, to;
  double slope;  // dr/dtheta of the segment
};

// The row segments that [lo, hi] crosses, as polar angles in lo's own turn and beyond. Only for an ascending
// table over a positive period, where the plug-in's row of an angle is the first row at or beyond it.
std::vector<Piece> piecesOf(const Profile& p, double lo, double hi) {
  const std::vector<double>& t = p.theta;
  const std::vector<double>& r = p.r;
  const std::size_t n = t.size();
  const double first = t.front(), last = t.back(), period = last - first;
  // lo brought into the table as the plug-in brings an angle in, and the turns that took off.
  double x = lo;
  while (x < first || x > last) {
    while (x < first) x += period;
    while (x > last) x -= period;
  }
  double turns = lo - x;
  auto j = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), x) - t.begin());
  j = std::clamp<std::size_t>(j, 1, n - 1);
  std::vector<Piece> pieces;
  // A bracket spans a few samples, so a few segments; the bound only guards against a table of rows that
  // do not advance.
  for (double from = lo; from < hi && pieces.size() < 4 * n;) {
    const double to = std::min(t[j] + turns, hi);
    const double span = t[j] - t[j - 1];
    if (to > from && span > 0) pieces.push_back({from, to, (r[j] - r[j - 1]) / span});
    from = std::max(from, to);
    if (++j == n) {
      // The last row is the first one a period on.
      j = 1;
      turns += period;
    }
  }
  return pieces;
}

// Half the derivative of the squared distance from x along a piece: with S = r e_r and S' = r' e_r + r e_t,
// (S - x) . S' = r' (r - x . e_r) - r (x . e_t).
double distanceSlope(const Profile& p, glm::dvec2 x, double theta, double slope) {
  const double r = p.radius(theta);
  const glm::dvec2 radial(std::cos(theta), std::sin(theta)), across(-radial.y, radial.x);
  return slope * (r - glm::dot(x, radial)) - r * glm::dot(x, across);
}

// The least squared distance over [lo, hi] by golden sections, down to 1e-12 of the angle: for a table the
// row segments cannot be told in.
double goldenSections(const Profile& p, glm::dvec2 x, double lo, double hi) {
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = lo, b = hi;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = squaredDistance(p, x, c), fd = squaredDistance(p, x, d);
  for (int i = 0; i < 200 && b - a > 1e-12 * std::max(1.0, std::abs(a)); ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - g * (b - a), fc = squaredDistance(p, x, c);
    } else {
      a = c, c = d, fc = fd;
      d = a + g * (b - a), fd = squaredDistance(p, x, d);
    }
  }
  return fc < fd ? c : d;
}

}  // namespace

StatorPoint nearestStatorPoint(const Profile& profile, glm::dvec2 x, double around, double halfWidth) {
  const auto sample = [&](int i) { return around - halfWidth + 2.0 * halfWidth * i / kScanSamples; };
  int best = 0;
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= kScanSamples; ++i)
    if (const double f = squaredDistance(profile, x, sample(i)); f < least) least = f, best = i;
  const double lo = sample(std::max(0, best - 1)), hi = sample(std::min(kScanSamples, best + 1));

  double theta = sample(best);
  const auto consider = [&](double t) {
    if (const double f = squaredDistance(profile, x, t); f < least) least = f, theta = t;
  };
  const std::size_t n = profile.theta.size();
  if (profile.ascending && n >= 2 && profile.theta.back() > profile.theta.front()) {
    // Between rows r is linear in theta, and the squared distance's slope is known in closed form: the
    // nearest point of each segment is an end or where that slope turns from falling to rising, found by
    // bisection to the last bit (the distance itself is too flat there to locate it better than 1e-8).
    for (const Piece& piece : piecesOf(profile, lo, hi)) {
      consider(piece.from);
      consider(piece.to);
      double a = piece.from, b = piece.to;
      if (!(distanceSlope(profile, x, a, piece.slope) < 0 && distanceSlope(profile, x, b, piece.slope) > 0))
        continue;
      for (double m = 0.5 * (a + b); m > a && m < b; m = 0.5 * (a + b))
        (distanceSlope(profile, x, m, piece.slope) < 0 ? a : b) = m;
      consider(a);
      consider(b);
    }
  } else {
    consider(goldenSections(profile, x, lo, hi));
  }
  return {theta, statorAt(profile, theta), std::sqrt(least)};
}

TipContact tipContact(const Profile& profile, const MachineGeometry& machine, int vane, double alpha,
                      double offset) {
  const double phi = vane * machine::kVanePitch + alpha;
  const glm::dvec2 along(std::cos(phi), std::sin(phi)), across(-along.y, along.x);
  const double rho = machine.tipRadius, reach = tipHalfAngle(machine);
  const glm::dvec2 centre = (machine::kReferenceRadius + offset - rho) * along;

  TipContact c;
  const StatorPoint nearest = nearestStatorPoint(profile, centre, phi, machine::kHalfSector);
  const glm::dvec2 toStator = nearest.at - centre;
  const double facing = std::atan2(glm::dot(toStator, across), glm::dot(toStator, along));
  if (std::abs(facing) <= reach) {
    // The arc's point on the line from its centre to the stator point nearest the centre: every other arc
    // point is farther from every stator point.
    c.normal = nearest.distance > 0 ? toStator / nearest.distance : along;
    c.point = centre + rho * c.normal;
    c.stator = nearest.at;
    c.gap = nearest.distance - rho;
  } else {
    // The arc turns away before it faces that stator point; its end on that side, where the flat side
    // begins, is its point nearest the stator.
    const double side = facing > 0 ? 1.0 : -1.0;
    c.atCorner = true;
    c.point = centre + rho * (std::cos(reach) * along + side * std::sin(reach) * across);
    const StatorPoint s = nearestStatorPoint(profile, c.point, phi, machine::kHalfSector);
    const bool outside = glm::length(c.point) > profile.radius(std::atan2(c.point.y, c.point.x));
    c.stator = s.at;
    c.gap = outside ? -s.distance : s.distance;
    c.normal = s.distance > 0 ? (outside ? -1.0 : 1.0) * (s.at - c.point) / s.distance : along;
  }
  c.offset = glm::dot(c.point - centre, across);
  c.pressureAngle =
      machine::degrees(std::atan2(std::abs(glm::dot(c.normal, across)), glm::dot(c.normal, along)));
  return c;
}
