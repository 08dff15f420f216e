// Vane kinematics: the stator profile, the contact-angle solver and the vertex update.
#pragma once

#include <array>

#include "../machine.h"
#include "LookupTable.h"

// Radius of the stator contour over the polar angle; loaded with the surface mesh, periodic.
extern LookupTable offsetTable;

// Loads offsetTable from kProfilePath (relative to the working directory) and makes it periodic, whatever
// the file holds; a file that cannot be read gives an empty table. The registration entry calls it with
// every surface mesh, before the vertices are given their vanes.
void loadStatorProfile();

// The machine's constants, under the names the plug-in's code uses.
using machine::kClearance;
using machine::kContactTolerance;
using machine::kProfilePath;
using machine::kReferenceRadius;
using machine::kRotorSpeed;
using machine::kVaneCount;
using machine::kVanePitch;

// The geometry of one vane for the contact-angle solve: its reference point Po at polar angle thetaVane and
// distance radius from the axis, and its line of travel, tilted from the radial direction by tilt.
struct Func {
  double thetaVane;
  double tilt;
  double radius;
  LookupTable* table;  // the stator profile r(theta); not owned

  // F(theta): the sine of the angle from the line of travel to the vector from Po to the contour point at
  // the polar angle theta. Zero when that point lies on the line, ahead of Po or behind it. Needs a table.
  double operator()(double theta) const;
};

// The solver's vane, refilled for each vane by every vertex update. Zero (and a null table) at load.
extern Func errFunc;

// Newton iteration on |F| with a forward difference of fixed step 1e-8, from theta: at most eight
// updates, each written to theta at once. Returns 0 once |F| < tol, otherwise 8: after the eighth update,
// or earlier when a step cannot be taken (a flat |F| or a step that is not finite), theta then holding the
// last finite iterate. Prints "F(theta)=|F|" before each test when diagnostics are on.
int solve(Func& f, double& theta, double tol);

// How far each vane is pushed out of the rotor at rotor angle alpha: the distance from its reference point
// to the stator along its axis, less the clearance; negative when the stator is within the clearance.
// Solves one contact per vane through errFunc, which keeps the last vane's geometry, and prints the vane
// diagnostics when they are on.
std::array<double, kVaneCount> vaneOffsets(double alpha);

// Writes to x, y and z, entries 0 .. n-1 with n the vertex count of the boundary, the positions at the
// simulation time of the vertices vertexIDs[0 .. n-1]: each vertex's reference position pushed out by its
// vane's offset and turned with the rotor. An unregistered boundary gets an empty record and moves nothing.
// Every vertex must be registered with the mesh and have a vane.
void updateVertices(int boundaryID, double time, const unsigned long* vertexIDs, double* x, double* y,
                    double* z);
