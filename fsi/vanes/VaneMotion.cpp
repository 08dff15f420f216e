#include <cassert>
#include <cmath>
#include <cstddef>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include "../contract.h"
#include "../mesh/mesh.h"
#include "../plugin.h"
#include "DiagnosticLine.h"
#include "vanes.h"

namespace {

using contract::kEntryFile;
using contract::kGetUpdatedVertices;

constexpr contract::Site kRegistered{"idToIndex.find(vertexIDs[i]) != idToIndex.end()", kEntryFile, 652,
                                     kGetUpdatedVertices};
// A later, smaller mesh registration leaves map entries that point past the coordinate arrays.
constexpr contract::Site kIndexInMesh{"idToIndex[vertexIDs[i]] < sx.size()", kEntryFile, 653,
                                      kGetUpdatedVertices};
constexpr contract::Site kHasVane{"vaneIndex.find(vertexIDs[i]) != vaneIndex.end()", kEntryFile, 654,
                                  kGetUpdatedVertices};

const glm::dmat4 Identity(1.0);
const glm::dvec3 rot_axis(0.0, 0.0, 1.0);
// The push, in the frame where the vane lies along +x.
const glm::dvec4 radial_dir(1.0, 0.0, 0.0, 0.0);

double degrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

}  // namespace

std::array<double, kVaneCount> vaneOffsets(double alpha) {
  const bool diagnostics = diagnosticsOn();
  errFunc.table = &offsetTable;
  errFunc.radius = kReferenceRadius;
  errFunc.tilt = 0.0;
  if (diagnostics) DiagnosticLine() << "Determining vane offsets";

  std::array<double, kVaneCount> offset{};
  for (int k = 0; k < kVaneCount; ++k) {
    const double thetaVane = kVanePitch * k + alpha;
    const glm::dvec4 Po(kReferenceRadius * std::cos(thetaVane), kReferenceRadius * std::sin(thetaVane), 0.0,
                        1.0);
    errFunc.thetaVane = thetaVane;
    double thetaContact = thetaVane;
    if (diagnostics) {
      DiagnosticLine() << "  Vane " << k;
      DiagnosticLine() << "    Po " << glm::to_string(Po);
      DiagnosticLine() << "    theta_vane " << degrees(thetaVane);
    }
    // A contact that does not converge still gives the vane its last iterate.
    solve(errFunc, thetaContact, kContactTolerance);
    if (diagnostics) DiagnosticLine() << "    theta_r " << degrees(thetaContact);

    const double r = offsetTable.interpolate(thetaContact);
    const glm::dvec4 Pc(r * std::cos(thetaContact), r * std::sin(thetaContact), 0.0, 1.0);
    if (diagnostics) DiagnosticLine() << "    Pc " << glm::to_string(Pc);
    offset[k] = glm::length(Pc - Po) - kClearance;
  }
  return offset;
}

void updateVertices(int boundaryID, double time, const unsigned long* vertexIDs, double* x, double* y,
                    double* z) {
  const std::size_t n = boundaryInfo[boundaryID].vertexSet.size();
  const double alpha = kRotorSpeed * time;
  const std::array<double, kVaneCount> offset = vaneOffsets(alpha);
  // Registration sizes the three reference arrays together.
  assert(sy.size() == sx.size() && sz.size() == sx.size());

  // Every position is the reference position moved by this call's offsets, so nothing drifts over a run.
  for (std::size_t i = 0; i < n; ++i) {
    const int id = vertexKey(vertexIDs[i]);
    const auto index = idToIndex.find(id);
    contract::require(index != idToIndex.end(), kRegistered);
    const int j = index->second;
    // A negative index converts to a huge one and fails as well.
    contract::require(static_cast<std::size_t>(j) < sx.size(), kIndexInMesh);
    const auto vane = vaneIndex.find(id);
    contract::require(vane != vaneIndex.end(), kHasVane);
    const int k = vane->second;
    assert(k >= 0 && k < kVaneCount);  // the mesh registration numbers the vanes 0 to 5

    const double beta = kVanePitch * k;
    // Turn the vane onto +x, push it out along its axis, then turn it back and on by the rotor angle.
    const glm::dmat4 M1 = glm::rotate(Identity, -beta, rot_axis);
    const glm::dvec4 P(sx[j], sy[j], sz[j], 1.0);
    glm::dvec4 Q = M1 * P;
    Q = Q + radial_dir * offset[k];
    const glm::dmat4 M2 = glm::rotate(Identity, beta + alpha, rot_axis);
    Q = M2 * Q;
    x[i] = Q.x;
    y[i] = Q.y;
    z[i] = Q.z;
  }
}
