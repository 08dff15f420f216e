// What the host knows of the machine the plug-in moves: the plug-in's own constants and vane rule (one
// definition, in the plug-in's machine.h), and what the host derives from them to check a case.
#pragma once

#include <cmath>
#include <glm/glm.hpp>

#include "fsi/machine.h"

namespace machine {

// The plug-in's vane of a vertex, or -1 when it lies in no sector (the plug-in then stops when asked to
// move the vertex).
inline int pluginVane(double x, double y, double z) {
  return vaneByPasses(x, y, z);
}

// Vane k's axis at rotor angle 0: the unit vector at polar angle k * kVanePitch, along which the vane slides.
inline glm::dvec2 vaneAxis(int k) {
  const double beta = k * kVanePitch;
  return {std::cos(beta), std::sin(beta)};
}

// v turned counter-clockwise about the rotor axis by `angle`.
inline glm::dvec2 turned(glm::dvec2 v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The same for a point in space: its z stays.
inline glm::dvec3 turned(const glm::dvec3& p, double angle) {
  return {turned(glm::dvec2(p), angle), p.z};
}

// Angular distance, in radians, of the polar angle of (x, y) from the nearest sector edge (the directions
// 30 + k * 60 degrees). Meaningless on the axis.
double distanceFromSectorEdge(double x, double y);

}  // namespace machine
