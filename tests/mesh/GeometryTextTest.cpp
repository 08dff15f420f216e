/*
 * Checks the text that the mesh code makes from geometry: STL files, points with three components
 * and the four-component points of the diagnostic lines. The STL tests keep coordinates and facets
 * in the fixture's arrays, which a test may change before it calls write; the file is then read
 * back and compared character by character. The point tests are tables of values, checked against
 * fixed text or against GLM's own output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <glm/gtx/string_cast.hpp>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "support/TempCase.h"

namespace {

// Two triangles: (0, 0, 0), (1, 0, 0), (0, 1.5, 0) and (1, 0, 0), (1234567, 0.00001, -2), (0, 1.5, 0).
class STL : public ::testing::Test {
 protected:
  // Each call writes to the same path, so a second call within one test meets the file of the
  // first; ReplacesAnExistingFile relies on this.
  std::string write(const std::string& solidName, const std::vector<int>& facetList) const {
    const std::filesystem::path file = folder.root() / "out.stl";
    writeSTL(file.string(), solidName, x, y, z, triangleList, facetList);
    return readFile(file);
  }

  TempCase folder;
  std::vector<double> x{0, 1, 0, 1234567};
  std::vector<double> y{0, 0, 1.5, 0.00001};
  std::vector<double> z{0, 0, 0, -2};
  std::vector<std::vector<int>> triangleList{{0, 1, 2}, {1, 3, 2}};
};

// The normal is expected as zeros, not computed: this triangle lies in the plane z = 0, so its
// real unit normal would be (0, 0, 1).
const std::string kFirst =
    "facet normal 0 0 0\n"
    "  outer loop\n"
    "    vertex 0 0 0\n"
    "    vertex 1 0 0\n"
    "    vertex 0 1.5 0\n"
    "  endloop\n"
    "endfacet\n";
// Coordinates carry six significant digits: 1234567 becomes 1.23457e+06 and 0.00001 becomes 1e-05.
const std::string kSecond =
    "facet normal 0 0 0\n"
    "  outer loop\n"
    "    vertex 1 0 0\n"
    "    vertex 1.23457e+06 1e-05 -2\n"
    "    vertex 0 1.5 0\n"
    "  endloop\n"
    "endfacet\n";

TEST_F(STL, WritesTheListedFacetsInOrderWithRepeats) {
  EXPECT_EQ(write("rotor", {1, 0, 1}), "solid rotor\n" + kSecond + kFirst + kSecond + "endsolid rotor\n");
}

TEST_F(STL, WritesTheSolidLinesAloneForNoFacetsAndKeepsTheSpaceOfAnEmptyName) {
  EXPECT_EQ(write("rotor", {}), "solid rotor\nendsolid rotor\n");
  EXPECT_EQ(write("", {}), "solid \nendsolid \n");
}

TEST_F(STL, ReplacesAnExistingFile) {
  // Four facets and a longer name make the first file longer than the second, so a file that was
  // not cut to its new length would show a leftover tail.
  write("long name of a first solid", {0, 1, 0, 1});
  EXPECT_EQ(write("s", {0}), "solid s\n" + kFirst + "endsolid s\n");
}

TEST_F(STL, LeavesOutFacetsThatNameNothingAndWritesTheRest) {
  triangleList.push_back({0, 4, 1});     // 2: a corner past the coordinates
  triangleList.push_back({-1, 0, 1});    // 3: a negative corner
  triangleList.push_back({0, 1});        // 4: too few corners
  triangleList.push_back({2, 1, 0, 9});  // 5: a fourth entry, not a corner
  // With six triangles stored, -1, 6 and 1000 name no facet, while 2, 3 and 4 name facets with
  // unusable corners. Only 0 and 1 remain, in the order listed.
  EXPECT_EQ(write("s", {-1, 0, 2, 3, 4, 6, 1000, 1}), "solid s\n" + kFirst + kSecond + "endsolid s\n");
  const std::string fifth = write("s", {5});
  EXPECT_NE(fifth.find("    vertex 0 1.5 0\n    vertex 1 0 0\n    vertex 0 0 0\n"), std::string::npos);
}

TEST_F(STL, LeavesOutAFacetWhoseCornerOneCoordinateArrayLacks) {
  // Vertex 3 keeps its x and y but loses its z. Facet 1 uses it and is left out; facet 0 needs
  // only vertices 0 to 2.
  z.pop_back();
  EXPECT_EQ(write("s", {1, 0}), "solid s\n" + kFirst + "endsolid s\n");
}

TEST_F(STL, CreatesNothingInADirectoryThatDoesNotExist) {
  const std::filesystem::path file = folder.root() / "missing" / "out.stl";
  // The call must also return normally, as an exception would fail the test.
  writeSTL(file.string(), "s", x, y, z, triangleList, {0});
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

struct VectorCase {
  glm::dvec3 v;
  const char* text;
};

class VectorText : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorText, FormatsEachComponentWithSixDecimals) {
  EXPECT_EQ(toString(GetParam().v), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Vectors, VectorText,
                         ::testing::Values(VectorCase{{1, -2.5, 0}, "(1.000000, -2.500000, 0.000000)"},
                                           VectorCase{{0.1234567, 1e-7, -0.0},
                                                      "(0.123457, 0.000000, -0.000000)"},
                                           VectorCase{{1e20, -1e-6, 2.0000004},
                                                      "(100000000000000000000.000000, "
                                                      "-0.000001, 2.000000)"}));

// The text of the diagnostic lines' points is GLM's: its to_string under the classic locale is the
// reference, for every kind of double "%f" can meet.
class PointText : public ::testing::TestWithParam<glm::dvec4> {};

TEST_P(PointText, IsGlmToStringOfTheClassicLocale) {
  EXPECT_EQ(dvec4Text(GetParam()), glm::to_string(GetParam()));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// The texts are compared, not the numbers, so NaN can be checked too. Of the ties, 0.0078125 gives
// 0.007812 and 0.0234375 gives 0.023438. -kMax has 309 digits before the decimal point, which any
// buffer for the text must hold.
INSTANTIATE_TEST_SUITE_P(
    Points, PointText,
    ::testing::Values(glm::dvec4(1.602584330, 0, -0.0, 1), glm::dvec4(-0.0087266, 1.6502, 1e-7, -5e-7),
                      // Exact binary ties at the seventh decimal: 0.0078125 and 0.0234375 round to even.
                      glm::dvec4(0.0078125, 0.0234375, -0.0078125, 2.0000005),
                      glm::dvec4(std::nan(""), -std::nan(""), kInf, -kInf),
                      glm::dvec4(1e300, -kMax, 1e22, 1e23)));

}  // namespace
