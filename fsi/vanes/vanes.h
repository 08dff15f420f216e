// Vane kinematics: the stator profile, the contact-angle solver and the vertex update.
#pragma once

#include "LookupTable.h"

// Radius of the stator contour over the polar angle; loaded with the surface mesh, periodic.
extern LookupTable offsetTable;

// Where the stator profile is read from, relative to the process's working directory.
inline constexpr const char* kProfilePath = "../../case_profile.csv";

// The geometry of one vane for the contact-angle solve: its reference point Po at polar angle thetaVane and
// distance radius from the axis, and its line of travel, tilted from the radial direction by tilt.
struct Func {
  double thetaVane;
  double tilt;
  double radius;
  LookupTable* table;  // the stator profile r(theta); not owned
};

// The solver's vane, refilled for each vane by every vertex update. Zero (and a null table) at load.
extern Func errFunc;
