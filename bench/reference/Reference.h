// The plug-in's per-step and registration work done the plain way, step by step as the library's
// behaviour is defined: ordered-map lookups, a rotation built per vertex, a store lookup per facet corner.
// It keeps its own copy of the state, so that it can run beside the plug-in and serve as its oracle.
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "vanes/vanes.h"

namespace reference {

struct State {
  std::map<int, BoundaryInfo> boundaryInfo;
  std::vector<double> sx, sy, sz, mx, my, mz;
  std::map<int, int> idToIndex, indexToID, vaneIndex;
  LookupTable offsetTable;
  std::vector<std::vector<int>> triangles;
  std::map<std::string, std::map<int, double>> boundaryFieldValues;
  Func errFunc{};
};

// The profile is passed in rather than read from the working directory.
void registerSurfaceMesh(State& s, const LookupTable& profile, unsigned long nVertices,
                         const unsigned long* vertexIDs, const double* x, const double* y, const double* z,
                         unsigned long nTriangles, const int* connectivity);
void registerBoundary(State& s, int boundaryID, const char* name, unsigned long firstFacet,
                      unsigned long facetCount);

// The vertex update of one boundary at a simulation time.
void updateVertices(State& s, int boundaryID, double time, const unsigned long* vertexIDs, double* x,
                    double* y, double* z);

// The load intake: stores the values, integrates the field and returns the report line.
std::string setLoad(State& s, int boundaryID, const char* fieldName, const unsigned long* vertexIDs,
                    const double* values);
glm::dvec3 areaIntegral(State& s, int boundaryID, std::string fieldName);

}  // namespace reference
