#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "Bitwise.h"
#include "fsi_user_defined_functions.h"
#include "loads/loads.h"
#include "plugin.h"
#include "reference/Reference.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

// Per-step results of the plug-in, bit for bit against the plain algorithm: random meshes, ID numberings,
// profiles, times and fields, with the awkward values a host can pass (signed zeros, huge coordinates,
// NaN and infinities, vertices on sector edges, repeated registrations).
class StepOracle : public GlobalsTest {
 protected:
  std::mt19937_64 rng{2024};
  reference::State ref;
  std::unique_ptr<TempCase> dir;
  std::string profile;  // the profile file both read at registration

  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

  void newProfile() {
    std::string text = "theta,r\n";
    const int rows = 3 + static_cast<int>(rng() % 40);
    for (int i = 0; i < rows; ++i) {
      const double theta = 2 * std::numbers::pi * i / (rows - 1);
      text += std::to_string(theta) + "," + std::to_string(1.4 + unit()) + "\n";
    }
    if (!dir) dir = std::make_unique<TempCase>();
    dir->writeProfile(text);
    profile = (dir->root() / "case_profile.csv").string();
  }

  double coordinate() {
    switch (rng() % 40) {
      case 0:
        return -0.0;
      case 1:
        return std::numeric_limits<double>::quiet_NaN();
      case 2:
        return std::numeric_limits<double>::infinity();
      case 3:
        return 1e305;
      case 4:
        return -1e-310;
      default:
        return 4 * unit() - 2;
    }
  }

  // A mesh of n vertices, registered in both; returns the IDs as the host numbers them.
  std::vector<unsigned long> registerMesh(int n) {
    std::vector<unsigned long> ids(n);
    std::vector<double> x(n), y(n), z(n);
    for (int i = 0; i < n; ++i) {
      ids[i] = rng() % 3 == 0 ? rng() : 500 + 3 * i;
      if (i > 0 && rng() % 15 == 0) ids[i] = ids[rng() % i];
      x[i] = coordinate();
      y[i] = coordinate();
      z[i] = coordinate();
    }
    std::vector<int> connectivity;
    for (int t = 0; t < 2 * n; ++t)
      for (int k = 0; k < 3; ++k) connectivity.push_back(static_cast<int>(rng() % n));
    zarno_udf_fsi_initialize_surface_mesh(n, ids.data(), x.data(), y.data(), z.data(), 2 * n,
                                          connectivity.data());
    reference::registerSurfaceMesh(ref, profile, n, ids.data(), x.data(), y.data(), z.data(), 2 * n,
                                   connectivity.data());
    return ids;
  }

  void registerBoundary(int boundaryID, unsigned long first, unsigned long count) {
    int status = 1;
    char name[] = "wall";
    zarno_udf_fsi_initialize_boundary(boundaryID, name, first, count, status);
    reference::registerBoundary(ref, boundaryID, name, first, count);
  }

  // The IDs the host passes for a boundary: its vertex set, in some order, a few repeated.
  std::vector<unsigned long> hostOrderOf(int boundaryID) {
    std::vector<unsigned long> ids;
    for (int id : ref.boundaryInfo[boundaryID].vertexSet)
      ids.push_back(static_cast<unsigned int>(id) | (rng() % 2 ? 0x5ul << 32 : 0));
    std::shuffle(ids.begin(), ids.end(), rng);
    if (ids.size() > 2 && rng() % 2) ids[1] = ids[0];
    return ids;
  }

  // Whether every vertex of these IDs can be moved (the plug-in stops on the others, by contract).
  bool movable(const std::vector<unsigned long>& ids) const {
    for (unsigned long id : ids) {
      const int key = static_cast<int>(static_cast<unsigned int>(id));
      if (!ref.idToIndex.contains(key) || !ref.vaneIndex.contains(key)) return false;
      if (static_cast<std::size_t>(ref.idToIndex.at(key)) >= ref.sx.size()) return false;
    }
    return true;
  }

  // Whether every corner of the boundary's facets lies within the coordinate arrays (the plug-in stops on
  // the others, by contract).
  bool integrable(int boundaryID) const {
    if (!ref.boundaryInfo.contains(boundaryID)) return true;
    const BoundaryInfo& record = ref.boundaryInfo.at(boundaryID);
    for (int f = record.firstFacet; f < record.firstFacet + record.facetCount; ++f)
      for (int c : ref.triangles[f])
        if (static_cast<std::size_t>(c) >= ref.mx.size()) return false;
    return true;
  }

  void compareUpdate(int boundaryID, double time, std::vector<unsigned long> ids) {
    const std::size_t n = ids.size();
    std::vector<double> x(n + 1, 7.0), y(n + 1, 7.0), z(n + 1, 7.0), rx(n + 1, 7.0), ry(n + 1, 7.0),
        rz(n + 1, 7.0);
    int status1 = 3, status2 = 4;
    testing::internal::CaptureStdout();
    zarno_udf_fsi_get_updated_vertices(boundaryID, time, ids.data(), x.data(), y.data(), z.data(), nullptr,
                                       nullptr, nullptr, status1, status2);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string expected =
        reference::updateVertices(ref, boundaryID, time, ids.data(), rx.data(), ry.data(), rz.data());
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(status1, 0);
    EXPECT_EQ(status2, 0);
    EXPECT_EQ(bits(x), bits(rx)) << "time " << time;
    EXPECT_EQ(bits(y), bits(ry)) << "time " << time;
    EXPECT_EQ(bits(z), bits(rz)) << "time " << time;
  }

  void compareLoad(int boundaryID, const std::vector<unsigned long>& ids, const char* field) {
    std::vector<double> values(ids.size());
    for (double& v : values) v = rng() % 50 == 0 ? -0.0 : 1e5 * unit() - 2e4;
    int status = 2;
    testing::internal::CaptureStdout();
    zarno_udf_fsi_set_load(boundaryID, const_cast<char*>(field), 12345,
                           const_cast<unsigned long*>(ids.data()), values.data(), status);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string expected = reference::setLoad(ref, boundaryID, field, ids.data(), values.data());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, expected);
  }

  void expectSameGlobals() {
    EXPECT_EQ(idToIndex, ref.idToIndex);
    EXPECT_EQ(indexToID, ref.indexToID);
    EXPECT_EQ(vaneIndex, ref.vaneIndex);
    ASSERT_EQ(boundaryFieldValues.size(), ref.boundaryFieldValues.size());
    for (const auto& [name, values] : ref.boundaryFieldValues) {
      const auto& mine = boundaryFieldValues.at(name);
      ASSERT_EQ(mine.size(), values.size()) << name;
      for (const auto& [id, v] : values) EXPECT_EQ(bits({mine.at(id)}), bits({v})) << name << " " << id;
    }
    EXPECT_EQ(bits({errFunc.thetaVane, errFunc.tilt, errFunc.radius}),
              bits({ref.errFunc.thetaVane, ref.errFunc.tilt, ref.errFunc.radius}));
    EXPECT_EQ(errFunc.table == &offsetTable, ref.errFunc.table == &ref.offsetTable);
    EXPECT_EQ(bits(offsetTable.xValues), bits(ref.offsetTable.xValues));
    EXPECT_EQ(bits(offsetTable.yValues), bits(ref.offsetTable.yValues));
    EXPECT_EQ(offsetTable.rangeMode, ref.offsetTable.rangeMode);
    ASSERT_EQ(boundaryInfo.size(), ref.boundaryInfo.size());
    for (const auto& [id, record] : ref.boundaryInfo) {
      const BoundaryInfo& mine = boundaryInfo.at(id);
      EXPECT_EQ(mine.name, record.name) << id;
      EXPECT_EQ(mine.firstFacet, record.firstFacet) << id;
      EXPECT_EQ(mine.facetCount, record.facetCount) << id;
      EXPECT_EQ(mine.vertexSet, record.vertexSet) << id;
    }
  }
};

TEST_F(StepOracle, PositionsLinesAndGlobalsMatchThePlainAlgorithm) {
  int updates = 0, loads = 0;
  for (int round = 0; round < 6; ++round) {
    newProfile();
    const int n = 50 + static_cast<int>(rng() % 400);
    registerMesh(n);
    const unsigned long facets = ref.triangles.size();
    for (int b = 0; b < 3; ++b) {
      const unsigned long first = rng() % facets;
      registerBoundary(b, first, rng() % (facets - first + 1));
    }
    for (int step = 0; step < 6; ++step) {
      const int b = static_cast<int>(rng() % 4);  // 3: never registered
      const std::vector<unsigned long> ids = hostOrderOf(b);
      const double time = step == 0 ? 0.0 : step == 1 ? 1e3 * unit() : unit() * 0.05 - 0.01;
      if (movable(ids)) {
        ++updates;
        compareUpdate(b, time, ids);
        compareUpdate(b, time + 1e-4, ids);  // the same host order again, now resolved
      }
      if (integrable(b)) {
        ++loads;
        compareLoad(b, ids, step % 2 ? "p" : "wall shear");
      }
    }
    expectSameGlobals();
  }
  // The random cases must reach both paths often enough to mean something.
  EXPECT_GE(updates, 6);
  EXPECT_GE(loads, 12);
}

// A well-formed machine: every vertex movable, so the fast paths are taken on every call.
TEST_F(StepOracle, SixVaneMeshOverManySteps) {
  newProfile();
  const int n = 3000;
  std::vector<unsigned long> ids(n);
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) {
    const double phi = (i % 6) * std::numbers::pi / 3 + 0.4 * (unit() - 0.5);
    const double r = 1.2 + 0.4 * unit();
    ids[i] = 977ul * (n - i) + 13;
    x[i] = r * std::cos(phi);
    y[i] = r * std::sin(phi);
    z[i] = unit();
  }
  std::vector<int> connectivity;
  for (int t = 0; t + 2 < n; ++t) connectivity.insert(connectivity.end(), {t, t + 1, t + 2});
  zarno_udf_fsi_initialize_surface_mesh(n, ids.data(), x.data(), y.data(), z.data(), n - 2,
                                        connectivity.data());
  reference::registerSurfaceMesh(ref, profile, n, ids.data(), x.data(), y.data(), z.data(), n - 2,
                                 connectivity.data());
  registerBoundary(7, 0, n - 2);
  const std::vector<unsigned long> order = hostOrderOf(7);
  // More field names than the plug-in keeps resolved, so that some are dropped and found again.
  const std::vector<std::string> fields = {"p",   "T", "tau_x", "tau_y", "tau_z", "q",
                                           "rho", "k", "omega", "nut",   "h"};
  for (int step = 0; step < 40; ++step) {
    compareUpdate(7, step * 1e-3 + 5.0 * (step % 3), order);
    compareLoad(7, order, fields[(step * 7) % fields.size()].c_str());
  }
  expectSameGlobals();
}

}  // namespace
