#include <algorithm>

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
  // Only facets that would be read count: an empty range is stored wherever it starts. Computed so that a
  // huge count cannot wrap around and pass.
  contract::require(
      facetCount == 0 || (firstFacet < triangles.size() && facetCount <= triangles.size() - firstFacet),
      kFacetRange);

  // The corners are marked by vertex index first and their IDs sorted once: a set built from a sorted
  // range costs a constant per element, where inserting corner by corner costs a search each.
  const std::vector<int>* flat = flatIndexToID();
  std::vector<int> ids;
  if (flat) {
    std::vector<bool> used(flat->size());
    for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
      const std::vector<int>& facet = triangles[f];
      for (int k = 0; k < 3; ++k)
        contract::require(facet[k] >= 0 && static_cast<std::size_t>(facet[k]) < flat->size(), kCorner[k]);
      for (int k = 0; k < 3; ++k) used[facet[k]] = true;
    }
    for (std::size_t index = 0; index < used.size(); ++index)
      if (used[index]) ids.push_back((*flat)[index]);
  } else {
    for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
      const std::vector<int>& facet = triangles[f];
      for (int k = 0; k < 3; ++k) contract::require(indexToID.contains(facet[k]), kCorner[k]);
      for (int k = 0; k < 3; ++k) ids.push_back(indexToID.find(facet[k])->second);
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  BoundaryInfo record;
  record.name = name ? name : "";
  record.firstFacet = static_cast<int>(firstFacet);
  record.facetCount = static_cast<int>(facetCount);
  record.vertexSet = std::set<int>(ids.begin(), ids.end());
  boundaryInfo[boundaryID] = std::move(record);
}
