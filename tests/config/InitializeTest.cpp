/*
 * Passes serialized trees to zarno_udf_fsi_initialize as pairs of pointer and size, then checks
 * what the call leaves in the globals mpiRank, projectNode and fsiNode and in the status argument.
 * The trees are built in memory and turned into bytes by Serializer, so loaded and expected
 * configurations can be compared as trees. Malformed input has to end the process, which is why it
 * is tried in death tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "fsi_user_defined_functions.h"
#include "plugin.h"
#include "support/Globals.h"

namespace {

using ::testing::HasSubstr;
using Node = Tree<TreeData>;

std::vector<char> serialized(Node& tree) {
  std::vector<char> bytes;
  Serializer(bytes).store(tree);
  return bytes;
}

Node fsiConfiguration() {
  Node t;
  t.data.doubles["dt"] = {1e-4};
  t.data.longs["steps"] = {2000};
  auto coupling = std::make_shared<Node>("coupling");
  coupling->data.strings["boundaries"] = {"vane1", "vane2"};
  t.children.push_back(coupling);
  return t;
}

class Initialize : public GlobalsTest {};

TEST_F(Initialize, StoresTheRankLoadsBothTreesAndReportsZero) {
  int status = 7;
  {
    // The host's buffers, freed and scribbled over right after the call.
    auto project = std::make_unique<std::vector<char>>(workedExample());
    Node fsi = fsiConfiguration();
    auto fsiBytes = std::make_unique<std::vector<char>>(serialized(fsi));
    zarno_udf_fsi_initialize(3, project->data(), project->size(), fsiBytes->data(), fsiBytes->size(), status);
    // Had either global tree kept pointers into the host's buffers, the comparisons below would
    // meet 0xAB bytes or freed memory.
    std::fill(project->begin(), project->end(), '\xAB');
    std::fill(fsiBytes->begin(), fsiBytes->end(), '\xAB');
  }
  EXPECT_EQ(mpiRank, 3);
  EXPECT_EQ(status, 0);
  Node wantProject = workedExampleTree();
  Node wantFsi = fsiConfiguration();
  EXPECT_TRUE(sameTree(projectNode, wantProject));
  EXPECT_TRUE(sameTree(fsiNode, wantFsi));
}

TEST_F(Initialize, SecondCallReplacesTheFirstConfiguration) {
  int status = 0;
  std::vector<char> first = workedExample();
  Node fsi = fsiConfiguration();
  std::vector<char> firstFsi = serialized(fsi);
  zarno_udf_fsi_initialize(1, first.data(), first.size(), firstFsi.data(), firstFsi.size(), status);
  projectNode.name = "project";
  fsiNode.name = "fsi";

  // The first project tree held g, s and a child c, none of which occur here, so a load that did
  // not clear the global first would leave them behind.
  Node next;
  next.data.ints["k"] = {5};
  next.children.push_back(std::make_shared<Node>("other"));
  std::vector<char> second = serialized(next);
  std::vector<char> empty(40, 0);
  status = 9;
  zarno_udf_fsi_initialize(2, second.data(), second.size(), empty.data(), empty.size(), status);

  EXPECT_EQ(mpiRank, 2);
  EXPECT_EQ(status, 0);
  // A stored record carries no root name, so the name given to the global before the second call
  // has to survive it.
  next.name = "project";
  EXPECT_TRUE(sameTree(projectNode, next));
  EXPECT_TRUE(sameTree(fsiNode, Node("fsi")));
}

TEST_F(Initialize, EmptyBuffersAreMalformed) {
  int status = 5;
  // Forty zero bytes are five 8-byte counts of zero, a valid empty tree, so the diagnostic can
  // come only from the null buffer of size 0.
  std::vector<char> valid(40, 0);
  const std::string countCheck =
      diagnostic("ProjectData.h", 365, "T Serializer::get() [with T = unsigned long]",
                 "sizeof(T) <= (buffer.size() - position)");
  EXPECT_DEATH(zarno_udf_fsi_initialize(0, nullptr, 0, valid.data(), valid.size(), status),
               HasSubstr(countCheck));
  EXPECT_DEATH(zarno_udf_fsi_initialize(0, valid.data(), valid.size(), nullptr, 0, status),
               HasSubstr(countCheck));
}

}  // namespace
