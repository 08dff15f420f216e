// Surface mesh and boundaries: the registered vertices and facets, the two ID maps, the vertex-to-vane
// assignment and the per-boundary records. The other subsystems read these globals; only this subsystem
// writes them.
#pragma once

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

// Counts the mesh registrations. Whatever is resolved against the mesh and its ID maps holds for one value.
std::uint64_t meshGeneration();
// Called by every mesh registration.
void newMeshGeneration();

// A boundary's vertices in the order the host passes them, resolved against idToIndex and vaneIndex once
// and kept while the host passes the same IDs for the same mesh registration: a per-step call then reads
// its host array and this, one after the other, instead of searching two maps per vertex.
struct HostOrder {
  // Per position: the vertex index in the low 29 bits and the vane in the top 3; kNoVaneCode (no vane)
  // and kUnregistered (ID not in idToIndex; no index then) are the two remaining vane codes.
  static constexpr std::uint32_t kIndexBits = 29;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kNoVaneCode = 6;
  static constexpr std::uint32_t kUnregistered = 7;
  static std::uint32_t index(std::uint32_t slot) { return slot & kIndexMask; }
  static std::uint32_t vane(std::uint32_t slot) { return slot >> kIndexBits; }

  std::vector<unsigned long> ids;
  std::vector<std::uint32_t> slots;
  std::uint64_t generation = 0;
  bool usable = false;  // false when a vertex index does not fit into kIndexBits
};

// The resolution of the n host IDs at vertexIDs for this boundary (two different host orders per boundary
// are kept). Check usable before use.
const HostOrder& hostOrder(int boundaryID, const unsigned long* vertexIDs, std::size_t n);

// Drops everything resolved so far, here and in the other subsystems (through the generation); for code
// that rewrites the library's globals directly, as tests do.
void forgetResolutions();

// indexToID as a flat array by vertex index, for the per-facet work; null if the map's keys are not
// exactly 0 .. size - 1 (the library always keeps them so; only an edit from outside can break it).
const std::vector<int>* flatIndexToID();

// Copies the host's mesh, loads the stator profile from "../../case_profile.csv" (relative to the working
// directory) and gives each vertex the vane of the 60-degree sector it lies in.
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
