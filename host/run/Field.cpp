#include "host/run/Field.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "model/Sectors.h"

namespace {

// Relative to the rotor radius: far above the rounding of a turned vertex (about 1e-16), far below any
// feature of a slot.
constexpr double kRotorSurfaceTolerance = 1e-9;

double square(double v) {
  return v * v;
}

double wrapped(double angle) {
  const double a = std::fmod(angle, machine::kFullTurn);
  return a < 0.0 ? a + machine::kFullTurn : a;
}

}  // namespace

Field::Field(const FieldSettings& settings, std::optional<MachineAnalysis> machine)
    : settings_(settings), machine_(std::move(machine)) {
  if (settings_.kind != FieldSettings::Kind::Chambers) return;
  if (!machine_) throw std::invalid_argument("the chamber field needs the machine's analysis");
  underRotorSquared_ = square(machine_->machine().rotorRadius * (1.0 - kRotorSurfaceTolerance));
}

int Field::chamberAt(double phi, double rotorAngle) {
  const int k = static_cast<int>(std::floor(wrapped(phi - rotorAngle) / machine::kVanePitch));
  // A point a rounding below a full turn lands in the last chamber, not past it.
  return k < machine::kVaneCount ? k : machine::kVaneCount - 1;
}

bool Field::discharging(int chamber, double rotorAngle) const {
  if (!machine_ || chamber < 0 || chamber >= machine::kVaneCount) return false;
  return machine_->discharging(rotorAngle)[chamber];
}

double Field::at(const glm::dvec3& x, double rotorAngle) const {
  if (settings_.kind == FieldSettings::Kind::Linear) return settings_.at(x);
  if (square(x.x) + square(x.y) < underRotorSquared_) return settings_.suction;
  // NaN never equals itself: an angle that is not a number is asked afresh each time.
  if (!(rotorAngle == openAngle_)) {
    open_ = machine_->discharging(rotorAngle);
    openAngle_ = rotorAngle;
  }
  const int k = chamberAt(std::atan2(x.y, x.x), rotorAngle);
  // A point or an angle that is not a number lands in none of the six chambers: no port is open to it.
  const bool open = k >= 0 && k < machine::kVaneCount && open_[k];
  return open ? settings_.discharge : settings_.suction;
}

Field fieldOf(const Case& c) {
  std::optional<MachineAnalysis> machine;
  if (c.settings.machine) machine.emplace(c.profile, *c.settings.machine, c.settings.field.dischargePort);
  // Evaluated at the plug-in's positions: the settings' gradient is per length of the case's frame.
  FieldSettings field = c.settings.field;
  field.gradient = c.similarity().gradientToPlugin(field.gradient);
  return Field(field, std::move(machine));
}
