// A host may read and change the containers the plug-in exports between calls. Whatever it does to the
// field store, the next call gives the result of the plain steps on the store as it is; the mesh containers
// answer as they were at the last registration until the host changes a size or registers again, and then
// as they are, for every boundary alike.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LoadedPlugin.h"
#include "support/TempCase.h"

namespace {

using Store = std::map<std::string, std::map<int, double>>;
using IntMap = std::map<int, int>;

// Two facets sharing an edge in the sector of vane 0 (IDs 21 to 24), and a third facet in the same sector
// (IDs 31 to 33). Boundary 1 is the pair, boundaries 2 and 3 both the third facet.
class HostEdits : public ::testing::Test {
 protected:
  TempCase dir{"theta,r\n0,2\n6.283185307179586,2\n"};
  Plugin plugin;
  std::vector<unsigned long> ids{21, 22, 23, 24, 31, 32, 33};
  std::vector<unsigned long> pair{24, 21, 23, 22};
  std::vector<unsigned long> third{33, 31, 32};

  void SetUp() override {
    std::vector<double> x{1.0, 1.2, 1.2, 1.0, 1.3, 1.4, 1.4}, y{0.0, 0.0, 0.1, 0.1, -0.1, -0.1, -0.05},
        z(7, 0.0);
    std::vector<int> facets{0, 1, 2, 0, 2, 3, 4, 5, 6};
    plugin.zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(), 3,
                                                 facets.data());
    int status = 1;
    char name[] = "wall";
    plugin.zarno_udf_fsi_initialize_boundary(1, name, 0, 2, status);
    plugin.zarno_udf_fsi_initialize_boundary(2, name, 2, 1, status);
    plugin.zarno_udf_fsi_initialize_boundary(3, name, 2, 1, status);
  }

  std::string setLoad(int boundary, std::vector<unsigned long> order, std::vector<double> values) {
    int status = 1;
    char field[] = "p";
    testing::internal::CaptureStdout();
    plugin.zarno_udf_fsi_set_load(boundary, field, 0, order.data(), values.data(), status);
    EXPECT_EQ(status, 0);
    return testing::internal::GetCapturedStdout();
  }

  std::vector<double> update(int boundary, std::vector<unsigned long> order) {
    std::vector<double> x(order.size()), y(order.size()), z(order.size()), all;
    int status1 = 1, status2 = 1;
    plugin.zarno_udf_fsi_get_updated_vertices(boundary, 0.0013, order.data(), x.data(), y.data(), z.data(),
                                              nullptr, nullptr, nullptr, status1, status2);
    for (std::size_t i = 0; i < order.size(); ++i) all.insert(all.end(), {x[i], y[i], z[i]});
    return all;
  }

  Store& store() { return plugin.global<Store>("boundaryFieldValues"); }
};

// Clearing the store between two loads: the second load stores its four values and integrates them as if
// the store had always been empty; anything kept of the first load's entries would point into freed nodes.
TEST_F(HostEdits, ClearedStoreIsFilledAgainByTheNextLoad) {
  const std::string first = setLoad(1, pair, {1, 2, 3, 4});
  store().clear();
  EXPECT_EQ(setLoad(1, pair, {1, 2, 3, 4}), first);
  EXPECT_EQ(store(), (Store{{"p", {{21, 2}, {22, 4}, {23, 3}, {24, 1}}}}));
}

// A value the host erases counts as missing at the next load (0, and stored as 0); what it inserts stays.
// The load passes 21 twice and 22 not at all, so 22's entry is read from the store as the host left it.
TEST_F(HostEdits, LoadsIntegrateTheStoreAsTheHostLeftIt) {
  setLoad(1, pair, {1, 2, 3, 4});
  store()["p"].erase(22);
  store()["p"][99] = 1;
  store()["q"][21] = 5;
  // z: each facet has area 0.01 and normal +z; (9 + 0 + 3) / 3 and (9 + 3 + 1) / 3.
  EXPECT_EQ(setLoad(1, {24, 21, 23, 21}, {1, 2, 3, 9}),
            "Area integral of p = 0.000000, 0.000000, 0.083333\n");
  EXPECT_EQ(store(), (Store{{"p", {{21, 9}, {22, 0}, {23, 3}, {24, 1}, {99, 1}}}, {"q", {{21, 5}}}}));
}

// A vane the host assigns keeps every size: until the host changes a size or registers again, both
// boundaries of the same facet move as registered, whichever of them moved before the edit, so that one
// state never gives two answers. Once a size changes, both move by the maps as they are.
TEST_F(HostEdits, AssignedVaneGivesOneAnswerForEveryBoundary) {
  const std::vector<double> before = update(2, third);
  IntMap& vanes = plugin.global<IntMap>("vaneIndex");
  vanes[31] = 1;
  EXPECT_EQ(update(3, third), before);
  EXPECT_EQ(update(2, third), before);

  vanes[777] = 0;
  const std::vector<double> after = update(3, third);
  EXPECT_EQ(update(2, third), after);
  EXPECT_NE(after, before);
  // 31 is third[1]: only its coordinates moved to the new vane's axis.
  EXPECT_EQ(std::vector<double>(after.begin(), after.begin() + 3),
            std::vector<double>(before.begin(), before.begin() + 3));
}

}  // namespace
