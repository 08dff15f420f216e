/*
 * Checks the built plug-in from outside, through dlopen and symbol lookup: what it exports, how
 * its globals start, what its small entries write, and what outlives finalize or an unload. Each
 * test opens its own Plugin, whose destructor closes the library again, and reads the plug-in's
 * state directly through the exported globals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ExportedNames.h"
#include "LoadedPlugin.h"
#include "support/TempCase.h"

namespace {

using IntMap = std::map<int, int>;

TEST(Plugin, ExportsEveryEntryPointAndGlobalByItsPlainName) {
  Plugin plugin;
  // The Plugin constructor already throws if one of the entries it resolves is missing; find
  // returns null instead, so a missing name is reported here by itself.
  for (const char* name : kEntries) EXPECT_NE(plugin.find(name), nullptr) << name;
  for (const char* name : kGlobals) EXPECT_NE(plugin.find(name), nullptr) << name;
  // Internals stay inside, whatever their names.
  EXPECT_EQ(plugin.find("_Z3logNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
  // These are mangled C++ names, which encode the parameter types (here int, const char* and two
  // unsigned longs), so they have to follow any change of signature.
  EXPECT_EQ(plugin.find("_Z16registerBoundaryiPKcmm"), nullptr);
  EXPECT_EQ(plugin.find("_ZNK11LookupTable11interpolateEd"), nullptr);
}

TEST(Plugin, GlobalsStartEmptyWithRankZeroAndDebugOff) {
  Plugin plugin;
  EXPECT_EQ(plugin.global<int>("mpiRank"), 0);
  EXPECT_FALSE(plugin.global<bool>("debug"));
  EXPECT_TRUE(plugin.global<std::vector<double>>("sx").empty());
  EXPECT_TRUE(plugin.global<IntMap>("idToIndex").empty());
}

// The outputs are preset to nonzero values, so that a written 0 can be told from an untouched
// variable.
TEST(Plugin, SmallEntriesWriteOnlyTheirZeroStatus) {
  Plugin plugin;
  int value = 7;
  plugin.zarno_udf_fsi_version(value);
  EXPECT_EQ(value, 0);

  int status = -5;
  unsigned long size = 123;
  plugin.zarno_udf_fsi_get_state_size(size, status);
  EXPECT_EQ(size, 123u);
  EXPECT_EQ(status, 0);

  char buffer[4] = {'a', 'b', 'c', 'd'};
  status = 9;
  plugin.zarno_udf_fsi_save_state(buffer, status);
  EXPECT_EQ(status, 0);
  status = 9;
  plugin.zarno_udf_fsi_restore_state(buffer, sizeof buffer, status);
  EXPECT_EQ(status, 0);
  // One check covers both calls above; the length is explicit because the buffer has no
  // terminating null.
  EXPECT_EQ(std::string(buffer, 4), "abcd");

  status = 1;
  plugin.zarno_udf_fsi_finalize(status);
  EXPECT_EQ(status, 0);
  value = 7;
  plugin.zarno_udf_fsi_version(value);
  EXPECT_EQ(value, 0);
}

TEST(Plugin, InitializeRecordsTheRank) {
  Plugin plugin;
  std::vector<char> empty(40, 0);  // a root with no variables and no children
  int status = 4;
  plugin.zarno_udf_fsi_initialize(3, empty.data(), empty.size(), empty.data(), empty.size(), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(plugin.global<int>("mpiRank"), 3);
}

TEST(Plugin, MeshRegistrationSurvivesFinalize) {
  TempCase dir("theta,r\n0,2\n6.283185307179586,2\n");
  Plugin plugin;
  // The third ID exceeds 32 bits and is expected under the int key 13, its low half.
  std::vector<unsigned long> ids{11, 12, (1ul << 32) + 13};
  // The vertices lie at 0, 90 and 180 degrees; 90 is the edge between the sectors of vanes 1 and
  // 2, and vane 2 is expected.
  std::vector<double> x{1, 0, -1}, y{0, 1, 0}, z{0, 0, 2};
  std::vector<int> facets{0, 1, 2};
  plugin.zarno_udf_fsi_initialize_surface_mesh(3, ids.data(), x.data(), y.data(), z.data(), 1, facets.data());

  int status = 1;
  plugin.zarno_udf_fsi_finalize(status);
  EXPECT_EQ(plugin.global<std::vector<double>>("sz"), z);
  EXPECT_EQ(plugin.global<std::vector<double>>("mx"), x);
  EXPECT_EQ(plugin.global<std::vector<std::vector<int>>>("triangles"),
            (std::vector<std::vector<int>>{{0, 1, 2}}));
  EXPECT_EQ(plugin.global<IntMap>("idToIndex"), (IntMap{{11, 0}, {12, 1}, {13, 2}}));
  EXPECT_EQ(plugin.global<IntMap>("vaneIndex"), (IntMap{{11, 0}, {12, 2}, {13, 3}}));
}

// Each load starts from empty globals; unloading destroys them.
TEST(Plugin, UnloadAndReloadStartsAfresh) {
  TempCase dir("theta,r\n0,2\n6.283185307179586,2\n");
  {
    // The inner scope closes the library before it is opened again; with the first handle still
    // open, dlopen would return the same loaded copy, globals included.
    Plugin plugin;
    unsigned long id = 1;
    double x = 1, y = 0, z = 0;
    plugin.zarno_udf_fsi_initialize_surface_mesh(1, &id, &x, &y, &z, 0, nullptr);
    // Shows that the first load really held data, without which the empty containers below would
    // prove nothing.
    ASSERT_EQ(plugin.global<std::vector<double>>("sx").size(), 1u);
  }
  Plugin plugin;
  EXPECT_TRUE(plugin.global<std::vector<double>>("sx").empty());
  EXPECT_TRUE(plugin.global<IntMap>("vaneIndex").empty());
}

}  // namespace
