// Configuration trees nested as deep as a buffer can make them: every level costs the buffer 41 bytes and
// the reader a level of recursion in the walk and again in the destruction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ProjectData.h"
#include "config/Bytes.h"
#include "fsi_user_defined_functions.h"
#include "plugin.h"
#include "support/Globals.h"

namespace {

using ::testing::HasSubstr;
using Node = Tree<TreeData>;

// A chain of levels nodes: every node but the last has one child with an empty name.
std::vector<char> chain(std::size_t levels) {
  Bytes b;
  for (std::size_t level = 1; level <= levels; ++level) {
    b.count(0).count(0).count(0).count(0).count(level < levels ? 1 : 0);
    if (level < levels) b.text("");
  }
  return b.bytes;
}

std::size_t levelsOf(const Node& root) {
  std::size_t levels = 1;
  for (const Node* n = &root; !n->children.empty(); n = n->children.front().get()) ++levels;
  return levels;
}

const std::string kTooDeep =
    diagnostic("ProjectData.h", 392, "virtual void Serializer::loadData(Tree<TreeData>&)",
               "childCount == 0 || depth < maxDepth");

TEST(Nesting, ChainOfTheLimitLoadsWalksAndIsDestroyed) {
  ASSERT_EQ(chain(2).size(), 81u);
  std::vector<char> bytes = chain(Serializer::maxDepth);
  {
    Node root;
    Serializer(bytes).load(root);
    EXPECT_EQ(levelsOf(root), Serializer::maxDepth);
    // The writer walks the whole depth as well and gives the bytes back.
    std::vector<char> again;
    Serializer(again).store(root);
    EXPECT_EQ(again, bytes);
  }
}

TEST(NestingDeathTest, OneLevelBeyondTheLimitStops) {
  std::vector<char> bytes = chain(Serializer::maxDepth + 1);
  Node root;
  EXPECT_DEATH(Serializer(bytes).load(root), HasSubstr(kTooDeep));
}

// Far deeper than the stack could have walked: the check stops it before anything deep is built.
TEST(NestingDeathTest, DeepBufferThroughInitializeStops) {
  resetGlobals();
  std::vector<char> deep = chain(250000);
  std::vector<char> empty(40, 0);
  int status = 1;
  EXPECT_DEATH(zarno_udf_fsi_initialize(0, empty.data(), empty.size(), deep.data(), deep.size(), status),
               HasSubstr(kTooDeep));
  EXPECT_DEATH(zarno_udf_fsi_initialize(0, deep.data(), deep.size(), empty.data(), empty.size(), status),
               HasSubstr(kTooDeep));
}

// Siblings are no deeper than their parent: wide trees are not limited.
TEST(Nesting, ManyChildrenOnOneLevelAreNotLimited) {
  Bytes b;
  const std::size_t children = 2 * Serializer::maxDepth;
  b.count(0).count(0).count(0).count(0).count(children);
  for (std::size_t c = 0; c < children; ++c) b.text("");
  for (std::size_t c = 0; c < children; ++c) b.emptyRecord();
  Node root;
  Serializer(b.bytes).load(root);
  EXPECT_EQ(root.children.size(), children);
}

}  // namespace
