// The rounded tip's contact against closed forms.
//
// The eccentric circle of radius R about O' = (e, 0), r(theta) = e cos theta + sqrt(R^2 - e^2 sin^2 theta):
// from a point X inside it the nearest circle point lies on the ray from O' through X, at distance
// d = R - q (q = |X - O'|), and the circle's normal there is n = (X - O') / q. The tip arc's centre C lies on
// the vane's axis u, the tip radius rho inside the apex; the arc reaches beta = asin(t / 2 rho) either side.
// If n lies within beta of u, the contact is C + rho n, the gap d - rho; else it is the arc's end on n's
// side, Q = C + rho (cos beta u +- sin beta v), the gap R - |Q - O'|, the normal (Q - O') / |Q - O'|.
//
// The table of N rows (h = 2 pi / N) is off the circle by |eps| <= h^2 M / 8 in r and tilted by
// |eps'| <= h M / 2, M = 2e bounding |r''|. The least distance moves by at most |eps|. The nearest point
// moves: the distance D(theta) from X has D'' = (R q / d) |S'|^2 / R^2 at its minimum (|S'|^2 = r^2 + r'^2),
// the table adds eps' to D', so theta moves by |eps'| / D'' and the direction from X by |S'| / d times that,
// |eps'| R / (q |S'|) <= h M R / (2 q (R - e)); the table's own displacement eps tilts it by at most
// |eps| / d more. The contact offset moves by rho times the tilt, the pressure angle by the tilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fsi/machine.h"
#include "host/design/Design.h"
#include "host/design/TipContact.h"
#include "host/output/Outputs.h"
#include "model/Case.h"
#include "support/TempCase.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kZ = machine::kVaneCount;

struct Machine {
  const char* name;
  double rs, e;
  double thickness, tip;
  int rows;

  double r(double phi) const {
    return e * std::cos(phi) + std::sqrt(rs * rs - e * e * std::sin(phi) * std::sin(phi));
  }
  double h() const { return 2 * kPi / rows; }
  double m() const { return 2 * e; }

  Profile table() const {
    Profile p;
    p.found = true;
    for (int i = 0; i <= rows; ++i) {
      const double theta = 2 * kPi * i / rows;
      p.theta.push_back(theta);
      p.r.push_back(r(theta));
      p.line.push_back(static_cast<std::size_t>(i) + 2);
    }
    p.ascending = true;
    return p;
  }
  MachineGeometry geometry() const {
    MachineGeometry g;
    g.rotorRadius = rs - e - 0.01;
    g.vaneThickness = thickness;
    g.tipRadius = tip;
    g.axialLength = 0.5;
    return g;
  }
};

void PrintTo(const Machine& m, std::ostream* out) {
  *out << m.name;
}

// What the circle's closed form says for a vane whose apex sits at `apex` on the axis at polar angle phi.
struct Expected {
  bool atCorner;
  double offset, gap, pressureAngle;  // degrees
  double tilt;                        // the bound on the normal's direction from the table, radians
};

Expected expected(const Machine& m, double phi, double apex) {
  const glm::dvec2 u(std::cos(phi), std::sin(phi)), v(-u.y, u.x), centre(m.e, 0.0);
  const glm::dvec2 c = (apex - m.tip) * u;
  const double beta = std::asin(m.thickness / (2 * m.tip));
  const double facing = std::atan2(glm::dot(c - centre, v), glm::dot(c - centre, u));
  Expected x{};
  glm::dvec2 point = c, n;
  if (std::abs(facing) <= beta) {
    n = glm::normalize(c - centre);
    x.gap = m.rs - glm::length(c - centre) - m.tip;
    point = c + m.tip * n;
  } else {
    x.atCorner = true;
    const double side = facing > 0 ? 1.0 : -1.0;
    point = c + m.tip * (std::cos(beta) * u + side * std::sin(beta) * v);
    n = glm::normalize(point - centre);
    x.gap = m.rs - glm::length(point - centre);
  }
  x.offset = glm::dot(point - c, v);
  x.pressureAngle = std::atan2(std::abs(glm::dot(n, v)), glm::dot(n, u)) * 180 / kPi;
  const double q = glm::length((x.atCorner ? point : c) - centre), d = m.rs - q;
  x.tilt = m.h() * m.m() * m.rs / (2 * q * (m.rs - m.e)) + m.h() * m.h() * m.m() / (8 * d);
  return x;
}

class OnTheCircle : public ::testing::TestWithParam<Machine> {};

// Every vane over a turn, apexes where the plug-in puts them: the clearance inside the circle on the axis.
TEST_P(OnTheCircle, FollowsTheClosedForm) {
  const Machine& m = GetParam();
  const Profile table = m.table();
  const MachineGeometry g = m.geometry();
  int corners = 0, arcs = 0;
  for (int vane = 0; vane < kZ; ++vane)
    for (double degrees = 0.3; degrees < 360; degrees += 7.37) {
      const double alpha = degrees * kPi / 180, phi = vane * machine::kVanePitch + alpha;
      const double offset = m.r(phi) - machine::kClearance - machine::kReferenceRadius;
      const TipContact got = tipContact(table, g, vane, alpha, offset);
      const Expected want = expected(m, phi, machine::kReferenceRadius + offset);
      SCOPED_TRACE("vane " + std::to_string(vane) + " at rotor angle " + std::to_string(degrees));
      ++(want.atCorner ? corners : arcs);
      EXPECT_EQ(got.atCorner, want.atCorner);
      EXPECT_NEAR(got.gap, want.gap, m.h() * m.h() * m.m() / 8 + 1e-12);
      EXPECT_NEAR(got.offset, want.offset, m.tip * want.tilt + 1e-12);
      EXPECT_NEAR(got.pressureAngle, want.pressureAngle, want.tilt * 180 / kPi);
      // The contact lies on the tip, and the gap is its distance to the stator point, along the normal.
      EXPECT_NEAR(glm::length(got.stator - got.point), std::abs(got.gap), 1e-12);
      EXPECT_NEAR(glm::dot(got.stator - got.point, got.normal), got.gap, 1e-12);
    }
  if (m.thickness < 0.02) {
    // Thin vanes on round tips: the arc's reach binds where the stator slopes most, not elsewhere.
    EXPECT_GT(corners, 0);
    EXPECT_GT(arcs, 0);
  } else {
    EXPECT_EQ(corners, 0);
  }
}

// The demo's vanes; vanes a quarter as thick on the same tips, whose arcs reach only 2.9 degrees either
// side while the circle's normal swings to 6.6 degrees; and half-round tips, which face every way.
INSTANTIATE_TEST_SUITE_P(Machines, OnTheCircle,
                         ::testing::Values(Machine{"demo", 1.85, 0.2, 0.04, 0.1, 20000},
                                           Machine{"thin", 1.85, 0.2, 0.01, 0.1, 20000},
                                           Machine{"halfRound", 1.9, 0.15, 0.06, 0.03, 20000}),
                         [](const ::testing::TestParamInfo<Machine>& info) {
                           return std::string(info.param.name);
                         });

// On the line of centres the circle's normal is the vane's axis: the tip touches on its apex, square.
TEST(TipContact, OnTheLineOfCentres) {
  const Machine m{"demo", 1.85, 0.2, 0.04, 0.1, 20000};
  const Profile table = m.table();
  for (const auto& [vane, alpha] : {std::pair{0, 0.0}, {0, kPi}, {3, 0.0}, {3, kPi}}) {
    const double phi = vane * machine::kVanePitch + alpha;
    const double offset = m.r(phi) - machine::kClearance - machine::kReferenceRadius;
    const TipContact got = tipContact(table, m.geometry(), vane, alpha, offset);
    const Expected want = expected(m, phi, machine::kReferenceRadius + offset);
    SCOPED_TRACE("vane " + std::to_string(vane) + " at rotor angle " + std::to_string(alpha));
    // Between rows the table lies off the circle, so its nearest point may sit a hair off the axis.
    EXPECT_NEAR(got.offset, 0.0, m.tip * want.tilt);
    EXPECT_NEAR(got.pressureAngle, 0.0, want.tilt * 180 / kPi);
    // The stator's radius on the axis, less the clearance, the tip radius and the centre's distance.
    EXPECT_NEAR(got.gap, machine::kClearance, m.h() * m.h() * m.m() / 8 + 1e-12);
  }
}

// A stator linear in theta across the vane's sector, as one row segment of a table is: r = a + b theta.
// From the centre c on the axis at phi, the squared distance r^2 + c^2 - 2 r c cos(theta - phi) is least
// where b (r - c cos(theta - phi)) + r c sin(theta - phi) = 0, solved here by Newton's method. The contact
// there is off every sample a scan takes, so only a refinement to the last bits finds it to 1e-12.
TEST(TipContact, OnOneRowSegmentToTheLastBits) {
  const double a = 1.8, b = 0.02, phi = 1.0;
  Profile p;
  p.found = true, p.ascending = true;
  p.theta = {0.0, 2 * kPi};
  p.r = {a, a + b * 2 * kPi};
  p.line = {2, 3};
  MachineGeometry g;
  g.vaneThickness = 0.04, g.tipRadius = 0.1;
  const double offset = 0.15, c = machine::kReferenceRadius + offset - g.tipRadius;

  double theta = phi;
  for (int i = 0; i < 50; ++i) {
    const double r = a + b * theta, s = std::sin(theta - phi), k = std::cos(theta - phi);
    const double f = b * (r - c * k) + r * c * s;
    const double df = b * b + 2 * b * c * s + r * c * k;
    theta -= f / df;
  }
  const double r = a + b * theta;
  const glm::dvec2 u(std::cos(phi), std::sin(phi)), v(-u.y, u.x);
  const glm::dvec2 stator = r * glm::dvec2(std::cos(theta), std::sin(theta)), centre = c * u;
  const glm::dvec2 n = glm::normalize(stator - centre);

  const TipContact got = tipContact(p, g, 0, phi, offset);
  EXPECT_FALSE(got.atCorner);
  EXPECT_GT(std::abs(glm::dot(n, v)), 1e-3);  // well off the axis
  EXPECT_NEAR(got.offset, g.tipRadius * glm::dot(n, v), 1e-12 * g.tipRadius);
  EXPECT_NEAR(got.gap, glm::length(stator - centre) - g.tipRadius, 1e-12);
  EXPECT_NEAR(got.pressureAngle, std::atan2(std::abs(glm::dot(n, v)), glm::dot(n, u)) * 180 / kPi, 1e-10);

  // A table whose rows could not be searched by bisection: the distance alone, to its flat bottom.
  p.ascending = false;
  const TipContact rough = tipContact(p, g, 0, phi, offset);
  EXPECT_NEAR(rough.offset, got.offset, 1e-7);
  EXPECT_NEAR(rough.gap, got.gap, 1e-12);
}

// The demo machine over a revolution, against the circle's closed form at the sample's 720 rows: the contact
// swings to 0.0114 across the tip, its normal to 6.57 degrees, where the stator's on the axis reaches
// asin(e / Rs) = 6.21 degrees: the centre sits 0.1 inside the apex, so the normal through the circle's
// centre leans more.
TEST(TipContact, DemoMachineOverARevolution) {
  const Profile sample = readProfile(FSI_SAMPLE_PROFILE);
  const MachineGeometry g = layOut(MachineDesign{}, sample);
  const Machine m{"sample", 1.85, 0.2, g.vaneThickness, g.tipRadius, 720};
  double across = 0, angle = 0, wantAcross = 0, wantAngle = 0, tilt = 0;
  for (int step = 0; step < 3600; ++step) {
    const double alpha = machine::kFullTurn * step / 3600;
    for (int vane = 0; vane < kZ; ++vane) {
      const double phi = vane * machine::kVanePitch + alpha;
      const double offset = sample.radius(phi) - machine::kClearance - machine::kReferenceRadius;
      const TipContact got = tipContact(sample, g, vane, alpha, offset);
      const Expected want = expected(m, phi, m.r(phi) - machine::kClearance);
      across = std::max(across, std::abs(got.offset));
      angle = std::max(angle, got.pressureAngle);
      wantAcross = std::max(wantAcross, std::abs(want.offset));
      wantAngle = std::max(wantAngle, want.pressureAngle);
      tilt = std::max(tilt, want.tilt);
    }
  }
  EXPECT_NEAR(wantAcross, 0.0114, 1e-4);
  EXPECT_NEAR(wantAngle, 6.57, 0.01);
  EXPECT_NEAR(across, wantAcross, g.tipRadius * tilt);
  EXPECT_NEAR(angle, wantAngle, tilt * 180 / kPi);
}

std::vector<std::vector<std::string>> csvRows(const std::filesystem::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream fs(line);
    for (std::string f; std::getline(fs, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

std::string field(const std::vector<std::vector<std::string>>& rows, std::size_t row,
                  const std::string& name) {
  const auto& header = rows.at(0);
  const auto at = std::find(header.begin(), header.end(), name);
  if (at == header.end()) throw std::runtime_error("no column " + name);
  return rows.at(row).at(static_cast<std::size_t>(at - header.begin()));
}

// One moving facet on vane 0's axis, its tip at the reference radius, in the demo's stator; with the
// machine's section or without.
Case vaneCase(const std::filesystem::path& root, bool withMachine) {
  const Machine m{"demo", 1.85, 0.2, 0.04, 0.1, 720};
  Case c;
  c.root = root;
  c.settings.timeStep = 1e-5;
  c.settings.steps = 1;
  c.mesh.ids = {1, 2, 3};
  c.mesh.points = {{machine::kReferenceRadius, 0.0, 0.0}, {1.2, 0.0, 0.0}, {1.2, 0.0, 0.5}};
  c.mesh.facets = {{0, 1, 2}};
  c.mesh.boundaries = {{1, "vane0", 0, 1, true}};
  c.profile = m.table();
  if (withMachine) c.settings.machine = m.geometry();
  return c;
}

// vanes.csv gives each vane's contact, at its slide as the plug-in placed it, after all other columns, only
// where the tip's shape is known.
TEST(TipContact, InTheVaneTable) {
  TempCase temp;
  const Case c = vaneCase(temp.root(), true);
  RunOutputs outputs(c, temp.root() / "output");
  // At 60 degrees, vane 0 slid out to the stator as the plug-in slides it.
  const double alpha = kPi / 3, time = alpha / machine::kRotorSpeed;
  const double slide = c.profile.radius(alpha) - machine::kClearance - machine::kReferenceRadius;
  std::vector<glm::dvec3> positions;
  for (const glm::dvec3& p : c.mesh.points) {
    const double x = p.x + slide;
    positions.push_back({std::cos(alpha) * x, std::sin(alpha) * x, p.z});
  }
  outputs.record(1, time, positions);
  outputs.finish();

  const auto rows = csvRows(outputs.tablePath());
  ASSERT_EQ(rows.size(), 2u);
  // The vanes' balance follows the contact.
  ASSERT_EQ(rows[0].size(), 3u + 6 * 8 + 6 * 3 + 6 * 4);
  EXPECT_EQ(rows[1].size(), rows[0].size());  // the vanes without a tip leave theirs empty
  EXPECT_EQ(rows[0][3 + 6 * 8], "vane0_contact_offset [m]");
  EXPECT_EQ(rows[0][3 + 6 * 8 + 6 * 3 - 1], "vane5_contact_pressure_angle [deg]");
  EXPECT_EQ(rows[0][3 + 6 * 8 + 6 * 3], "vane0_tip_force [N]");
  EXPECT_EQ(rows[0].back(), "vane5_friction_power [W]");
  EXPECT_EQ(field(rows, 1, "vane1_tip_gap [m]"), "");

  const TipContact want = tipContact(c.profile, *c.settings.machine, 0, machine::kRotorSpeed * time, slide);
  EXPECT_NEAR(std::stod(field(rows, 1, "vane0_contact_offset [m]")), want.offset, 1e-11);
  EXPECT_NEAR(std::stod(field(rows, 1, "vane0_tip_gap [m]")), want.gap, 1e-11);
  EXPECT_NEAR(std::stod(field(rows, 1, "vane0_contact_pressure_angle [deg]")), want.pressureAngle, 1e-8);
  // Ahead of the axis: there the stator closes in on the rotor.
  EXPECT_GT(want.offset, 0.005);
  EXPECT_LT(want.gap, machine::kClearance);

  TempCase bare;
  const Case drawn = vaneCase(bare.root(), false);
  RunOutputs plain(drawn, bare.root() / "output");
  plain.record(0, 0.0, drawn.mesh.points);
  plain.finish();
  const auto header = csvRows(plain.tablePath()).at(0);
  EXPECT_EQ(header.size(), 3u + 6 * 8);
  EXPECT_EQ(std::count(header.begin(), header.end(), "vane0_tip_gap [m]"), 0);
}

}  // namespace
