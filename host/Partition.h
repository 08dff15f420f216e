// A rank's share of the case: the boundaries dealt to it, and only the facets and vertices they use, in the
// arrays the plug-in's registration entries take.
#pragma once

#include <cstddef>
#include <vector>

#include "Mesh.h"

struct RankBoundary {
  const Boundary* boundary = nullptr;
  unsigned long firstFacet = 0;  // in this rank's facet list
  unsigned long facetCount = 0;
  // The boundary's distinct vertices, ascending by ID: the order of every per-boundary array.
  std::vector<std::size_t> vertices;  // positions in this rank's vertex arrays
  std::vector<unsigned long> ids;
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

// Boundaries are dealt out in file order: boundary b goes to rank b % ranks.
inline bool ownsBoundary(std::size_t b, int rank, int ranks) {
  return static_cast<int>(b % static_cast<std::size_t>(ranks)) == rank;
}

RankMesh partition(const SurfaceMesh& mesh, int rank, int ranks);
