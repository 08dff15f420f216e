#include <cassert>
#include <cmath>
#include <cstddef>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "../contract.h"
#include "../log.h"
#include "../mesh/mesh.h"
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
// A vane number outside 0 .. 5 (only an edit from outside makes one) has no offset to push by. It is told
// apart from the slot codes by kNotAVane, which no slot holds.
constexpr std::uint32_t kNotAVane = 8;
constexpr contract::Site kVaneInRange{"vaneIndex[vertexIDs[i]] >= 0 && vaneIndex[vertexIDs[i]] < 6",
                                      kEntryFile, 655, kGetUpdatedVertices};

using machine::degrees;
using machine::Identity;
using machine::radial_dir;
using machine::rot_axis;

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
      DiagnosticLine() << "    Po " << dvec4Text(Po);
      DiagnosticLine() << "    theta_vane " << degrees(thetaVane);
    }
    // A contact that does not converge still gives the vane its last iterate.
    solve(errFunc, thetaContact, kContactTolerance);
    if (diagnostics) DiagnosticLine() << "    theta_r " << degrees(thetaContact);

    const double r = offsetTable.interpolate(thetaContact);
    const glm::dvec4 Pc(r * std::cos(thetaContact), r * std::sin(thetaContact), 0.0, 1.0);
    if (diagnostics) DiagnosticLine() << "    Pc " << dvec4Text(Pc);
    offset[k] = glm::length(Pc - Po) - kClearance;
  }
  return offset;
}

namespace {

// A turn about z as rotate(Identity, angle, rot_axis) builds it: its only entries that are not exactly +0
// are the four of the xy block, the zz entry (1 up to rounding) and ww = 1.
struct Turn {
  glm::dmat4 m{1.0};
  bool plain = false;  // has exactly that structure, so that the short products below equal the full ones

  Turn() = default;
  explicit Turn(double angle) : m(glm::rotate(Identity, angle, rot_axis)) {
    plain = m[3][3] == 1.0;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        const bool block = (c < 2 && r < 2) || (c == 2 && r == 2) || (c == 3 && r == 3);
        if (!block) plain = plain && m[c][r] == 0.0 && !std::signbit(m[c][r]);
      }
  }

  // m * (x, y, z, 1) for finite arguments, as the full product rounds it: each term with a +0 entry is a
  // signed zero, so what they add to a sum is the step from -0 to +0, which "+ 0.0" makes as well.
  glm::dvec4 timesPoint(double x, double y, double z) const {
    return {(m[0][0] * x + m[1][0] * y) + 0.0, (m[0][1] * x + m[1][1] * y) + 0.0, m[2][2] * z + 0.0, 1.0};
  }
};

// Coordinates this far from overflow keep every product and sum finite.
bool tame(double v) {
  return std::abs(v) < 1e300;
}

// How far ahead the reference coordinates of a later vertex are asked for: the host order is scattered
// over the mesh, and the loads of several vertices must overlap.
constexpr std::size_t kPrefetchAhead = 16;

}  // namespace

void updateVertices(int boundaryID, double time, const unsigned long* vertexIDs, double* x, double* y,
                    double* z) {
  const BoundaryInfo& record = boundaryInfo[boundaryID];
  const std::size_t n = record.vertexSet.size();
  const double alpha = kRotorSpeed * time;
  const std::array<double, kVaneCount> offset = vaneOffsets(alpha);
  // Registration sizes the three reference arrays together.
  assert(sy.size() == sx.size() && sz.size() == sx.size());
  if (n == 0) return;

  // The two turns and the push depend only on the vane: built once per call, not once per vertex.
  std::array<Turn, kVaneCount> M1, M2;
  std::array<glm::dvec4, kVaneCount> push;
  bool plain = true;
  for (int k = 0; k < kVaneCount; ++k) {
    const double beta = kVanePitch * k;
    M1[k] = Turn(-beta);
    M2[k] = Turn(beta + alpha);
    push[k] = radial_dir * offset[k];
    plain = plain && M1[k].plain && M2[k].plain && tame(offset[k]) && push[k].y == 0.0 && push[k].z == 0.0 &&
            push[k].w == 0.0;
  }

  // The host's IDs, resolved against the boundary's table once per host array; an ID off the boundary, or a
  // boundary without a table, is looked up in the maps. The checks come vertex by vertex, in host order.
  BoundaryTable* table = boundaryTable(boundaryID, record);
  const HostOrder* order = table ? &hostOrder(*table, vertexIDs, n) : nullptr;
  const std::size_t size = sx.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t j, k;
    const std::uint32_t slot = order ? order->slots[i] : HostOrder::kOffBoundary;
    if (slot != HostOrder::kOffBoundary) {
      if (i + kPrefetchAhead < n) {
        const std::uint32_t ahead = VertexSlot::index(order->slots[i + kPrefetchAhead]);
        if (ahead < size) {
          __builtin_prefetch(&sx[ahead]);
          __builtin_prefetch(&sy[ahead]);
          __builtin_prefetch(&sz[ahead]);
        }
      }
      k = VertexSlot::vane(slot);
      j = VertexSlot::index(slot);
      contract::require(k != VertexSlot::kUnregistered, kRegistered);
    } else {
      const int id = vertexKey(vertexIDs[i]);
      const auto index = idToIndex.find(id);
      contract::require(index != idToIndex.end(), kRegistered);
      j = static_cast<std::uint32_t>(index->second);
      const auto vane = vaneIndex.find(id);
      if (vane == vaneIndex.end())
        k = VertexSlot::kNoVaneCode;
      else
        k = vane->second >= 0 && vane->second < kVaneCount ? static_cast<std::uint32_t>(vane->second)
                                                           : kNotAVane;
    }
    // A negative index converts to a huge one and fails as well.
    contract::require(j < size, kIndexInMesh);
    contract::require(k != VertexSlot::kNoVaneCode, kHasVane);
    contract::require(k < kVaneCount, kVaneInRange);

    // Turn the vane onto +x, push it out along its axis, then turn it back and on by the rotor angle. Every
    // position is the reference position moved by this call's offsets, so nothing drifts over a run.
    const double px = sx[j], py = sy[j], pz = sz[j];
    glm::dvec4 Q;
    if (plain && tame(px) && tame(py) && tame(pz)) {
      Q = M1[k].timesPoint(px, py, pz);
      Q.x += push[k].x;
      Q.y += push[k].y;
      Q.z += push[k].z;
      Q = M2[k].timesPoint(Q.x, Q.y, Q.z);
    } else {
      Q = M1[k].m * glm::dvec4(px, py, pz, 1.0);
      Q = Q + push[k];
      Q = M2[k].m * Q;
    }
    x[i] = Q.x;
    y[i] = Q.y;
    z[i] = Q.z;
  }
}
