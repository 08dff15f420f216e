/*
 * Registers boundaries on a small mesh through the plugin's entry points, then reads the global
 * boundaryInfo to see the name, facet range and vertex IDs stored for each one. The mesh must be
 * registered first, because a boundary names facets by number and their corners are indices that
 * indexToID turns into vertex IDs. Facets and ID table are globals, so a test that needs its own
 * facet 0 resets them before registering another mesh. Ranges or corners that cannot be resolved
 * must end the process, and the death tests match the diagnostic printed on the way out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "support/Globals.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Five vertices (IDs 10, 30, 20, 50, 40 at indices 0 to 4) and four facets:
//   0: (0, 1, 2)   1: (1, 2, 3), sharing an edge with 0   2: (3, 4, 0)   3: (4, 4, 4)
class BoundaryRegistry : public GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    registerMesh({10, 30, 20, 50, 40}, {0, 1, 2, 1, 2, 3, 3, 4, 0, 4, 4, 4});
  }

  // Both vectors are taken by value because the entry point is handed pointers to modifiable data.
  // Every coordinate is 1.0, since these tests look only at IDs and connectivity.
  void registerMesh(std::vector<unsigned long> ids, std::vector<int> connectivity) {
    const std::vector<double> c(ids.size(), 1.0);
    std::vector<double> x = c, y = c, z = c;
    zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(),
                                          connectivity.size() / 3, connectivity.data());
  }

  static int initialize(int boundaryID, const char* name, unsigned long firstFacet,
                        unsigned long facetCount) {
    // Starts at a value other than success, so a call that never sets the status cannot pass for
    // one returning 0.
    int status = -1;
    zarno_udf_fsi_initialize_boundary(boundaryID, const_cast<char*>(name), firstFacet, facetCount, status);
    return status;
  }

  TempCase folder;  // no profile file: the mesh registration reads an empty one
};

// Facets 0 and 1 use indices 0, 1, 2 and 1, 2, 3. The shared 1 and 2 count once, and indices 0 to
// 3 give IDs 10, 30, 20, 50, stored sorted.
TEST_F(BoundaryRegistry, CollectsTheDistinctIDsOfTheFacetsCornersInAscendingOrder) {
  EXPECT_EQ(initialize(3, "wall", 0, 2), 0);
  const BoundaryInfo& b = boundaryInfo.at(3);
  EXPECT_EQ(b.name, "wall");
  EXPECT_EQ(b.firstFacet, 0);
  EXPECT_EQ(b.facetCount, 2);
  EXPECT_THAT(b.vertexSet, ElementsAre(10, 20, 30, 50));
}

TEST_F(BoundaryRegistry, TakesOnlyTheFacetsOfItsRange) {
  initialize(3, "tail", 2, 2);
  EXPECT_EQ(boundaryInfo.at(3).firstFacet, 2);
  EXPECT_THAT(boundaryInfo.at(3).vertexSet, ElementsAre(10, 40, 50));
}

TEST_F(BoundaryRegistry, StoresAnEmptyRangeWithItsNameAndStart) {
  EXPECT_EQ(initialize(1, "inlet", 4, 0), 0);
  const BoundaryInfo& b = boundaryInfo.at(1);
  EXPECT_EQ(b.name, "inlet");
  EXPECT_EQ(b.firstFacet, 4);
  EXPECT_EQ(b.facetCount, 0);
  EXPECT_THAT(b.vertexSet, IsEmpty());
}

TEST_F(BoundaryRegistry, CountsAnIDRepeatedAmongTheCornersOnce) {
  // Without the reset, facet 0 would still be the one from SetUp and the new triangle would be
  // facet 4.
  resetGlobals();
  // Indices 0 and 2 both carry ID 7.
  registerMesh({7, 3, 7}, {0, 1, 2});
  initialize(1, "seam", 0, 1);
  EXPECT_THAT(boundaryInfo.at(1).vertexSet, ElementsAre(3, 7));
}

// Facets 0 to 2 touch all five vertices, while facet 3 has only index 4, which is ID 40. Any ID
// left over from the first call would show in the set.
TEST_F(BoundaryRegistry, ReplacesAnEarlierRecordWhole) {
  initialize(5, "first", 0, 3);
  initialize(5, "second", 3, 1);
  const BoundaryInfo& b = boundaryInfo.at(5);
  EXPECT_EQ(b.name, "second");
  EXPECT_EQ(b.firstFacet, 3);
  EXPECT_EQ(b.facetCount, 1);
  EXPECT_THAT(b.vertexSet, ElementsAre(40));
  EXPECT_EQ(boundaryInfo.size(), 1u);
}

TEST_F(BoundaryRegistry, CopiesTheNameAndStoresANullNameAsEmpty) {
  char name[] = "outlet";
  initialize(1, name, 0, 1);
  // Changes the caller's array after the call, which would show in the record if it kept the
  // pointer.
  name[0] = 'X';
  EXPECT_EQ(boundaryInfo.at(1).name, "outlet");
  EXPECT_EQ(initialize(2, nullptr, 0, 1), 0);
  EXPECT_EQ(boundaryInfo.at(2).name, "");
  EXPECT_THAT(boundaryInfo.at(2).vertexSet, ElementsAre(10, 20, 30));
}

TEST_F(BoundaryRegistry, CountsFacetNumbersAcrossRepeatedMeshRegistrations) {
  // The second mesh's facets follow the first one's; its indices 0 and 1 now carry IDs 60 and 70.
  registerMesh({60, 70}, {0, 1, 1});
  initialize(1, "later", 4, 1);
  EXPECT_THAT(boundaryInfo.at(1).vertexSet, ElementsAre(60, 70));
}

// Corner checks and the facet range, in the order they are made.
using BoundaryRegistryDeathTest = BoundaryRegistry;

// The expected text includes the source line of the check, so moving the checks in
// fsi_user_defined_functions.cpp means updating the numbers passed here.
std::string boundaryDiagnostic(unsigned line, const std::string& condition) {
  return diagnostic(
      "fsi_user_defined_functions.cpp", line,
      "void zarno_udf_fsi_initialize_boundary(int, char *, unsigned long, unsigned long, int &)", condition);
}

struct CornerCase {
  const char* name;
  std::vector<int> connectivity;  // the four good facets, then a bad one as facet 4
  unsigned line;
  const char* condition;
};

class MissingCorner : public BoundaryRegistryDeathTest, public ::testing::WithParamInterface<CornerCase> {};

// A facet the host shortened below three corners stops before its corners are read.
TEST_F(BoundaryRegistryDeathTest, StopsOnAFacetShortenedByTheHost) {
  registerMesh({10, 30, 20, 50, 40}, {0, 1, 2, 1, 2, 3});
  // Facet 1 still belongs to the mesh from SetUp, as the registration above appends its facets
  // after the first four. Facet 0 is intact, so the stop comes from the second facet of the range.
  triangles[1].pop_back();
  EXPECT_DEATH(initialize(1, "short", 0, 2),
               ::testing::HasSubstr(boundaryDiagnostic(477, "facet.size() >= 3")));
}

TEST_P(MissingCorner, StopsWithTheFirstMissingCornersDiagnostic) {
  // Drops the mesh from SetUp so that the bad facet is number 4. Otherwise the range 0 to 4 would
  // cover only good facets and nothing would stop.
  resetGlobals();
  registerMesh({10, 30, 20, 50, 40}, GetParam().connectivity);
  // Facets 0 to 3 pass; facet 4, the last one of the range, does not.
  EXPECT_DEATH(initialize(1, "bad", 0, 5),
               ::testing::HasSubstr(boundaryDiagnostic(GetParam().line, GetParam().condition)));
}

// The mesh has five vertices, so valid indices are 0 to 4: 5 is the first one past the end, and -1
// covers a negative index.
INSTANTIATE_TEST_SUITE_P(
    Corners, MissingCorner,
    ::testing::Values(CornerCase{"First",
                                 {0, 1, 2, 1, 2, 3, 3, 4, 0, 4, 4, 4, 5, 1, 2},
                                 478,
                                 "indexToID.find(facet[0]) != indexToID.end()"},
                      CornerCase{"Second",
                                 {0, 1, 2, 1, 2, 3, 3, 4, 0, 4, 4, 4, 0, -1, 2},
                                 479,
                                 "indexToID.find(facet[1]) != indexToID.end()"},
                      CornerCase{"Third",
                                 {0, 1, 2, 1, 2, 3, 3, 4, 0, 4, 4, 4, 0, 1, 99},
                                 480,
                                 "indexToID.find(facet[2]) != indexToID.end()"},
                      // The corners are checked in order: the first missing one is reported.
                      CornerCase{"FirstOfSeveral",
                                 {0, 1, 2, 1, 2, 3, 3, 4, 0, 4, 4, 4, 7, 1, 8},
                                 478,
                                 "indexToID.find(facet[0]) != indexToID.end()"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
  const char* name;
  unsigned long firstFacet, facetCount;
};

class RangePastTheEnd : public BoundaryRegistryDeathTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangePastTheEnd, StopsBeforeReadingAnyFacet) {
  EXPECT_DEATH(initialize(1, "long", GetParam().firstFacet, GetParam().facetCount),
               ::testing::HasSubstr(boundaryDiagnostic(476, "firstFacet + facetCount <= triangles.size()")));
}

// The mesh has four facets, so 0 + 5 and 4 + 1 both go one past the end. In the wrapping case a
// plain 64-bit sum would compare 3 with 4 and pass, so this case holds only if the check allows
// for the wrap.
INSTANTIATE_TEST_SUITE_P(Ranges, RangePastTheEnd,
                         ::testing::Values(RangeCase{"OneTooMany", 0, 5}, RangeCase{"StartPastTheEnd", 9, 1},
                                           RangeCase{"StartAtTheEnd", 4, 1},
                                           // The sum wraps to 3 in 64 bits: still past the end.
                                           RangeCase{"WrappingCount", 4, ULONG_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

// No facet is read, so nothing runs past the list.
TEST_F(BoundaryRegistry, StoresAnEmptyRangeStartingPastTheEnd) {
  EXPECT_EQ(initialize(1, "none", 9, 0), 0);
  EXPECT_EQ(boundaryInfo.at(1).firstFacet, 9);
  EXPECT_THAT(boundaryInfo.at(1).vertexSet, IsEmpty());
}

// The end is inclusive of the facet count: 0 + 4 equals the four facets and is accepted.
TEST_F(BoundaryRegistry, AcceptsARangeEndingAtTheLastFacet) {
  EXPECT_EQ(initialize(1, "all", 0, 4), 0);
  EXPECT_THAT(boundaryInfo.at(1).vertexSet, ElementsAre(10, 20, 30, 40, 50));
}

}  // namespace
