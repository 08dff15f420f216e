#include <climits>
#include <glm/glm.hpp>
#include <map>
#include <vector>

#include "Surface.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "support/Globals.h"

namespace {

struct ReportCase {
  const char* name;
  std::string fieldName;
  glm::dvec3 integral;
  std::string line;
};
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, ReadsAsTheLoadLine) {
  EXPECT_EQ(loadReport(GetParam().fieldName, GetParam().integral), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Report,
    ::testing::Values(
        ReportCase{"Example", "p", {1.5, -2, 0}, "Area integral of p = 1.500000, -2.000000, 0.000000"},
        ReportCase{"EmptyName", "", {0, 0, 0}, "Area integral of  = 0.000000, 0.000000, 0.000000"},
        ReportCase{"SixDigitsAndSign",
                   "wall shear",
                   {-1e-7, 0.0625, 123456789.125},
                   "Area integral of wall shear = -0.000000, 0.062500, 123456789.125000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Report, HugeComponentsArePrintedInFull) {
  const std::string line = loadReport("p", {1e300, 0, -1e300});
  const std::string digits = "1000000000000000052504760255204420248704468581108159154915854";
  EXPECT_EQ(line.size(), std::string("Area integral of p = ").size() + 308 + 10 + 2 + 309);
  EXPECT_EQ(line.find("Area integral of p = " + digits), 0u);
  EXPECT_NE(line.find(".000000, 0.000000, -" + digits), std::string::npos);
}

class LoadIntake : public GlobalsTest {};

struct OrderCase {
  const char* name;
  std::vector<int> facet;
  std::string line;
  double z;
};
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class UnitTriangle : public GlobalsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(UnitTriangle, ValuesThreeSixNine) {
  registerMesh(kUnitTriangle, GetParam().facet);
  registerRange(1, 0, 1);
  EXPECT_EQ(setLoad(1, "p", {101, 102, 103}, {3, 6, 9}), GetParam().line + "\n");
  EXPECT_EQ(areaIntegral(1, "p"), glm::dvec3(0, 0, GetParam().z));
}

INSTANTIATE_TEST_SUITE_P(
    CornerOrder, UnitTriangle,
    ::testing::Values(
        OrderCase{"AsListed", {0, 1, 2}, "Area integral of p = 0.000000, 0.000000, 3.000000", 3},
        OrderCase{"Reversed", {0, 2, 1}, "Area integral of p = 0.000000, 0.000000, -3.000000", -3}),
    [](const auto& info) { return std::string(info.param.name); });

// On the unit triangle the integral is (0, 0, (v101 + v102 + v103) / 6).
TEST_F(LoadIntake, ValuesAreKeptAcrossCallsAndTheLaterEntryWins) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);

  // 101 twice: its later value stays; 103 is not passed and has no value yet, so it counts and is kept as 0.
  EXPECT_EQ(setLoad(1, "p", {101, 102, 101}, {6, 12, 0}),
            "Area integral of p = 0.000000, 0.000000, 2.000000\n");
  EXPECT_EQ(boundaryFieldValues["p"], (std::map<int, double>{{101, 0}, {102, 12}, {103, 0}}));

  // Only 103 is passed now; 101 and 102 keep their values.
  EXPECT_EQ(setLoad(1, "p", {103, 103, 103}, {1, 2, 24}),
            "Area integral of p = 0.000000, 0.000000, 6.000000\n");
  EXPECT_EQ(boundaryFieldValues["p"], (std::map<int, double>{{101, 0}, {102, 12}, {103, 24}}));

  // Another field has values of its own.
  EXPECT_EQ(setLoad(1, "q", {102, 102, 102}, {3, 3, 3}),
            "Area integral of q = 0.000000, 0.000000, 0.500000\n");
  EXPECT_EQ(boundaryFieldValues["q"], (std::map<int, double>{{101, 0}, {102, 3}, {103, 0}}));
  EXPECT_EQ(boundaryFieldValues["p"][102], 12);
}

// Two unit-area halves of a square that share the edge 1-3: boundary 10 is (1, 2, 3), boundary 20 (1, 3, 4).
TEST_F(LoadIntake, BoundariesShareTheValuesOfSharedVertices) {
  registerMesh({{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {1, 1, 0}}, {4, {0, 1, 0}}}, {0, 1, 2, 0, 2, 3});
  registerRange(10, 0, 1);
  registerRange(20, 1, 1);

  EXPECT_EQ(setLoad(10, "p", {1, 2, 3}, {6, 6, 6}), "Area integral of p = 0.000000, 0.000000, 3.000000\n");
  // 1 and 3 come from the other boundary's call; only the high bits of 2^32 + 4 differ from 4.
  EXPECT_EQ(setLoad(20, "p", {(1ul << 32) + 4, 4, 4}, {0, 0, 12}),
            "Area integral of p = 0.000000, 0.000000, 4.000000\n");
  // IDs outside the boundary, even outside the mesh, are stored all the same.
  EXPECT_EQ(setLoad(10, "p", {99, 1, 99}, {5, 0, 7}), "Area integral of p = 0.000000, 0.000000, 2.000000\n");
  EXPECT_EQ(boundaryFieldValues["p"][99], 7);
  // The last store for vertex 1, made for boundary 10, counts for boundary 20 too.
  EXPECT_EQ(areaIntegral(20, "p"), glm::dvec3(0, 0, 3));
  EXPECT_EQ(boundaryFieldValues["p"].size(), 5u);
}

class IgnoredCount : public GlobalsTest, public ::testing::WithParamInterface<unsigned long> {};

// Exactly as many entries are read as the boundary has vertices, whatever the count says.
TEST_P(IgnoredCount, ReadsOneEntryPerBoundaryVertex) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);
  EXPECT_EQ(setLoad(1, "p", {101, 102, 103, 104, 101}, {3, 6, 9, 1e6, 1e6}, GetParam()),
            "Area integral of p = 0.000000, 0.000000, 3.000000\n");
  EXPECT_EQ(boundaryFieldValues["p"], (std::map<int, double>{{101, 3}, {102, 6}, {103, 9}}));
}

INSTANTIATE_TEST_SUITE_P(Counts, IgnoredCount, ::testing::Values(0ul, 1ul, 3ul, 5ul, ULONG_MAX));

TEST_F(LoadIntake, EmptyOrUnregisteredBoundaryReadsNothingAndStoresNothing) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 1, 0);
  // Null arrays: nothing may be read from them.
  EXPECT_EQ(setLoad(1, "p", {}, {}, 3), "Area integral of p = 0.000000, 0.000000, 0.000000\n");
  EXPECT_EQ(setLoad(77, "p", {}, {}, 3), "Area integral of p = 0.000000, 0.000000, 0.000000\n");
  EXPECT_TRUE(boundaryFieldValues.empty());
  ASSERT_EQ(boundaryInfo.size(), 2u);
  const BoundaryInfo& added = boundaryInfo[77];
  EXPECT_EQ(added.name, "");
  EXPECT_EQ(added.firstFacet, 0);
  EXPECT_EQ(added.facetCount, 0);
  EXPECT_TRUE(added.vertexSet.empty());
}

TEST_F(LoadIntake, PrintsOnRankZeroOnlyButWorksOnEveryRank) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);
  mpiRank = 1;
  EXPECT_EQ(setLoad(1, "p", {101, 102, 102}, {3, 6, 6}), "");
  // Stored, and integrated: the integral gave 103 its 0.0.
  EXPECT_EQ(boundaryFieldValues["p"], (std::map<int, double>{{101, 3}, {102, 6}, {103, 0}}));
  mpiRank = 0;
  EXPECT_EQ(setLoad(1, "p", {103, 103, 103}, {9, 9, 9}),
            "Area integral of p = 0.000000, 0.000000, 3.000000\n");
}

TEST_F(LoadIntake, NullFieldNameIsTheEmptyName) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);
  EXPECT_EQ(setLoad(1, nullptr, {101, 102, 103}, {3, 6, 9}),
            "Area integral of  = 0.000000, 0.000000, 3.000000\n");
  ASSERT_EQ(boundaryFieldValues.size(), 1u);
  EXPECT_EQ(boundaryFieldValues[""], (std::map<int, double>{{101, 3}, {102, 6}, {103, 9}}));
  // The empty name is a key like any other: a later call under "" sees the same values.
  EXPECT_EQ(setLoad(1, "", {101, 101, 101}, {0, 0, 0}), "Area integral of  = 0.000000, 0.000000, 2.500000\n");
}

// The moved positions never reach the integral: it is taken over the surface as registered.
TEST_F(LoadIntake, IntegratesOverTheRegisteredCoordinates) {
  registerMesh({{1, {0, 0, 0}}, {2, {2, 0, 0}}, {3, {0, 3, 0}}}, {0, 1, 2});
  registerRange(1, 0, 1);
  sx[1] = 50;  // the reference copy the vane motion starts from
  EXPECT_EQ(setLoad(1, "p", {1, 2, 3}, {1, 1, 1}), "Area integral of p = 0.000000, 0.000000, 3.000000\n");
}

}  // namespace
