// The host repeats two of the plug-in's rules to check cases and measure clearances: which vane a vertex
// belongs to, and the stator profile table. Both must agree with the plug-in bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "mesh/mesh.h"
#include "model/Profile.h"
#include "model/Sectors.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/LookupTable.h"

namespace {

double nudged(double v, int ulps) {
  for (int i = 0; i < std::abs(ulps); ++i) v = std::nextafter(v, ulps > 0 ? INFINITY : -INFINITY);
  return v;
}

using PluginVane = GlobalsTest;

TEST_F(PluginVane, IsThePluginsVaneAssignmentAroundEveryEdge) {
  std::vector<double> x, y, z;
  const auto add = [&](double px, double py, double pz) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  };
  for (int k = 0; k < 6; ++k)
    for (double r : {0.3, 1.0, 1.60258433, 2.05, 40.0}) {
      const double edge = std::numbers::pi / 6 + k * std::numbers::pi / 3;
      for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy)
          add(nudged(r * std::cos(edge), dx), nudged(r * std::sin(edge), dy), 0.5);
    }
  for (int degrees = -180; degrees <= 180; ++degrees)
    add(1.7 * std::cos(degrees * std::numbers::pi / 180), 1.7 * std::sin(degrees * std::numbers::pi / 180),
        -1);
  add(0, 0, 0);

  std::vector<unsigned long> ids(x.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = 1 + 2 * i;
  registerSurfaceMesh(x.size(), ids.data(), x.data(), y.data(), z.data(), 0, nullptr);

  int none = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const int id = static_cast<int>(ids[i]);
    const int expected = vaneIndex.contains(id) ? vaneIndex.at(id) : -1;
    EXPECT_EQ(machine::pluginVane(x[i], y[i], z[i]), expected) << "(" << x[i] << ", " << y[i] << ")";
    none += expected < 0;
  }
  EXPECT_GT(none, 0) << "no point fell between the sectors; the edge cases were not reached";
}

TEST(SectorEdge, DistanceIsTheAngleToTheNearestEdge) {
  const auto at = [](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return machine::degrees(machine::distanceFromSectorEdge(2 * std::cos(a), 2 * std::sin(a)));
  };
  EXPECT_NEAR(at(30), 0, 1e-12);
  EXPECT_NEAR(at(-90), 0, 1e-12);
  EXPECT_NEAR(at(0), 30, 1e-12);
  EXPECT_NEAR(at(59), 29, 1e-12);
  EXPECT_NEAR(at(151), 1, 1e-12);
  EXPECT_NEAR(at(180), 30, 1e-12);
}

TEST(ProfileReplica, ReadsTheRowsThePluginReads) {
  const TempCase c("theta,r\n 1.5 , 2.5 \r\n\nword,3\nonly\n4,5,6\n1.5abc,7\n,8\n\t-2e-1\t,\v9e0x\n");
  const auto path = c.root() / "case_profile.csv";
  const LookupTable table(path.string());
  const Profile p = readProfile(path);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.theta, table.xValues);
  EXPECT_EQ(p.r, table.yValues);
  EXPECT_EQ(p.line, (std::vector<std::size_t>{2, 4, 6, 7, 8, 9}));
  EXPECT_FALSE(readProfile(c.root() / "absent.csv").found);
}

TEST(ProfileReplica, ContourRadiusIsThePluginsPeriodicTable) {
  LookupTable table(FSI_SAMPLE_PROFILE);
  table.rangeMode = 2;
  const Profile p = readProfile(FSI_SAMPLE_PROFILE);
  ASSERT_EQ(p.theta.size(), 721u);
  for (double a = -10; a < 20; a += 0.0137) ASSERT_EQ(p.radius(a), table.interpolate(a)) << a;
  for (double a : p.theta) ASSERT_EQ(p.radius(a), table.interpolate(a)) << a;
  for (double a : {-std::numbers::pi, std::numbers::pi, 2 * std::numbers::pi, 1e-300, -0.0})
    ASSERT_EQ(p.radius(a), table.interpolate(a)) << a;
}

// The host finds a query's row by bisection in an ascending table; rows of one angle (a step in the contour)
// and queries that are no number must still land where the plug-in's scan puts them, and a table out of
// order is scanned as the plug-in scans it.
TEST(ProfileReplica, StepsOutOfOrderRowsAndNonNumbersAsThePlugin) {
  for (const char* rows :
       {"0,2\n1,2.1\n1,2.3\n1,2.2\n3,2\n6.283185307179586,2\n", "0,2\n2,2.1\n1,2.3\n6.283185307179586,2\n"}) {
    const TempCase c(std::string("theta,r\n") + rows);
    const auto path = c.root() / "case_profile.csv";
    LookupTable table(path.string());
    table.rangeMode = 2;
    const Profile p = readProfile(path);
    for (double a :
         {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 6.0, -1.0, 7.0, std::nan(""), double(INFINITY), -double(INFINITY)}) {
      const double host = p.radius(a), plugin = table.interpolate(a);
      if (std::isnan(plugin))
        EXPECT_TRUE(std::isnan(host)) << rows << " at " << a;
      else
        EXPECT_EQ(host, plugin) << rows << " at " << a;
    }
  }
}

// Tables far from even steps, where a row guessed from the query's share of the span is many rows off in
// either direction: dense rows at one end, a long run of rows at one angle.
TEST(ProfileReplica, ContourRadiusIsThePluginsInUnevenTables) {
  std::ostringstream first, last, run;
  for (int i = 0; i < 200; ++i) {
    first << 0.001 * i << ',' << 2.0 + 0.001 * i << '\n';
    last << 6.08 + 0.001 * i << ',' << 2.0 + 0.001 * i << '\n';
  }
  for (int i = 0; i < 50; ++i) run << "3," << 2.0 + 0.01 * i << '\n';
  const std::string end = "6.283185307179586,2\n";
  for (const std::string& rows : {first.str() + end, "0,2\n" + last.str() + end, "0,2\n" + run.str() + end}) {
    const TempCase c("theta,r\n" + rows);
    const auto path = c.root() / "case_profile.csv";
    LookupTable table(path.string());
    table.rangeMode = 2;
    const Profile p = readProfile(path);
    ASSERT_TRUE(p.ascending);
    for (double a = -7; a < 14; a += 0.00731) ASSERT_EQ(p.radius(a), table.interpolate(a)) << a;
    for (double a : p.theta) ASSERT_EQ(p.radius(a), table.interpolate(a)) << a;
  }
}

}  // namespace
