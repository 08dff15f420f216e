// The chamber field's load integrated over each facet: hand-cut triangles across its boundaries, and a
// generated machine whose vanes and rotor, turned and pushed out, carry the loads that the pressure
// difference across each vane gives in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "host/design/Design.h"
#include "host/run/ExactLoads.h"
#include "host/run/Field.h"
#include "model/Case.h"
#include "model/Sectors.h"
#include "support/TempCase.h"

namespace {

using machine::turned;

constexpr double kSuction = 1e5, kDischarge = 3e5;
constexpr double kPi = std::numbers::pi;

FieldSettings chambers() {
  FieldSettings s;
  s.kind = FieldSettings::Kind::Chambers;
  s.suction = kSuction;
  s.discharge = kDischarge;
  return s;
}

// The chamber field of a rotor of radius 1 whose discharge port spans the polar angles 0 to 180 degrees, so
// that at rotor angle 0 chambers 0, 1 and 2 (middles 30, 90, 150 degrees) discharge and 3, 4 and 5 take in.
Field chamberField(double rotorRadius = 1.0) {
  static const Profile sample = readProfile(FSI_SAMPLE_PROFILE);
  MachineGeometry rotor;
  rotor.rotorRadius = rotorRadius;
  rotor.axialLength = 0.5;
  return Field(chambers(), MachineAnalysis(sample, rotor, PortArc{0.0, 180.0}));
}

SurfaceLoad loadOf(const ExactLoads& exact, const glm::dvec3& p0, const glm::dvec3& p1,
                   const glm::dvec3& p2) {
  SurfaceLoad load;
  // The corner values are the linear field's; the chamber field's load must not depend on them.
  exact.add(load, p0, p1, p2, -1.0, -2.0, -3.0);
  return load;
}

// In the plane x = 2 (normal +x by the corner order), corners at (y, z) = (-0.1, 0), (0.3, 0), (0.3, 0.4):
// area 0.08, across vane 0's axis y = 0. The plane y = 0 cuts off the triangle (-0.1, 0), (0, 0), (0, 0.1)
// of area 0.005 in chamber 5 (centroid y = -1/30); the rest, 0.075 with centroid y = (0.08/6 + 0.005/30)
// / 0.075 = 0.18, lies in chamber 0. The force -n A p is along -x, its torque about z is c.y A p.
TEST(ExactLoad, OfATriangleAcrossAVaneAxisGivesEachLevelItsShareOfTheArea) {
  const Field field = chamberField();
  // At 0.3 rad the same triangle turned with the rotor lies across the same boundary between the same
  // levels (chamber 0's middle at 47 degrees discharges, chamber 5's at -13 takes in).
  for (const double angle : {0.0, 0.3}) {
    const ExactLoads exact(field, angle);
    const auto at = [&](double y, double z) { return turned(glm::dvec3{2.0, y, z}, angle); };
    const SurfaceLoad load = loadOf(exact, at(-0.1, 0.0), at(0.3, 0.0), at(0.3, 0.4));
    const double push = 0.075 * kDischarge + 0.005 * kSuction;
    const glm::dvec2 force = turned(glm::dvec2{-push, 0.0}, angle);
    EXPECT_NEAR(load.force.x, force.x, 1e-9 * push) << "at " << angle;
    EXPECT_NEAR(load.force.y, force.y, 1e-9 * push) << "at " << angle;
    EXPECT_NEAR(load.force.z, 0.0, 1e-9 * push);
    EXPECT_NEAR(load.torque, 0.075 * 0.18 * kDischarge - 0.005 / 30.0 * kSuction, 1e-9 * push);
  }
}

// In the plane x = 0.6, corners at (y, z) = (0.7, 0), (0.9, 0), (0.9, 0.2), all in chamber 0: the rotor
// circle r = 1 meets the plane in the line y = 0.8, which leaves the triangle (0.7, 0), (0.8, 0), (0.8, 0.1)
// of area 0.005 (centroid y = 2.3/3) under the rotor, and 0.015 (centroid y = (0.02 * 2.5/3 - 0.005 *
// 2.3/3) / 0.015) in the chamber.
TEST(ExactLoad, OfATriangleAcrossTheRotorSurfaceGivesEachLevelItsShareOfTheArea) {
  const Field field = chamberField();
  const SurfaceLoad load = loadOf(ExactLoads(field, 0.0), {0.6, 0.7, 0.0}, {0.6, 0.9, 0.0}, {0.6, 0.9, 0.2});
  const double inner = 0.005, outer = 0.015;
  const double innerY = 2.3 / 3.0, outerY = (0.02 * 2.5 / 3.0 - inner * innerY) / outer;
  const double push = outer * kDischarge + inner * kSuction;
  // The field's rotor boundary lies a billionth of the radius inside the circle.
  EXPECT_NEAR(load.force.x, -push, 1e-7 * push);
  EXPECT_NEAR(load.force.y, 0.0, 1e-9 * push);
  EXPECT_NEAR(load.torque, outer * outerY * kDischarge + inner * innerY * kSuction, 1e-7 * push);
}

// An equilateral triangle of circumradius 1 about the axis, corners at 90, 210 and 330 degrees, facing +z:
// it lies in all six chambers. The wedges around an edge's middle (0..60, 120..180, 240..300 degrees) each
// hold a triangle of sides 1/sqrt(3) at 60 degrees, a = 1 / (4 sqrt(3)); those around a corner twice that.
// At rotor angle 0, chambers 0..2 hold a + 2a + a of discharge and 3..5 hold 2a + a + 2a of suction.
TEST(ExactLoad, OfATriangleAroundTheAxisGivesEachChamberItsWedge) {
  const Field field = chamberField(0.0);  // no rotor: nothing is under it
  const auto corner = [](double degrees) {
    return glm::dvec3{std::cos(degrees * kPi / 180.0), std::sin(degrees * kPi / 180.0), 0.0};
  };
  const SurfaceLoad load = loadOf(ExactLoads(field, 0.0), corner(90), corner(210), corner(330));
  const double a = 1.0 / (4.0 * std::sqrt(3.0));
  EXPECT_NEAR(load.force.z, -(4.0 * a * kDischarge + 5.0 * a * kSuction), 1e-9 * kDischarge);
  EXPECT_NEAR(load.force.x, 0.0, 1e-9 * kDischarge);
  EXPECT_NEAR(load.force.y, 0.0, 1e-9 * kDischarge);
}

// A facet in one piece, and any facet under the linear field, is loaded as the corners' mean loads it:
// for the linear field that mean is exact on a flat facet.
TEST(ExactLoad, KeepsTheCornersMeanWhereItIsExact) {
  const glm::dvec3 p0{1.8, 0.2, 0.0}, p1{1.9, 0.25, 0.1}, p2{1.85, 0.3, 0.3};
  FieldSettings linear;
  linear.reference = 2e5;
  linear.gradient = {1e4, -3e4, 5e3};
  const Field straight(linear, std::nullopt);
  const double v0 = linear.at(p0), v1 = linear.at(p1), v2 = linear.at(p2);
  SurfaceLoad byCorners, exact;
  addFacetLoad(byCorners, p0, p1, p2, v0, v1, v2);
  ExactLoads(straight, 0.4).add(exact, p0, p1, p2, v0, v1, v2);
  EXPECT_EQ(exact.force, byCorners.force);
  EXPECT_EQ(exact.torque, byCorners.torque);

  const Field pump = chamberField(1.64);
  SurfaceLoad level, inChamber;
  addFacetLoad(level, p0, p1, p2, kDischarge, kDischarge, kDischarge);  // chamber 0 at rotor angle 0
  ExactLoads(pump, 0.0).add(inChamber, p0, p1, p2, 0.0, 0.0, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(inChamber.force[i], level.force[i], 1e-12 * kDischarge);
  EXPECT_NEAR(inChamber.torque, level.torque, 1e-12 * kDischarge);
}

// A generated machine at the sample stator's figures, given explicitly, and its field.
class GeneratedMachine : public ::testing::Test {
 protected:
  static constexpr double kStatorRadius = 1.85, kEccentricity = 0.2;

  static void SetUpTestSuite() {
    scratch_ = new TempCase();
    MachineDesign d;
    d.circle = MachineDesign::Circle{kStatorRadius, kEccentricity, 720};
    d.sealGap = 0.01;
    d.vaneThickness = 0.04;
    d.tipRadius = 0.1;
    d.axialLength = 0.5;
    d.vertices = 20000;
    writeMachineCase(scratch_->root(), d, kMachineSteps, false, CaseField{true, kSuction, kDischarge});
    case_ = new Case(loadCase(scratch_->root()));
  }
  static void TearDownTestSuite() {
    delete case_;
    delete scratch_;
  }

  // The stator's radius at polar angle phi, and the apex of a vane on that axis, the clearance inside it.
  static double stator(double phi) {
    const double s = kEccentricity * std::sin(phi);
    return kEccentricity * std::cos(phi) + std::sqrt(kStatorRadius * kStatorRadius - s * s);
  }
  static double apex(int k, double angle) {
    return stator(k * machine::kVanePitch + angle) - machine::kClearance;
  }

  // Every point where the run would have it at rotor angle `angle`: the rotor turned, each vane turned
  // and pushed along its axis until its apex stands at apex(k), the stator where it is.
  static std::vector<glm::dvec3> placed(double angle) {
    const SurfaceMesh& m = case_->mesh;
    std::vector<glm::dvec3> points = m.points;
    for (const Boundary& b : m.boundaries) {
      if (!b.moving && !b.rotating) continue;
      const int k = b.moving ? std::stoi(b.name.substr(4)) : -1;
      const double phi = k * machine::kVanePitch + angle;
      const glm::dvec3 push = k < 0 ? glm::dvec3(0.0)
                                    : (apex(k, angle) - machine::kReferenceRadius) *
                                          glm::dvec3{std::cos(phi), std::sin(phi), 0.0};
      for (std::size_t v : m.boundaryVertices(b)) points[v] = turned(m.points[v], angle) + push;
    }
    return points;
  }

  // The load on boundary b with its facets at the points, exactly, or by the corners' mean.
  static SurfaceLoad load(const Boundary& b, const std::vector<glm::dvec3>& points, double angle,
                          bool exact) {
    const Field field = fieldOf(*case_);
    const ExactLoads loads(field, angle);
    SurfaceLoad sum;
    for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
      const auto& t = case_->mesh.facets[f];
      const double v0 = field.at(points[t[0]], angle), v1 = field.at(points[t[1]], angle),
                   v2 = field.at(points[t[2]], angle);
      if (exact)
        loads.add(sum, points[t[0]], points[t[1]], points[t[2]], v0, v1, v2);
      else
        addFacetLoad(sum, points[t[0]], points[t[1]], points[t[2]], v0, v1, v2);
    }
    return sum;
  }

  // Chamber k's level above suction at that rotor angle.
  static double gauge(int k, double angle) {
    const int chamber = (k + machine::kVaneCount) % machine::kVaneCount;
    return fieldOf(*case_).discharging(chamber, angle) ? kDischarge - kSuction : 0.0;
  }

  static TempCase* scratch_;
  static Case* case_;
};

TempCase* GeneratedMachine::scratch_ = nullptr;
Case* GeneratedMachine::case_ = nullptr;

// Suction is everywhere but in the discharging chambers, and a uniform pressure puts no load on a closed
// vane nor on the rotor's closed contour, so only the level above suction counts, on the parts of the
// surfaces in the chambers. A uniform p on a curve in the plane, extruded over L, pushes with
// -p L (dy, -dx) and turns with p L (r_end^2 - r_start^2) / 2 about the axis along a counter-clockwise
// walk (n ds = (dy, -dx), so x cross n ds = -d(r^2 / 2)), whatever the curve between its ends: thickness and
// tip shape drop out. Vane k's leading face, in chamber k, runs down from its apex (radius a on the axis) to
// where its side, h = t/2 off the axis, enters the rotor (s = sqrt(R^2 - h^2) along it); its trailing face,
// in chamber k-1, the mirror image up. So in the vane's frame (along its axis, across it)
//   F = -L (h (g_k + g_{k-1}), (a - s)(g_k - g_{k-1})),   T = (g_{k-1} - g_k) L (a^2 - R^2) / 2,
// and the rotor's surface in chamber k, from one slot's top at radius R to the next one's, turns with
// nothing and pushes with -g_k L (dy, -dx) of the chord between those two corners.
TEST_F(GeneratedMachine, CarriesThePressureDifferenceAcrossEachVane) {
  const MachineGeometry& g = *case_->settings.machine;
  const double L = g.axialLength, R = g.rotorRadius, h = 0.5 * g.vaneThickness;
  const double s = std::sqrt(R * R - h * h), slot = std::asin(g.slotHalfWidth / R);
  // 30 degrees is where the corners' mean was furthest off, 4.8 % of the rotor torque.
  for (const double degrees : {0.0, 30.0, 47.3, 100.0, 200.5, 333.0}) {
    const double angle = degrees * kPi / 180.0;
    const std::vector<glm::dvec3> points = placed(angle);
    double torque = 0.0, expected = 0.0, byCorners = 0.0;
    for (const Boundary& b : case_->mesh.boundaries) {
      if (!b.moving && !b.rotating) continue;
      const SurfaceLoad got = load(b, points, angle, true);
      byCorners += load(b, points, angle, false).torque;
      torque += got.torque;
      glm::dvec2 force{0.0};
      double turn = 0.0;
      if (b.moving) {
        const int k = std::stoi(b.name.substr(4));
        const double a = apex(k, angle), ahead = gauge(k, angle), behind = gauge(k - 1, angle);
        force = turned(glm::dvec2{-L * h * (ahead + behind), -L * (a - s) * (ahead - behind)},
                       k * machine::kVanePitch + angle);
        turn = (behind - ahead) * L * (a * a - R * R) / 2.0;
      } else {
        for (int k = 0; k < machine::kVaneCount; ++k) {
          const double from = k * machine::kVanePitch + angle + slot,
                       to = from + machine::kVanePitch - 2 * slot;
          const glm::dvec2 d = R * glm::dvec2{std::cos(to) - std::cos(from), std::sin(to) - std::sin(from)};
          force += -gauge(k, angle) * L * glm::dvec2{d.y, -d.x};
        }
      }
      expected += turn;
      const double scale = (kDischarge - kSuction) * L * R;
      EXPECT_NEAR(got.force.x, force.x, 1e-7 * scale) << b.name << " at " << degrees << " degrees";
      EXPECT_NEAR(got.force.y, force.y, 1e-7 * scale) << b.name << " at " << degrees << " degrees";
      EXPECT_NEAR(got.force.z, 0.0, 1e-7 * scale) << b.name << " at " << degrees << " degrees";
      EXPECT_NEAR(got.torque, turn, 1e-7 * scale * R) << b.name << " at " << degrees << " degrees";
    }
    EXPECT_NEAR(torque, expected, 1e-7 * std::abs(expected)) << "rotor torque at " << degrees << " degrees";
    if (degrees == 30.0) {
      EXPECT_GT(std::abs(byCorners - expected), 0.01 * std::abs(expected));
    }
  }
}

}  // namespace
