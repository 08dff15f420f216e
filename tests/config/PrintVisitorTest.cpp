/*
 * Prints small trees through PrintVisitor and compares the captured standard output with the exact
 * text. The dump helpers put the capture around a single walk of the tree: one takes the caller's
 * visitor, so that its indent can be inspected afterwards, and the other makes a fresh one. The
 * expected texts pin down the indentation, the order of maps and children, and the number format.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "Bytes.h"
#include "ProjectData.h"

namespace {

using Node = Tree<TreeData>;

std::string dump(Node& tree, PrintVisitor& visitor) {
  ::testing::internal::CaptureStdout();
  tree.visit(visitor);
  return ::testing::internal::GetCapturedStdout();
}

std::string dump(Node& tree) {
  PrintVisitor visitor;
  return dump(tree, visitor);
}

TEST(PrintVisitor, WorkedExample) {
  Node t = workedExampleTree();
  // The unnamed root still takes a line, made of two spaces. Variables and children both sit two
  // spaces deeper than the name of their node.
  EXPECT_EQ(dump(t),
            "  \n"
            "    g = 1,\n"
            "    k = -2,\n"
            "    s = x,\n"
            "    c\n");
}

TEST(PrintVisitor, LoadedWorkedExamplePrintsTheSame) {
  std::vector<char> bytes = workedExample();
  Node t;
  Serializer(bytes).load(t);
  Node built = workedExampleTree();
  EXPECT_EQ(dump(t), dump(built));
}

TEST(PrintVisitor, NodeWithoutVariablesPrintsItsNameOnly) {
  Node t("alone");
  EXPECT_EQ(dump(t), "  alone\n");
}

TEST(PrintVisitor, EveryElementIsFollowedByTheSeparator) {
  Node t("r");
  t.data.doubles["w"] = {0.5, 2};
  t.data.doubles["e"] = {};
  // At the stream's default precision of six digits 1234567.0 comes out as 1.23457e+06, and
  // negative zero keeps its sign.
  t.data.doubles["f"] = {0.1, 1e-4, 1234567.0, -0.0};
  t.data.longs["big"] = {-9000000000LL};
  t.data.strings["t"] = {"a b", ""};
  EXPECT_EQ(dump(t),
            "  r\n"
            "    e = \n"
            "    f = 0.1,0.0001,1.23457e+06,-0,\n"
            "    w = 0.5,2,\n"
            "    big = -9000000000,\n"
            "    t = a b,,\n");
}

TEST(PrintVisitor, MapsInOrderThenEachChildWithItsSubtree) {
  Node root("root");
  // The maps are filled in the reverse of the printed order, so the order in the output must come
  // from the visitor.
  root.data.strings["s"] = {"text"};
  root.data.longs["l"] = {3};
  root.data.ints["i"] = {2};
  root.data.doubles["d"] = {1};
  auto a = std::make_shared<Node>("A");
  a->data.ints["n"] = {1, 2};
  auto a1 = std::make_shared<Node>("A1");
  a1->data.strings["deep"] = {"yes"};
  a->children.push_back(a1);
  root.children.push_back(a);
  root.children.push_back(std::make_shared<Node>("B"));
  EXPECT_EQ(dump(root),
            "  root\n"
            "    d = 1,\n"
            "    i = 2,\n"
            "    l = 3,\n"
            "    s = text,\n"
            "    A\n"
            "      n = 1,2,\n"
            "      A1\n"
            "        deep = yes,\n"
            "    B\n");
}

TEST(PrintVisitor, StartingIndentShiftsEverythingAndIsRestored) {
  Node t = workedExampleTree();
  PrintVisitor visitor(3);
  EXPECT_EQ(dump(t, visitor),
            "     \n"
            "       g = 1,\n"
            "       k = -2,\n"
            "       s = x,\n"
            "       c\n");
  EXPECT_EQ(visitor.indent, 3);
  PrintVisitor fresh;
  dump(t, fresh);
  EXPECT_EQ(fresh.indent, 0);
}

TEST(PrintVisitor, UsesTheStreamsCurrentNumberFormat) {
  Node t("r");
  t.data.doubles["pi"] = {3.14159265358979};
  // The precision belongs to the global std::cout, so it is put back before the check, whatever
  // the outcome. Ten significant digits turn 3.14159265358979 into 3.141592654.
  const auto precision = std::cout.precision(10);
  const std::string text = dump(t);
  std::cout.precision(precision);
  EXPECT_EQ(text, "  r\n    pi = 3.141592654,\n");
}

}  // namespace
