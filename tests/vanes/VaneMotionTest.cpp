#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

using std::numbers::pi;

constexpr double kR = 1.60258433;  // the vanes' reference radius
constexpr double kOmega = 314.1592653589793;
constexpr int kBoundary = 7;
constexpr double kSentinel = -777.25;

// A stator whose radius climbs linearly from 2 at 0 to 3 at pi and falls back to 2 at 2 pi.
const std::string kRidgeProfile = "theta,r\n0,2\n3.141592653589793,3\n6.283185307179586,2\n";
double ridgeRadius(double theta) {
  const double w = std::fmod(theta, 6.283185307179586);
  return w <= pi ? 2.0 + w / pi : 4.0 - w / pi;
}

std::string circleProfile(double r) {
  return "theta,r\n0," + std::to_string(r) + "\n6.283185307179586," + std::to_string(r) + "\n";
}

double radians(double degrees) {
  return degrees * pi / 180.0;
}

// Six vertices on each vane, two facets per vane; the first of each vane is its tip point, on the vane's
// axis at the reference radius. Positions relative to the vane's axis: angle (degrees), radius and z.
struct Placement {
  double angle, radius, z;
};
constexpr Placement kOnVane[] = {{0, kR, 0.0},    {-20, 1.3, 0.1}, {25, 1.9, -0.2},
                                 {10, 1.0, 0.35}, {-5, 1.75, 0.0}, {0, 0.8, -0.05}};
constexpr int kPerVane = 6;

class VertexUpdate : public GlobalsTest {
 protected:
  // Registers the mesh with the given case_profile.csv (none when empty) and one boundary over all of it.
  void load(const std::string& profile) {
    folder = std::make_unique<TempCase>(profile);
    for (int k = 0; k < 6; ++k)
      for (const Placement& p : kOnVane) {
        const double phi = radians(60.0 * k + p.angle);
        ids.push_back(100 + ids.size());
        vane.push_back(k);
        px.push_back(p.radius * std::cos(phi));
        py.push_back(p.radius * std::sin(phi));
        pz.push_back(p.z);
      }
    std::vector<int> connectivity;
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) connectivity.push_back(i);
    zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), px.data(), py.data(), pz.data(),
                                          ids.size() / 3, connectivity.data());
    int status = -1;
    zarno_udf_fsi_initialize_boundary(kBoundary, const_cast<char*>("vanes"), 0, ids.size() / 3, status);
    ASSERT_EQ(boundaryInfo[kBoundary].vertexSet.size(), ids.size());
  }

  // The host's call: n entries of hostIDs, output arrays with `extra` sentinel entries beyond them.
  struct Moved {
    std::vector<double> x, y, z;
    int status1 = -1, status2 = -1;
  };
  static Moved move(double time, std::vector<unsigned long> hostIDs, std::size_t extra = 0,
                    int boundary = kBoundary) {
    Moved m;
    const std::size_t size = hostIDs.size() + extra;
    m.x.assign(size, kSentinel);
    m.y.assign(size, kSentinel);
    m.z.assign(size, kSentinel);
    std::vector<double> unused(size, kSentinel);
    zarno_udf_fsi_get_updated_vertices(boundary, time, hostIDs.data(), m.x.data(), m.y.data(), m.z.data(),
                                       unused.data(), unused.data(), unused.data(), m.status1, m.status2);
    return m;
  }

  // The registered vertices in reverse order: the host may list them in any order.
  std::vector<unsigned long> hostOrder() const { return {ids.rbegin(), ids.rend()}; }
  std::size_t indexOf(unsigned long id) const { return id - 100; }

  // The rigid rotor rotation of the reference position plus the push of its vane along the vane's axis.
  glm::dvec3 closedForm(std::size_t i, double time, double offset) const {
    const double alpha = kOmega * time;
    const double axis = vane[i] * pi / 3 + alpha;
    return {std::cos(alpha) * px[i] - std::sin(alpha) * py[i] + offset * std::cos(axis),
            std::sin(alpha) * px[i] + std::cos(alpha) * py[i] + offset * std::sin(axis), pz[i]};
  }

  std::unique_ptr<TempCase> folder;
  std::vector<unsigned long> ids;
  std::vector<int> vane;
  std::vector<double> px, py, pz;
};

class OverTime : public VertexUpdate, public ::testing::WithParamInterface<double> {};

TEST_P(OverTime, MovesEveryVertexByTheClosedForm) {
  load(kRidgeProfile);
  const double time = GetParam();
  const std::vector<unsigned long> order = hostOrder();
  const Moved m = move(time, order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t v = indexOf(order[i]);
    const double axis = vane[v] * pi / 3 + kOmega * time;
    const glm::dvec3 expected = closedForm(v, time, ridgeRadius(axis) - kR - 0.002);
    EXPECT_NEAR(m.x[i], expected.x, 1e-9) << "vertex " << order[i];
    EXPECT_NEAR(m.y[i], expected.y, 1e-9) << "vertex " << order[i];
    EXPECT_NEAR(m.z[i], expected.z, 1e-15) << "vertex " << order[i];
  }
  EXPECT_EQ(m.status1, 0);
  EXPECT_EQ(m.status2, 0);
}

// Rest, a fraction of a turn, most of a turn, 25 turns and some 160 turns.
INSTANTIATE_TEST_SUITE_P(Times, OverTime, ::testing::Values(0.0, 0.0013, 0.0173, 0.5, 3.21));

TEST_F(VertexUpdate, PutsEachTipTheClearanceInsideTheStatorAtRest) {
  load(kRidgeProfile);
  const Moved m = move(0.0, ids);
  for (int k = 0; k < 6; ++k) {
    const std::size_t tip = k * kPerVane;
    const double r = ridgeRadius(k * pi / 3) - 0.002;
    EXPECT_NEAR(m.x[tip], r * std::cos(k * pi / 3), 1e-12) << "vane " << k;
    EXPECT_NEAR(m.y[tip], r * std::sin(k * pi / 3), 1e-12) << "vane " << k;
  }
}

TEST_F(VertexUpdate, WritesOnlyTheBoundarysEntries) {
  load(kRidgeProfile);
  const Moved m = move(0.0013, ids, 4);
  for (std::size_t i = ids.size(); i < m.x.size(); ++i) {
    EXPECT_EQ(m.x[i], kSentinel);
    EXPECT_EQ(m.y[i], kSentinel);
    EXPECT_EQ(m.z[i], kSentinel);
  }
  EXPECT_NE(m.x[ids.size() - 1], kSentinel);
}

TEST_F(VertexUpdate, KeysVerticesByTheLow32BitsOfTheirIDs) {
  load(kRidgeProfile);
  std::vector<unsigned long> tagged = ids;
  for (std::size_t i = 0; i < tagged.size(); ++i) tagged[i] |= static_cast<unsigned long>(i + 1) << 32;
  const Moved plain = move(0.0173, ids);
  const Moved high = move(0.0173, tagged);
  EXPECT_EQ(high.x, plain.x);
  EXPECT_EQ(high.y, plain.y);
  EXPECT_EQ(high.z, plain.z);
}

TEST_F(VertexUpdate, GivesARepeatedIDTheSamePositionAndARepeatedCallTheSameAnswer) {
  load(kRidgeProfile);
  std::vector<unsigned long> order = ids;
  order[5] = order[0];
  const Moved m = move(0.0042, order);
  EXPECT_EQ(m.x[5], m.x[0]);
  EXPECT_EQ(m.y[5], m.y[0]);
  EXPECT_EQ(m.z[5], m.z[0]);
  const Moved again = move(0.0042, order);
  EXPECT_EQ(again.x, m.x);
  EXPECT_EQ(again.y, m.y);
}

TEST_F(VertexUpdate, MovesNothingOfAnUnregisteredBoundary) {
  load(kRidgeProfile);
  const Moved m = move(0.0013, {}, 3, 99);
  EXPECT_THAT(m.x, ::testing::Each(kSentinel));
  EXPECT_THAT(m.y, ::testing::Each(kSentinel));
  EXPECT_THAT(m.z, ::testing::Each(kSentinel));
  EXPECT_EQ(m.status1, 0);
  EXPECT_EQ(m.status2, 0);
  ASSERT_TRUE(boundaryInfo.contains(99));
  EXPECT_TRUE(boundaryInfo[99].vertexSet.empty());
}

TEST_F(VertexUpdate, UsesOnlyTheLow32BitsOfTheBoundaryNumber) {
  load(kRidgeProfile);
  const Moved plain = move(0.0013, ids);
  Moved high;
  high.x = high.y = high.z = std::vector<double>(ids.size(), kSentinel);
  zarno_udf_fsi_get_updated_vertices((1ul << 32) | kBoundary, 0.0013, ids.data(), high.x.data(),
                                     high.y.data(), high.z.data(), nullptr, nullptr, nullptr, high.status1,
                                     high.status2);
  EXPECT_EQ(high.x, plain.x);
  EXPECT_EQ(high.y, plain.y);
}

TEST_F(VertexUpdate, LeavesTheSolverHoldingTheLastVane) {
  load(kRidgeProfile);
  move(0.0013, ids);
  EXPECT_EQ(errFunc.thetaVane, 1.0471975511965976 * 5 + kOmega * 0.0013);
  EXPECT_EQ(errFunc.tilt, 0.0);
  EXPECT_EQ(errFunc.radius, kR);
  EXPECT_EQ(errFunc.table, &offsetTable);
}

// The push is the distance from Po to the stator less the clearance, whichever side of Po the stator is.
struct OffsetCase {
  const char* name;
  std::string profile;
  double offset;
};

class Offsets : public VertexUpdate, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(Offsets, PushEveryVertexOfAVaneAlike) {
  load(GetParam().profile);
  const std::vector<unsigned long> order = hostOrder();
  const Moved m = move(0.0041, order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const glm::dvec3 expected = closedForm(indexOf(order[i]), 0.0041, GetParam().offset);
    EXPECT_NEAR(m.x[i], expected.x, 1e-12) << "vertex " << order[i];
    EXPECT_NEAR(m.y[i], expected.y, 1e-12) << "vertex " << order[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Stators, Offsets,
                         ::testing::Values(OffsetCase{"Outside", circleProfile(2.5), 2.5 - kR - 0.002},
                                           // Within the clearance of Po: the vanes are drawn in.
                                           OffsetCase{"WithinTheClearance", circleProfile(1.603584),
                                                      1.603584 - kR - 0.002},
                                           // Inside Po: still a distance, so an outward push.
                                           OffsetCase{"InsidePo", circleProfile(1.0), kR - 1.0 - 0.002},
                                           // No profile: every contact point is the axis.
                                           OffsetCase{"NoProfile", "", kR - 0.002}),
                         [](const auto& info) { return std::string(info.param.name); });

// At rest, on a circle of radius 2 about the axis. Each vane's start is its exact contact angle, so the solve
// tests one residual, the rounding residue of the root, and makes no update.
const char* const kRestDiagnostics = R"(Determining vane offsets
  Vane 0
    Po dvec4(1.602584, 0.000000, 0.000000, 1.000000)
    theta_vane 0
F(0)=0
    theta_r 0
    Pc dvec4(2.000000, 0.000000, 0.000000, 1.000000)
  Vane 1
    Po dvec4(0.801292, 1.387879, 0.000000, 1.000000)
    theta_vane 60
F(1.0472)=0
    theta_r 60
    Pc dvec4(1.000000, 1.732051, 0.000000, 1.000000)
  Vane 2
    Po dvec4(-0.801292, 1.387879, 0.000000, 1.000000)
    theta_vane 120
F(2.0944)=1.3968e-16
    theta_r 120
    Pc dvec4(-1.000000, 1.732051, 0.000000, 1.000000)
  Vane 3
    Po dvec4(-1.602584, 0.000000, 0.000000, 1.000000)
    theta_vane 180
F(3.14159)=1.55076e-32
    theta_r 180
    Pc dvec4(-2.000000, 0.000000, 0.000000, 1.000000)
  Vane 4
    Po dvec4(-0.801292, -1.387879, 0.000000, 1.000000)
    theta_vane 240
F(4.18879)=6.98402e-17
    theta_r 240
    Pc dvec4(-1.000000, -1.732051, 0.000000, 1.000000)
  Vane 5
    Po dvec4(0.801292, -1.387879, 0.000000, 1.000000)
    theta_vane 300
F(5.23599)=1.3968e-16
    theta_r 300
    Pc dvec4(1.000000, -1.732051, 0.000000, 1.000000)
)";

TEST_F(VertexUpdate, PrintsTheVaneDiagnosticsOnRankZeroInDebugMode) {
  load(circleProfile(2.0));
  debug = true;
  // The lines keep their own number format, whatever the host has set on the stream.
  const std::ios::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision();
  std::cout << std::fixed << std::setprecision(2);
  ::testing::internal::CaptureStdout();
  move(0.0, ids);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  std::cout.flags(flags);
  std::cout.precision(precision);
  EXPECT_EQ(printed, kRestDiagnostics);
}

TEST_F(VertexUpdate, PrintsTheVaneDiagnosticsForAnEmptyBoundaryToo) {
  load(circleProfile(2.0));
  debug = true;
  ::testing::internal::CaptureStdout();
  move(0.0, {}, 0, 99);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kRestDiagnostics);
}

TEST_F(VertexUpdate, PrintsNothingOutOfDebugModeOrOffRankZero) {
  load(kRidgeProfile);
  for (const auto& [debugOn, rank] : {std::pair{false, 0}, std::pair{true, 1}}) {
    debug = debugOn;
    mpiRank = rank;
    ::testing::internal::CaptureStdout();
    move(0.0013, ids);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
}

// Contract breaches by the host, and the stop for an index the current mesh does not hold.
using VertexUpdateDeathTest = VertexUpdate;

std::string updateDiagnostic(unsigned line, const std::string& condition) {
  return diagnostic(
      "fsi_user_defined_functions.cpp", line,
      "void zarno_udf_fsi_get_updated_vertices(unsigned long, double, unsigned long *, double *, double *, "
      "double *, double *, double *, double *, int &, int &)",
      condition);
}

TEST_F(VertexUpdateDeathTest, StopsOnAnUnregisteredVertex) {
  load(kRidgeProfile);
  std::vector<unsigned long> order = ids;
  order[3] = 5000;
  EXPECT_DEATH(move(0.0, order), ::testing::HasSubstr(updateDiagnostic(
                                     652, "idToIndex.find(vertexIDs[i]) != idToIndex.end()")));
}

TEST_F(VertexUpdateDeathTest, StopsOnAVertexWithoutAVane) {
  load(kRidgeProfile);
  // A coordinate that is not a number lies in no sector; the boundary is registered before its turn comes.
  const unsigned long lost = 1;
  const double nan = std::nan("");
  const int corners[3] = {0, 0, 0};
  zarno_udf_fsi_initialize_surface_mesh(1, const_cast<unsigned long*>(&lost), const_cast<double*>(&nan),
                                        const_cast<double*>(&nan), const_cast<double*>(&nan), 1,
                                        const_cast<int*>(corners));
  int status = -1;
  zarno_udf_fsi_initialize_boundary(8, const_cast<char*>("lost"), ids.size() / 3, 1, status);
  std::vector<unsigned long> order{lost};
  EXPECT_DEATH(move(0.0, order, 0, 8), ::testing::HasSubstr(updateDiagnostic(
                                           654, "vaneIndex.find(vertexIDs[i]) != vaneIndex.end()")));
}

// A vane number the host wrote that no vane has, once the host has also changed vaneIndex's size (so that
// the update reads the map): there is no offset to push by.
TEST_F(VertexUpdateDeathTest, StopsOnAVaneNumberNoVaneHas) {
  load(kRidgeProfile);
  vaneIndex[static_cast<int>(ids[2])] = 6;
  vaneIndex[-12345] = 0;
  EXPECT_DEATH(move(0.0, ids), ::testing::HasSubstr(updateDiagnostic(
                                   655, "vaneIndex[vertexIDs[i]] >= 0 && vaneIndex[vertexIDs[i]] < 6")));
}

TEST_F(VertexUpdateDeathTest, StopsOnAVertexOutsideTheCurrentMesh) {
  load(kRidgeProfile);
  // A second, smaller registration keeps the first one's IDs, now pointing past the coordinate arrays.
  std::vector<unsigned long> fewer{9001, 9002, 9003};
  std::vector<double> c{1.0, 1.1, 1.2};
  zarno_udf_fsi_initialize_surface_mesh(fewer.size(), fewer.data(), c.data(), c.data(), c.data(), 0, nullptr);
  EXPECT_DEATH(move(0.0, ids),
               ::testing::HasSubstr(updateDiagnostic(653, "idToIndex[vertexIDs[i]] < sx.size()")));
}

}  // namespace
