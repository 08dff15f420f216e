// The map between a user's machine and the plug-in's. The plug-in's machine is fixed in its own units
// (fsi/machine.h); a real machine is another size, turns at another speed and maybe the other way. As long
// as it is geometrically similar to one the plug-in can move, a case describes it in its own units and
// fsi-host maps it onto the plug-in's frame:
//   lengths    a user position p (in the user's unit) is (p.x, p.y, p.z) / scale in the plug-in's frame,
//              mirrored (y -> -y) for a clockwise machine, so that it turns counter-clockwise there;
//   times      the plug-in's rotor turns 100 pi rad per its time unit, the user's at rpm 2 pi / 60 rad/s, so
//              plug-in time = seconds * rpm / 3000 (exactly the seconds at 3000 rpm).
// The identity map (metres, 3000 rpm, counter-clockwise, scale 1) is a case without these settings, and maps
// every number onto itself exactly.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "model/Profile.h"

enum class LengthUnit { Metre, Centimetre, Millimetre, Inch };
enum class Direction { CounterClockwise, Clockwise };

// "m", "cm", "mm", "in"; and back, none for another word.
const char* unitName(LengthUnit unit);
std::optional<LengthUnit> unitNamed(std::string_view name);
// How many metres one of the unit is.
double metresPer(LengthUnit unit);
// "counter-clockwise", "clockwise" (seen from +z); and back.
const char* directionName(Direction direction);
std::optional<Direction> directionNamed(std::string_view name);

struct Similarity {
  // The speed at which the plug-in's time unit is a second: its 100 pi rad per time unit.
  static constexpr double kPluginRpm = 3000.0;

  LengthUnit unit = LengthUnit::Metre;
  double rpm = kPluginRpm;
  Direction direction = Direction::CounterClockwise;
  double scale = 1.0;  // the user's length units per plug-in length unit

  bool identity() const;
  bool mirrored() const { return direction == Direction::Clockwise; }
  // Metres per plug-in length unit.
  double lengthScaleMetres() const { return scale * metresPer(unit); }
  // The plug-in's clearance between a pushed vane and the stator, in the user's unit.
  double clearance() const;

  // Positions, and vectors (displacements, velocities as lengths), between the two frames.
  glm::dvec3 toPlugin(const glm::dvec3& user) const;
  glm::dvec3 toUser(const glm::dvec3& plugin) const;
  // A length (no direction) either way.
  double lengthToPlugin(double user) const { return user / scale; }
  double lengthToUser(double plugin) const { return plugin * scale; }
  // A polar angle, or a turn about z, either way: mirrored, it changes sign.
  double angleToUser(double plugin) const { return mirrored() ? -plugin : plugin; }
  double angleToPlugin(double user) const { return mirrored() ? -user : user; }
  // Times: plug-in time units per second, and seconds per plug-in time unit.
  double pluginTimePerSecond() const { return rpm / kPluginRpm; }
  double secondsPerPluginTime() const { return kPluginRpm / rpm; }
  double pluginTime(double seconds) const { return seconds * pluginTimePerSecond(); }
  double seconds(double pluginTime) const { return pluginTime * secondsPerPluginTime(); }
  // The user's rotor's angular speed about +z in rad/s: negative for a clockwise machine.
  double angularSpeed() const;

  // What the plug-in computes, in SI in the user's frame: a length, an area, a volume (plug-in length
  // units to metres), a rate of one of them per plug-in time unit to one per second.
  double metres(double pluginLength) const { return pluginLength * lengthScaleMetres(); }
  double squareMetres(double pluginArea) const;
  double cubicMetres(double pluginVolume) const;
  double perSecond(double perPluginTime) const { return perPluginTime * pluginTimePerSecond(); }
  // A force of the field (its unit, Pa, times plug-in length squared) in N, mirrored; a torque about z
  // (field unit times plug-in length cubed) in N m, its sign changed when mirrored.
  glm::dvec3 newtons(const glm::dvec3& pluginForce) const;
  double newtonMetres(double pluginTorque) const;
  // A gradient of the field per user length (a field in the user's frame) as one per plug-in length.
  glm::dvec3 gradientToPlugin(const glm::dvec3& perUserLength) const;

  // "unit mm, 1500 rpm, counter-clockwise, scale 13.9 mm per plug-in length unit (clearance 0.0278 mm)".
  std::string text() const;
};

// A profile table r(theta) between the frames: the radii scaled, and for a mirrored machine theta -> -theta
// with the rows re-sorted ascending (still one turn). Line numbers go with their rows.
Profile profileToPlugin(const Profile& user, const Similarity& map);
Profile profileToUser(const Profile& plugin, const Similarity& map);
