// A run stops on what the plug-in returns when it cannot be a position of the machine: a moving vertex at
// coordinates that are not finite, or outside the stator. The step's row of vanes.csv is written first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Case.h"
#include "Machine.h"
#include "Outputs.h"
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
  RunOutputs outputs(c, temp.root() / "output", 1);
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
  RunOutputs outputs(c, temp.root() / "output", 0);
  outputs.record(0, 0.0, c.mesh.points);
  EXPECT_NEAR(outputs.minClearance(), 0.05, 1e-12);
}

}  // namespace
