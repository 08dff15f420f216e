// The field handed to the plug-in: the chamber pressures of a working pump, by the point's chamber and that
// chamber's port, and the suction level under the rotor surface.
#include <gtest/gtest.h>

#include <cmath>

#include "host/run/Field.h"
#include "model/Case.h"
#include "model/Sectors.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRotor = 1.64;  // the sample stator's smallest radius 1.65 less a seal gap of 0.01
constexpr double kSuction = 1.0e5, kDischarge = 6.0e5;

double radians(double degrees) {
  return degrees * kPi / 180.0;
}

FieldSettings chamberSettings() {
  FieldSettings s;
  s.kind = FieldSettings::Kind::Chambers;
  s.suction = kSuction;
  s.discharge = kDischarge;
  return s;
}

// The sample stator, an eccentric circle, is largest at 0 degrees and smallest at 180: a chamber discharges
// while its middle (rotor angle + 30 + k * 60 degrees) lies in [0, 180).
const Ports kSamplePorts{0.0, kPi};

struct ChamberPoint {
  const char* name;
  double polar;  // degrees
  double radius;
  double rotor;  // rotor angle, degrees
  double expected;
};

void PrintTo(const ChamberPoint& p, std::ostream* out) {
  *out << p.name;
}

class ChamberField : public ::testing::TestWithParam<ChamberPoint> {};

TEST_P(ChamberField, GivesTheLevelOfThePointsChamber) {
  const ChamberPoint& p = GetParam();
  const Field field(chamberSettings(), kRotor, kSamplePorts);
  const double phi = radians(p.polar);
  const glm::dvec3 x{p.radius * std::cos(phi), p.radius * std::sin(phi), 0.25};
  EXPECT_EQ(field.at(x, radians(p.rotor)), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChamberField,
    ::testing::Values(
        // At rotor angle 0 chambers 0, 1, 2 (middles 30, 90, 150) discharge, 3, 4, 5 take in.
        ChamberPoint{"Chamber0", 30.0, 1.75, 0.0, kDischarge},
        ChamberPoint{"Chamber1NearTheStator", 61.0, 1.84, 0.0, kDischarge},
        ChamberPoint{"Chamber2", 170.0, 1.7, 0.0, kDischarge},
        ChamberPoint{"Chamber3", 185.0, 1.7, 0.0, kSuction},
        ChamberPoint{"Chamber4", 270.0, 1.7, 0.0, kSuction},
        ChamberPoint{"Chamber5", 359.5, 1.8, 0.0, kSuction},
        ChamberPoint{"Chamber5ByANegativeAngle", -0.5, 1.8, 0.0, kSuction},
        // Either side of vane 3: its trailing side lies in chamber 2, its leading side in chamber 3.
        ChamberPoint{"TrailingSideOfVane3", 179.5, 1.7, 0.0, kDischarge},
        ChamberPoint{"LeadingSideOfVane3", 180.5, 1.7, 0.0, kSuction},
        // Under the rotor surface, in a slot beneath a discharging chamber: suction all the same.
        ChamberPoint{"InASlot", 60.0, 1.5, 0.0, kSuction},
        ChamberPoint{"JustUnderTheRotorSurface", 45.0, kRotor*(1.0 - 1e-6), 0.0, kSuction},
        // A rotor-surface vertex, whose radius after turning is the rotor radius to a rounding.
        ChamberPoint{"OnTheRotorSurface", 45.0, kRotor, 0.0, kDischarge},
        ChamberPoint{"OnTheRotorSurfaceTurned", 45.0 + 33.3, kRotor, 33.3, kDischarge},
        // The rotor turned by 150 degrees: the point at 170 lies in chamber 0, whose middle at 180 has just
        // reached the smallest radius and opened to suction.
        ChamberPoint{"TurnedChamber0OpensToSuction", 170.0, 1.7, 150.0, kSuction},
        ChamberPoint{"TurnedChamber0", 100.0, 1.7, 60.0, kDischarge},
        ChamberPoint{"TurnedChamber4", 300.0, 1.7, 60.0, kSuction},
        ChamberPoint{"TurnedByMoreThanATurn", 100.0, 1.7, 420.0, kDischarge},
        ChamberPoint{"TurnedBackwards", 100.0, 1.7, -300.0, kDischarge}),
    [](const ::testing::TestParamInfo<ChamberPoint>& info) { return std::string(info.param.name); });

TEST(ChamberField, FindsEachChamberBetweenItsTwoVanes) {
  for (int k = 0; k < machine::kVaneCount; ++k)
    for (double rotor : {0.0, 1.0, -2.0, 40.0}) {
      const double trailing = rotor + k * machine::kVanePitch;
      EXPECT_EQ(Field::chamberAt(trailing + 1e-9, rotor), k) << "rotor " << rotor;
      EXPECT_EQ(Field::chamberAt(trailing + machine::kVanePitch - 1e-9, rotor), k) << "rotor " << rotor;
    }
}

// One field asked in turn at many rotor angles, as the steps of a run ask it, answers as a fresh one does.
TEST(ChamberField, FollowsTheRotorAngleFromCallToCall) {
  const Field field(chamberSettings(), kRotor, kSamplePorts);
  const glm::dvec3 x{1.7 * std::cos(radians(100.0)), 1.7 * std::sin(radians(100.0)), 0.0};
  for (double rotor : {0.0, 60.0, 60.0, 150.0, 0.0, -300.0, 420.0, 170.0, 10.0}) {
    const double fresh = Field(chamberSettings(), kRotor, kSamplePorts).at(x, radians(rotor));
    EXPECT_EQ(field.at(x, radians(rotor)), fresh) << "rotor " << rotor;
  }
}

TEST(LinearField, IgnoresTheRotorAngle) {
  FieldSettings s;
  s.reference = 10.0;
  s.gradient = {1.0, -2.0, 0.5};
  const Field field(s, kRotor, kSamplePorts);
  const glm::dvec3 x{1.0, 1.5, 0.25};
  EXPECT_EQ(field.at(x, 0.0), 10.0 + 1.0 - 3.0 + 0.125);
  EXPECT_EQ(field.at(x, 2.0), field.at(x, 0.0));
}

TEST(ChamberField, OfACaseTakesItsMachinesRotorAndItsProfilesPorts) {
  Case c;
  c.settings.field = chamberSettings();
  c.settings.machine = MachineGeometry{};
  c.settings.machine->rotorRadius = kRotor;
  c.profile = readProfile(FSI_SAMPLE_PROFILE);
  const Field field = fieldOf(c);
  const auto at = [&](double polar, double radius) {
    return field.at({radius * std::cos(radians(polar)), radius * std::sin(radians(polar)), 0.0}, 0.0);
  };
  EXPECT_EQ(at(150.0, 1.7), kDischarge);
  EXPECT_EQ(at(210.0, 1.7), kSuction);
  EXPECT_EQ(at(150.0, kRotor - 0.01), kSuction);
}

}  // namespace
