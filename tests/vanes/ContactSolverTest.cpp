#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "plugin.h"
#include "support/Globals.h"
#include "vanes/vanes.h"

namespace {

using std::numbers::pi;

// A stator that is a circle of radius r about the axis.
LookupTable circle(double r) {
  LookupTable t;
  t.xValues = {0.0, 2 * pi};
  t.yValues = {r, r};
  t.rangeMode = 2;
  return t;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Po = (1, 0) inside the circle of radius 2 about the axis.
class Misalignment : public ::testing::Test {
 protected:
  LookupTable stator = circle(2.0);
  Func vane{0.0, 0.0, 1.0, &stator};
};

TEST_F(Misalignment, IsTheSineFromTheLineOfTravelToTheContourPoint) {
  // Contour point (0, 2): the vector from Po is (-1, 2).
  EXPECT_NEAR(vane(pi / 2), 2 / std::sqrt(5.0), 1e-15);
  EXPECT_NEAR(vane(-pi / 2), -2 / std::sqrt(5.0), 1e-15);
  // Ahead of Po and behind it on the radial line.
  EXPECT_EQ(vane(0.0), 0.0);
  EXPECT_NEAR(vane(pi), 0.0, 1e-15);
  // The table wraps the angle.
  EXPECT_NEAR(vane(pi / 2 + 6 * pi), vane(pi / 2), 1e-14);
}

TEST_F(Misalignment, MeasuresFromTheTiltedLine) {
  vane.tilt = pi / 2;  // travelling along +y: the contour point (2, 0) lies square to it
  EXPECT_EQ(vane(0.0), -1.0);
  vane.tilt = pi / 4;
  EXPECT_NEAR(vane(0.0), -std::sin(pi / 4), 1e-15);
}

// The tilted line of travel from Po = (1, 0) meets the circle of radius 2 ahead of Po at the polar angle
// atan2(t sin(tilt), 1 + t cos(tilt)), t = -cos(tilt) + sqrt(cos^2(tilt) + 3).
double contactAngle(double tilt) {
  const double t = -std::cos(tilt) + std::sqrt(std::cos(tilt) * std::cos(tilt) + 3.0);
  return std::atan2(t * std::sin(tilt), 1.0 + t * std::cos(tilt));
}

class Solve : public GlobalsTest {
 protected:
  LookupTable stator = circle(2.0);
  Func vane{0.0, 0.0, 1.0, &stator};
};

class TiltedContact : public Solve, public ::testing::WithParamInterface<double> {};

TEST_P(TiltedContact, ConvergesOnTheContourCrossing) {
  vane.tilt = GetParam();
  const Func before = vane;
  double theta = 0.0;
  EXPECT_EQ(solve(vane, theta, 1e-8), 0);
  EXPECT_NEAR(theta, contactAngle(GetParam()), 1e-7);
  EXPECT_LT(std::abs(vane(theta)), 1e-8);
  // The vane is only read.
  EXPECT_EQ(vane.thetaVane, before.thetaVane);
  EXPECT_EQ(vane.tilt, before.tilt);
  EXPECT_EQ(vane.radius, before.radius);
  EXPECT_EQ(vane.table, before.table);
}

INSTANTIATE_TEST_SUITE_P(Tilts, TiltedContact, ::testing::Values(pi / 4, 0.3, -0.5));

TEST_F(Solve, PrintsEachResidualItTestsOnRankZeroInDebugMode) {
  vane.tilt = pi / 4;
  debug = true;
  double theta = 0.0;
  ::testing::internal::CaptureStdout();
  solve(vane, theta, 1e-8);
  const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
  // Converges after four updates: five residuals tested, the last one below the tolerance.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "F(0)=0.707107");
  EXPECT_THAT(lines[1], ::testing::StartsWith("F(0.5)=0.118"));
  EXPECT_THAT(lines[4], ::testing::MatchesRegex("F\\(0\\.424031\\)=[0-9.]+e-[0-9]+"));
}

TEST_F(Solve, PrintsNothingOutOfDebugModeOrOffRankZero) {
  vane.tilt = pi / 4;
  for (const auto& [debugOn, rank] : {std::pair{false, 0}, std::pair{true, 1}}) {
    debug = debugOn;
    mpiRank = rank;
    double theta = 0.0;
    ::testing::internal::CaptureStdout();
    solve(vane, theta, 1e-8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(Solve, ReturnsAStartAlreadyOnTheRootUnchanged) {
  vane.thetaVane = 1.0;
  vane.radius = 1.60258433;
  debug = true;
  double theta = 1.0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(solve(vane, theta, 1e-8), 0);
  EXPECT_THAT(linesOf(::testing::internal::GetCapturedStdout()),
              ::testing::ElementsAre(::testing::StartsWith("F(1)=")));
  EXPECT_EQ(theta, 1.0);
}

TEST_F(Solve, MakesExactlyEightUpdatesWhenTheToleranceCannotBeMet) {
  vane.tilt = pi / 4;
  debug = true;
  for (const double tol : {0.0, -1.0}) {
    double theta = 0.0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(solve(vane, theta, tol), 8);
    // The residual of the start and of the first seven iterates; the eighth comes back untested.
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()).size(), 8u);
    EXPECT_NEAR(theta, contactAngle(pi / 4), 1e-7);
  }
}

TEST_F(Solve, StopsOnAFlatResidualKeepingTheLastIterate) {
  // With an empty profile every contour point is the axis: |F| is sin(tilt) whatever the angle.
  LookupTable empty;
  Func flat{0.0, 0.5, 1.0, &empty};
  debug = true;
  double theta = 0.3;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(solve(flat, theta, 1e-8), 8);
  EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()).size(), 1u);
  EXPECT_EQ(theta, 0.3);
}

TEST_F(Solve, StopsOnAResidualThatIsNotANumberKeepingTheLastIterate) {
  // The contour passes through Po at its own angle: F is zero over zero there.
  LookupTable throughPo = circle(1.0);
  Func degenerate{0.0, 0.0, 1.0, &throughPo};
  double theta = 0.0;
  EXPECT_TRUE(std::isnan(degenerate(theta)));
  EXPECT_EQ(solve(degenerate, theta, 1e-8), 8);
  EXPECT_EQ(theta, 0.0);
}

}  // namespace
