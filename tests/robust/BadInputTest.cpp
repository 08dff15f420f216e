// Host data that is legal but hostile to arithmetic: times, coordinates, field values and profile numbers
// that are not finite or near overflow. Every call returns its defined result, or stops at its check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "contract.h"
#include "fsi_user_defined_functions.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

using ::testing::HasSubstr;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kProfile = "theta,r\n0,2\n3.141592653589793,3\n6.283185307179586,2\n";
constexpr int kBoundary = 4;

// One triangle per vane, in the middle of its sector, as one boundary.
class HostileNumbers : public GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    folder = std::make_unique<TempCase>(kProfile);
  }
  void TearDown() override {
    folder.reset();
    GlobalsTest::TearDown();
  }

  void mesh(std::vector<double> x, std::vector<double> y, std::vector<double> z) {
    ids.clear();
    for (std::size_t i = 0; i < x.size(); ++i) ids.push_back(10 + i);
    std::vector<int> corners;
    for (int i = 0; i + 2 < static_cast<int>(x.size()); i += 3)
      corners.insert(corners.end(), {i, i + 1, i + 2});
    zarno_udf_fsi_initialize_surface_mesh(x.size(), ids.data(), x.data(), y.data(), z.data(),
                                          corners.size() / 3, corners.data());
    int status = -1;
    zarno_udf_fsi_initialize_boundary(kBoundary, const_cast<char*>("b"), 0, corners.size() / 3, status);
    ASSERT_EQ(status, 0);
  }

  // Three vertices at radius 1.5 around each of the six vane axes.
  void sixVanes() {
    std::vector<double> x, y, z;
    for (int k = 0; k < 6; ++k)
      for (double d : {-0.2, 0.0, 0.2}) {
        x.push_back(1.5 * std::cos(k * 1.0471975511965976 + d));
        y.push_back(1.5 * std::sin(k * 1.0471975511965976 + d));
        z.push_back(d);
      }
    mesh(x, y, z);
  }

  struct Moved {
    std::vector<double> x, y, z;
    int status1 = -1, status2 = -1;
  };
  Moved move(double time) {
    Moved m;
    m.x.assign(ids.size(), -7.0);
    m.y = m.z = m.x;
    zarno_udf_fsi_get_updated_vertices(kBoundary, time, ids.data(), m.x.data(), m.y.data(), m.z.data(),
                                       nullptr, nullptr, nullptr, m.status1, m.status2);
    return m;
  }

  std::string load(std::vector<double> values) {
    int status = -1;
    ::testing::internal::CaptureStdout();
    zarno_udf_fsi_set_load(kBoundary, const_cast<char*>("p"), values.size(), ids.data(), values.data(),
                           status);
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    return line;
  }

  std::unique_ptr<TempCase> folder;
  std::vector<unsigned long> ids;
};

// A time that is not finite, or whose rotor angle (314.159... times the time) overflows, gives no rotor
// angle: every coordinate comes back as NaN, and both statuses 0.
TEST_F(HostileNumbers, TimeThatIsNotFiniteGivesNaNPositions) {
  sixVanes();
  for (double time : {kNaN, kInf, -kInf, std::numeric_limits<double>::max()}) {
    const Moved m = move(time);
    EXPECT_EQ(m.status1, 0);
    EXPECT_EQ(m.status2, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(std::isnan(m.x[i]) && std::isnan(m.y[i]) && std::isnan(m.z[i])) << time << ", vertex " << i;
    }
  }
}

// Huge times are angles like any other: the profile query is reduced by whole periods, the vanes stay on
// the stator and z keeps its value.
TEST_F(HostileNumbers, HugeTimesGiveFinitePositions) {
  sixVanes();
  for (double time : {1e17, 1e300, -1e300}) {
    const Moved m = move(time);
    EXPECT_EQ(m.status1, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(std::isfinite(m.x[i]) && std::isfinite(m.y[i])) << time << ", vertex " << i;
      EXPECT_LT(std::hypot(m.x[i], m.y[i]), 3.0) << time << ", vertex " << i;  // inside the widest stator
      EXPECT_NEAR(m.z[i], sz[i], 1e-15) << time << ", vertex " << i;
    }
  }
}

// Field values are stored as they come; an integral that is not finite is reported as "%f" prints it.
TEST_F(HostileNumbers, FieldValuesThatAreNotFiniteAreReportedAsSuch) {
  sixVanes();
  const std::string nanLine = "Area integral of p = -?nan, -?nan, -?nan\n";
  EXPECT_THAT(load(std::vector<double>(ids.size(), kNaN)), ::testing::MatchesRegex(nanLine));
  // The facets lie across z: the integral's z component is the infinite one, x and y are 0 times infinity.
  EXPECT_THAT(load(std::vector<double>(ids.size(), kInf)),
              ::testing::MatchesRegex("Area integral of p = -?nan, -?nan, -?inf\n"));
  // Finite values whose sum overflows.
  EXPECT_THAT(load(std::vector<double>(ids.size(), 1e308)),
              ::testing::MatchesRegex("Area integral of p = -?nan, -?nan, -?inf\n"));
  EXPECT_TRUE(std::isnan(boundaryFieldValues["p"].at(10)) || std::isfinite(boundaryFieldValues["p"].at(10)));
}

// Stream extraction decides every profile number: "nan" and "inf" are not numbers to it (0.0), and a number
// beyond the range of doubles reads as the largest double of its sign.
TEST_F(HostileNumbers, ProfileNumbersOutOfRangeReadAsZeroOrTheLargestDouble) {
  folder->writeProfile("theta,r\nnan,inf\n1e999,-1e999\n");
  const LookupTable t((folder->root() / "case_profile.csv").string());
  const double max = std::numeric_limits<double>::max();
  EXPECT_EQ(t.xValues, (std::vector<double>{0.0, max}));
  EXPECT_EQ(t.yValues, (std::vector<double>{0.0, -max}));

  // The vanes of such a stator still move, by whatever the profile says.
  sixVanes();
  const Moved m = move(0.001);
  EXPECT_EQ(m.status1, 0);
  EXPECT_EQ(m.status2, 0);
}

struct Coordinates {
  const char* name;
  double x, y, z;
};

class NonFiniteCoordinateDeathTest : public HostileNumbers,
                                     public ::testing::WithParamInterface<Coordinates> {};

// A vertex with a coordinate that is not finite lies in no vane sector: it gets no vane, its facet's
// integral is NaN, and moving it stops at the vane check.
TEST_P(NonFiniteCoordinateDeathTest, HasNoVaneAndStopsTheUpdate) {
  const Coordinates c = GetParam();
  mesh({c.x, 1.5, 1.5}, {c.y, 0.1, -0.1}, {c.z, 0.0, 0.0});
  EXPECT_FALSE(vaneIndex.contains(10));
  EXPECT_TRUE(vaneIndex.contains(11));
  EXPECT_THAT(load({1.0, 2.0, 3.0}), ::testing::MatchesRegex("Area integral of p = -?nan, -?nan, -?nan\n"));
  EXPECT_DEATH(move(0.0),
               HasSubstr(diagnostic("fsi_user_defined_functions.cpp", 654, contract::kGetUpdatedVertices,
                                    "vaneIndex.find(vertexIDs[i]) != vaneIndex.end()")));
}

INSTANTIATE_TEST_SUITE_P(BadInput, NonFiniteCoordinateDeathTest,
                         ::testing::Values(Coordinates{"InfiniteX", kInf, 0, 0},
                                           Coordinates{"InfiniteY", 0, -kInf, 0},
                                           Coordinates{"InfiniteZ", 1, 0, kInf},
                                           Coordinates{"BothInfinite", -kInf, -kInf, 0},
                                           Coordinates{"NaNX", kNaN, 1, 0}, Coordinates{"NaNY", 1, kNaN, 0},
                                           Coordinates{"NaNZ", 1, 0, kNaN}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
