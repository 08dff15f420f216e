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

// The entry of key in map, created with value if missing, else given value; keys come ascending from one
// call to the next, and at is where the previous one was left (or map.begin()). A key mostly lies a step
// or two on (or past the end, in a map filled afresh), so the hint costs a constant; a search covers the
// gaps where older entries lie between.
void assignAscending(std::map<int, int>& map, std::map<int, int>::iterator& at, int key, int value) {
  constexpr int kMostSteps = 4;
  for (int step = 0; step < kMostSteps && at != map.end() && at->first < key; ++step) ++at;
  if (at != map.end() && at->first < key) at = map.lower_bound(key);
  if (at == map.end() || at->first != key) {
    map.emplace_hint(at, key,
                     value);  // at stays the successor: stepping past the last entry would climb the tree
  } else {
    at->second = value;
    ++at;
  }
}

// Fills the coordinate arrays, both ID maps, the vanes and the mesh index from the host's arrays.
//
// indexToID's keys are ascending positions, inserted with a moving hint at constant cost each. The maps by
// ID are filled in ascending ID order, from the host's IDs sorted once: inserted in the host's order they
// would each cost a search through a tree far larger than the cache. What they end up holding does not
// depend on the order: each ID's last position in this call, and the highest vane any of its positions
// gets (the vane passes run over all vertices in turn, so the last accepting pass over any of them wins),
// an older entry being kept if none gets one. A position's slot is known on the spot when its ID gets a
// vane; the others are read back from the maps once they are final.
void registerVertices(unsigned long nVertices, const unsigned long* vertexIDs, const double* x,
                      const double* y, const double* z) {
  MeshIndex& index = meshIndexToFill();
  if (index.ids.size() < nVertices) {
    index.ids.resize(nVertices);
    index.slots.resize(nVertices);
  }
  std::vector<signed char> vanes(nVertices);
  std::vector<std::uint64_t> keys(nVertices);
  auto at = indexToID.begin();
  for (unsigned long i = 0; i < nVertices; ++i) {
    sx[i] = mx[i] = x[i];
    sy[i] = my[i] = y[i];
    sz[i] = mz[i] = z[i];
    const int position = static_cast<int>(i);
    const int id = vertexKey(vertexIDs[i]);
    index.ids[i] = id;
    keys[i] = keyOf(id, i);
    vanes[i] = static_cast<signed char>(vaneOf(x[i], y[i], z[i]));

    while (at != indexToID.end() && at->first < position) ++at;
    if (at != indexToID.end() && at->first == position)
      (at++)->second = id;
    else
      indexToID.emplace_hint(at, position, id);  // at stays the successor
  }
  sortKeys(keys);

  std::vector<unsigned long> unsure;
  auto indexAt = idToIndex.begin();
  auto vaneAt = vaneIndex.begin();
  for (std::size_t k = 0; k < nVertices;) {
    // One ID's positions, ascending.
    const int id = idOfKey(keys[k]);
    std::size_t end = k + 1;
    int vane = vanes[positionOfKey(keys[k])];
    for (; end < nVertices && idOfKey(keys[end]) == id; ++end)
      vane = std::max<int>(vane, vanes[positionOfKey(keys[end])]);
    const std::size_t last = positionOfKey(keys[end - 1]);
    assignAscending(idToIndex, indexAt, id, static_cast<int>(last));
    if (vane != kNoVane) assignAscending(vaneIndex, vaneAt, id, vane);
    for (; k < end; ++k) {
      const std::size_t i = positionOfKey(keys[k]);
      if (vane != kNoVane)
        index.slots[i] = static_cast<std::uint32_t>(vane) << VertexSlot::kIndexBits |
                         (static_cast<std::uint32_t>(last) & VertexSlot::kIndexMask);
      else
        unsure.push_back(i);
    }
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
