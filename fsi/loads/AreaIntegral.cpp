#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

#include "../contract.h"
#include "../mesh/mesh.h"
#include "loads.h"

namespace {

using contract::kEntryFile;

constexpr const char* kAreaIntegral = "glm::dvec3 areaIntegral(int, std::string)";

constexpr contract::Site kFacetRange{"firstFacet + facetCount <= triangles.size()", kEntryFile, 221,
                                     kAreaIntegral};
// A facet shortened below three corners (only an edit from outside can do it) would be read past its end.
constexpr contract::Site kFacetShape{"tri.size() >= 3", kEntryFile, 222, kAreaIntegral};
constexpr contract::Site kCornerRegistered[3] = {
    {"indexToID.find(tri[0]) != indexToID.end()", kEntryFile, 223, kAreaIntegral},
    {"indexToID.find(tri[1]) != indexToID.end()", kEntryFile, 224, kAreaIntegral},
    {"indexToID.find(tri[2]) != indexToID.end()", kEntryFile, 225, kAreaIntegral},
};
// A second, smaller mesh registration leaves indexToID keys past the end of the coordinate arrays.
constexpr contract::Site kCornerInArrays[3] = {
    {"tri[0] < mx.size()", kEntryFile, 226, kAreaIntegral},
    {"tri[1] < mx.size()", kEntryFile, 227, kAreaIntegral},
    {"tri[2] < mx.size()", kEntryFile, 228, kAreaIntegral},
};

// c = (p1 - p0) x (p2 - p0), written out so that every rounding step of the area and normal is fixed.
glm::dvec3 crossOf(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 e1 = p1 - p0;
  const glm::dvec3 e2 = p2 - p0;
  return {e1.y * e2.z - e2.y * e1.z, e1.z * e2.x - e2.z * e1.x, e1.x * e2.y - e1.y * e2.x};
}

double lengthOf(glm::dvec3 c) {
  return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

// The facet range of a record, checked against the facets there are: registration checked it, and
// triangles only grows, so it fails only when the globals were rewritten from outside.
void checkRange(long long firstFacet, long long facetCount) {
  contract::require(firstFacet >= 0 && firstFacet + facetCount <= static_cast<long long>(triangles.size()),
                    kFacetRange);
}

// The corners of tri, after the checks in their order: its shape, then each corner registered (by
// isRegistered), then each within the coordinate arrays.
template <typename IsRegistered>
void readCorners(const std::vector<int>& tri, IsRegistered isRegistered, glm::dvec3 p[3]) {
  contract::require(tri.size() >= 3, kFacetShape);
  for (int k = 0; k < 3; ++k) contract::require(isRegistered(tri[k]), kCornerRegistered[k]);
  // A negative index converts to a huge size and fails as well.
  for (int k = 0; k < 3; ++k)
    contract::require(static_cast<std::size_t>(tri[k]) < mx.size(), kCornerInArrays[k]);
  for (int k = 0; k < 3; ++k) p[k] = {mx[tri[k]], my[tri[k]], mz[tri[k]]};
}

// What one facet adds to the integral: its normal times its area times the mean of its corners' values,
// the normal and the area from the one cross product, exactly as getNormal and getArea compute them. A
// facet whose cross product has no length adds nothing: exactly zero, or so short that its squares
// underflow, the normal would be NaN and spoil every component, for an area too small to count. Inlined
// into the facet loops, so that the sums stay in registers from facet to facet.
[[gnu::always_inline]] inline void addFacet(glm::dvec3& a, const glm::dvec3 p[3], const double value[3]) {
  const glm::dvec3 c = crossOf(p[0], p[1], p[2]);
  const double L = lengthOf(c);
  if (L == 0.0) return;
  const double r = 1.0 / L;
  const glm::dvec3 n(c.x * r, c.y * r, c.z * r);
  const double A = 0.5 * L;
  const double mean = (value[0] + value[1] + value[2]) / 3.0;
  const double s = A * mean;
  a.x += n.x * s;
  a.y += n.y * s;
  a.z += n.z * s;
}

// The integral with every lookup made in the maps, for a boundary without a table.
glm::dvec3 integralFromMaps(const BoundaryInfo& record, const std::string& fieldName) {
  glm::dvec3 a(0.0);
  const long long firstFacet = record.firstFacet;
  const long long facetCount = record.facetCount;
  if (facetCount <= 0) return a;
  checkRange(firstFacet, facetCount);
  // The first facet creates the field's entry, so an empty boundary leaves the store untouched.
  std::map<int, double>& field = boundaryFieldValues[fieldName];
  for (long long f = firstFacet; f < firstFacet + facetCount; ++f) {
    const std::vector<int>& tri = triangles[f];
    glm::dvec3 p[3];
    readCorners(
        tri, [](int index) { return indexToID.contains(index); }, p);
    double value[3];
    for (int k = 0; k < 3; ++k) value[k] = field[indexToID.find(tri[k])->second];
    addFacet(a, p, value);
  }
  return a;
}

// One call's values of a boundary's IDs, by rank, and which of them the host passed. Emptied before the
// call returns: nothing of the store is kept between calls, so the host may clear or edit it freely.
struct RankValues {
  std::vector<double> value;
  std::vector<unsigned char> passed;
};

using Store = std::map<int, double>;

// Calls merge(r, lower bound) for each of ids[0 .. n) (ascending), in no particular order, where the lower
// bound is the store's first entry not below ids[r], as lower_bound finds it; merge must leave the tree's
// shape as it is. For a boundary whose IDs lie scattered over a store far larger than the cache, where every
// search is a chain of about twenty dependent loads, the lower ones missing the cache: searches run side by
// side in lanes, one level of each lane per round, so that the lanes' loads overlap instead of waiting one
// after another; a lane that reaches a leaf takes the next ID. Each step is a select, not a branch, since
// which child comes next cannot be predicted. Reads the tree's nodes as the standard library lays them out,
// where it is known.
template <class Merge>
void searchSideBySide(Store& field, const int* ids, std::size_t n, const Merge& merge) {
#ifdef __GLIBCXX__
  using Base = std::_Rb_tree_node_base*;
  using Node = std::_Rb_tree_node<Store::value_type>;
  static_assert(offsetof(std::_Rb_tree_node_base, _M_right) ==
                offsetof(std::_Rb_tree_node_base, _M_left) + sizeof(Base));
  constexpr std::size_t kLanes = 128;
  const Base header = field.end()._M_node;
  const Base root = header->_M_parent;
  if (!root) {
    for (std::size_t r = 0; r < n; ++r) merge(r, field.end());
    return;
  }
  Base at[kLanes], bound[kLanes];
  int key[kLanes];
  std::size_t rank[kLanes];
  std::size_t next = 0, busy = 0;
  for (std::size_t g = 0; g < kLanes; ++g) {
    at[g] = nullptr;
    if (next < n) {
      at[g] = root, bound[g] = header, key[g] = ids[next], rank[g] = next++;
      ++busy;
    }
  }
  while (busy > 0) {
    for (std::size_t g = 0; g < kLanes; ++g) {
      const Base x = at[g];
      if (!x) continue;
      const bool right = static_cast<Node*>(x)->_M_valptr()->first < key[g];
      bound[g] = right ? bound[g] : x;
      const Base child = (&x->_M_left)[right];
      at[g] = child;
      if (child) {
        __builtin_prefetch(child);
        continue;
      }
      merge(rank[g], Store::iterator(bound[g]));
      if (next < n) {
        at[g] = root, bound[g] = header, key[g] = ids[next], rank[g] = next++;
      } else {
        --busy;
      }
    }
  }
#else
  for (std::size_t r = 0; r < n; ++r) merge(r, field.lower_bound(ids[r]));
#endif
}

// Merges values with the store in one forward pass over the boundary's IDs (ascending): a passed value is
// written to its entry, which is created if missing; an ID not passed takes its entry's value, or 0.0 in a
// new entry. The next ID of a boundary mostly sits a step or two further on in the store, and a search
// covers the gaps where other boundaries' vertices lie between. Entries created in this order also lie in
// this order in memory, so later passes read them nearly in sequence. A boundary that is a small part of
// the store, its IDs far apart in it, finds its entries by searches side by side instead.
void mergeWithStore(Store& field, const std::vector<int>& ids, RankValues& ranked) {
  auto merge = [&](std::size_t r, Store::iterator at) {
    if (at == field.end() || at->first != ids[r])
      field.emplace_hint(at, ids[r], ranked.value[r]);
    else if (ranked.passed[r])
      at->second = ranked.value[r];
    else
      ranked.value[r] = at->second;
  };
  constexpr std::size_t kScattered = 8;  // store entries per boundary ID beyond which the IDs are searched
  if (ids.size() * kScattered < field.size()) {
    // The entries that exist take their values as they are found; the missing ones are made once every
    // search is done, since a new entry reshapes the tree under the searches. Made in ascending order, an
    // entry before the found place of a later ID leaves that place the later ID's lower bound.
    static std::vector<std::pair<std::size_t, Store::iterator>> missing;
    searchSideBySide(field, ids.data(), ids.size(), [&](std::size_t r, Store::iterator at) {
      if (at == field.end() || at->first != ids[r])
        missing.emplace_back(r, at);
      else
        merge(r, at);
    });
    std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [r, at] : missing) merge(r, at);
    missing.clear();
    return;
  }
  constexpr int kMostSteps = 4;
  auto at = ids.empty() ? field.end() : field.lower_bound(ids.front());
  for (std::size_t r = 0; r < ids.size(); ++r) {
    const int id = ids[r];
    for (int step = 0; step < kMostSteps && at != field.end() && at->first < id; ++step) ++at;
    if (at != field.end() && at->first < id) at = field.lower_bound(id);
    // A new entry goes before at, which stays its successor: stepping past the last entry would climb the
    // tree.
    const bool present = at != field.end() && at->first == id;
    merge(r, at);
    if (present) ++at;
  }
}

// Stores (when values is not null) and integrates.
glm::dvec3 intake(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                  const double* values) {
  const BoundaryInfo& record = boundaryInfo[boundaryID];
  BoundaryTable* table = boundaryTable(boundaryID, record);
  if (!table) {
    if (values) storeFieldValues(boundaryID, fieldName, vertexIDs, values);
    return integralFromMaps(record, fieldName);
  }
  const std::size_t n = values ? record.vertexSet.size() : 0;
  const long long firstFacet = record.firstFacet;
  const long long facetCount = record.facetCount;
  glm::dvec3 a(0.0);
  if (n == 0 && facetCount <= 0) return a;

  std::map<int, double>& field = boundaryFieldValues[fieldName];
  static RankValues ranked;
  ranked.value.assign(table->ids.size(), 0.0);
  ranked.passed.assign(table->ids.size(), 0);
  if (n > 0) {
    // In host order, so that an ID passed twice keeps its later value.
    const HostOrder& order = hostOrder(*table, vertexIDs, n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t rank = order.ranks[i];
      if (rank == HostOrder::kOffBoundary) {
        field[vertexKey(vertexIDs[i])] = values[i];
        continue;
      }
      ranked.value[rank] = values[i];
      ranked.passed[rank] = 1;
    }
  }
  mergeWithStore(field, table->ids, ranked);

  if (facetCount > 0) {
    checkRange(firstFacet, facetCount);
    const std::size_t registered = indexToID.size();  // the table exists: its keys are 0 .. size - 1
    const std::uint32_t* rank = table->cornerRank.data();
    const double* value = ranked.value.data();
    for (long long f = firstFacet; f < firstFacet + facetCount; ++f, rank += 3) {
      glm::dvec3 p[3];
      readCorners(
          triangles[f], [&](int index) { return index >= 0 && static_cast<std::size_t>(index) < registered; },
          p);
      const double corner[3] = {value[rank[0]], value[rank[1]], value[rank[2]]};
      addFacet(a, p, corner);
    }
  }
  ranked.value.clear();
  ranked.passed.clear();
  return a;
}

}  // namespace

double getArea(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  return 0.5 * lengthOf(crossOf(p0, p1, p2));
}

glm::dvec3 getNormal(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 c = crossOf(p0, p1, p2);
  const double r = 1.0 / lengthOf(c);
  return {c.x * r, c.y * r, c.z * r};
}

glm::dvec3 areaIntegral(int boundaryID, std::string fieldName) {
  return intake(boundaryID, fieldName, nullptr, nullptr);
}

glm::dvec3 loadIntake(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values) {
  return intake(boundaryID, fieldName, vertexIDs, values);
}
