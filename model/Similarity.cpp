#include "model/Similarity.h"

#include <cmath>
#include <numbers>
#include <sstream>

#include "fsi/machine.h"

namespace {

struct UnitName {
  LengthUnit unit;
  const char* name;
  double metres;
};
constexpr UnitName kUnits[] = {{LengthUnit::Metre, "m", 1.0},
                               {LengthUnit::Centimetre, "cm", 0.01},
                               {LengthUnit::Millimetre, "mm", 0.001},
                               {LengthUnit::Inch, "in", 0.0254}};

// Mirrored, y -> -y: a reflection, its own inverse.
glm::dvec3 mirroredIf(bool mirror, const glm::dvec3& v) {
  return mirror ? glm::dvec3(v.x, -v.y, v.z) : v;
}

Profile mapped(const Profile& from, double radiusFactor, bool divide, bool mirror) {
  Profile to = from;
  for (double& r : to.r) r = divide ? r / radiusFactor : r * radiusFactor;
  if (!mirror) return to;
  // theta -> -theta reverses the rows; negating is exact, so the map there and back is the identity.
  const std::size_t n = from.theta.size();
  for (std::size_t i = 0; i < n; ++i) {
    to.theta[i] = -from.theta[n - 1 - i];
    to.r[i] = divide ? from.r[n - 1 - i] / radiusFactor : from.r[n - 1 - i] * radiusFactor;
    if (from.line.size() == n) to.line[i] = from.line[n - 1 - i];
  }
  // An ascending table reversed and negated ascends again; one that did not ascend still does not.
  to.ascending = from.ascending;
  return to;
}

}  // namespace

const char* unitName(LengthUnit unit) {
  for (const UnitName& u : kUnits)
    if (u.unit == unit) return u.name;
  return "?";
}

std::optional<LengthUnit> unitNamed(std::string_view name) {
  for (const UnitName& u : kUnits)
    if (name == u.name) return u.unit;
  return std::nullopt;
}

double metresPer(LengthUnit unit) {
  for (const UnitName& u : kUnits)
    if (u.unit == unit) return u.metres;
  return NAN;
}

const char* directionName(Direction direction) {
  return direction == Direction::Clockwise ? "clockwise" : "counter-clockwise";
}

std::optional<Direction> directionNamed(std::string_view name) {
  if (name == "counter-clockwise") return Direction::CounterClockwise;
  if (name == "clockwise") return Direction::Clockwise;
  return std::nullopt;
}

bool Similarity::identity() const {
  return unit == LengthUnit::Metre && rpm == kPluginRpm && direction == Direction::CounterClockwise &&
         scale == 1.0;
}

double Similarity::clearance() const {
  return machine::kClearance * scale;
}

glm::dvec3 Similarity::toPlugin(const glm::dvec3& user) const {
  return mirroredIf(mirrored(), user / scale);
}

glm::dvec3 Similarity::toUser(const glm::dvec3& plugin) const {
  return mirroredIf(mirrored(), plugin * scale);
}

double Similarity::angularSpeed() const {
  const double speed = rpm * 2.0 * std::numbers::pi / 60.0;
  return mirrored() ? -speed : speed;
}

double Similarity::squareMetres(double pluginArea) const {
  const double l = lengthScaleMetres();
  return pluginArea * (l * l);
}

double Similarity::cubicMetres(double pluginVolume) const {
  const double l = lengthScaleMetres();
  return pluginVolume * (l * l * l);
}

glm::dvec3 Similarity::newtons(const glm::dvec3& pluginForce) const {
  const double l = lengthScaleMetres();
  return mirroredIf(mirrored(), pluginForce * (l * l));
}

double Similarity::newtonMetres(double pluginTorque) const {
  // The z component of c x f with both mirrored in y: c.x (-f.y) - (-c.y) f.x, the opposite sign.
  return angleToUser(cubicMetres(pluginTorque));
}

glm::dvec3 Similarity::gradientToPlugin(const glm::dvec3& perUserLength) const {
  // g . x_user = g . M x_plugin s = (s M g) . x_plugin, M the mirror (or the identity).
  return mirroredIf(mirrored(), perUserLength * scale);
}

std::string Similarity::text() const {
  std::ostringstream s;
  s.precision(6);
  s << "unit " << unitName(unit) << ", " << rpm << " rpm, " << directionName(direction) << ", scale " << scale
    << " " << unitName(unit) << " per plug-in length unit (clearance " << clearance() << " " << unitName(unit)
    << ")";
  return s.str();
}

Profile profileToPlugin(const Profile& user, const Similarity& map) {
  return mapped(user, map.scale, true, map.mirrored());
}

Profile profileToUser(const Profile& plugin, const Similarity& map) {
  return mapped(plugin, map.scale, false, map.mirrored());
}
