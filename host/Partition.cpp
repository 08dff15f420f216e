/*
 * Cuts one rank's share out of the case mesh. It first marks the vertices that the rank's
 * boundaries use, then numbers them densely in the case's order, and last rewrites facets, vertex
 * lists and moving marks in those local positions. The numbering has to be finished before the
 * first boundary is copied.
 */
#include "Partition.h"

#include <algorithm>
#include <limits>

RankMesh partition(const SurfaceMesh& mesh, int rank, int ranks) {
  RankMesh part;
  std::vector<std::size_t> owned;
  std::vector<char> used(mesh.points.size(), 0);
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    if (!ownsBoundary(b, rank, ranks)) continue;
    owned.push_back(b);
    for (std::size_t v : mesh.boundaryVertices(mesh.boundaries[b])) used[v] = 1;
  }

  // Vertices in the case's order, which is ascending ID order.
  constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
  // The inverse of part.global: if only vertices 2 and 5 are used, local[2] is 0 and local[5] is
  // 1.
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
  for (std::size_t b : owned) {
    const Boundary& boundary = mesh.boundaries[b];
    RankBoundary rb;
    // Points into the caller's mesh, which must outlive the returned RankMesh.
    rb.boundary = &boundary;
    // Taken before this boundary's corners are appended, so it counts the facets of the boundaries
    // already copied.
    rb.firstFacet = part.facetCount();
    rb.facetCount = boundary.facetCount;
    for (std::size_t f = boundary.firstFacet; f < boundary.firstFacet + boundary.facetCount; ++f)
      for (std::size_t c : mesh.facets[f]) part.connectivity.push_back(static_cast<int>(local[c]));
    for (std::size_t v : mesh.boundaryVertices(boundary)) {
      rb.vertices.push_back(local[v]);
      rb.ids.push_back(mesh.ids[v]);
      if (boundary.moving) moving[local[v]] = 1;
    }
    part.boundaries.push_back(std::move(rb));
  }
  for (std::size_t v = 0; v < moving.size(); ++v)
    if (moving[v]) part.movingVertices.push_back(v);
  return part;
}
