// A load intake that meets facets it cannot integrate stops with the contract-check diagnostic.
#include <gmock/gmock.h>

#include <climits>
#include <string>
#include <vector>

#include "Surface.h"
#include "contract.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "support/Globals.h"

namespace {

const char* const kFunction = "glm::dvec3 areaIntegral(int, std::string)";

::testing::Matcher<const std::string&> stopsAt(unsigned line, const std::string& condition) {
  return ::testing::HasSubstr(diagnostic(contract::kEntryFile, line, kFunction, condition));
}

void setEmptyLoad(int boundaryID) {
  int status = -1;
  char name[] = "p";
  zarno_udf_fsi_set_load(boundaryID, name, 0, nullptr, nullptr, status);
}

struct CornerCase {
  const char* name;
  std::vector<int> tri;
  unsigned line;
  std::string condition;
};
void PrintTo(const CornerCase& c, std::ostream* os) {
  *os << c.name;
}

// The unit triangle at indices 0 to 2, plus indexToID keys with no coordinates behind them: 5, and -1.
// Index 7 is not registered at all. The registry checks of all three corners come before the bounds checks.
class CornerDeathTest : public GlobalsTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(CornerDeathTest, StopsBeforeReadingTheCorner) {
  registerMesh(kUnitTriangle, {});
  indexToID[5] = 105;
  indexToID[-1] = 99;
  triangles = {{0, 1, 2}, GetParam().tri};
  boundaryInfo[3] = BoundaryInfo{"wall", 0, 2, {}};
  EXPECT_DEATH(setEmptyLoad(3), stopsAt(GetParam().line, GetParam().condition));
}

INSTANTIATE_TEST_SUITE_P(
    Corners, CornerDeathTest,
    ::testing::Values(
        CornerCase{"First", {7, 1, 2}, 223, "indexToID.find(tri[0]) != indexToID.end()"},
        CornerCase{"Second", {0, 7, 2}, 224, "indexToID.find(tri[1]) != indexToID.end()"},
        CornerCase{"Third", {0, 1, 7}, 225, "indexToID.find(tri[2]) != indexToID.end()"},
        CornerCase{"AllMissing", {7, 7, 7}, 223, "indexToID.find(tri[0]) != indexToID.end()"},
        CornerCase{"FirstPastArrays", {5, 1, 2}, 226, "tri[0] < mx.size()"},
        CornerCase{"SecondPastArrays", {0, 5, 2}, 227, "tri[1] < mx.size()"},
        CornerCase{"ThirdPastArrays", {0, 1, 5}, 228, "tri[2] < mx.size()"},
        CornerCase{"NegativeIndex", {0, 1, -1}, 228, "tri[2] < mx.size()"},
        CornerCase{"MissingBeforePastArrays", {5, 1, 7}, 225, "indexToID.find(tri[2]) != indexToID.end()"},
        CornerCase{"Shortened", {0, 1}, 222, "tri.size() >= 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reached through the entry points alone: a second, smaller mesh registration keeps the old indexToID keys
// of a registered boundary while the coordinate arrays shrink.
TEST_F(CornerDeathTest, SmallerSecondMeshStopsTheIntegral) {
  registerMesh(
      {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0, 1, 0}}, {4, {1, 1, 0}}, {5, {2, 0, 0}}, {6, {2, 1, 0}}},
      {0, 4, 5});
  registerRange(1, 0, 1);
  registerMesh(kUnitTriangle, {});
  std::vector<unsigned long> ids = {1, 5, 6};
  std::vector<double> values = {1, 1, 1};
  int status = -1;
  char name[] = "p";
  EXPECT_DEATH(zarno_udf_fsi_set_load(1, name, 3, ids.data(), values.data(), status),
               stopsAt(227, "tri[1] < mx.size()"));
}

// A registered boundary whose facet the host shortens afterwards stops the same way.
TEST_F(CornerDeathTest, FacetShortenedAfterRegistrationStops) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);
  triangles[0].pop_back();
  EXPECT_DEATH(setEmptyLoad(1), stopsAt(222, "tri.size() >= 3"));
}

struct RangeCase {
  const char* name;
  int firstFacet, facetCount;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class FacetRangeDeathTest : public GlobalsTest, public ::testing::WithParamInterface<RangeCase> {};

// triangles holds two facets; a range that is not within them stops before any facet is read.
TEST_P(FacetRangeDeathTest, StopsOnARangePastTheFacets) {
  registerMesh(kUnitTriangle, {0, 1, 2, 0, 2, 1});
  boundaryInfo[3] = BoundaryInfo{"wall", GetParam().firstFacet, GetParam().facetCount, {}};
  EXPECT_DEATH(setEmptyLoad(3), stopsAt(221, "firstFacet + facetCount <= triangles.size()"));
}

INSTANTIATE_TEST_SUITE_P(Ranges, FacetRangeDeathTest,
                         ::testing::Values(RangeCase{"OneTooMany", 0, 3}, RangeCase{"StartsAtTheEnd", 2, 1},
                                           RangeCase{"NegativeStart", -1, 1},
                                           RangeCase{"WouldWrapAround", INT_MAX, INT_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty range reads no facet, so it has nothing to stop on, wherever it starts.
TEST_F(FacetRangeDeathTest, EmptyRangesAnywhereGiveZero) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  for (int first : {-4, 0, 1, 9, INT_MAX}) {
    boundaryInfo[3] = BoundaryInfo{"wall", first, 0, {}};
    EXPECT_EQ(areaIntegral(3, "p"), glm::dvec3(0.0));
    boundaryInfo[3].facetCount = -2;
    EXPECT_EQ(areaIntegral(3, "p"), glm::dvec3(0.0));
  }
  EXPECT_TRUE(boundaryFieldValues.empty());
}

}  // namespace
