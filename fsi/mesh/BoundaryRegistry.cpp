#include "../contract.h"
#include "MeshIndex.h"
#include "mesh.h"

namespace {

using contract::kEntryFile;
using contract::kInitializeBoundary;

constexpr contract::Site kFacetRange{"firstFacet + facetCount <= triangles.size()", kEntryFile, 476,
                                     kInitializeBoundary};
// The corners' IDs from the maps themselves, for a mesh the library holds no index of.
std::set<int> vertexSetFromMaps(unsigned long firstFacet, unsigned long facetCount) {
  std::set<int> ids;
  for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
    const std::vector<int>& facet = triangles[f];
    contract::require(facet.size() >= 3, kFacetShape);
    for (int k = 0; k < 3; ++k) contract::require(indexToID.contains(facet[k]), kCorner[k]);
    for (int k = 0; k < 3; ++k) ids.insert(indexToID.find(facet[k])->second);
  }
  return ids;
}

}  // namespace

void registerBoundary(int boundaryID, const char* name, unsigned long firstFacet, unsigned long facetCount) {
  // Only facets that would be read count: an empty range is stored wherever it starts. Computed so that a
  // huge count cannot wrap around and pass.
  contract::require(
      facetCount == 0 || (firstFacet < triangles.size() && facetCount <= triangles.size() - firstFacet),
      kFacetRange);

  BoundaryInfo record;
  record.name = name ? name : "";
  record.firstFacet = static_cast<int>(firstFacet);
  record.facetCount = static_cast<int>(facetCount);
  // The table's IDs are the vertex set, already sorted: a set built from a sorted range costs a constant
  // per element, where inserting corner by corner costs a search each.
  constexpr unsigned long kMostTableFacets = 1ul << 30;  // corner positions must fit 32 bits
  if (meshIndex() && facetCount < kMostTableFacets) {
    const std::vector<int>& ids = tableForRegistration(boundaryID, firstFacet, facetCount);
    record.vertexSet = std::set<int>(ids.begin(), ids.end());
  } else {
    record.vertexSet = vertexSetFromMaps(firstFacet, facetCount);
    dropTable(boundaryID);
  }
  boundaryInfo[boundaryID] = std::move(record);
}
