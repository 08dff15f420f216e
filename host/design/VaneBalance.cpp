#include "host/design/VaneBalance.h"

#include <cmath>
#include <utility>

SolidBody solidBody(const std::vector<glm::dvec3>& points,
                    const std::vector<std::array<std::size_t, 3>>& facets) {
  SolidBody body;
  glm::dvec3 moment{0.0};
  for (const auto& f : facets) {
    const glm::dvec3 &a = points[f[0]], &b = points[f[1]], &c = points[f[2]];
    const double v = glm::dot(a, glm::cross(b, c)) / 6.0;  // the tetrahedron (origin, a, b, c)
    body.volume += v;
    moment += v * (a + b + c) / 4.0;
  }
  if (body.volume != 0.0) body.centroid = moment / body.volume;
  return body;
}

namespace {

double sign(double v) {
  return v < 0.0 ? -1.0 : 1.0;
}

// (a x b) . z in the vane's frame (along, across), which is right-handed about +z.
double cross(glm::dvec2 a, glm::dvec2 b) {
  return a.x * b.y - a.y * b.x;
}

// The solution of A u = b by Gaussian elimination with partial pivoting; A's rows are equations.
std::array<double, 3> solve3(std::array<std::array<double, 4>, 3> m) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row)
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    std::swap(m[col], m[pivot]);
    for (int row = col + 1; row < 3; ++row) {
      const double f = m[row][col] / m[col][col];
      for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
    }
  }
  std::array<double, 3> u{};
  for (int row = 2; row >= 0; --row) {
    double s = m[row][3];
    for (int k = row + 1; k < 3; ++k) s -= m[row][k] * u[k];
    u[row] = s / m[row][row];
  }
  return u;
}

// The senses the friction and the faces take: of N, of the trailing and of the leading reaction.
struct Senses {
  double tip = 1.0, trailing = 1.0, leading = 1.0;
};

}  // namespace

VaneBalance solveVaneBalance(const VaneBalanceInput& in) {
  const glm::dvec2 c = in.centroid, n = in.contactNormal, p = in.contactPoint;
  const glm::dvec2 tangent{-n.y, n.x};
  // The tip's own velocity at the contact, in the stator's rest: its slide and the turn of its point.
  const glm::dvec2 tipVelocity{in.slideSpeed - in.omega * p.y, in.omega * p.x};
  const double tipSliding = glm::dot(tipVelocity, tangent);
  const double tipSense = tipSliding < 0.0 ? -1.0 : tipSliding > 0.0 ? 1.0 : 0.0;
  const bool standing = std::abs(in.slideSpeed) <= kStandstill * std::abs(in.omega) * std::hypot(c.x, c.y);
  const double slideSense = standing ? 0.0 : sign(in.slideSpeed);
  const glm::dvec2 inertia = in.mass * glm::dvec2(in.slideAcceleration - in.omega * in.omega * c.x,
                                                  2.0 * in.omega * in.slideSpeed - in.omega * in.omega * c.y);
  // The load's moment about the centroid.
  const double loadMoment = in.loadTorque - cross(c, in.load);

  const auto balance = [&](const Senses& s) {
    // Each unknown's force and point, per unit of it.
    const glm::dvec2 tipForce = -n - in.tipFriction * s.tip * tipSense * tangent;
    const glm::dvec2 mouthAt{in.mouth, -s.trailing * in.halfThickness};
    const glm::dvec2 mouthForce{-in.slotFriction * s.trailing * slideSense, 1.0};
    const glm::dvec2 rootAt{in.root, s.leading * in.halfThickness};
    const glm::dvec2 rootForce{-in.slotFriction * s.leading * slideSense, -1.0};
    const std::array<glm::dvec2, 3> force{tipForce, mouthForce, rootForce}, at{p, mouthAt, rootAt};
    std::array<std::array<double, 4>, 3> m{};
    for (int j = 0; j < 3; ++j) {
      m[0][j] = force[j].x;
      m[1][j] = force[j].y;
      m[2][j] = cross(at[j] - c, force[j]);
    }
    m[0][3] = inertia.x - in.load.x;
    m[1][3] = inertia.y - in.load.y;
    m[2][3] = -loadMoment;
    const std::array<double, 3> u = solve3(m);
    VaneBalance b;
    b.tip = u[0];
    b.trailing = u[1];
    b.leading = u[2];
    b.slotTorque = cross(mouthAt, u[1] * mouthForce) + cross(rootAt, u[2] * rootForce);
    return b;
  };
  const auto sensesOf = [](const VaneBalance& b) {
    return Senses{sign(b.tip), sign(b.trailing), sign(b.leading)};
  };
  const auto consistent = [](const Senses& s, const VaneBalance& b) {
    return s.tip * b.tip >= 0.0 && s.trailing * b.trailing >= 0.0 && s.leading * b.leading >= 0.0;
  };

  // Without friction the senses matter to nothing; with it, from those of the frictionless balance until
  // they agree with the balance they give (a small friction changes none), else the first of the eight that
  // does.
  Senses senses = sensesOf(balance(Senses{}));
  VaneBalance b = balance(senses);
  for (int round = 0; round < 8 && !consistent(senses, b); ++round) {
    senses = sensesOf(b);
    b = balance(senses);
  }
  for (int k = 0; k < 8 && !consistent(senses, b); ++k) {
    const Senses tried{k & 1 ? -1.0 : 1.0, k & 2 ? -1.0 : 1.0, k & 4 ? -1.0 : 1.0};
    const VaneBalance other = balance(tried);
    if (consistent(tried, other)) senses = tried, b = other;
  }
  b.tipFrictionPower = in.tipFriction * std::abs(b.tip) * std::abs(tipSliding);
  b.slotFrictionPower =
      standing ? 0.0
               : in.slotFriction * (std::abs(b.trailing) + std::abs(b.leading)) * std::abs(in.slideSpeed);
  return b;
}
