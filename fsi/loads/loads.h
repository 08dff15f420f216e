// Surface loads: the per-vertex field store and its area integral over a boundary.
#pragma once

#include <glm/glm.hpp>
#include <map>
#include <string>

// Field name to vertex ID to value. Never pruned: a value stays until a later store overwrites it.
// C linkage keeps its symbol the plain name the host resolves (its type would otherwise tag the name).
extern "C" std::map<std::string, std::map<int, double>> boundaryFieldValues;

// Area of the triangle p0, p1, p2: half the length of (p1 - p0) x (p2 - p0).
double getArea(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2);

// Unit normal of the triangle p0, p1, p2, along (p1 - p0) x (p2 - p0): the right-hand rule over the corner
// order. A triangle without area has no normal; every component is then NaN.
glm::dvec3 getNormal(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2);

// Sum over the boundary's facets of normal * area * (mean of the field at the three corners), taken over
// the registered coordinates mx, my, mz. Looks up with insert-on-miss: an unregistered boundary gets a
// default record (and gives (0, 0, 0)); the first facet adds the field name to the store, and a corner with
// no value counts as 0.0 and is stored with 0.0. A facet whose cross product has no length (zero, or
// so short that its squares underflow) adds nothing.
// Every corner must be a registered vertex index within the coordinate arrays.
glm::dvec3 areaIntegral(int boundaryID, std::string fieldName);

// Stores values[i] under fieldName for the vertex vertexIDs[i], for i below the size of the boundary's
// vertexSet; an existing value is overwritten, and later entries of the arrays are not read. An
// unregistered boundary gets a default record and stores nothing.
void storeFieldValues(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values);

// The load intake's work: storeFieldValues, then areaIntegral, with the same effects on the store and the
// same result. The store's entries of the boundary are found once for both, through the boundary's table;
// nothing is kept of them after the call, so the host may change the store in any way between calls.
glm::dvec3 loadIntake(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values);

// The console line of a load intake: "Area integral of <name> = <x>, <y>, <z>", each component as "%f".
std::string loadReport(const std::string& fieldName, glm::dvec3 integral);
