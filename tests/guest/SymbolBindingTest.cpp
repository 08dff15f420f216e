// A host program whose own globals carry names the plug-in exports, and that exports them itself (linked
// with -rdynamic, as solvers that load plug-ins often are). The plug-in must keep using its own globals,
// and the host's must stay as the host set them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "HostRun.h"
#include "plugin/ExportedNames.h"

// The host's globals: a rank and a switch of the plug-in's names, a vector the plug-in would resize, and an
// object of a different type under the name of the plug-in's facet list.
int mpiRank = 77;
bool debug = true;
std::vector<double> sx;
double triangles = 2.5;

namespace {

using ::testing::HasSubstr;

TEST(HostWithSameNamedGlobals, KeepsThemWhileThePluginUsesItsOwn) {
  Plugin plugin;
  const Step step = runOneStep(plugin);

  EXPECT_EQ(mpiRank, 77);
  EXPECT_TRUE(debug);
  EXPECT_TRUE(sx.empty());
  EXPECT_EQ(triangles, 2.5);

  EXPECT_EQ(plugin.global<int>("mpiRank"), 0);
  EXPECT_FALSE(plugin.global<bool>("debug"));
  EXPECT_EQ(plugin.global<std::vector<double>>("sx"), kRingX);
  EXPECT_EQ(plugin.global<std::vector<std::vector<int>>>("triangles").size(), 3u);
  // Rank 0 reports the load; the plug-in's own debug switch is off, so the step prints nothing.
  EXPECT_THAT(step.loadOutput, HasSubstr("Area integral of p = "));
  EXPECT_EQ(step.stepOutput, "");
}

TEST(HostWithSameNamedGlobals, FindsEveryExportedNameInThePlugin) {
  Plugin plugin;
  for (const char* name : kEntries) EXPECT_NE(plugin.find(name), nullptr) << name;
  for (const char* name : kGlobals) EXPECT_NE(plugin.find(name), nullptr) << name;
  EXPECT_NE(plugin.find("mpiRank"), &mpiRank);
  EXPECT_NE(plugin.find("debug"), &debug);
  EXPECT_NE(plugin.find("sx"), &sx);
  EXPECT_NE(plugin.find("triangles"), &triangles);
}

}  // namespace
