#include "../contract.h"
#include "mesh.h"

namespace {

using contract::kEntryFile;
using contract::kInitializeBoundary;

constexpr contract::Site kFacetRange{"firstFacet + facetCount <= triangles.size()", kEntryFile, 476,
                                     kInitializeBoundary};
constexpr contract::Site kCorner[3] = {
    {"indexToID.find(facet[0]) != indexToID.end()", kEntryFile, 478, kInitializeBoundary},
    {"indexToID.find(facet[1]) != indexToID.end()", kEntryFile, 479, kInitializeBoundary},
    {"indexToID.find(facet[2]) != indexToID.end()", kEntryFile, 480, kInitializeBoundary},
};

}  // namespace

void registerBoundary(int boundaryID, const char* name, unsigned long firstFacet, unsigned long facetCount) {
  // Computed so that a huge count cannot wrap around and pass.
  contract::require(firstFacet <= triangles.size() && facetCount <= triangles.size() - firstFacet,
                    kFacetRange);

  BoundaryInfo record;
  record.name = name ? name : "";
  record.firstFacet = static_cast<int>(firstFacet);
  record.facetCount = static_cast<int>(facetCount);
  for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
    const std::vector<int>& facet = triangles[f];
    for (int k = 0; k < 3; ++k) contract::require(indexToID.contains(facet[k]), kCorner[k]);
    for (int k = 0; k < 3; ++k) record.vertexSet.insert(indexToID[facet[k]]);
  }
  boundaryInfo[boundaryID] = std::move(record);
}
