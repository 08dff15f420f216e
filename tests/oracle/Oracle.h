// The plug-in beside the plain reference: every call made on both, every result and global compared bit
// for bit.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

#include "Bitwise.h"
#include "fsi_user_defined_functions.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "reference/Reference.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

// The plug-in's coordinate arrays and facets are the reference's, to the bit.
inline void expectSameMeshArrays(const reference::State& ref) {
  EXPECT_EQ(bits(sx), bits(ref.sx));
  EXPECT_EQ(bits(sy), bits(ref.sy));
  EXPECT_EQ(bits(sz), bits(ref.sz));
  EXPECT_EQ(bits(mx), bits(ref.mx));
  EXPECT_EQ(bits(my), bits(ref.my));
  EXPECT_EQ(bits(mz), bits(ref.mz));
  EXPECT_EQ(triangles, ref.triangles);
}

// The plug-in's globals under the names of the reference's State, so that one generic edit applies to both.
struct PluginGlobals {
  std::map<int, BoundaryInfo>& boundaryInfo = ::boundaryInfo;
  std::vector<double>&sx = ::sx, &sy = ::sy, &sz = ::sz, &mx = ::mx, &my = ::my, &mz = ::mz;
  std::map<int, int>&idToIndex = ::idToIndex, &indexToID = ::indexToID, &vaneIndex = ::vaneIndex;
  LookupTable& offsetTable = ::offsetTable;
  std::vector<std::vector<int>>& triangles = ::triangles;
  std::map<std::string, std::map<int, double>>& boundaryFieldValues = ::boundaryFieldValues;
  Func& errFunc = ::errFunc;
  int& mpiRank = ::mpiRank;
  bool& debug = ::debug;
};

// Members are public so that the tables of host edits can reach them.
class OracleTest : public GlobalsTest {
 public:
  std::mt19937_64 rng{2024};
  reference::State ref;
  std::unique_ptr<TempCase> dir;
  std::string profile;  // the profile file both read at registration

  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

  // The same edit of the host's, on the plug-in's globals and on the reference's.
  template <typename Edit>
  void onBoth(Edit edit) {
    PluginGlobals plugin;
    edit(plugin);
    edit(ref);
  }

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

  void registerMeshBoth(std::vector<unsigned long>& ids, std::vector<double>& x, std::vector<double>& y,
                        std::vector<double>& z, std::vector<int>& connectivity) {
    zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(),
                                          connectivity.size() / 3, connectivity.data());
    reference::registerSurfaceMesh(ref, profile, ids.size(), ids.data(), x.data(), y.data(), z.data(),
                                   connectivity.size() / 3, connectivity.data());
  }

  // A random mesh of n vertices, registered in both; returns the IDs as the host numbers them.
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
    registerMeshBoth(ids, x, y, z, connectivity);
    return ids;
  }

  // A well-formed machine of n vertices, registered in both: every vertex in a vane's sector, one strip of
  // facets through all of them in turn, then degenerate facets (a corner repeated) after them. The IDs fall
  // in steps of 977 along the mesh order, or with consecutive, rise in steps of 1 from 40.
  void registerSixVaneMesh(int n, int degenerateFacets = 0, bool consecutive = false) {
    std::vector<unsigned long> ids(n);
    std::vector<double> x(n), y(n), z(n);
    for (int i = 0; i < n; ++i) {
      const double phi = (i % 6) * std::numbers::pi / 3 + 0.4 * (unit() - 0.5);
      const double r = 1.2 + 0.4 * unit();
      ids[i] = consecutive ? 40ul + i : 977ul * (n - i) + 13;
      x[i] = r * std::cos(phi);
      y[i] = r * std::sin(phi);
      z[i] = unit();
    }
    std::vector<int> connectivity;
    for (int t = 0; t + 2 < n; ++t) connectivity.insert(connectivity.end(), {t, t + 1, t + 2});
    for (int t = 0; t < degenerateFacets; ++t) connectivity.insert(connectivity.end(), {t, t, t + 1});
    registerMeshBoth(ids, x, y, z, connectivity);
  }

  void registerBoundary(int boundaryID, unsigned long first, unsigned long count) {
    int status = 1;
    char name[] = "wall";
    zarno_udf_fsi_initialize_boundary(boundaryID, name, first, count, status);
    reference::registerBoundary(ref, boundaryID, name, first, count);
    EXPECT_EQ(status, 0);
  }

  // The IDs the host passes for a boundary: its vertex set, in some order, a few repeated.
  std::vector<unsigned long> hostOrderOf(int boundaryID) {
    return hostOrderOf(ref.boundaryInfo[boundaryID].vertexSet);
  }
  std::vector<unsigned long> hostOrderOf(const std::set<int>& vertexSet) {
    std::vector<unsigned long> ids;
    for (int id : vertexSet) ids.push_back(static_cast<unsigned int>(id) | (rng() % 2 ? 0x5ul << 32 : 0));
    std::shuffle(ids.begin(), ids.end(), rng);
    if (ids.size() > 2 && rng() % 2) ids[1] = ids[0];
    return ids;
  }

  // Whether every vertex of these IDs can be moved (the plug-in stops on the others, by contract).
  bool movable(const std::vector<unsigned long>& ids) const {
    for (unsigned long id : ids) {
      const int key = static_cast<int>(static_cast<unsigned int>(id));
      if (!ref.idToIndex.contains(key) || !ref.vaneIndex.contains(key)) return false;
      const int j = ref.idToIndex.at(key), k = ref.vaneIndex.at(key);
      if (j < 0 || static_cast<std::size_t>(j) >= ref.sx.size()) return false;
      if (static_cast<std::size_t>(j) >= ref.sy.size() || static_cast<std::size_t>(j) >= ref.sz.size())
        return false;
      if (k < 0 || k > 5) return false;
    }
    return true;
  }

  // Whether these facets can be read: within the facet list, each a registered vertex index within the
  // coordinate arrays (the plug-in stops on the others, by contract).
  bool readable(long long first, long long count, const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<double>& z) const {
    if (count <= 0) return true;
    if (first < 0 || first + count > static_cast<long long>(ref.triangles.size())) return false;
    for (long long f = first; f < first + count; ++f) {
      if (ref.triangles[f].size() != 3) return false;
      for (int c : ref.triangles[f])
        if (!ref.indexToID.contains(c) || c < 0 || static_cast<std::size_t>(c) >= x.size() ||
            static_cast<std::size_t>(c) >= y.size() || static_cast<std::size_t>(c) >= z.size())
          return false;
    }
    return true;
  }

  // Whether the boundary's facets can be integrated.
  bool integrable(int boundaryID) const {
    if (!ref.boundaryInfo.contains(boundaryID)) return true;
    const BoundaryInfo& record = ref.boundaryInfo.at(boundaryID);
    return readable(record.firstFacet, record.facetCount, ref.mx, ref.my, ref.mz);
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
    EXPECT_EQ(bits(x), bits(rx)) << "boundary " << boundaryID << ", time " << time;
    EXPECT_EQ(bits(y), bits(ry)) << "boundary " << boundaryID << ", time " << time;
    EXPECT_EQ(bits(z), bits(rz)) << "boundary " << boundaryID << ", time " << time;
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
    EXPECT_EQ(printed, expected) << "boundary " << boundaryID << ", field " << field;
    // The integral itself, to the bit: the line shows only six decimals.
    const glm::dvec3 mine = areaIntegral(boundaryID, field);
    const glm::dvec3 plain = reference::areaIntegral(ref, boundaryID, field);
    EXPECT_EQ(bits({mine.x, mine.y, mine.z}), bits({plain.x, plain.y, plain.z}))
        << "boundary " << boundaryID << ", field " << field;
  }

  // 0: no table, 1: the table of its own state, 2: any other.
  static int tableKind(const void* table, const void* own) {
    return table == nullptr ? 0 : table == own ? 1 : 2;
  }

  void expectSameGlobals() {
    EXPECT_EQ(idToIndex, ref.idToIndex);
    EXPECT_EQ(indexToID, ref.indexToID);
    EXPECT_EQ(vaneIndex, ref.vaneIndex);
    ASSERT_EQ(boundaryFieldValues.size(), ref.boundaryFieldValues.size());
    for (const auto& [name, values] : ref.boundaryFieldValues) {
      ASSERT_TRUE(boundaryFieldValues.contains(name)) << name;
      const auto& mine = boundaryFieldValues.at(name);
      ASSERT_EQ(mine.size(), values.size()) << name;
      for (const auto& [id, v] : values) {
        ASSERT_TRUE(mine.contains(id)) << name << " " << id;
        EXPECT_EQ(bits({mine.at(id)}), bits({v})) << name << " " << id;
      }
    }
    EXPECT_EQ(bits({errFunc.thetaVane, errFunc.tilt, errFunc.radius}),
              bits({ref.errFunc.thetaVane, ref.errFunc.tilt, ref.errFunc.radius}));
    EXPECT_EQ(tableKind(errFunc.table, &offsetTable), tableKind(ref.errFunc.table, &ref.offsetTable));
    EXPECT_EQ(bits(offsetTable.xValues), bits(ref.offsetTable.xValues));
    EXPECT_EQ(bits(offsetTable.yValues), bits(ref.offsetTable.yValues));
    EXPECT_EQ(offsetTable.rangeMode, ref.offsetTable.rangeMode);
    ASSERT_EQ(boundaryInfo.size(), ref.boundaryInfo.size());
    for (const auto& [id, record] : ref.boundaryInfo) {
      ASSERT_TRUE(boundaryInfo.contains(id)) << id;
      const BoundaryInfo& mine = boundaryInfo.at(id);
      EXPECT_EQ(mine.name, record.name) << id;
      EXPECT_EQ(mine.firstFacet, record.firstFacet) << id;
      EXPECT_EQ(mine.facetCount, record.facetCount) << id;
      EXPECT_EQ(mine.vertexSet, record.vertexSet) << id;
    }
  }

  // The registries as well: coordinates, facets and the settings the host may change.
  void expectSameState() {
    expectSameGlobals();
    expectSameMeshArrays(ref);
    EXPECT_EQ(mpiRank, ref.mpiRank);
    EXPECT_EQ(debug, ref.debug);
  }
};
