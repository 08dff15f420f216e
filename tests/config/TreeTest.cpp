/*
 * Covers the in-memory tree without any serialization: the order in which visit calls a visitor,
 * what happens when the visitor changes the tree during the walk, who owns the nodes, and how
 * VariableMap looks up and orders its keys. Recorder logs the calls as text, and its subclasses
 * Grower and Pruner log first and then add or drop children from within accept, so one log shows
 * both the order and the effect of the change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProjectData.h"

namespace {

using ::testing::ElementsAre;
using Node = Tree<TreeData>;

// Returns the new child and not the parent, so nested calls build a chain:
// addChild(*addChild(root, "A"), "A1") puts A1 below A.
std::shared_ptr<Node> addChild(Node& parent, const std::string& name) {
  parent.children.push_back(std::make_shared<Node>(name));
  return parent.children.back();
}

// Writes down every call the walk makes, as "<operation> <node name>".
class Recorder : public Node::TreeVisitor {
 public:
  void accept(Node& node) override { events.push_back("accept " + node.name); }
  void nodeEntered(Node& node) override { events.push_back("enter " + node.name); }
  void nodeExited(Node& node) override { events.push_back("exit " + node.name); }
  // The returned flag decides whether the walk goes on to the children. The node is exited in
  // either case.
  bool traverseChildren(Node& node) override {
    events.push_back("traverse " + node.name);
    return descend;
  }

  // The calls of one operation only, in the order they came.
  std::vector<std::string> only(const std::string& operation) const {
    std::vector<std::string> names;
    for (const std::string& e : events)
      if (e.starts_with(operation + " ")) names.push_back(e.substr(operation.size() + 1));
    return names;
  }

  bool descend = true;
  std::vector<std::string> events;
};

TEST(Visit, LeafSeesEachOperationOnceInOrder) {
  Node leaf("L");
  Recorder r;
  leaf.visit(r);
  EXPECT_THAT(r.events, ElementsAre("enter L", "accept L", "traverse L", "exit L"));
}

TEST(Visit, NoDescentSeesOnlyTheRoot) {
  Node root("R");
  addChild(*addChild(root, "A"), "A1");
  Recorder r;
  r.descend = false;
  root.visit(r);
  EXPECT_THAT(r.events, ElementsAre("enter R", "accept R", "traverse R", "exit R"));
}

TEST(Visit, PreOrderAcceptAndPostOrderExit) {
  Node root("R");
  addChild(*addChild(root, "A"), "A1");
  addChild(root, "B");
  Recorder r;
  root.visit(r);
  // A node is accepted before its children and exited after them, so a visitor can open something
  // on entry and close it on exit around the whole subtree.
  EXPECT_THAT(r.only("accept"), ElementsAre("R", "A", "A1", "B"));
  EXPECT_THAT(r.only("exit"), ElementsAre("A1", "A", "B", "R"));
  EXPECT_THAT(r.only("enter"), ElementsAre("R", "A", "A1", "B"));
}

std::string numbered(int i) {
  return std::string("n").append(std::to_string(i));
}

// Adds children to a node while accepting it, as the reader does.
class Grower : public Recorder {
 public:
  void accept(Node& node) override {
    Recorder::accept(node);
    if (node.name == "R") {
      // Enough children to make the vector reallocate during the walk.
      for (int i = 0; i < 20; ++i) addChild(node, numbered(i));
    }
    // This child appears while its own parent is being accepted, so the walk must read the child
    // list after accept and reach n3a before n4.
    if (node.name == "n3") addChild(node, "n3a");
  }
};

TEST(Visit, ChildrenAddedDuringAcceptAreVisitedAfterEarlierOnes) {
  Node root("R");
  addChild(root, "old");
  Grower g;
  root.visit(g);
  std::vector<std::string> expected = {"R", "old"};
  for (int i = 0; i < 20; ++i) {
    expected.push_back(numbered(i));
    if (i == 3) expected.push_back("n3a");
  }
  EXPECT_EQ(g.only("accept"), expected);
  EXPECT_EQ(g.only("exit").back(), "R");
}

// A visitor that detaches each child from its parent while visiting it.
class Pruner : public Recorder {
 public:
  void accept(Node& node) override {
    Recorder::accept(node);
    // Drops the parent's reference to A while A is being visited. The walk must hold a reference
    // of its own, or A would be destroyed before A1 is visited and A is exited.
    if (parent && node.name == "A") parent->children.clear();
  }
  // Not owned; the test points it at the root, and while it is null nothing is pruned.
  Node* parent = nullptr;
};

TEST(Visit, ChildDroppedByItsParentDuringItsVisitIsWalkedToTheEnd) {
  Node root("R");
  addChild(*addChild(root, "A"), "A1");
  Pruner p;
  p.parent = &root;
  root.visit(p);
  EXPECT_THAT(p.only("exit"), ElementsAre("A1", "A", "R"));
  EXPECT_TRUE(root.children.empty());
}

TEST(TreeNode, ConstructionAndOwnership) {
  Node unnamed;
  EXPECT_EQ(unnamed.name, "");
  EXPECT_TRUE(unnamed.children.empty());
  EXPECT_TRUE(unnamed.data.doubles.variables.empty());

  std::shared_ptr<Node> kept;
  std::weak_ptr<Node> dropped;
  {
    Node root("R");
    kept = addChild(root, "kept");
    dropped = addChild(root, "dropped");
    addChild(*kept, "grandchild");
  }
  ASSERT_NE(kept, nullptr);
  // The root is gone and has released its share, leaving this pointer as the sole owner. The
  // grandchild lives on through it, while the child known only by a weak pointer is destroyed.
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->name, "kept");
  ASSERT_EQ(kept->children.size(), 1u);
  EXPECT_EQ(kept->children[0]->name, "grandchild");
  EXPECT_TRUE(dropped.expired());
}

TEST(TreeNode, AssignmentResetsToEmpty) {
  Node t("name");
  t.data.longs["x"] = {1};
  addChild(t, "c");
  // Replaces the name as well as the contents, so a caller that wants to keep the name has to set
  // it again.
  t = Node();
  EXPECT_EQ(t.name, "");
  EXPECT_TRUE(t.data.longs.variables.empty());
  EXPECT_TRUE(t.children.empty());
}

TEST(VariableMap, LookupInsertsAnEmptyArray) {
  VariableMap<int> m;
  // Even a lookup that only reads adds the key, so a test for presence must go through variables,
  // as the next line does.
  EXPECT_TRUE(m["missing"].empty());
  EXPECT_EQ(m.variables.count("missing"), 1u);
  m["x"] = {1, 2};
  m["x"].push_back(3);
  EXPECT_THAT(m["x"], ElementsAre(1, 2, 3));
}

TEST(VariableMap, KeysInAscendingByteOrder) {
  EXPECT_TRUE(VariableMap<double>().getKeys().empty());

  VariableMap<std::string> m;
  for (const char* key : {"b", "B", "a", "ab", "\xC3\xA9", ""}) m[key] = {"v"};
  // Bytes compare unsigned: the two-byte UTF-8 letter comes after every ASCII key.
  EXPECT_THAT(m.getKeys(), ElementsAre("", "B", "a", "ab", "b", "\xC3\xA9"));
  EXPECT_EQ(m.variables.size(), 6u);
}

}  // namespace
