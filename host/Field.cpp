#include "Field.h"

#include <cmath>

#include "Machine.h"

namespace {

// Relative to the rotor radius: far above the rounding of a turned vertex (about 1e-16), far below any
// feature of a slot.
constexpr double kRotorSurfaceTolerance = 1e-9;

double wrapped(double angle) {
  const double a = std::fmod(angle, machine::kFullTurn);
  return a < 0.0 ? a + machine::kFullTurn : a;
}

}  // namespace

Field::Field(const FieldSettings& settings, double rotorRadius, const Ports& ports)
    : settings_(settings), underRotor_(rotorRadius * (1.0 - kRotorSurfaceTolerance)), ports_(ports) {}

int Field::chamberAt(double phi, double rotorAngle) {
  const int k = static_cast<int>(std::floor(wrapped(phi - rotorAngle) / machine::kVanePitch));
  // A point a rounding below a full turn lands in the last chamber, not past it.
  return k < machine::kVaneCount ? k : machine::kVaneCount - 1;
}

bool Field::discharging(int chamber, double rotorAngle) const {
  return ports_.discharging(rotorAngle + (chamber + 0.5) * machine::kVanePitch);
}

double Field::at(const glm::dvec3& x, double rotorAngle) const {
  if (settings_.kind == FieldSettings::Kind::Linear) return settings_.at(x);
  if (std::hypot(x.x, x.y) < underRotor_) return settings_.suction;
  return discharging(chamberAt(std::atan2(x.y, x.x), rotorAngle), rotorAngle) ? settings_.discharge
                                                                              : settings_.suction;
}

Field fieldOf(const Case& c) {
  const double rotorRadius = c.settings.machine ? c.settings.machine->rotorRadius : 0.0;
  return Field(c.settings.field, rotorRadius, portsOf(c.profile));
}
