// The machine the plug-in moves, fixed at build time: its constants and its rule for which vane a vertex
// belongs to. The one definition of each, for the plug-in and for every program that checks or lays out a
// case for it (fsi-host, the benchmarks, the tests), so that none of them can drift from the plug-in.
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace machine {

// Angles in radians, lengths in the mesh's own unit, time in the host's simulation time.
inline constexpr int kVaneCount = 6;
inline constexpr double kVanePitch =
    1.0471975511965976;  // pi/3 between neighbouring vanes; vane k at k * pitch
inline constexpr double kHalfSector =
    0.5235987755982988;  // pi/6: a vane's sector reaches this far either side
inline constexpr double kRotorSpeed = 314.1592653589793;  // rotor angle per unit of simulation time (100 pi)
inline constexpr double kReferenceRadius = 1.60258433;    // distance of each vane's reference point Po
inline constexpr double kClearance = 0.002;               // gap left between a pushed vane and the stator
inline constexpr double kContactTolerance = 1e-8;         // residual bound of the contact solve
inline constexpr double kFullTurn = 6.283185307179586;    // 2 pi: the span a stator profile covers

// An angle in degrees, for people to read. Multiplied by 180 first, then divided by pi: the plug-in's
// diagnostic lines have always printed that rounding, and the tools' texts print the same.
inline double degrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

// Where the plug-in reads the stator profile, relative to its process's working directory: the profile
// file sits at a case's root, and each rank works two levels below it.
inline constexpr const char* kProfilePath = "../../case_profile.csv";
inline constexpr const char* kProfileFile = "case_profile.csv";

// The vane of a vertex outside every sector.
inline constexpr int kNoVane = -1;

// The base of every rotation, the rotor axis (+z, counter-clockwise seen from +z), and the direction of a
// vane's push in the frame where the vane lies along +x.
inline const glm::dmat4 Identity(1.0);
inline const glm::dvec3 rot_axis(0.0, 0.0, 1.0);
inline const glm::dvec4 radial_dir(1.0, 0.0, 0.0, 0.0);

// The vane of the point (x, y, z), or kNoVane: pass t turns the point back by t * 60 degrees and accepts it
// if the turned polar angle lies strictly within +-30 degrees; the last accepting pass wins. Computed with
// GLM's rotation and its rounding, so that a vertex near a sector edge lands where the plug-in puts it.
inline int vaneByPasses(double x, double y, double z) {
  int vane = kNoVane;
  for (int t = 0; t < kVaneCount; ++t) {
    const glm::dvec4 q = glm::rotate(Identity, (-t) * kVanePitch, rot_axis) * glm::dvec4(x, y, z, 1.0);
    const double a = std::atan2(q.y, q.x);
    if (a < kHalfSector && a > -kHalfSector) vane = t;
  }
  return vane;
}

}  // namespace machine
