// What the host knows of the machine the plug-in moves: the plug-in's own constants and vane rule (one
// definition, in the plug-in's machine.h), and what the host derives from them to check a case.
#pragma once

#include "fsi/machine.h"

namespace machine {

// The plug-in's vane of a vertex, or -1 when it lies in no sector (the plug-in then stops when asked to
// move the vertex).
inline int pluginVane(double x, double y, double z) {
  return vaneByPasses(x, y, z);
}

// Angular distance, in radians, of the polar angle of (x, y) from the nearest sector edge (the directions
// 30 + k * 60 degrees). Meaningless on the axis.
double distanceFromSectorEdge(double x, double y);

}  // namespace machine
