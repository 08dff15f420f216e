#include <cassert>
#include <cmath>

#include "../log.h"
#include "DiagnosticLine.h"
#include "vanes.h"

namespace {

// The difference step of the derivative; fixed, whatever the tolerance.
constexpr double kStep = 1e-8;
constexpr int kMaxUpdates = 8;
constexpr int kNotConverged = 8;

// |F|, taken as the root of its square: that is 0 where the square underflows, where a plain absolute value
// would leave a tiny residual and so a different step.
double residual(const Func& f, double theta) {
  const double F = f(theta);
  return std::sqrt(F * F);
}

}  // namespace

double Func::operator()(double theta) const {
  assert(table != nullptr);
  const double r = table->interpolate(theta);
  const double dx = std::cos(theta) * r - std::cos(thetaVane) * radius;
  const double dy = r * std::sin(theta) - std::sin(thetaVane) * radius;
  const double phi = thetaVane + tilt;
  return (std::cos(phi) * dy - std::sin(phi) * dx) / std::sqrt(dx * dx + dy * dy);
}

int solve(Func& f, double& theta, double tol) {
  double g = residual(f, theta);
  for (int k = 0;;) {
    if (diagnosticsOn()) DiagnosticLine() << "F(" << theta << ")=" << g;
    // A residual that is not a number never passes.
    if (tol > g) return 0;
    const double q = (residual(f, theta + kStep) - g) / kStep;
    const double next = theta - g / q;
    // A flat residual, or a residual that is not a number, gives no usable step; an angle that is not
    // finite could not be brought into the profile's range, so the caller keeps the last finite iterate.
    if (q == 0.0 || !std::isfinite(next)) return kNotConverged;
    theta = next;
    g = residual(f, theta);
    if (++k == kMaxUpdates) return kNotConverged;
  }
}
