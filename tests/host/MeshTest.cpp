// The case mesh reader: the plug-in's own STL text in, welded vertices with solver-style IDs out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Mesh.h"
#include "mesh/mesh.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two solids written by the plug-in's writeSTL: "left" is the triangle (0,0,0) (1,0,0) (0,1,0); "right"
// shares its edge (1,0,0)-(0,1,0) and adds two facets beyond it.
std::string twoSolids() {
  const TempCase scratch;
  const std::vector<double> x{0, 1, 0, 1, 2}, y{0, 0, 1, 1, 0}, z{0, 0, 0, 0, 0.5};
  // Each row indexes x, y and z; the last argument of writeSTL picks the rows for that solid, row
  // 0 for "left" and rows 1 and 2 for "right".
  const std::vector<std::vector<int>> triangles{{0, 1, 2}, {1, 3, 2}, {1, 4, 3}};
  writeSTL((scratch.root() / "left.stl").string(), "left", x, y, z, triangles, {0});
  writeSTL((scratch.root() / "right.stl").string(), "right", x, y, z, triangles, {1, 2});
  // Joining the two texts makes one file with two solids, which become two boundaries.
  return readFile(scratch.root() / "left.stl") + readFile(scratch.root() / "right.stl");
}

TEST(StlReader, WeldsTheTextWriteStlWritesIntoOneBasedIDs) {
  std::istringstream in(twoSolids());
  const SurfaceMesh m = readStl(in, "mesh.stl");

  // Nine vertex lines go in, three per facet, and five distinct points come out.
  ASSERT_EQ(m.points.size(), 5u);  // the shared edge's two corners are one vertex each
  EXPECT_THAT(m.ids, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(m.points[4], glm::dvec3(2, 0, 0.5));
  ASSERT_EQ(m.boundaries.size(), 2u);
  EXPECT_EQ(m.boundaries[0].name, "left");
  EXPECT_EQ(m.boundaries[0].id, 1);
  EXPECT_EQ(m.boundaries[1].name, "right");
  EXPECT_EQ(m.boundaries[1].id, 2);
  // Counted over the whole mesh: facet 0 belongs to "left".
  EXPECT_EQ(m.boundaries[1].firstFacet, 1u);
  EXPECT_EQ(m.boundaries[1].facetCount, 2u);
  // right's corners in first-appearance order were (1,0,0) (1,1,0) (0,1,0) (2,0,0.5): IDs 2, 4, 3, 5.
  EXPECT_THAT(m.facets[1], ElementsAre(1, 3, 2));
  // Zero-based indices in ascending order, each once, although the facets name them as 1, 3, 2 and
  // then 1, 4, 3. The ID is the index plus one.
  EXPECT_THAT(m.boundaryVertices(m.boundaries[1]), ElementsAre(1, 2, 3, 4));
  EXPECT_TRUE(m.brokenFacets.empty());
}

TEST(StlReader, ReadsBackFullPrecisionCoordinatesExactly) {
  // Values that lose bits if written with too few digits: a third, the next double above 2, and
  // the smallest subnormal, 5e-324.
  const std::vector<glm::dvec3> points{{0.1, 1.0 / 3.0, -1e-300},
                                       {1.60258433, std::nextafter(2.0, 3.0), 0.0},
                                       {-0.0, 5e-324, 123456789.123456789}};
  std::ostringstream out;
  // The second facet repeats the same corners in reverse, so the six vertex lines must weld back
  // to three points, in order of first appearance.
  writeStlSolid(out, "exact", points, {{0, 1, 2}, {2, 1, 0}});
  std::istringstream in(out.str());
  const SurfaceMesh m = readStl(in, "mesh.stl");
  ASSERT_EQ(m.points.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.points[i], points[i]) << i;
}

TEST(StlReader, WeldsMinusZeroWithZero) {
  std::istringstream in(
      "solid s\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
      "endloop\nendfacet\nfacet normal 0 0 0\nouter loop\nvertex -0 -0 0\nvertex 0 -1 0\n"
      "vertex 1 0 0\nendloop\nendfacet\nendsolid s\n");
  // Six vertex lines with four distinct points. A weld that compared bit patterns would keep -0 -0
  // 0 apart and give five.
  EXPECT_EQ(readStl(in, "mesh.stl").points.size(), 4u);
}

TEST(StlReader, ListsFacetsWithMissingVerticesAndLeavesThemOut) {
  std::istringstream in(
      "solid plate\n"
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0 0\n  endloop\nendfacet\n"  // line 2
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0\n    vertex 0 1 0\n  endloop\n"
      "endfacet\n"  // line 8: one vertex line lacks a coordinate
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0 0\n    vertex 0 1 0\n  endloop\n"
      "endfacet\n"
      "endsolid plate\n");
  const SurfaceMesh m = readStl(in, "mesh.stl");
  // A broken facet does not end the reading: the third facet, after both broken ones, is still
  // taken in.
  EXPECT_EQ(m.facets.size(), 1u);
  EXPECT_EQ(m.boundaries[0].facetCount, 1u);
  ASSERT_EQ(m.brokenFacets.size(), 2u);
  EXPECT_EQ(m.brokenFacets[0].solid, "plate");
  // The line of the facet's opening "facet normal", counted from one, not the line where the
  // vertex is missing.
  EXPECT_EQ(m.brokenFacets[0].line, 2u);
  EXPECT_EQ(m.brokenFacets[0].vertices, 2u);
  EXPECT_EQ(m.brokenFacets[1].line, 8u);
}

struct BadStl {
  const char* text;
  const char* message;
};
class StlSyntax : public ::testing::TestWithParam<BadStl> {};

TEST_P(StlSyntax, NamesFileAndLine) {
  std::istringstream in(GetParam().text);
  try {
    // The second argument is the name put into messages; the text itself comes from the stream.
    readStl(in, "mesh.stl");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

// The number is that of the last line read, so empty input reports 0. Input ending inside a facet
// is an unexpected end of file, while input ending between facets is reported as a missing
// "endsolid" with the solid's name.
INSTANTIATE_TEST_SUITE_P(
    Errors, StlSyntax,
    ::testing::Values(BadStl{"", "mesh.stl:0: no solid"},
                      BadStl{"binary\n", "mesh.stl:1: expected \"solid\""},
                      BadStl{"solid a\nfacet normal 0 0 0\nvertex 0 0 0\n", "mesh.stl:3: expected \"outer\""},
                      BadStl{"solid a\nfacet normal 0 0 0\nouter loop\n",
                             "mesh.stl:3: unexpected end of file"},
                      BadStl{"solid a\n", "mesh.stl:1: solid \"a\" has no \"endsolid\""}));

}  // namespace
