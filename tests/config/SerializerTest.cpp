/*
 * Checks the binary form of a configuration tree in both directions: store appends a tree to a
 * byte vector, and load rebuilds one from it while position moves forward. A node's record holds
 * the doubles, ints, longs and strings, each led by a count, then the number of children, all
 * their names, and finally their records in the same order. Valid buffers are compared byte for
 * byte or as trees. Truncated and malformed ones must end the process with the diagnostic of one
 * particular reader check, which the Check values name and expected() spells out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ProjectData.h"
#include "support/Globals.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Node = Tree<TreeData>;

// The bytes are a local copy that dies on return, so the tree handed back must own its keys,
// values and names. The optional position tells the caller how many bytes the load consumed.
Node load(std::vector<char> bytes, std::size_t* position = nullptr) {
  Node tree;
  Serializer s(bytes);
  s.load(tree);
  if (position) *position = s.position;
  return tree;
}

std::vector<char> store(Node& tree) {
  std::vector<char> bytes;
  Serializer(bytes).store(tree);
  return bytes;
}

// The diagnostic each reader check prints.
enum class Check { Count, Text, Doubles, Ints, Longs };

// Builds the text a failing check must print, including file name, line number, function signature
// and condition. Moving or rewording a check in ProjectData.h therefore means updating the strings
// here. The element type in the signature is what tells the three array checks apart, since they
// share one line and one condition.
std::string expected(Check check) {
  const std::string arrayCondition = "sz*sizeof(T) <= (buffer.size() - position)";
  const std::string getArray = "std::vector<T, std::allocator<T>> Serializer::getArray() [with T = ";
  switch (check) {
    case Check::Count:
      return diagnostic("ProjectData.h", 365, "T Serializer::get() [with T = unsigned long]",
                        "sizeof(T) <= (buffer.size() - position)");
    case Check::Text:
      return diagnostic("ProjectData.h", 372, "std::string Serializer::getString()", "terminator != nullptr");
    case Check::Doubles:
      return diagnostic("ProjectData.h", 382, getArray + "double]", arrayCondition);
    case Check::Ints:
      return diagnostic("ProjectData.h", 382, getArray + "int]", arrayCondition);
    case Check::Longs:
      return diagnostic("ProjectData.h", 382, getArray + "long long]", arrayCondition);
  }
  // Not reached for the five enumerators, which all return above; it gives the function a result
  // for any other value.
  return {};
}

TEST(Serializer, FortyZeroBytesAreAnEmptyRootThatKeepsItsName) {
  // Five 8-byte counts, for the four maps and the children, make up the smallest complete record.
  // The root's name is not part of it, so load leaves the name alone.
  std::vector<char> bytes(40, 0);
  Node root("kept");
  Serializer s(bytes);
  s.load(root);
  EXPECT_EQ(root.name, "kept");
  EXPECT_TRUE(root.data.doubles.variables.empty());
  EXPECT_TRUE(root.data.ints.variables.empty());
  EXPECT_TRUE(root.data.longs.variables.empty());
  EXPECT_TRUE(root.data.strings.variables.empty());
  EXPECT_TRUE(root.children.empty());
  EXPECT_EQ(s.position, 40u);
}

TEST(Serializer, WorkedExampleLoads) {
  const std::vector<char> bytes = workedExample();
  // The doubles take 26 bytes (count 8, key 2, length 8, value 8), the ints 22, the empty longs 8,
  // the strings 20, the child count 8, the child's name 2 and its empty record 40, which makes
  // 126.
  ASSERT_EQ(bytes.size(), 126u);
  std::size_t position = 0;
  const Node root = load(bytes, &position);
  EXPECT_EQ(position, 126u);
  EXPECT_EQ(root.name, "");
  EXPECT_EQ(root.data.doubles.variables, (std::map<std::string, std::vector<double>>{{"g", {1.0}}}));
  EXPECT_EQ(root.data.ints.variables, (std::map<std::string, std::vector<int>>{{"k", {-2}}}));
  EXPECT_TRUE(root.data.longs.variables.empty());
  EXPECT_EQ(root.data.strings.variables, (std::map<std::string, std::vector<std::string>>{{"s", {"x"}}}));
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_TRUE(sameTree(*root.children[0], Node("c")));
}

TEST(Serializer, StoringTheWorkedExampleGivesItsBytes) {
  Node built = workedExampleTree();
  EXPECT_EQ(store(built), workedExample());
  // Storing a loaded tree as well shows that loading loses nothing the format can express here,
  // which a comparison with the hand-built tree alone would not.
  Node loaded = load(workedExample());
  EXPECT_EQ(store(loaded), workedExample());
}

// Every kind of variable, the same name in several maps, values at the ends of their ranges, empty texts,
// keys whose order is not their insertion order, and children three levels deep, one name used twice.
Node everyKind() {
  Node root;
  root.data.doubles["b"] = {0.5, -0.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  root.data.doubles["B"] = {1e-4};
  root.data.doubles["ab"] = {-3.25};
  root.data.doubles["a"] = {2.0, 2.0};
  root.data.ints["a"] = {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()};
  root.data.longs["a"] = {std::numeric_limits<long long>::min(), -1, std::numeric_limits<long long>::max()};
  root.data.longs["steps"] = {1000};
  root.data.strings["a"] = {"", "two words", "\xC3\xA9t\xC3\xA9", "line\nbreak"};
  // An empty key is stored as its terminator alone, so the reader must accept a text of length
  // zero as a key.
  root.data.strings[""] = {"empty key"};
  auto solid = std::make_shared<Node>("solid");
  solid->data.doubles["E"] = {2.1e11};
  auto mesh = std::make_shared<Node>("mesh");
  mesh->data.ints["ids"] = {1, 2, 3, 4};
  mesh->children.push_back(std::make_shared<Node>("leaf"));
  solid->children.push_back(mesh);
  solid->children.push_back(std::make_shared<Node>(""));
  root.children.push_back(solid);
  // Children are kept in a vector and not looked up by name, so two siblings called solid have to
  // stay separate and in order.
  root.children.push_back(std::make_shared<Node>("solid"));
  auto fluid = std::make_shared<Node>("fluid");
  fluid->data.strings["model"] = {"k-omega"};
  root.children.push_back(fluid);
  return root;
}

TEST(Serializer, TreeOfEveryKindRoundTrips) {
  Node original = everyKind();
  const std::vector<char> bytes = store(original);
  std::size_t position = 0;
  Node loaded = load(bytes, &position);
  EXPECT_EQ(position, bytes.size());
  EXPECT_TRUE(sameTree(loaded, original));
  // Comparing the bytes again also tells -0.0 from 0.0, which are equal when compared as doubles.
  EXPECT_EQ(store(loaded), bytes);
  ASSERT_EQ(loaded.children.size(), 3u);
  // Upper case sorts before lower case (B is 0x42, a is 0x61), and a prefix sorts before the
  // longer key.
  EXPECT_THAT(loaded.data.doubles.getKeys(), ElementsAre("B", "a", "ab", "b"));
  EXPECT_EQ(loaded.children[0]->children[0]->children[0]->name, "leaf");
}

TEST(Serializer, StoredRecordHasKeysInAscendingOrderAndElementsAsRawBytes) {
  Node t;
  t.data.doubles["b"] = {0.5};
  // Added after "b" but expected before it in the record, and written with a length of zero
  // although it has no elements.
  t.data.doubles["B"] = {};
  t.data.longs["L"] = {-7, 9};
  t.data.strings["s"] = {"", "yz"};
  const std::vector<char> want = Bytes()
                                     .count(2)
                                     .variable<double>("B", {})
                                     .variable<double>("b", {0.5})
                                     .count(0)
                                     .count(1)
                                     .variable<long long>("L", {-7, 9})
                                     .count(1)
                                     .text("s")
                                     .count(2)
                                     .text("")
                                     .text("yz")
                                     .count(0)
                                     .bytes;
  EXPECT_EQ(store(t), want);
}

// Storing and loading is not an exact round trip for empty arrays: the writer emits the key with
// length 0, while the reader consumes that entry without adding the key to its map. Code that
// relies on a key being present must not expect an empty one to survive.
TEST(Serializer, EmptyArraysAreWrittenButNotReadBack) {
  Node t;
  t.data.doubles["e"] = {};
  t.data.ints["e"] = {};
  t.data.longs["e"] = {};
  t.data.strings["e"] = {};
  t.data.ints["kept"] = {4};
  const std::vector<char> bytes = store(t);
  EXPECT_EQ(bytes, Bytes()
                       .count(1)
                       .variable<double>("e", {})
                       .count(2)
                       .variable<int>("e", {})
                       .variable<int>("kept", {4})
                       .count(1)
                       .variable<long long>("e", {})
                       .count(1)
                       .text("e")
                       .count(0)
                       .count(0)
                       .bytes);
  const Node loaded = load(bytes);
  EXPECT_TRUE(loaded.data.doubles.variables.empty());
  // The record announces two int variables, but only the one with elements reaches the map.
  EXPECT_EQ(loaded.data.ints.variables, (std::map<std::string, std::vector<int>>{{"kept", {4}}}));
  EXPECT_TRUE(loaded.data.longs.variables.empty());
  EXPECT_TRUE(loaded.data.strings.variables.empty());
}

// Each non-empty array replaces what was read earlier under the same key, so z goes from 1.0 to
// 4.0 and s ends as second and third, without first. A later empty array changes nothing, so the
// final entries for z and s do not erase those values.
TEST(Serializer, RepeatedAndUnsortedKeysLastNonEmptyArrayWins) {
  const std::vector<char> bytes = Bytes()
                                      .count(4)
                                      .variable<double>("z", {1.0})
                                      .variable<double>("a", {2.0, 3.0})
                                      .variable<double>("z", {4.0})
                                      .variable<double>("z", {})
                                      .count(0)
                                      .count(0)
                                      .count(3)
                                      .text("s")
                                      .count(1)
                                      .text("first")
                                      .text("s")
                                      .count(2)
                                      .text("second")
                                      .text("third")
                                      .text("s")
                                      .count(0)
                                      .count(0)
                                      .bytes;
  const Node t = load(bytes);
  EXPECT_EQ(t.data.doubles.variables,
            (std::map<std::string, std::vector<double>>{{"a", {2.0, 3.0}}, {"z", {4.0}}}));
  EXPECT_EQ(t.data.strings.variables,
            (std::map<std::string, std::vector<std::string>>{{"s", {"second", "third"}}}));
}

TEST(Serializer, LoadAddsToWhatTheTreeHolds) {
  // The tree starts out filled to show what load touches. The arrays g and k are replaced whole,
  // so {5, 6} becomes {-2} and not a mixture, while other, which the buffer does not mention,
  // stays.
  Node t("root");
  t.data.doubles["g"] = {9.0};
  t.data.doubles["other"] = {8.0};
  t.data.ints["k"] = {5, 6};
  std::vector<char> bytes = workedExample();
  // The worked example with its child record dropped and no children named: only the maps are loaded.
  bytes.resize(76);
  // Byte 76 is where the strings end. A child count of zero completes the record at 84 bytes;
  // without it the reader would stop at a failed count check.
  Bytes tail;
  tail.count(0);
  bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
  Serializer(bytes).load(t);
  EXPECT_EQ(t.name, "root");
  EXPECT_EQ(t.data.doubles.variables,
            (std::map<std::string, std::vector<double>>{{"g", {1.0}}, {"other", {8.0}}}));
  EXPECT_EQ(t.data.ints.variables, (std::map<std::string, std::vector<int>>{{"k", {-2}}}));
  EXPECT_EQ(t.data.strings["s"], std::vector<std::string>{"x"});
}

TEST(Serializer, BytesAfterACompleteTreeAreIgnored) {
  std::vector<char> bytes = workedExample();
  // The buffer grows to 133 bytes, but the reader stops where the counts say the tree ends and
  // leaves position at 126. Trailing bytes are not reported as an error.
  bytes.insert(bytes.end(), {'\xFF', '\xFF', '\x01', 'j', 'u', 'n', 'k'});
  std::size_t position = 0;
  Node loaded = load(bytes, &position);
  EXPECT_EQ(position, 126u);
  Node want = workedExampleTree();
  EXPECT_TRUE(sameTree(loaded, want));
}

TEST(Serializer, StoreAppendsAfterExistingBytes) {
  std::vector<char> bytes = {'p', 'r', 'e'};
  Node t = workedExampleTree();
  Serializer s(bytes);
  s.store(t);
  // Writing goes to the end of the buffer and leaves the read position untouched, so a later load
  // through the same object would begin at the prefix and not at the stored tree.
  EXPECT_EQ(s.position, 0u);
  ASSERT_EQ(bytes.size(), 129u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "pre");
  EXPECT_EQ(std::vector<char>(bytes.begin() + 3, bytes.end()), workedExample());
  // A second store appends a second copy; load reads the first tree from the start.
  s.store(t);
  // Three prefix bytes and two copies of 126 bytes.
  EXPECT_EQ(bytes.size(), 255u);
}

// The buffer for the truncation table: one field per row, with the check that a cut inside it must end in.
struct Field {
  // Used both in failure messages and as the suffix of the generated test name, so it must be
  // unique in the table and made of letters and digits.
  const char* name;
  std::vector<char> bytes;
  Check check;
};

// The rows joined in order form one valid buffer, so a count row and the rows it announces must
// change together: DoubleLength says 2, and DoubleElements supplies two doubles. The names of both
// children precede both records, as the format demands.
std::vector<Field> truncationLayout() {
  return {
      {"DoubleCount", Bytes().count(1).bytes, Check::Count},
      {"DoubleKey", Bytes().text("gg").bytes, Check::Text},
      {"DoubleLength", Bytes().count(2).bytes, Check::Count},
      {"DoubleElements", Bytes().elements<double>({1.0, -2.5}).bytes, Check::Doubles},
      {"IntCount", Bytes().count(1).bytes, Check::Count},
      {"IntKey", Bytes().text("k").bytes, Check::Text},
      {"IntLength", Bytes().count(2).bytes, Check::Count},
      {"IntElements", Bytes().elements<int>({-2, 7}).bytes, Check::Ints},
      {"LongCount", Bytes().count(1).bytes, Check::Count},
      {"LongKey", Bytes().text("q").bytes, Check::Text},
      {"LongLength", Bytes().count(1).bytes, Check::Count},
      {"LongElements", Bytes().elements<long long>({5}).bytes, Check::Longs},
      {"StringCount", Bytes().count(1).bytes, Check::Count},
      {"StringKey", Bytes().text("s").bytes, Check::Text},
      {"StringLength", Bytes().count(2).bytes, Check::Count},
      {"FirstString", Bytes().text("xy").bytes, Check::Text},
      {"EmptyString", Bytes().text("").bytes, Check::Text},
      {"ChildCount", Bytes().count(2).bytes, Check::Count},
      {"FirstChildName", Bytes().text("c").bytes, Check::Text},
      {"SecondChildName", Bytes().text("d").bytes, Check::Text},
      // The records of c and d: a cut at the start of either leaves a tree that expects more than the
      // buffer holds.
      {"FirstChildRecord", Bytes().emptyRecord().bytes, Check::Count},
      {"SecondChildDoubleCount", Bytes().count(1).bytes, Check::Count},
      {"SecondChildKey", Bytes().text("v").bytes, Check::Text},
      {"SecondChildLength", Bytes().count(1).bytes, Check::Count},
      {"SecondChildElements", Bytes().elements<double>({3.0}).bytes, Check::Doubles},
      {"SecondChildLastCounts", Bytes().count(0).count(0).count(0).count(0).bytes, Check::Count},
  };
}

std::vector<char> truncationBuffer() {
  Bytes all;
  for (const Field& f : truncationLayout()) all.append(f.bytes);
  return all.bytes;
}

// Guards the truncation tests: if the uncut buffer were itself malformed, the cuts could die for a
// reason unrelated to the cut.
TEST(Serializer, TruncationBufferIsValidWhole) {
  const Node t = load(truncationBuffer());
  EXPECT_THAT(t.data.doubles.variables.at("gg"), ElementsAre(1.0, -2.5));
  EXPECT_THAT(t.data.ints.variables.at("k"), ElementsAre(-2, 7));
  EXPECT_THAT(t.data.longs.variables.at("q"), ElementsAre(5));
  EXPECT_THAT(t.data.strings.variables.at("s"), ElementsAre("xy", ""));
  ASSERT_EQ(t.children.size(), 2u);
  EXPECT_THAT(t.children[1]->data.doubles.variables.at("v"), ElementsAre(3.0));
}

// The parameter is an index into truncationLayout(), so a failure points to one field. Suites
// whose names end in DeathTest are run by GoogleTest ahead of the others.
class TruncationDeathTest : public ::testing::TestWithParam<std::size_t> {};

// Every cut that ends inside a field (or at its first byte) stops at the check guarding that field. Cuts
// inside a multi-byte field fail as early as a cut at its start.
TEST_P(TruncationDeathTest, EndsInTheCheckOfTheCutField) {
  const std::vector<Field> layout = truncationLayout();
  const std::vector<char> whole = truncationBuffer();
  std::size_t start = 0;
  // The field begins after the sizes of all rows before it. For DoubleElements, index 3, that is 8
  // + 3 + 8 = 19.
  for (std::size_t i = 0; i < GetParam(); ++i) start += layout[i].bytes.size();
  const Field& field = layout[GetParam()];
  // The end is left out, because a cut there leaves this field complete and belongs to the next
  // row. For DoubleElements the cuts run from 19 to 34 and leave 0 to 15 of the 16 bytes the array
  // needs.
  for (std::size_t cut = start; cut < start + field.bytes.size(); ++cut) {
    const std::vector<char> prefix(whole.begin(), whole.begin() + cut);
    EXPECT_DEATH(load(prefix), HasSubstr(expected(field.check))) << field.name << ", cut at " << cut;
  }
}

// The range takes its size from the table, so a new row is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EveryCut, TruncationDeathTest,
                         ::testing::Range<std::size_t>(0, truncationLayout().size()),
                         [](const auto& info) { return std::string(truncationLayout()[info.param].name); });

struct MalformedCase {
  const char* name;
  std::vector<char> bytes;
  Check check;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // object's raw content.
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedDeathTest : public ::testing::TestWithParam<MalformedCase> {};

// The buffer has to fail at the listed check and not merely somewhere. A huge count of variables,
// strings or children, for example, is read item by item until the next text has no terminator,
// which is why those cases expect Check::Text.
TEST_P(MalformedDeathTest, StopsWithTheDiagnostic) {
  EXPECT_DEATH(load(GetParam().bytes), HasSubstr(expected(GetParam().check)));
}

// With 8-byte elements, (2^61 + 1) * 8 = 2^64 + 8, which wraps to 8, exactly the one element that
// follows in the buffer.
constexpr std::uint64_t k2To61 = std::uint64_t{1} << 61;
// With 4-byte ints, (2^62 + 1) * 4 wraps to 4 in the same way. The plain value serves as a huge
// item count; a reader that reserved room for that many items up front would fail without the
// expected diagnostic.
constexpr std::uint64_t k2To62 = std::uint64_t{1} << 62;

// Element counts whose byte size wraps around 2^64 to a small number: a product-based check would pass
// them and then allocate (or copy) far too much.
INSTANTIATE_TEST_SUITE_P(
    Serializer, MalformedDeathTest,
    ::testing::Values(
        MalformedCase{"EmptyBuffer", {}, Check::Count},
        MalformedCase{"ThirtyNineZeroBytes", std::vector<char>(39, 0), Check::Count},
        MalformedCase{"DoubleCountWrapsToOneElement",
                      Bytes().count(1).text("g").count(k2To61 + 1).elements<double>({1.0}).bytes,
                      Check::Doubles},
        MalformedCase{"IntCountWrapsToOneElement",
                      Bytes().count(0).count(1).text("k").count(k2To62 + 1).elements<int>({1}).bytes,
                      Check::Ints},
        MalformedCase{
            "LongCountWrapsToOneElement",
            Bytes().count(0).count(0).count(1).text("q").count(k2To61 + 1).elements<long long>({1}).bytes,
            Check::Longs},
        MalformedCase{"MaximalCount",
                      Bytes().count(1).text("g").count(std::numeric_limits<std::uint64_t>::max()).bytes,
                      Check::Doubles},
        MalformedCase{"HugeVariableCount", Bytes().count(k2To62).variable<double>("g", {}).bytes,
                      Check::Text},
        MalformedCase{
            "HugeStringArray",
            Bytes().count(0).count(0).count(0).count(1).text("s").count(k2To62).text("a").text("").bytes,
            Check::Text},
        MalformedCase{"HugeChildCount",
                      Bytes().count(0).count(0).count(0).count(0).count(k2To62).text("c").bytes, Check::Text},
        MalformedCase{"UnterminatedKeyAtTheEnd", Bytes().count(1).append({'a', 'b', 'c'}).bytes, Check::Text},
        MalformedCase{"ChildRecordMissing",
                      Bytes().count(0).count(0).count(0).count(0).count(1).text("c").bytes, Check::Count}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
