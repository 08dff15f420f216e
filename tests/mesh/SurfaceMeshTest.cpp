/*
 * Checks what registering a surface mesh leaves in the plug-in's globals: two coordinate copies,
 * the maps between IDs and indices, the facets, the vane of each vertex and the stator profile
 * table. HostMesh gathers flat arrays and passes them either straight to registerSurfaceMesh or
 * through the entry that loads the profile as well. Registrations build on each other: coordinates
 * and profile are replaced, facets are appended, and map entries stay until the same key is
 * written again. The exact sizes expected here therefore need globals that start out empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

// A mesh as the host hands it over: IDs, coordinates and facets in flat arrays.
struct HostMesh {
  // A vertex's index is its position in these arrays, and ids.size() is passed as the length of
  // all four, so they must grow together through add.
  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  // Three vertex indices for each facet, not IDs; the facet count passed on is the size divided by
  // 3.
  std::vector<int> connectivity;

  void add(unsigned long id, double px, double py, double pz = 0.0) {
    ids.push_back(id);
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  }
  void registerIt() {
    registerSurfaceMesh(ids.size(), ids.data(), x.data(), y.data(), z.data(), connectivity.size() / 3,
                        connectivity.data());
  }
  // Through the registration entry, which loads the stator profile with the mesh.
  void enter() {
    zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(),
                                          connectivity.size() / 3, connectivity.data());
  }
};

// n vertices with IDs base + i at distinct positions, and the facets (i, i+1, i+2).
HostMesh strip(int n, unsigned long base, int facets) {
  // strip(5, 100, 3) gives IDs 100 to 104 and facets (0, 1, 2), (1, 2, 3), (2, 3, 4). To keep the
  // indices within the mesh, facets must be at most n - 2.
  HostMesh m;
  for (int i = 0; i < n; ++i) m.add(base + i, 1.0 + i, 0.25 * i, -0.5 * i);
  for (int t = 0; t < facets; ++t) m.connectivity.insert(m.connectivity.end(), {t, t + 1, t + 2});
  return m;
}

class SurfaceMesh : public GlobalsTest {
 protected:
  TempCase dir{"theta,r\n0,2\n3.14,2.5\n6.28,2\n"};
};

// Coordinates are compared with exact equality, so a copy that went through float or through text
// would fail.
TEST_F(SurfaceMesh, KeepsTwoExactCopiesAndInverseIdMaps) {
  HostMesh m = strip(5, 100, 3);
  m.x[1] = 0.1 + 0.2;  // bits that a decimal round trip would not keep
  m.registerIt();

  ASSERT_EQ(sx.size(), 5u);
  for (auto* c : {&sy, &sz, &mx, &my, &mz}) EXPECT_EQ(c->size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sx[i], m.x[i]);
    EXPECT_EQ(mx[i], m.x[i]);
    EXPECT_EQ(sy[i], m.y[i]);
    EXPECT_EQ(my[i], m.y[i]);
    EXPECT_EQ(sz[i], m.z[i]);
    EXPECT_EQ(mz[i], m.z[i]);
    EXPECT_EQ(indexToID.at(i), 100 + i);
    EXPECT_EQ(idToIndex.at(100 + i), i);
  }
  EXPECT_EQ(idToIndex.size(), 5u);
  EXPECT_EQ(indexToID.size(), 5u);
  EXPECT_EQ(triangles, (std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}));
}

// The IDs are 64 bits wide but the maps use int keys: 2^32 + 5 becomes 5, 2^32 - 1 becomes -1, and
// 0xffffffff80000000 becomes the smallest int. IDs that differ only in their upper half would
// share one key. All three vertices lie on the positive x axis, hence vane 0.
TEST_F(SurfaceMesh, KeysOnTheLowThirtyTwoBitsAsASignedInt) {
  HostMesh m;
  m.add((1ul << 32) + 5, 1, 0);
  m.add((1ul << 32) - 1, 2, 0);
  m.add(0xffffffff80000000ul, 3, 0);
  m.registerIt();
  EXPECT_EQ(indexToID, (std::map<int, int>{{0, 5}, {1, -1}, {2, std::numeric_limits<int>::min()}}));
  EXPECT_EQ(idToIndex, (std::map<int, int>{{5, 0}, {-1, 1}, {std::numeric_limits<int>::min(), 2}}));
  EXPECT_EQ(vaneIndex, (std::map<int, int>{{5, 0}, {-1, 0}, {std::numeric_limits<int>::min(), 0}}));
}

TEST_F(SurfaceMesh, RepeatedIdKeepsItsLastPosition) {
  HostMesh m = strip(8, 1, 0);
  // With a repeated ID the two maps are no longer inverse: indices 2 and 7 both give 42, but 42
  // gives only 7.
  m.ids[2] = m.ids[7] = 42;
  m.registerIt();
  EXPECT_EQ(idToIndex.at(42), 7);
  EXPECT_EQ(indexToID.at(2), 42);
  EXPECT_EQ(indexToID.at(7), 42);
}

// Indices 7, -3 and 1000 are kept although the mesh has three vertices, so code that reads
// triangles has to check the range itself.
TEST_F(SurfaceMesh, FacetsAreStoredAsGivenWithoutChecks) {
  HostMesh m = strip(3, 1, 0);
  m.connectivity = {0, 1, 2, 7, -3, 1000};
  m.registerIt();
  EXPECT_EQ(triangles, (std::vector<std::vector<int>>{{0, 1, 2}, {7, -3, 1000}}));
}

TEST_F(SurfaceMesh, EmptyRegistrationStillLoadsTheProfile) {
  HostMesh m = strip(4, 1, 2);
  m.registerIt();
  // Null arrays go with zero counts, so registration must not read through the pointers when there
  // is nothing to copy.
  zarno_udf_fsi_initialize_surface_mesh(0, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  for (auto* c : {&sx, &sy, &sz, &mx, &my, &mz}) EXPECT_TRUE(c->empty());
  EXPECT_EQ(idToIndex.size(), 4u);  // kept from the first registration
  EXPECT_EQ(triangles.size(), 2u);  // unchanged
  EXPECT_EQ(offsetTable.xValues, (std::vector<double>{0, 3.14, 6.28}));
  EXPECT_EQ(offsetTable.rangeMode, 2u);
}

// A second, smaller registration works on what the first one left.
TEST_F(SurfaceMesh, SecondRegistrationOverwritesAndAppends) {
  HostMesh first = strip(20, 1000, 6);
  first.registerIt();
  HostMesh second = strip(10, 2000, 4);
  // The new IDs 2000 to 2009 take indices 0 to 9 in indexToID, while idToIndex keeps the old IDs
  // beside them: 1003 and 2003 both give 3. An old ID such as 1015 still gives 15, past the ten
  // coordinates now stored.
  second.registerIt();

  EXPECT_EQ(sx.size(), 10u);
  EXPECT_EQ(mz.size(), 10u);
  EXPECT_EQ(sx[3], second.x[3]);
  EXPECT_EQ(indexToID.size(), 20u);
  EXPECT_EQ(indexToID.at(3), 2003);
  EXPECT_EQ(indexToID.at(15), 1015);  // indices 10 to 19 stay from the first call
  EXPECT_EQ(idToIndex.size(), 30u);
  EXPECT_EQ(idToIndex.at(1015), 15);
  EXPECT_EQ(idToIndex.at(2003), 3);
  ASSERT_EQ(triangles.size(), 10u);
  EXPECT_EQ(triangles[6], (std::vector<int>{0, 1, 2}));  // the new facets follow the old ones
  EXPECT_EQ(triangles[9], (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(vaneIndex.size(), 30u);
}

TEST_F(SurfaceMesh, ReloadsTheProfileAndAlwaysMakesItPeriodic) {
  strip(3, 1, 1).enter();
  EXPECT_EQ(offsetTable.yValues, (std::vector<double>{2, 2.5, 2}));
  // A file without rows, and below a file that is gone, must both empty the table instead of
  // keeping the rows loaded before.
  dir.writeProfile("just a header\n");
  strip(3, 1, 0).enter();
  EXPECT_TRUE(offsetTable.xValues.empty());
  EXPECT_EQ(offsetTable.rangeMode, 2u);
  std::filesystem::remove(dir.root() / "case_profile.csv");
  strip(3, 1, 0).enter();
  EXPECT_TRUE(offsetTable.yValues.empty());
  EXPECT_EQ(offsetTable.rangeMode, 2u);
}

struct SectorCase {
  double degrees;
  int vane;  // -1: no vane
};

// SurfaceMesh is already a test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class VaneSectors : public SurfaceMesh, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(VaneSectors, VaneOfTheSixtyDegreeSectorAboutTheAxis) {
  const double phi = GetParam().degrees * std::numbers::pi / 180.0;
  HostMesh m;
  // Nine vertices share one angle at different radii and heights, so the result may depend on the
  // angle alone.
  for (double radius : {0.5, 1.6, 40.0})
    for (double z : {-3.0, 0.0, 7.5})
      m.add(m.ids.size() + 10, radius * std::cos(phi), radius * std::sin(phi), z);
  m.registerIt();
  for (unsigned long id : m.ids) {
    if (GetParam().vane < 0)
      EXPECT_FALSE(vaneIndex.contains(static_cast<int>(id))) << id;
    else
      EXPECT_EQ(vaneIndex.at(static_cast<int>(id)), GetParam().vane) << id;
  }
}

// Vane k covers the angles within 30 degrees of 60 * k: 100 lies between 90 and 150 and gives 2,
// and -45 is 315, between 270 and 330, and gives 5. 359 and -29.999 check that sector 0 reaches
// across the zero angle.
INSTANTIATE_TEST_SUITE_P(Angles, VaneSectors,
                         ::testing::Values(SectorCase{0, 0}, SectorCase{45, 1}, SectorCase{100, 2},
                                           SectorCase{180, 3}, SectorCase{-45, 5}, SectorCase{-120, 4},
                                           SectorCase{29, 0}, SectorCase{31, 1}, SectorCase{359, 0},
                                           SectorCase{-29.999, 0}, SectorCase{265, 4}, SectorCase{271, 5}));

// On an exact sector edge the strict bounds decide through the rounded angle of each pass: the vertex may
// get no vane at all. It never gets a vane other than those of the two sectors it touches.
TEST_F(SurfaceMesh, SectorEdgeGivesANeighbourOrNoVane) {
  HostMesh m;
  for (int k = 0; k < 6; ++k) {
    // Edge k lies between sectors k and k + 1, at 30, 90 and so on up to 330 degrees; the last one
    // touches sectors 5 and 0, hence the remainder below.
    const double edge = (60.0 * k + 30.0) * std::numbers::pi / 180.0;
    m.add(k, std::cos(edge), std::sin(edge));
  }
  m.registerIt();
  for (int k = 0; k < 6; ++k) {
    if (!vaneIndex.contains(k)) continue;
    const int vane = vaneIndex.at(k);
    EXPECT_TRUE(vane == k || vane == (k + 1) % 6) << k;
  }
}

TEST_F(SurfaceMesh, LaterRegistrationAssignsOnlyItsOwnVertices) {
  HostMesh first;
  first.add(1, 1.0, 0.0);
  first.registerIt();
  HostMesh second;
  second.add(2, -1.0, 0.0);
  second.registerIt();
  // Both IDs now map to index 0, which holds the second mesh's vertex at 180 degrees. A pass over
  // all known IDs would move ID 1 to vane 3.
  EXPECT_EQ(vaneIndex, (std::map<int, int>{{1, 0}, {2, 3}}));
}

}  // namespace
