// fsi-host's own work in every step, outside the plug-in, per call: the chamber field at a vertex, the
// stator contour at a polar angle, one facet's share of a boundary's load, by its corners' mean or
// integrated over it. A step of a case of a million
// vertices makes each of these calls about a million times. Figures only, no target.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/design/Design.h"
#include "host/run/ExactLoads.h"
#include "host/run/FacetLoads.h"
#include "host/run/Field.h"
#include "model/Profile.h"
#include "model/Sectors.h"

namespace {

constexpr std::size_t kCalls = std::size_t{1} << 20;
constexpr double kPi = 3.141592653589793;
constexpr double kRotorRadius = 1.64;

// An eccentric stator sampled every half degree, as generated cases have it.
Profile stator() {
  Profile p;
  p.found = true;
  for (int i = 0; i <= 720; ++i) {
    const double theta = 2.0 * kPi * i / 720.0;
    p.theta.push_back(theta);
    p.r.push_back(1.85 + 0.2 * std::cos(theta));
    p.line.push_back(static_cast<std::size_t>(i) + 2);
  }
  p.ascending = true;
  return p;
}

// Points between the slots' bottom and the stator, in no order: most in the chambers, some in the slots
// under the rotor surface.
std::vector<glm::dvec3> scatteredPoints() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> angle(-kPi, kPi), radius(1.2, 2.0), height(0.0, 0.5);
  std::vector<glm::dvec3> points(kCalls);
  for (glm::dvec3& p : points) {
    const double phi = angle(random), r = radius(random);
    p = {r * std::cos(phi), r * std::sin(phi), height(random)};
  }
  return points;
}

// The time per call, as a counter: iterations times calls over the time, inverted.
void perCall(benchmark::State& state, std::size_t calls) {
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(calls),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One step's field: every point at the same rotor angle.
void HostFieldAtChambers(benchmark::State& state) {
  FieldSettings settings;
  settings.kind = FieldSettings::Kind::Chambers;
  settings.suction = 1e5;
  settings.discharge = 3e5;
  MachineGeometry machine;
  machine.rotorRadius = kRotorRadius;
  machine.vaneThickness = 0.04;
  machine.tipRadius = 0.1;
  machine.axialLength = 0.5;
  const Field field(settings, MachineAnalysis(stator(), machine));
  const std::vector<glm::dvec3> points = scatteredPoints();
  double sum = 0.0;
  for (auto _ : state) {
    for (const glm::dvec3& p : points) sum += field.at(p, 0.3);
    benchmark::DoNotOptimize(sum);
  }
  perCall(state, points.size());
}
BENCHMARK(HostFieldAtChambers)->Unit(benchmark::kMillisecond);

// At polar angles as atan2 gives them, from -pi to pi: half of them a period below the table.
void HostProfileRadius(benchmark::State& state) {
  const Profile profile = stator();
  std::vector<double> angles;
  for (const glm::dvec3& p : scatteredPoints()) angles.push_back(std::atan2(p.y, p.x));
  double sum = 0.0;
  for (auto _ : state) {
    for (double a : angles) sum += profile.radius(a);
    benchmark::DoNotOptimize(sum);
  }
  perCall(state, angles.size());
}
BENCHMARK(HostProfileRadius)->Unit(benchmark::kMillisecond);

// A band of triangles around the axis, its corners in mesh order, under a field that varies along it.
void HostFacetLoad(benchmark::State& state) {
  constexpr std::size_t kColumns = kCalls / 2;
  std::vector<glm::dvec3> points;
  std::vector<double> values;
  for (std::size_t i = 0; i < kColumns; ++i) {
    const double phi = 2.0 * kPi * static_cast<double>(i) / kColumns;
    for (double z : {0.0, 0.5}) {
      points.push_back({1.8 * std::cos(phi), 1.8 * std::sin(phi), z});
      values.push_back(1e5 + 2e5 * std::sin(phi));
    }
  }
  std::vector<std::array<std::size_t, 3>> facets;
  for (std::size_t i = 0; i < kColumns; ++i) {
    const std::size_t a = 2 * i, b = 2 * ((i + 1) % kColumns);
    facets.push_back({a, b, a + 1});
    facets.push_back({a + 1, b, b + 1});
  }
  for (auto _ : state) benchmark::DoNotOptimize(surfaceLoad(points, facets, values));
  perCall(state, facets.size());
}
BENCHMARK(HostFacetLoad)->Unit(benchmark::kMillisecond);

FieldSettings chamberSettings() {
  FieldSettings settings;
  settings.kind = FieldSettings::Kind::Chambers;
  settings.suction = 1e5;
  settings.discharge = 3e5;
  return settings;
}

// The same band under the chamber field, integrated over each facet: all but the twelve facets on the
// vanes' axes lie in one chamber.
void HostFacetLoadExact(benchmark::State& state) {
  constexpr std::size_t kColumns = kCalls / 2;
  std::vector<glm::dvec3> points;
  for (std::size_t i = 0; i < kColumns; ++i) {
    const double phi = 2.0 * kPi * static_cast<double>(i) / kColumns;
    for (double z : {0.0, 0.5}) points.push_back({1.8 * std::cos(phi), 1.8 * std::sin(phi), z});
  }
  std::vector<std::array<std::size_t, 3>> facets;
  for (std::size_t i = 0; i < kColumns; ++i) {
    const std::size_t a = 2 * i, b = 2 * ((i + 1) % kColumns);
    facets.push_back({a, b, a + 1});
    facets.push_back({a + 1, b, b + 1});
  }
  MachineGeometry g;
  g.rotorRadius = kRotorRadius;
  g.vaneThickness = 0.04;
  g.tipRadius = 0.1;
  g.axialLength = 0.5;
  const Field field(chamberSettings(), MachineAnalysis(stator(), g));
  std::vector<double> values;
  for (const glm::dvec3& p : points) values.push_back(field.at(p, 0.3));
  const ExactLoads exact(field, 0.3);
  for (auto _ : state) benchmark::DoNotOptimize(surfaceLoad(points, facets, values, exact));
  perCall(state, facets.size());
}
BENCHMARK(HostFacetLoadExact)->Unit(benchmark::kMillisecond);

// The moved facets of the demo machine at about 2^20 vertices, its vanes pushed out to the stator, in mesh
// order: the facets of the vanes' sides at the rotor surface, of their tips on their axes and of their end
// caps across both are cut, in their share of a real step. Argument 1: integrated over each facet; 0: the
// corners' mean.
void HostMachineFacetLoad(benchmark::State& state) {
  MachineDesign design;
  design.circle = MachineDesign::Circle{1.85, 0.2, 720};
  design.vertices = static_cast<long>(kCalls);
  const Profile profile = designProfile(design);
  const MachineGeometry g = layOut(design, profile);
  constexpr double kAngle = 0.3;
  std::vector<glm::dvec3> points;
  std::vector<std::array<std::size_t, 3>> facets;
  for (const MachineSurface& s : buildMachineMesh(g, profile, design.vertices)) {
    if (s.name == "stator") continue;
    const bool vane = s.name.rfind("vane", 0) == 0;
    const double phi = vane ? std::stoi(s.name.substr(4)) * machine::kVanePitch + kAngle : 0.0;
    const double push = vane ? profile.radius(phi) - machine::kClearance - machine::kReferenceRadius : 0.0;
    const std::size_t first = points.size();
    for (const glm::dvec3& p : s.points)
      points.push_back(machine::turned(p, kAngle) + push * glm::dvec3{std::cos(phi), std::sin(phi), 0.0});
    for (const auto& t : s.facets) facets.push_back({first + t[0], first + t[1], first + t[2]});
  }
  const Field field(chamberSettings(), MachineAnalysis(profile, g));
  std::vector<double> values;
  for (const glm::dvec3& p : points) values.push_back(field.at(p, kAngle));
  const ExactLoads exact(field, kAngle);
  if (state.range(0) != 0)
    for (auto _ : state) benchmark::DoNotOptimize(surfaceLoad(points, facets, values, exact));
  else
    for (auto _ : state) benchmark::DoNotOptimize(surfaceLoad(points, facets, values));
  perCall(state, facets.size());
}
BENCHMARK(HostMachineFacetLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
