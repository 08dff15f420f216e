#include "Machine.h"

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace machine {

int pluginVane(double x, double y, double z) {
  // The same GLM rotation and the same rounding as the plug-in: a vertex near an edge must land where the
  // plug-in puts it, not where exact arithmetic would.
  const glm::dmat4 identity(1.0);
  const glm::dvec3 axis(0.0, 0.0, 1.0);
  int vane = -1;
  for (int t = 0; t < kVaneCount; ++t) {
    const glm::dvec4 q = glm::rotate(identity, (-t) * kVanePitch, axis) * glm::dvec4(x, y, z, 1.0);
    const double a = std::atan2(q.y, q.x);
    if (a < kHalfSector && a > -kHalfSector) vane = t;
  }
  return vane;
}

double distanceFromSectorEdge(double x, double y) {
  const double phi = std::atan2(y, x);
  const double fromEdge = std::remainder(phi - kHalfSector, kVanePitch);
  return std::abs(fromEdge);
}

}  // namespace machine
