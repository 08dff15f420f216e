#include <algorithm>
#include <cassert>
#include <cmath>

#include "../contract.h"
#include "../mesh/mesh.h"
#include "loads.h"

namespace {

using contract::kEntryFile;

constexpr long long kPrefetchAhead = 8;

constexpr const char* kAreaIntegral = "glm::dvec3 areaIntegral(int, std::string)";

constexpr contract::Site kFacetRange{"firstFacet + facetCount <= triangles.size()", kEntryFile, 221,
                                     kAreaIntegral};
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

}  // namespace

FieldSlots& fieldSlots(const std::string& fieldName, std::map<int, double>& field,
                       const std::vector<int>& flatIDs) {
  // Each field's entries cost a pointer per registered vertex; a host that names a new field now and then
  // must not make that grow without bound, so only the fields used last are kept.
  constexpr std::size_t kKeptFields = 8;
  static std::map<std::string, FieldSlots, std::less<>> byField;
  static std::uint64_t clock = 0;
  auto found = byField.find(fieldName);
  if (found == byField.end()) {
    if (byField.size() >= kKeptFields)
      byField.erase(std::min_element(byField.begin(), byField.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      }));
    found = byField.try_emplace(fieldName).first;
  }
  FieldSlots& slots = found->second;
  slots.lastUse = ++clock;
  if (slots.generation != meshGeneration() || slots.field != &field ||
      slots.byIndex.size() != flatIDs.size()) {
    slots.generation = meshGeneration();
    slots.field = &field;
    slots.flatIDs = &flatIDs;
    slots.byIndex.assign(flatIDs.size(), nullptr);
  }
  return slots;
}

double getArea(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  return 0.5 * lengthOf(crossOf(p0, p1, p2));
}

glm::dvec3 getNormal(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 c = crossOf(p0, p1, p2);
  const double r = 1.0 / lengthOf(c);
  return {c.x * r, c.y * r, c.z * r};
}

glm::dvec3 areaIntegral(int boundaryID, std::string fieldName) {
  glm::dvec3 a(0.0);
  const BoundaryInfo& record = boundaryInfo[boundaryID];
  const long long firstFacet = record.firstFacet;
  const long long facetCount = record.facetCount;
  if (facetCount <= 0) return a;

  // Registration checked the range; triangles only grows, so this holds unless the globals were rewritten.
  contract::require(firstFacet >= 0 && firstFacet + facetCount <= static_cast<long long>(triangles.size()),
                    kFacetRange);
  assert(my.size() == mx.size() && mz.size() == mx.size());

  // The first facet creates the field's entry, so an empty boundary leaves the store untouched.
  std::map<int, double>& field = boundaryFieldValues[fieldName];
  const std::vector<int>* flat = flatIndexToID();
  FieldSlots* slots = flat ? &fieldSlots(fieldName, field, *flat) : nullptr;
  const long long endFacet = firstFacet + facetCount;
  for (long long f = firstFacet; f < endFacet; ++f) {
    const std::vector<int>& tri = triangles[f];
    assert(tri.size() == 3);
    // The store's entries lie all over the heap; asking for a later facet's ones now lets their loads
    // overlap this facet's arithmetic.
    if (slots && f + kPrefetchAhead < endFacet) {
      const std::vector<int>& ahead = triangles[f + kPrefetchAhead];
      for (int k = 0; k < 3; ++k)
        if (static_cast<std::size_t>(ahead[k]) < slots->byIndex.size())
          __builtin_prefetch(slots->byIndex[ahead[k]]);
    }

    for (int k = 0; k < 3; ++k) {
      const bool registered =
          flat ? tri[k] >= 0 && static_cast<std::size_t>(tri[k]) < flat->size() : indexToID.contains(tri[k]);
      contract::require(registered, kCornerRegistered[k]);
    }
    // A negative index converts to a huge size and fails as well.
    for (int k = 0; k < 3; ++k)
      contract::require(static_cast<std::size_t>(tri[k]) < mx.size(), kCornerInArrays[k]);

    glm::dvec3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = {mx[tri[k]], my[tri[k]], mz[tri[k]]};
    double value[3];
    for (int k = 0; k < 3; ++k)
      value[k] = slots ? slots->value(tri[k]) : field[indexToID.find(tri[k])->second];

    // No area and no normal (the normal would be NaN and spoil every component): the facet adds nothing.
    const glm::dvec3 c = crossOf(p[0], p[1], p[2]);
    if (c == glm::dvec3(0.0)) continue;

    // The normal and the area, from the one cross product, exactly as getNormal and getArea compute them.
    const double L = lengthOf(c);
    const double r = 1.0 / L;
    const glm::dvec3 n(c.x * r, c.y * r, c.z * r);
    const double A = 0.5 * L;
    const double mean = (value[0] + value[1] + value[2]) / 3.0;
    const double s = A * mean;
    a.x += n.x * s;
    a.y += n.y * s;
    a.z += n.z * s;
  }
  return a;
}
