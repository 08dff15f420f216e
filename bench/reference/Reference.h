// The plug-in's per-step and registration work done the plain way, step by step as the library's
// behaviour is defined: ordered-map lookups, a rotation built per vertex, a store lookup per facet corner.
// It keeps its own copy of the state and its own profile table, contact solver and facet geometry, written
// from the defined behaviour and sharing no code with the library, so that it can run beside the plug-in
// and serve as its oracle: a fault in the library's helpers shows as a difference.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/mesh.h"  // BoundaryInfo, the plain record the host sees; no code of the library

namespace reference {

// The stator profile: samples (x, y), evaluated piecewise linearly; queries below the first abscissa, and
// above the last one when rangeMode is 2, are brought into range by whole periods (last minus first).
struct Table {
  std::vector<double> xValues;
  std::vector<double> yValues;
  std::uint32_t rangeMode = 0;

  double interpolate(double x) const;
};

// Reads a profile file: a header line, then "x, y[, ignored...]" per line. An unreadable file gives an
// empty table.
Table readTable(const std::string& fileName);

// One vane for the contact solve: its reference point at angle thetaVane and distance radius, its line of
// travel tilted by tilt from the radial direction.
struct Func {
  double thetaVane = 0;
  double tilt = 0;
  double radius = 0;
  const Table* table = nullptr;

  // The sine of the angle from the line of travel to the vector from the reference point to the contour.
  double operator()(double theta) const;
};

// Newton iteration on |F| with a forward difference of step 1e-8, at most eight updates; 0 once |F| < tol,
// otherwise 8. A flat |F| or a step that is not finite stops it early, theta keeping the last finite
// iterate. With console non-null, "F(theta)=|F|" lines are appended to it before each test.
int solve(const Func& f, double& theta, double tol, std::string* console);

// (p1 - p0) x (p2 - p0), the triangle's area and its unit normal along that cross product.
glm::dvec3 crossProduct(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2);
double getArea(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2);
glm::dvec3 getNormal(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2);

// The library's globals, under their own names and with the same containers, so that a test can apply
// the same edit to both.
struct State {
  std::map<int, BoundaryInfo> boundaryInfo;
  std::vector<double> sx, sy, sz, mx, my, mz;
  std::map<int, int> idToIndex, indexToID, vaneIndex;
  Table offsetTable;
  std::vector<std::vector<int>> triangles;
  std::map<std::string, std::map<int, double>> boundaryFieldValues;
  Func errFunc{};
  int mpiRank = 0;
  bool debug = false;
};

// The profile is read from profileFile rather than from a path relative to the working directory.
void registerSurfaceMesh(State& s, const std::string& profileFile, unsigned long nVertices,
                         const unsigned long* vertexIDs, const double* x, const double* y, const double* z,
                         unsigned long nTriangles, const int* connectivity);
void registerBoundary(State& s, int boundaryID, const char* name, unsigned long firstFacet,
                      unsigned long facetCount);

// The vertex update of one boundary at a simulation time. Returns what the plug-in writes to standard
// output meanwhile: the vane and solver diagnostics, in debug mode on rank 0.
std::string updateVertices(State& s, int boundaryID, double time, const unsigned long* vertexIDs, double* x,
                           double* y, double* z);

// The load intake: stores the values and integrates the field. Returns what the plug-in writes to
// standard output: the report line with its end of line on rank 0, nothing elsewhere.
std::string setLoad(State& s, int boundaryID, const char* fieldName, const unsigned long* vertexIDs,
                    const double* values);
glm::dvec3 areaIntegral(State& s, int boundaryID, std::string fieldName);

}  // namespace reference
