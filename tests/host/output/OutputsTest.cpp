// A run stops on what the plug-in returns when it cannot be a position of the machine: a moving vertex at
// coordinates that are not finite, or outside the stator. The step's row of vanes.csv is written first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "host/output/Outputs.h"
#include "model/Case.h"
#include "model/Sectors.h"
#include "support/TempCase.h"

namespace {

// One moving facet on vane 0's axis, its tip at the reference radius, inside a round stator of radius 2.
Case roundStatorCase(const std::filesystem::path& root) {
  Case c;
  c.root = root;
  c.settings.timeStep = 1e-5;
  c.settings.steps = 1;
  c.mesh.ids = {1, 2, 3};
  c.mesh.points = {{machine::kReferenceRadius, 0.0, 0.0}, {1.2, 0.0, 0.0}, {1.2, 0.0, 0.5}};
  c.mesh.facets = {{0, 1, 2}};
  c.mesh.boundaries = {{1, "vane0", 0, 1, true}};
  c.profile.found = true;
  c.profile.theta = {0.0, machine::kFullTurn};
  c.profile.r = {2.0, 2.0};
  c.profile.line = {2, 3};
  return c;
}

struct Returned {
  const char* name;
  glm::dvec3 tip;  // where the plug-in put vertex 1
  const char* message;
};

void PrintTo(const Returned& r, std::ostream* out) {
  *out << r.name;
}

class RunStops : public ::testing::TestWithParam<Returned> {};

TEST_P(RunStops, OnAMovingVertexThatCannotBeThere) {
  TempCase temp;
  const Case c = roundStatorCase(temp.root());
  RunOutputs outputs(c, temp.root() / "output");
  std::vector<glm::dvec3> positions = c.mesh.points;
  outputs.record(0, 0.0, positions);
  positions[0] = GetParam().tip;
  try {
    outputs.record(1, 1e-5, positions);
    FAIL() << "record accepted vertex 1 at " << GetParam().tip.x;
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().message));
  }
  // Both rows are written, the last one with the figure that stopped the run.
  const std::string table = readFile(outputs.tablePath());
  EXPECT_THAT(table, ::testing::HasSubstr("\n1,1e-05,"));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, RunStops,
    ::testing::Values(
        Returned{
            "outside",
            {2.01, 0.0, 0.0},
            "step 1, time 1e-05: the plug-in put 1 moving vertices outside the stator (first: vertex 1 at "
            "(2.01, 0, 0), outside the stator by 0.01"},
        Returned{"nan",
                 {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0},
                 "step 1, time 1e-05: the plug-in put 1 moving vertices at coordinates that are not finite "
                 "(first: vertex 1 at (nan, 0, 0))"},
        Returned{"infinite",
                 {1.0, std::numeric_limits<double>::infinity(), 0.0},
                 "1 moving vertices at coordinates that are not finite (first: vertex 1 at (1, inf, 0))"}),
    [](const ::testing::TestParamInfo<Returned>& info) { return std::string(info.param.name); });

// A step's load or rotor torque that is not a number is no answer either: the run stops on it, naming the
// step, the boundary and the figures.
struct Unanswered {
  const char* name;
  void (*call)();
  const char* message;  // empty: the figures are answers
};

void PrintTo(const Unanswered& u, std::ostream* out) {
  *out << u.name;
}

class RunStopsOnLoads : public ::testing::TestWithParam<Unanswered> {};

TEST_P(RunStopsOnLoads, ThatAreNotFiniteNumbers) {
  const std::string message = GetParam().message;
  try {
    GetParam().call();
    EXPECT_EQ(message, "") << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Loads, RunStopsOnLoads,
    ::testing::Values(
        Unanswered{"finite",
                   [] {
                     requireFiniteLoad(3, 0.5, "vane0", {1e300, -2.0, 0.0}, -1e300);
                   },
                   ""},
        Unanswered{
            "force_nan",
            [] {
              requireFiniteLoad(0, 0.0, "vane0", {kNaN, 1.0, 2.0}, 3.0);
            },
            "step 0, time 0: the load on boundary vane0 is not a finite number (force nan, 1, 2 N, torque 3 "
            "N m); the run is stopped"},
        Unanswered{
            "torque_infinite",
            [] {
              requireFiniteLoad(2, 1e-5, "rotor", {1.0, 2.0, 3.0}, -kInfinity);
            },
            "step 2, time 1e-05: the load on boundary rotor is not a finite number (force 1, 2, 3 N, torque "
            "-inf N m); the run is stopped"},
        Unanswered{"rotor_torque_finite", [] { requireFiniteRotorTorque(1, 1e-5, -1e300); }, ""},
        Unanswered{
            "rotor_torque", [] { requireFiniteRotorTorque(1, 1e-5, kInfinity); },
            "step 1, time 1e-05: the rotor torque is not a finite number (inf N m); the run is stopped"},
        Unanswered{
            "mean_rotor_torque", [] { requireFiniteRotorTorque(-1, 0.0, kNaN); },
            "the mean rotor torque over the run is not a finite number (nan N m); the run is stopped"}),
    [](const ::testing::TestParamInfo<Unanswered>& info) { return std::string(info.param.name); });

// vanes.csv's clearance is the smallest gap of the vane's vertices, not the tip's.
TEST(RunTable, ClearanceIsTheSmallestGapOfTheVanesVertices) {
  TempCase temp;
  Case c = roundStatorCase(temp.root());
  // A corner inside the tip's radius, where a notch of the stator comes closer: 0.05 from it, while the tip
  // (the vane's outermost vertex) is 2 - 1.60258433 from the stator.
  c.profile.theta = {0.0, 0.05, 0.1, machine::kFullTurn};
  c.profile.r = {2.0, 1.55, 2.0, 2.0};
  c.profile.line = {2, 3, 4, 5};
  c.mesh.points[2] = {1.5 * std::cos(0.05), 1.5 * std::sin(0.05), 0.5};
  RunOutputs outputs(c, temp.root() / "output");
  outputs.record(0, 0.0, c.mesh.points);
  EXPECT_NEAR(outputs.minClearance(), 0.05, 1e-12);
}

// The sample stator, r = e cos + sqrt(Rs^2 - e^2 sin^2) with Rs 1.85 and e 0.2 at 0.5 degrees, and the
// machine of a generated case around it; the one moving facet lies on vane 0's axis.
Case machineCase(const std::filesystem::path& root) {
  Case c = roundStatorCase(root);
  c.profile.theta.clear(), c.profile.r.clear(), c.profile.line.clear();
  for (int i = 0; i <= 720; ++i) {
    const double theta = 2 * std::numbers::pi * i / 720;
    c.profile.theta.push_back(theta);
    c.profile.r.push_back(0.2 * std::cos(theta) +
                          std::sqrt(1.85 * 1.85 - 0.04 * std::pow(std::sin(theta), 2)));
    c.profile.line.push_back(static_cast<std::size_t>(i) + 2);
  }
  MachineGeometry g;
  g.rotorRadius = 1.64;
  g.vaneThickness = 0.04;
  g.tipRadius = 0.1;
  g.axialLength = 0.5;
  c.settings.machine = g;
  return c;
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

double column(const std::vector<std::vector<std::string>>& rows, std::size_t row, const std::string& name) {
  // The header names each column's unit after its name: "vane0_offset [m]".
  const auto& header = rows.at(0);
  const auto at = std::find_if(header.begin(), header.end(), [&](const std::string& h) {
    return h == name || h.rfind(name + " [", 0) == 0;
  });
  if (at == header.end()) throw std::runtime_error("no column " + name);
  return std::stod(rows.at(row).at(static_cast<std::size_t>(at - header.begin())));
}

// At rotor angle 0 vane 0 sits at the largest radius, 2.05: it stands still, at the acceleration
// -omega^2 (e + e^2 / Rs) = -21873.18, square to the stator, its tip sliding at omega 2.05. The three
// chambers whose middles lie between 0 and 180 degrees discharge.
TEST(RunTable, VaneMotionAndChambersPerStep) {
  TempCase temp;
  const Case c = machineCase(temp.root());
  RunOutputs outputs(c, temp.root() / "output");
  outputs.record(0, 0.0, c.mesh.points);
  outputs.finish();

  const auto vanes = csvRows(outputs.tablePath());
  ASSERT_EQ(vanes.size(), 2u);
  // Eight per vane, and for a machine's case each tip's contact and each vane's balance.
  EXPECT_EQ(vanes[0].size(), 3u + 6 * 8 + 6 * 3 + 6 * 4);
  EXPECT_EQ(vanes[1].size(), vanes[0].size());  // the vanes without a tip leave their columns empty
  EXPECT_NEAR(column(vanes, 1, "vane0_velocity"), 0.0, 1e-9);
  EXPECT_NEAR(column(vanes, 1, "vane0_acceleration"), -21873.18, 1.0);
  EXPECT_NEAR(column(vanes, 1, "vane0_pressure_angle"), 0.0, 1e-9);
  EXPECT_NEAR(column(vanes, 1, "vane0_sliding_speed"), machine::kRotorSpeed * 2.05, 1e-6);

  const auto chambers = csvRows(outputs.chamberTablePath());
  ASSERT_EQ(chambers.size(), 2u);
  ASSERT_EQ(chambers[0].size(), 3u + 6 * 3 + 1);
  double delivered = 0, volume = 0;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const std::string name = "chamber" + std::to_string(k);
    const double port = column(chambers, 1, name + "_port");
    EXPECT_EQ(port, k < 3 ? 1.0 : 0.0) << name;
    if (port == 1.0) delivered -= column(chambers, 1, name + "_rate");
    volume += column(chambers, 1, name + "_volume");
  }
  EXPECT_NEAR(column(chambers, 1, "delivery_flow"), delivered, 1e-6);
  EXPECT_GT(delivered, 0.0);
  // The annulus pi (1.85^2 - 1.64^2) less six exposed vanes of about 0.04 (r - 0.002 - 1.64) each.
  EXPECT_NEAR(volume, 0.5 * (std::numbers::pi * (1.85 * 1.85 - 1.64 * 1.64) - 0.04 * (6 * 1.848 - 6 * 1.642)),
              2e-3);

  const auto revolution = csvRows(outputs.revolutionPath());
  ASSERT_GT(revolution.size(), 3601u);
  EXPECT_EQ(revolution[0].size(), 1u + 6 + 1);
  EXPECT_EQ(column(revolution, 1, "rotor_angle"), 0.0);
  EXPECT_NEAR(column(revolution, revolution.size() - 1, "rotor_angle"), 360.0, 1e-9);  // degrees
}

// A machine whose chambers have no volume a double holds (a hand-edited axial length of 1e308): the run
// stops at the first step, after its rows, rather than answering infinities.
TEST(RunTable, StopsOnChamberAnswersThatAreNotFiniteNumbers) {
  TempCase temp;
  Case c = machineCase(temp.root());
  c.settings.machine->axialLength = 1e308;
  RunOutputs outputs(c, temp.root() / "output");
  try {
    outputs.record(0, 0.0, c.mesh.points);
    FAIL() << "record accepted chambers of axial length 1e308";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("step 0, time 0: chamber 0's volume or rate is not a finite "
                                                "number (volume "));
    EXPECT_THAT(e.what(), ::testing::EndsWith(" m3/s); the run is stopped"));
  }
  EXPECT_EQ(csvRows(outputs.chamberTablePath()).size(), 2u);
  EXPECT_EQ(csvRows(outputs.tablePath()).size(), 2u);
}

// 2 z L [e sin(pi/z) S(pi/z) + Rs^2 asin(e sin(pi/z) / Rs)] - 2 z t L e cos(pi/z) = 2.177349 per
// revolution; the ripple of the 0.04 vanes is close to the thin ones' 14.17 %.
TEST(RunTable, SummaryAnswersForTheMachine) {
  TempCase temp;
  const Case c = machineCase(temp.root());
  RunOutputs outputs(c, temp.root() / "output");
  outputs.record(0, 0.0, c.mesh.points);
  const std::vector<std::string> lines = outputs.summary();
  ASSERT_EQ(lines.size(), 3u);
  // In cm3 and m3: the case is in metres.
  EXPECT_THAT(lines[0], ::testing::HasSubstr("Displacement per revolution: 2177"));
  EXPECT_THAT(lines[0], ::testing::HasSubstr(" cm3 (2.1773"));
  EXPECT_THAT(lines[1], ::testing::ContainsRegex("ripple 14\\.[0-9][0-9] %"));
  EXPECT_THAT(lines[2], ::testing::HasSubstr("stator over the run: 0.4474"));
  EXPECT_THAT(lines[2], ::testing::HasSubstr("(vane 0, step 0)"));
}

TEST(RunTable, ChamberPictureWithAndWithoutTorque) {
  TempCase temp;
  const Case c = machineCase(temp.root());
  {
    RunOutputs outputs(c, temp.root() / "output");
    outputs.record(0, 0.0, c.mesh.points);
    outputs.finish();
    EXPECT_THAT(readFile(outputs.chamberPicturePath()), ::testing::HasSubstr("no torque recorded"));
  }
  RunOutputs outputs(c, temp.root() / "output2");
  outputs.record(0, 0.0, c.mesh.points);
  // Far more samples than a line may hold.
  for (long s = 0; s < 100000; ++s)
    outputs.recordTorque(s, 1e-3 * static_cast<double>(s), std::sin(1e-3 * s));
  outputs.finish();
  const std::string svg = readFile(outputs.chamberPicturePath());
  EXPECT_THAT(svg, ::testing::Not(::testing::HasSubstr("no torque recorded")));
  EXPECT_THAT(svg, ::testing::HasSubstr("steps 0 to 99999"));
  EXPECT_LT(svg.size(), 500000u);
}

// A case drawn by hand has no machine: no chamber files, no machine lines in the summary.
TEST(RunTable, NoChambersWithoutAMachine) {
  TempCase temp;
  const Case c = roundStatorCase(temp.root());
  RunOutputs outputs(c, temp.root() / "output");
  outputs.record(0, 0.0, c.mesh.points);
  outputs.finish();
  EXPECT_FALSE(outputs.hasChambers());
  EXPECT_FALSE(std::filesystem::exists(outputs.chamberTablePath()));
  EXPECT_FALSE(std::filesystem::exists(outputs.chamberPicturePath()));
  EXPECT_THAT(outputs.summary(), ::testing::ElementsAre(::testing::StartsWith("Smallest gap")));
}

}  // namespace
