// What the host knows of the machine the plug-in moves: its fixed constants and its rule for which vane a
// vertex belongs to. The plug-in keeps these to itself; the host repeats them to check a case before a run
// and to lay out its outputs, and must repeat them exactly.
#pragma once

namespace machine {

inline constexpr double kRotorSpeed = 314.1592653589793;  // rotor angle per unit of simulation time, rad
inline constexpr int kVaneCount = 6;
inline constexpr double kVanePitch = 1.0471975511965976;         // pi/3
inline constexpr double kHalfSector = 0.5235987755982988;        // pi/6
inline constexpr double kReferenceRadius = 1.60258433;           // each vane's reference point from the axis
inline constexpr double kClearance = 0.002;                      // gap left between a vane tip and the stator
inline constexpr double kFullTurn = 6.283185307179586;           // 2 pi
inline constexpr const char* kProfileFile = "case_profile.csv";  // at the case root; "../../" from a rank

// The plug-in's vane of a vertex, computed as it does: pass t turns the point back by t * 60 degrees and
// accepts it if the turned polar angle lies strictly within +-30 degrees; the last accepting pass wins.
// -1 when no pass accepts it (the plug-in then stops when asked to move the vertex).
int pluginVane(double x, double y, double z);

// Angular distance, in radians, of the polar angle of (x, y) from the nearest sector edge (the directions
// 30 + k * 60 degrees). Meaningless on the axis.
double distanceFromSectorEdge(double x, double y);

}  // namespace machine
