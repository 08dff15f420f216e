// The field handed to the plug-in: the chamber pressures of a working pump, by the point's chamber and that
// chamber's port, and the suction level under the rotor surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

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

// The sample stator, an eccentric circle largest at 0 degrees and smallest at 180, with the demo's vanes.
// Its chambers shrink while their middles (rotor angle + 30 + k * 60 degrees) lie in (0, 180): the stator is
// symmetric about either extreme, so a chamber centred on one has equal radii and opposite slopes at its
// two vanes, and its volume stands still there whatever the vanes' thickness.
MachineGeometry sampleGeometry() {
  MachineGeometry g;
  g.rotorRadius = kRotor;
  g.vaneThickness = 0.04;
  g.tipRadius = 0.1;
  g.axialLength = 0.5;
  return g;
}

MachineAnalysis sampleMachine(const std::optional<PortArc>& port = std::nullopt) {
  static const Profile sample = readProfile(FSI_SAMPLE_PROFILE);
  return MachineAnalysis(sample, sampleGeometry(), port);
}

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
  const Field field(chamberSettings(), sampleMachine());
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
  const Field field(chamberSettings(), sampleMachine());
  const glm::dvec3 x{1.7 * std::cos(radians(100.0)), 1.7 * std::sin(radians(100.0)), 0.0};
  for (double rotor : {0.0, 60.0, 60.0, 150.0, 0.0, -300.0, 420.0, 170.0, 10.0}) {
    const double fresh = Field(chamberSettings(), sampleMachine()).at(x, radians(rotor));
    EXPECT_EQ(field.at(x, radians(rotor)), fresh) << "rotor " << rotor;
  }
}

TEST(LinearField, IgnoresTheRotorAngle) {
  FieldSettings s;
  s.reference = 10.0;
  s.gradient = {1.0, -2.0, 0.5};
  const Field field(s, std::nullopt);
  const glm::dvec3 x{1.0, 1.5, 0.25};
  EXPECT_EQ(field.at(x, 0.0), 10.0 + 1.0 - 3.0 + 0.125);
  EXPECT_EQ(field.at(x, 2.0), field.at(x, 0.0));
}

// An asymmetric stator, r = 1.85 + 0.2 cos theta + 0.03 sin 2 theta, is largest at 15.05 degrees and
// smallest at 164.95, but its chambers' volumes turn elsewhere: where the closed-form rate of a chamber
// between vanes of thickness t whose tips stay whole outside the rotor,
//   dV/dalpha = (L/2)(r^2(lead) - r^2(trail)) - (L/2) t (r'(lead) + r'(trail)),
// passes 0, with the chamber's middle at 13.5 and 166.5 degrees. The field's chambers take the discharge
// level while that rate is negative and switch within a hundredth of a degree of its roots: on the table
// of half-degree rows the rate lies within about 1e-5 L of the closed form's, and moves by some 0.2 L per
// radian there, which puts the table's roots within 0.003 degrees of these.
struct Asymmetric {
  static double r(double t) { return 1.85 + 0.2 * std::cos(t) + 0.03 * std::sin(2 * t); }
  static double r1(double t) { return -0.2 * std::sin(t) + 0.06 * std::cos(2 * t); }
  static double sweep(double trailing, double thickness) {
    const double leading = trailing + machine::kVanePitch;
    return 0.5 * (r(leading) * r(leading) - r(trailing) * r(trailing)) -
           0.5 * thickness * (r1(leading) + r1(trailing));
  }
  static Profile table() {
    Profile p;
    p.found = true;
    p.ascending = true;
    for (int i = 0; i <= 720; ++i) {
      p.theta.push_back(2 * kPi * i / 720);
      p.r.push_back(r(p.theta.back()));
      p.line.push_back(static_cast<std::size_t>(i) + 2);
    }
    return p;
  }
};

TEST(ChamberField, SwitchesWhereTheChamberVolumesTurn) {
  const Profile table = Asymmetric::table();
  MachineGeometry g = sampleGeometry();
  g.rotorRadius = *std::min_element(table.r.begin(), table.r.end()) - 0.01;
  const double t = g.vaneThickness;
  const Field field(chamberSettings(), MachineAnalysis(table, g));
  const double near = radians(0.01);
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const auto rate = [&](double alpha) { return Asymmetric::sweep(k * machine::kVanePitch + alpha, t); };
    const auto level = [&](double alpha) {
      const double middle = alpha + (k + 0.5) * machine::kVanePitch;
      return field.at({1.7 * std::cos(middle), 1.7 * std::sin(middle), 0.25}, alpha);
    };
    std::vector<double> roots;
    for (int i = 0; i < 1440; ++i) {
      double lo = radians(0.25 * i), hi = radians(0.25 * (i + 1));
      if ((rate(lo) < 0) == (rate(hi) < 0)) continue;
      const bool falling = rate(lo) > 0;
      for (int j = 0; j < 60; ++j) {
        const double mid = 0.5 * (lo + hi);
        ((rate(mid) > 0) == falling ? lo : hi) = mid;
      }
      roots.push_back(lo);
      SCOPED_TRACE("chamber " + std::to_string(k) + ", its volume turning at rotor angle " +
                   std::to_string(machine::degrees(lo)));
      // Its middle where the volume turns: a top at 13.5 degrees, a bottom at 166.5.
      const double middle = std::fmod(machine::degrees(lo) + 30.0 + 60.0 * k, 360.0);
      EXPECT_NEAR(middle, falling ? 13.47 : 166.52, 0.01);
      // A top opens the chamber to discharge, a bottom to suction.
      EXPECT_EQ(field.discharging(k, lo - near), !falling);
      EXPECT_EQ(field.discharging(k, lo + near), falling);
      EXPECT_EQ(level(lo - near), falling ? kSuction : kDischarge);
      EXPECT_EQ(level(lo + near), falling ? kDischarge : kSuction);
    }
    EXPECT_EQ(roots.size(), 2u) << "chamber " << k;
    // And nowhere else.
    for (int i = 0; i < 360; ++i) {
      const double alpha = radians(i + 0.5);
      if (std::any_of(roots.begin(), roots.end(), [&](double a) { return std::abs(a - alpha) < near; }))
        continue;
      EXPECT_EQ(field.discharging(k, alpha), rate(alpha) < 0) << "chamber " << k << " at " << i + 0.5;
    }
  }
}

// A port's arc from the settings: the chambers whose middles lie in it discharge, whatever their volumes do.
TEST(ChamberField, ThroughAPortsArc) {
  struct Arc {
    PortArc port;
    std::array<bool, machine::kVaneCount> open;  // at rotor angle 0, middles at 30, 90, ..., 330 degrees
  };
  for (const Arc& a : {Arc{{100.0, 250.0}, {false, false, true, true, false, false}},
                       Arc{{-40.0, 20.0}, {false, false, false, false, false, true}},
                       Arc{{300.0, 40.0}, {true, false, false, false, false, true}},
                       Arc{{30.0, 90.0}, {true, false, false, false, false, false}}}) {
    const Field field(chamberSettings(), sampleMachine(a.port));
    for (int k = 0; k < machine::kVaneCount; ++k) {
      const double middle = radians(30.0 + 60.0 * k);
      EXPECT_EQ(field.at({1.7 * std::cos(middle), 1.7 * std::sin(middle), 0.0}, 0.0),
                a.open[k] ? kDischarge : kSuction)
          << "arc from " << a.port.fromDegrees << " to " << a.port.toDegrees << ", chamber " << k;
    }
  }
}

TEST(ChamberField, OfACaseTakesItsMachinesRotorAndItsProfilesPorts) {
  Case c;
  c.settings.field = chamberSettings();
  c.settings.machine = sampleGeometry();
  c.profile = readProfile(FSI_SAMPLE_PROFILE);
  const Field field = fieldOf(c);
  const auto at = [&](double polar, double radius) {
    return field.at({radius * std::cos(radians(polar)), radius * std::sin(radians(polar)), 0.0}, 0.0);
  };
  EXPECT_EQ(at(150.0, 1.7), kDischarge);
  EXPECT_EQ(at(210.0, 1.7), kSuction);
  EXPECT_EQ(at(150.0, kRotor - 0.01), kSuction);
  // And the port of its settings.
  c.settings.field.dischargePort = PortArc{180.0, 240.0};
  const Field arc = fieldOf(c);
  EXPECT_EQ(arc.at({1.7 * std::cos(radians(150.0)), 1.7 * std::sin(radians(150.0)), 0.0}, 0.0), kSuction);
  EXPECT_EQ(arc.at({1.7 * std::cos(radians(210.0)), 1.7 * std::sin(radians(210.0)), 0.0}, 0.0), kDischarge);
}

}  // namespace
