// Surface mesh and boundaries: the registered vertices and facets, the two ID maps, the vertex-to-vane
// assignment and the per-boundary records. The other subsystems read these globals; only this subsystem
// writes them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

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
inline int vertexKey(unsigned long hostID) { return static_cast<int>(static_cast<unsigned int>(hostID)); }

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

// "(x, y, z)", each component in "%f" format (fixed, six decimals).
std::string toString(const glm::dvec3& v);
