#include "driver/Partition.h"

#include <algorithm>
#include <limits>

RankMesh partition(const SurfaceMesh& mesh, int rank, int ranks) {
  RankMesh part;
  std::vector<char> used(mesh.points.size(), 0);
  std::vector<FacetRange> pieces(mesh.boundaries.size());
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    const Boundary& boundary = mesh.boundaries[b];
    pieces[b] = pieceOf(boundary.facetCount, rank, ranks);
    const std::size_t first = boundary.firstFacet + pieces[b].offset;
    for (std::size_t f = first; f < first + pieces[b].count; ++f)
      for (std::size_t c : mesh.facets[f]) used[c] = 1;
  }

  // Vertices in the case's order, which is ascending ID order; every array at its final size at once, as a
  // large mesh has no room for the doublings of growing ones.
  const std::size_t count = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
  for (auto* a : {&part.x, &part.y, &part.z}) a->reserve(count);
  part.global.reserve(count);
  part.ids.reserve(count);
  std::size_t facets = 0;
  for (const FacetRange& piece : pieces) facets += piece.count;
  part.connectivity.reserve(3 * facets);
  constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> local(mesh.points.size(), kAbsent);
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    if (!used[v]) continue;
    local[v] = part.global.size();
    part.global.push_back(v);
    part.ids.push_back(mesh.ids[v]);
    part.x.push_back(mesh.points[v].x);
    part.y.push_back(mesh.points[v].y);
    part.z.push_back(mesh.points[v].z);
  }

  std::vector<char> moving(part.global.size(), 0);
  // The last piece that took each vertex, so that a piece lists each of its vertices once.
  std::vector<long> takenBy(part.global.size(), -1);
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    if (pieces[b].count == 0) continue;
    const Boundary& boundary = mesh.boundaries[b];
    RankBoundary rb;
    rb.boundary = &boundary;
    rb.index = b;
    rb.caseFacet = boundary.firstFacet + pieces[b].offset;
    rb.firstFacet = part.facetCount();
    rb.facetCount = pieces[b].count;
    std::size_t distinct = 0;
    for (std::size_t f = rb.caseFacet; f < rb.caseFacet + rb.facetCount; ++f)
      for (std::size_t c : mesh.facets[f]) {
        part.connectivity.push_back(static_cast<int>(local[c]));
        if (takenBy[local[c]] == static_cast<long>(b)) continue;
        takenBy[local[c]] = static_cast<long>(b);
        ++distinct;
      }
    // Local positions ascend with the case's, which ascend with the IDs.
    rb.vertices.reserve(distinct);
    for (std::size_t v = 0; v < takenBy.size(); ++v)
      if (takenBy[v] == static_cast<long>(b)) rb.vertices.push_back(v);
    rb.ids.reserve(rb.vertices.size());
    for (std::size_t v : rb.vertices) {
      rb.ids.push_back(part.ids[v]);
      if (boundary.moving) moving[v] = 1;
    }
    part.boundaries.push_back(std::move(rb));
  }
  for (std::size_t v = 0; v < moving.size(); ++v)
    if (moving[v]) part.movingVertices.push_back(v);
  return part;
}
