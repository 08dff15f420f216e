// A rank's share of the case: a piece of every boundary, and only the facets and vertices the pieces use, in
// the arrays the plug-in's registration entries take. x, y, z are where the mesh has the vertices, unmoved:
// a rank holds no other copy of the mesh.
#pragma once

#include <cstddef>
#include <vector>

#include "model/StlMesh.h"

struct RankBoundary {
  const Boundary* boundary = nullptr;
  std::size_t index = 0;         // the boundary's position in the case
  std::size_t caseFacet = 0;     // the piece's first facet in the case's facet list
  unsigned long firstFacet = 0;  // in this rank's facet list
  unsigned long facetCount = 0;
  // The piece's distinct vertices, ascending by ID: the order of every per-boundary array.
  std::vector<std::size_t> vertices;  // positions in this rank's vertex arrays
  std::vector<unsigned long> ids;
  // The piece holds all of the boundary's facets: the plug-in's integral over it is the boundary's.
  bool whole() const { return boundary != nullptr && facetCount == boundary->facetCount; }
};

struct RankMesh {
  std::vector<std::size_t> global;  // this rank's vertex position to the case's vertex position
  std::vector<unsigned long> ids;   // ascending
  std::vector<double> x, y, z;
  std::vector<int> connectivity;  // three vertex positions per facet
  std::vector<RankBoundary> boundaries;
  // The distinct vertices of this rank's moving boundaries, ascending by ID (positions here).
  std::vector<std::size_t> movingVertices;

  unsigned long facetCount() const { return connectivity.size() / 3; }
};

// A run of facets out of a boundary's, from its first facet.
struct FacetRange {
  std::size_t offset = 0;
  std::size_t count = 0;
};

// Each boundary is cut into as many runs of consecutive facets as there are ranks, the same size to one
// facet, so that every rank has the same share of the work whatever the sizes of the boundaries; rank r gets
// run r. A boundary of fewer facets than ranks leaves some ranks without a piece of it.
inline FacetRange pieceOf(std::size_t facets, int rank, int ranks) {
  const std::size_t n = static_cast<std::size_t>(ranks), r = static_cast<std::size_t>(rank);
  const std::size_t begin = facets * r / n, end = facets * (r + 1) / n;
  return {begin, end - begin};
}

// Only the boundaries of which the rank has a piece, in the case's order.
RankMesh partition(const SurfaceMesh& mesh, int rank, int ranks);

// A rank's share as bytes, for rank 0 to send it; read back against the case's boundaries (the same list on
// every rank), which its pieces point into.
std::vector<char> packRankMesh(const RankMesh& part);
RankMesh unpackRankMesh(const std::vector<char>& bytes, const std::vector<Boundary>& boundaries);
// The case's boundaries, marks included, as bytes.
std::vector<char> packBoundaries(const std::vector<Boundary>& boundaries);
std::vector<Boundary> unpackBoundaries(const std::vector<char>& bytes);
