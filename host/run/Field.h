// The field fsi-host hands the plug-in each step, as a function of position and rotor angle: the settings'
// linear field, or the chamber pressures of a working pump.
#pragma once

#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <optional>

#include "host/design/Analysis.h"
#include "model/Case.h"
#include "model/Sectors.h"
#include "model/Settings.h"

class Field {
 public:
  // The chamber field takes the machine's analysis: its rotor radius, and its chambers with their ports.
  // Throws std::invalid_argument for the chamber field without one.
  Field(const FieldSettings& settings, std::optional<MachineAnalysis> machine);

  // The value at x when the rotor has turned by rotorAngle (radians, counter-clockwise about +z).
  double at(const glm::dvec3& x, double rotorAngle) const;

  // The chamber a point at polar angle phi lies in at that rotor angle: chamber k spans from vane k's axis to
  // vane k+1's, counter-clockwise.
  static int chamberAt(double phi, double rotorAngle);
  // Whether chamber k is open to discharge at that rotor angle.
  bool discharging(int chamber, double rotorAngle) const;

  FieldSettings::Kind kind() const { return settings_.kind; }
  // The chamber field's other boundary besides the vanes' axes: points closer to the z axis than the square
  // root of this take the level under the rotor.
  double underRotorSquared() const { return underRotorSquared_; }

 private:
  FieldSettings settings_;
  std::optional<MachineAnalysis> machine_;
  // Points closer to the axis than this are under the rotor surface: below the rotor radius by more than
  // the rounding of a rotor-surface vertex turned with the rotor, which must count as on the chambers' side.
  // Squared, as it is compared with the squared distance: a square root less on every call.
  double underRotorSquared_ = 0.0;
  // Which chambers discharge at the rotor angle of the last call: a step asks about a million points at one
  // angle, and the chambers' ports take their rates.
  mutable double openAngle_ = NAN;
  mutable std::array<bool, machine::kVaneCount> open_{};
};

// The field of a case: its settings' field, with the analysis of its machine (its rotor, its profile, the
// settings' discharge port) when it has one.
Field fieldOf(const Case& c);
