// The configuration the host hands over, read back with the plug-in's own reader; and loading plug-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/ConfigTrees.h"
#include "driver/PluginLibrary.h"
#include "fsi/ProjectData.h"
#include "host/design/Design.h"
#include "model/Case.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Takes the bytes by value, so the temporary a configuration function returns can be passed
// straight in and lives until the load is done.
Tree<TreeData> loaded(std::vector<char> bytes) {
  Tree<TreeData> tree;
  Serializer(bytes).load(tree);
  return tree;
}

TEST(Configuration, TreesCarryTheSettingsAndTheBoundaries) {
  const TempCase scratch;
  writeMachineCase(scratch.root(), MachineDesign{}, 12, false, CaseField{.chambers = false});
  const Case c = loadCase(scratch.root());

  // The step count 7 is the second argument and comes back as "steps"; the time step and the
  // folder are compared with the loaded case itself, not with literals.
  Tree<TreeData> project = loaded(projectConfiguration(c, 7));
  EXPECT_THAT(project.data.doubles["time_step"], ElementsAre(c.settings.timeStep));
  EXPECT_THAT(project.data.longs["steps"], ElementsAre(7));
  EXPECT_THAT(project.data.strings["field"], ElementsAre("p"));
  EXPECT_THAT(project.data.doubles["field_gradient"], ElementsAre(2000, -1000, 0));
  EXPECT_THAT(project.data.strings["case"], ElementsAre(c.root.string()));

  Tree<TreeData> fsi = loaded(fsiConfiguration(c));
  EXPECT_THAT(fsi.data.strings["moving"], ElementsAre("vane0", "vane1", "vane2", "vane3", "vane4", "vane5"));
  // Stops the test here on a wrong count, since the lines below index up to child 7.
  ASSERT_EQ(fsi.children.size(), 8u);
  // Children stand in the order of the mesh's boundaries and IDs count from one, so child 7 has ID
  // 8 and the facets of boundaries[7].
  Tree<TreeData>& stator = *fsi.children[7];
  EXPECT_EQ(stator.name, "stator");
  EXPECT_THAT(stator.data.ints["id"], ElementsAre(8));
  EXPECT_THAT(stator.data.strings["motion"], ElementsAre("static"));
  EXPECT_THAT(fsi.children[0]->data.strings["motion"], ElementsAre("vanes"));
  // "facets" is a pair, first facet and count; the first boundary starts at facet 0.
  EXPECT_THAT(fsi.children[0]->data.longs["facets"], ElementsAre(0, c.mesh.boundaries[0].facetCount));
  EXPECT_THAT(stator.data.longs["facets"],
              ElementsAre(c.mesh.boundaries[7].firstFacet, c.mesh.boundaries[7].facetCount));
}

TEST(PluginLoading, ResolvesAllTenEntryPointsOfTheBuiltPlugin) {
  const Plugin plugin(FSI_PLUGIN_PATH);
  // Starts at a value the plug-in does not write, so the 0 below can only come from the call.
  int version = -1;
  plugin.zarno_udf_fsi_version(version);
  EXPECT_EQ(version, 0);
  EXPECT_NE(plugin.debugFlag(), nullptr);
}

TEST(PluginLoading, NamesTheMissingEntryPoint) {
  try {
    const Plugin plugin(FSI_INCOMPLETE_PLUGIN);
    // Reached only if the constructor does not throw. An exception other than runtime_error is not
    // caught here and fails the test too.
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("does not export the entry point zarno_udf_fsi_finalize"));
    EXPECT_THAT(e.what(), HasSubstr(FSI_INCOMPLETE_PLUGIN));
  }
}

TEST(PluginLoading, PassesOnTheLoadersMessage) {
  try {
    const Plugin plugin("/nonexistent/libzarno_udf_fsi.so");
    FAIL() << "loaded";
  } catch (const std::runtime_error& e) {
    // Only the driver's prefix and the path are compared; the rest of the loader's wording differs
    // between systems.
    EXPECT_THAT(e.what(), HasSubstr("cannot load the plug-in: /nonexistent/libzarno_udf_fsi.so"));
  }
}

}  // namespace
