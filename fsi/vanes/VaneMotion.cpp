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
  bool plain = false;  // has exactly that structure, so that the short products of Motion equal the full ones

  Turn() = default;
  explicit Turn(double angle) : m(glm::rotate(Identity, angle, rot_axis)) {
    plain = m[3][3] == 1.0;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        const bool block = (c < 2 && r < 2) || (c == 2 && r == 2) || (c == 3 && r == 3);
        if (!block) plain = plain && m[c][r] == 0.0 && !std::signbit(m[c][r]);
      }
  }
};

// Coordinates this far from overflow keep every product and sum finite.
bool tame(double v) {
  return std::abs(v) < 1e300;
}

// Two doubles side by side: the same operation on both lanes rounds each lane as the scalar operation does.
using Pair = double __attribute__((vector_size(16)));

// The motion of this call's vertices: per vane the two turns and the push, built once per call.
class Motion {
 public:
  explicit Motion(double alpha, const std::array<double, kVaneCount>& offset) {
    for (int k = 0; k < kVaneCount; ++k) {
      const double beta = kVanePitch * k;
      M1[k] = Turn(-beta);
      M2[k] = Turn(beta + alpha);
      push[k] = radial_dir * offset[k];
      plain = plain && M1[k].plain && M2[k].plain && tame(offset[k]) && push[k].y == 0.0 &&
              push[k].z == 0.0 && push[k].w == 0.0;
      const glm::dmat4 &a = M1[k].m, &b = M2[k].m;
      PlainVane& v = vanes[k];
      v.a0 = Pair{a[0][0], a[0][1]};
      v.a1 = Pair{a[1][0], a[1][1]};
      v.pushXY = Pair{push[k].x, push[k].y};
      v.b0 = Pair{b[0][0], b[0][1]};
      v.b1 = Pair{b[1][0], b[1][1]};
      v.a22 = a[2][2];
      v.pushZ = push[k].z;
      v.b22 = b[2][2];
    }
  }

  // Turn the vane onto +x, push it out along its axis, then turn it back and on by the rotor angle. Every
  // position is the reference position (vertex index j) moved by this call's offsets, so nothing drifts
  // over a run. Written to entry i of x, y, z.
  void place(double* x, double* y, double* z, std::size_t i, std::uint32_t j, std::uint32_t k) const {
    const double px = sx[j], py = sy[j], pz = sz[j];
    if (plain && tame(px) && tame(py) && tame(pz)) [[likely]] {
      // Each turn's product m * (x, y, z, 1) for finite arguments, as the full product rounds it: each
      // term with a +0 entry is a signed zero, so what they add to a sum is the step from -0 to +0, which
      // "+ 0.0" makes as well. x and y side by side.
      const PlainVane& v = vanes[k];
      const Pair q = ((v.a0 * px + v.a1 * py) + 0.0) + v.pushXY;
      const double qz = (v.a22 * pz + 0.0) + v.pushZ;
      const Pair r = (v.b0 * q[0] + v.b1 * q[1]) + 0.0;
      x[i] = r[0];
      y[i] = r[1];
      z[i] = v.b22 * qz + 0.0;
    } else {
      placeByMatrices(x, y, z, i, px, py, pz, k);
    }
  }

 private:
  // One vane's turns and push as place takes them: the columns of each xy block, the pushes along x and
  // y, and the zz entries with the push along z.
  struct PlainVane {
    Pair a0, a1, pushXY, b0, b1;
    double a22, pushZ, b22;
  };

  [[gnu::noinline]] void placeByMatrices(double* x, double* y, double* z, std::size_t i, double px, double py,
                                         double pz, std::uint32_t k) const {
    glm::dvec4 Q = M1[k].m * glm::dvec4(px, py, pz, 1.0);
    Q = Q + push[k];
    Q = M2[k].m * Q;
    x[i] = Q.x;
    y[i] = Q.y;
    z[i] = Q.z;
  }

  std::array<Turn, kVaneCount> M1, M2;
  std::array<glm::dvec4, kVaneCount> push;
  std::array<PlainVane, kVaneCount> vanes;
  bool plain = true;  // every vane's turns plain and its push along x alone, finite
};

// How far ahead the reference coordinates of a later vertex are asked for: the host order is scattered
// over the mesh, and the loads of several vertices must overlap.
constexpr std::size_t kPrefetchAhead = 16;

void prefetch(std::uint32_t index, std::size_t size) {
  if (index < size) {
    __builtin_prefetch(&sx[index]);
    __builtin_prefetch(&sy[index]);
    __builtin_prefetch(&sz[index]);
  }
}

// Moves vertex i as the table's rank i for i = 0, 1, ... while the host's ID there is the rank's
// (idOfRank(i)), and returns the first i where it is not, or n. Needs a movable table of at least n IDs.
template <typename Move, typename IdOfRank>
std::size_t moveInTableOrder(const BoundaryTable& table, const unsigned long* vertexIDs, std::size_t n,
                             Move& move, IdOfRank idOfRank) {
  const std::uint32_t* slots = table.slots.data();
  const std::size_t size = sx.size();
  const bool scattered = !table.inMeshOrder;
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<long long>(vertexKey(vertexIDs[i])) != idOfRank(i)) return i;
    if (scattered && i + kPrefetchAhead < n) prefetch(VertexSlot::index(slots[i + kPrefetchAhead]), size);
    move(i, VertexSlot::index(slots[i]), VertexSlot::vane(slots[i]));
  }
  return n;
}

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
  const Motion motion(alpha, offset);
  const std::size_t size = sx.size();
  auto move = [&](std::size_t i, std::uint32_t j, std::uint32_t k) { motion.place(x, y, z, i, j, k); };

  // A host mostly passes the boundary's IDs in ascending order, as the table holds them: while it does,
  // vertex i is the table's rank i, whose checks the table has passed as a whole.
  BoundaryTable* table = boundaryTable(boundaryID, record);
  std::size_t i = 0;
  if (table && table->movable && n <= table->ids.size()) {
    if (table->consecutive)
      i = moveInTableOrder(*table, vertexIDs, n, move,
                           [first = static_cast<long long>(table->ids.front())](std::size_t r) {
                             return first + static_cast<long long>(r);
                           });
    else
      i = moveInTableOrder(*table, vertexIDs, n, move, [ids = table->ids.data()](std::size_t r) {
        return static_cast<long long>(ids[r]);
      });
  }
  if (i == n) return;

  // The rest of the host's IDs, resolved against the boundary's table once per host array; an ID off the
  // boundary, or a boundary without a table, is looked up in the maps. The checks come vertex by vertex,
  // in host order.
  const HostOrder* order = table ? &hostOrder(*table, vertexIDs, n) : nullptr;
  for (; i < n; ++i) {
    std::uint32_t j, k;
    const std::uint32_t slot = order ? order->slots[i] : HostOrder::kOffBoundary;
    if (slot != HostOrder::kOffBoundary) {
      if (i + kPrefetchAhead < n) prefetch(VertexSlot::index(order->slots[i + kPrefetchAhead]), size);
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
    move(i, j, k);
  }
}
