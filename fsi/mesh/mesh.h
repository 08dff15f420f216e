// Surface mesh and boundaries: the registered vertices and facets, the two ID maps, the vertex-to-vane
// assignment and the per-boundary records. The other subsystems read these globals; only this subsystem
// writes them.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

// Reference coordinates by vertex index; the rest position of every vertex for the vane motion.
extern std::vector<double> sx, sy, sz;
// The same coordinates again, by vertex index; the geometry that field integrals are taken over.
extern std::vector<double> mx, my, mz;
// One entry per facet, in the host's order: three vertex indices.
extern std::vector<std::vector<int>> triangles;
// Vertex ID to vertex index, vertex index to vertex ID, vertex ID to vane number 0 to 5.
extern std::map<int, int> idToIndex;
extern std::map<int, int> indexToID;
extern std::map<int, int> vaneIndex;

// One boundary: a named, contiguous range of facets and the distinct vertex IDs of their corners.
struct BoundaryInfo {
  std::string name;
  int firstFacet = 0;
  int facetCount = 0;
  std::set<int> vertexSet;
};

// Boundary ID to record. Readers use insert-on-miss lookups: an unregistered ID gets an empty record.
extern std::map<int, BoundaryInfo> boundaryInfo;

// The host's 8-byte vertex identifier as the library keys it: its low 32 bits, read as a signed int.
inline int vertexKey(unsigned long hostID) {
  return static_cast<int>(static_cast<unsigned int>(hostID));
}

// A vertex as the per-step calls need it, resolved once: its vertex index (idToIndex of its ID) in the low
// 29 bits and its vane (vaneIndex of its ID) in the top 3, where the two codes left over mean no vane and
// an ID that idToIndex does not hold.
struct VertexSlot {
  static constexpr std::uint32_t kIndexBits = 29;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kNoVaneCode = 6;
  static constexpr std::uint32_t kUnregistered = 7;
  static std::uint32_t index(std::uint32_t slot) { return slot & kIndexMask; }
  static std::uint32_t vane(std::uint32_t slot) { return slot >> kIndexBits; }
};

// The ranks, among a boundary's IDs, of the IDs a host passes for it, and their slots; kOffBoundary for an
// ID that is not one of the boundary's (its vertex is then looked up in the maps at every call).
struct HostOrder {
  static constexpr std::uint32_t kOffBoundary = 0xffffffffu;
  std::vector<unsigned long> ids;  // the host's array as passed, to recognise it the next time
  std::vector<std::uint32_t> ranks;
  std::vector<std::uint32_t> slots;
};

// One boundary resolved at its registration, proportional to the boundary: the distinct vertex IDs of its
// facets' corners in ascending order (its vertex set as registered), each ID's slot, and for every corner
// of its facets the rank of the corner's ID among them. Per-step calls of the boundary reach the field
// store and the coordinates through these instead of searching the mesh maps.
struct BoundaryTable {
  int firstFacet = 0;
  int facetCount = 0;
  std::size_t vertexCount = 0;  // the record's vertexSet size the table was built with
  std::vector<int> ids;
  std::vector<std::uint32_t> slots;       // by rank
  std::vector<std::uint32_t> cornerRank;  // 3 per facet, in facet order
  // What the vertex update may know of every slot at once, as long as the table holds (the mesh's sizes
  // cannot have changed then): each names a vertex index within the coordinate arrays and a vane 0 .. 5;
  // their vertex indices ascend with the rank; the IDs are ids.front(), ids.front() + 1, ...
  bool movable = false;
  bool inMeshOrder = false;
  bool consecutive = false;
  // The host's last two arrays of IDs for the boundary, resolved (loads and updates may pass their IDs in
  // different orders).
  std::array<HostOrder, 2> orders;
  int lastUsed = 0;
};

// The table of boundaryID if it still describes record and the mesh containers; null otherwise, and the
// caller reads the containers themselves. Tables are built by the registration entries. A call sees that
// the host changed the mesh containers behind the library's back by their sizes, and from then on until the
// next mesh registration every call reads the containers; a record's own facet range and vertex count are
// compared for its boundary. Edits that keep every size between two calls cannot be seen without a scan:
// the host changes the mesh only through the registration entries, and until it registers again the tables
// answer as the containers were at the last registration, for every boundary alike.
BoundaryTable* boundaryTable(int boundaryID, const BoundaryInfo& record);

// The n host IDs at vertexIDs resolved against table; kept while the host passes the same array.
const HostOrder& hostOrder(BoundaryTable& table, const unsigned long* vertexIDs, std::size_t n);

// Drops every side table; for code that rewrites the library's globals directly, as tests do.
void forgetResolutions();

// Copies the host's mesh and gives each vertex the vane of the 60-degree sector it lies in. The stator
// profile that the registration entry loads with the mesh is the vanes' (loadStatorProfile); nothing here
// reads it.
void registerSurfaceMesh(unsigned long nVertices, const unsigned long* vertexIDs, const double* x,
                         const double* y, const double* z, unsigned long nTriangles, const int* connectivity);

// Records boundary boundaryID as the facets firstFacet .. firstFacet + facetCount - 1; a null name is the
// empty name. Every corner must be a registered vertex index and the range must lie within triangles.
void registerBoundary(int boundaryID, const char* name, unsigned long firstFacet, unsigned long facetCount);

// Writes the facets facetList (positions in triangleList, in that order, repeats included) of the mesh
// x, y, z, triangleList as the ASCII STL solid solidName to fileName, replacing the file. Normals are
// written as 0 0 0, numbers with six significant digits. A file that cannot be opened is not written;
// nothing is reported. A facet whose number lies outside triangleList, that has fewer than three corners,
// or whose first three corners are not all indices of x, y and z is left out.
void writeSTL(std::string fileName, std::string solidName, const std::vector<double>& x,
              const std::vector<double>& y, const std::vector<double>& z,
              const std::vector<std::vector<int>>& triangleList, const std::vector<int>& facetList);

// value as "%f" writes it under the classic locale (fixed, six decimals, "." as the decimal point), however
// many digits that takes, whatever locale the process has set.
std::string fixedText(double value);

// "(x, y, z)", each component as fixedText writes it.
std::string toString(const glm::dvec3& v);

// "dvec4(x, y, z, w)", each component as fixedText writes it: the text of glm::to_string under the classic
// locale, for lines that must not depend on the process's locale.
std::string dvec4Text(const glm::dvec4& v);
