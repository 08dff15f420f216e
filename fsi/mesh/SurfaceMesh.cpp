#include <algorithm>
#include <cmath>
#include <numbers>

#include "../machine.h"
#include "MeshIndex.h"
#include "mesh.h"

namespace {

using machine::kHalfSector;
using machine::kNoVane;
using machine::kVaneCount;
using machine::kVanePitch;
using machine::vaneByPasses;

// The same answer with one atan2 instead of six, wherever it is certain: the turned angles differ from
// phi - t * 60 degrees by rounding alone (far below kEdgeMargin), so a vertex clearly inside one sector
// passes that pass and fails all others. Vertices near an edge, at the axis, with coordinates where
// rounding is not relative, or with a z that is not finite (it spoils the turned point), take the passes.
int vaneOf(double x, double y, double z) {
  constexpr double kEdgeMargin = 1e-9;
  const double extent = std::max(std::abs(x), std::abs(y));
  const bool relative =
      std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && extent > 1e-150 && extent < 1e150;
  if (!relative) return vaneByPasses(x, y, z);
  const double phi = std::atan2(y, x);
  const double sector = std::nearbyint(phi / kVanePitch);  // -3 .. 3
  const double offCentre = std::abs(phi - sector * (std::numbers::pi / 3));
  if (!(offCentre < kHalfSector - kEdgeMargin)) return vaneByPasses(x, y, z);
  return (static_cast<int>(sector) + kVaneCount) % kVaneCount;
}

// Fills the coordinate arrays, both ID maps, the vanes and the mesh index in one pass over the host's arrays.
//
// indexToID's keys are ascending positions, inserted with a moving hint at constant cost each. The vane
// passes run over all vertices in turn, so an ID that several positions of this call carry ends with the
// highest vane any of them gets (and keeps an older entry if none gets one); such repeats are rare and
// are tracked on the side. A position's slot is known on the spot for an ID new to the maps that gets a
// vane; the others (repeated or older IDs, no vane) are read back from the maps once they are final.
void registerVertices(unsigned long nVertices, const unsigned long* vertexIDs, const double* x,
                      const double* y, const double* z) {
  MeshIndex& index = meshIndexToFill();
  if (index.ids.size() < nVertices) {
    index.ids.resize(nVertices);
    index.slots.resize(nVertices);
  }
  std::vector<unsigned long> unsure;
  std::map<int, int> repeatedBest;  // ID repeated in this call: its highest vane so far, or kNoVane
  auto at = indexToID.begin();
  for (unsigned long i = 0; i < nVertices; ++i) {
    sx[i] = mx[i] = x[i];
    sy[i] = my[i] = y[i];
    sz[i] = mz[i] = z[i];
    const int position = static_cast<int>(i);
    const int id = vertexKey(vertexIDs[i]);
    index.ids[i] = id;

    while (at != indexToID.end() && at->first < position) ++at;
    if (at != indexToID.end() && at->first == position)
      (at++)->second = id;
    else
      indexToID.emplace_hint(at, position, id);  // at stays the successor

    auto [entry, inserted] = idToIndex.try_emplace(id, position);
    int vane = vaneOf(x[i], y[i], z[i]);
    if (!inserted) {
      // The ID's last position before this one, if this call put it there.
      const int previous = entry->second;
      entry->second = position;
      if (previous >= 0 && previous < position && vertexKey(vertexIDs[previous]) == id) {
        auto [best, first] = repeatedBest.try_emplace(id, kNoVane);
        if (first) best->second = vaneOf(x[previous], y[previous], z[previous]);
        vane = best->second = std::max(best->second, vane);
        unsure.push_back(static_cast<unsigned long>(previous));
      }
    }
    if (vane != kNoVane) vaneIndex[id] = vane;
    if (inserted && vane != kNoVane)
      index.slots[i] = static_cast<std::uint32_t>(vane) << VertexSlot::kIndexBits |
                       (static_cast<std::uint32_t>(i) & VertexSlot::kIndexMask);
    else
      unsure.push_back(i);
  }
  for (const unsigned long i : unsure) index.slots[i] = slotOf(index.ids[i]);
}

}  // namespace

void registerSurfaceMesh(unsigned long nVertices, const unsigned long* vertexIDs, const double* x,
                         const double* y, const double* z, unsigned long nTriangles,
                         const int* connectivity) {
  for (auto* coordinates : {&sx, &sy, &sz, &mx, &my, &mz}) coordinates->resize(nVertices);
  triangles.reserve(triangles.size() + nTriangles);

  registerVertices(nVertices, vertexIDs, x, y, z);

  // Facets are kept as given; their corners are checked where a boundary uses them.
  for (unsigned long t = 0; t < nTriangles; ++t)
    triangles.push_back({connectivity[3 * t], connectivity[3 * t + 1], connectivity[3 * t + 2]});
  finishMeshIndex(nVertices);
}
