#include <cmath>
#include <glm/glm.hpp>
#include <map>
#include <vector>

#include "Surface.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "support/Globals.h"

namespace {

struct TriangleCase {
  const char* name;
  glm::dvec3 p0, p1, p2;
  double area;
  glm::dvec3 normal;
};
void PrintTo(const TriangleCase& c, std::ostream* os) {
  *os << c.name;
}

class TriangleGeometry : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(TriangleGeometry, GivesTheExactAreaAndNormal) {
  const TriangleCase& c = GetParam();
  EXPECT_EQ(getArea(c.p0, c.p1, c.p2), c.area);
  const glm::dvec3 n = getNormal(c.p0, c.p1, c.p2);
  EXPECT_EQ(n.x, c.normal.x);
  EXPECT_EQ(n.y, c.normal.y);
  EXPECT_EQ(n.z, c.normal.z);
}

// The cross product of the last two cases is (3, 4, 0): the normal is c times 1/5, taken once, and
// 3 * 0.2 rounds to 0.6000000000000001 where 3 / 5 would give 0.6.
INSTANTIATE_TEST_SUITE_P(
    Triangles, TriangleGeometry,
    ::testing::Values(
        TriangleCase{"Unit", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5, {0, 0, 1}},
        TriangleCase{"UnitReversed", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.5, {0, 0, -1}},
        TriangleCase{
            "UprightReciprocal", {0, 0, 0}, {0, 0, 1}, {4, -3, 0}, 2.5, {0.6000000000000001, 0.8, 0}},
        TriangleCase{
            "UprightMoved", {10, 20, 30}, {10, 20, 31}, {14, 17, 30}, 2.5, {0.6000000000000001, 0.8, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriangleGeometry, DegenerateTrianglesHaveNoArea) {
  EXPECT_EQ(getArea({1, 2, 3}, {1, 2, 3}, {0, 5, 1}), 0.0);  // two coincident corners
  EXPECT_EQ(getArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0);  // collinear
}

class AreaIntegral : public GlobalsTest {};

// Outward faces of the unit cube, each quad split in two; vertex index = x + 2y + 4z.
std::vector<int> cubeFacets() {
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<int> facets;
  for (const auto& q : quads) facets.insert(facets.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  return facets;
}

std::vector<Vertex> cubeVertices() {
  std::vector<Vertex> v;
  for (int i = 0; i < 8; ++i)
    v.push_back({500ul + i, {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)}});
  return v;
}

// A skewed tetrahedron; with det(p1 - p0, p2 - p0, p3 - p0) > 0 these faces point outwards.
const std::vector<Vertex> kTetrahedron = {
    {11, {0.3, -1.2, 0.5}}, {12, {2.1, 0.4, -0.7}}, {13, {-0.8, 1.9, 0.2}}, {14, {0.5, 0.6, 2.3}}};
const std::vector<int> kTetrahedronFacets = {1, 2, 3, 0, 3, 2, 0, 1, 3, 0, 2, 1};

// Stores f at every registered vertex for field "p".
template <class F>
void storeEverywhere(F f) {
  for (const auto& [index, id] : indexToID)
    boundaryFieldValues["p"][id] = f(glm::dvec3(mx[index], my[index], mz[index]));
}

TEST_F(AreaIntegral, ConstantFieldOnTheClosedCubeIsExactlyZero) {
  registerMesh(cubeVertices(), cubeFacets());
  registerRange(1, 0, 12);
  storeEverywhere([](glm::dvec3) { return 2.5; });
  const glm::dvec3 a = areaIntegral(1, "p");
  EXPECT_EQ(a, glm::dvec3(0.0));
}

TEST_F(AreaIntegral, ConstantFieldOnASkewedTetrahedronVanishes) {
  registerMesh(kTetrahedron, kTetrahedronFacets);
  registerRange(1, 0, 4);
  storeEverywhere([](glm::dvec3) { return -7.25; });
  const glm::dvec3 a = areaIntegral(1, "p");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], 0.0, 1e-13);
}

// The corner mean integrates a linear field exactly, so the integral of f over a closed surface is the
// volume times grad f; a face turned inwards would show at once.
TEST_F(AreaIntegral, LinearFieldOnClosedSurfacesGivesVolumeTimesGradient) {
  const auto f = [](glm::dvec3 p) { return p.x + 2 * p.y - 3 * p.z + 4; };
  const glm::dvec3 grad(1, 2, -3);

  registerMesh(cubeVertices(), cubeFacets());
  registerRange(1, 0, 12);
  storeEverywhere(f);
  const glm::dvec3 cube = areaIntegral(1, "p");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(cube[k], grad[k], 1e-14);

  resetGlobals();
  registerMesh(kTetrahedron, kTetrahedronFacets);
  registerRange(1, 0, 4);
  storeEverywhere(f);
  const glm::dvec3 p[4] = {kTetrahedron[0].p, kTetrahedron[1].p, kTetrahedron[2].p, kTetrahedron[3].p};
  const double volume = glm::dot(p[1] - p[0], glm::cross(p[2] - p[0], p[3] - p[0])) / 6;
  ASSERT_GT(volume, 0.5);
  const glm::dvec3 tet = areaIntegral(1, "p");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(tet[k], volume * grad[k], 1e-13);
}

// A wavy grid of 12 x 9 vertices (176 facets); the boundary is a range in the middle of the facet list.
TEST_F(AreaIntegral, ManyFacetsMatchAnIndependentSum) {
  const int nx = 12, ny = 9;
  std::vector<Vertex> vertices;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double x = 0.37 * i, y = 0.29 * j;
      vertices.push_back({7000ul + 13 * (j * nx + i), {x, y, 0.3 * std::sin(x) * std::cos(1.7 * y)}});
    }
  std::vector<int> facets;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int v = j * nx + i;
      facets.insert(facets.end(), {v, v + 1, v + nx + 1, v, v + nx + 1, v + nx});
    }
  registerMesh(vertices, facets);
  const int first = 23, count = 117;
  registerRange(4, first, count);

  std::map<int, double> value;
  std::vector<unsigned long> ids;
  std::vector<double> values;
  for (int id : boundaryInfo[4].vertexSet) {
    value[id] = 1.5 + std::cos(0.01 * id);
    ids.push_back(id);
    values.push_back(value[id]);
  }
  setLoad(4, "p", ids, values);

  // n * area is half the cross product; summed in long double.
  long double expected[3] = {0, 0, 0};
  for (int f = first; f < first + count; ++f) {
    const int* t = &facets[3 * f];
    const glm::dvec3 c = glm::cross(vertices[t[1]].p - vertices[t[0]].p, vertices[t[2]].p - vertices[t[0]].p);
    const long double mean =
        ((long double)value[vertices[t[0]].id] + value[vertices[t[1]].id] + value[vertices[t[2]].id]) / 3;
    for (int k = 0; k < 3; ++k) expected[k] += 0.5L * c[k] * mean;
  }
  const glm::dvec3 a = areaIntegral(4, "p");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], double(expected[k]), 1e-12) << "component " << k;
  EXPECT_GT(std::abs(a.z), 1.0);
  EXPECT_GT(std::abs(a.x), 0.01);
  // Only the boundary's vertices were stored or looked up.
  EXPECT_EQ(boundaryFieldValues["p"].size(), boundaryInfo[4].vertexSet.size());
}

// Facets with no area add nothing, wherever they sit in the range, and their corners still enter the store.
TEST_F(AreaIntegral, FacetsWithAZeroCrossProductAddNothing) {
  std::vector<Vertex> vertices = kUnitTriangle;
  vertices.push_back({104, {2, 0, 0}});
  vertices.push_back({105, {3, 0, 0}});
  vertices.push_back({106, {0, 1, 0}});  // where 103 is
  registerMesh(vertices,
               {0, 0, 1, /* repeated corner */ 0, 1, 2, /* collinear */ 1, 3, 4, /* coincident */ 2, 5, 0});
  registerRange(1, 0, 4);
  ASSERT_EQ(boundaryInfo[1].vertexSet.size(), 6u);

  const std::string printed = setLoad(1, "p", {101, 102, 103, 103, 103, 103}, {3, 6, 9, 9, 9, 9});
  EXPECT_EQ(printed, "Area integral of p = 0.000000, 0.000000, 3.000000\n");
  EXPECT_EQ(areaIntegral(1, "p"), glm::dvec3(0, 0, 3));
  const std::map<int, double> stored = {{101, 3}, {102, 6}, {103, 9}, {104, 0}, {105, 0}, {106, 0}};
  EXPECT_EQ(boundaryFieldValues["p"], stored);
}

// A facet so small that the squares of its cross product underflow has no length to take a normal from:
// it adds nothing, beside a facet that counts, where a NaN normal would spoil the whole boundary.
TEST_F(AreaIntegral, FacetsTooSmallForANormalAddNothing) {
  registerMesh({{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0, 1, 0}}, {4, {1e-90, 0, 0}}, {5, {0, 1e-90, 0}}},
               {0, 1, 2, 0, 3, 4});
  registerRange(1, 0, 2);
  setLoad(1, "p", {1, 2, 3, 4, 5}, {3, 6, 9, 1, 1});
  EXPECT_EQ(areaIntegral(1, "p"), glm::dvec3(0, 0, 3));
}

// The guard is for a cross product without length only: a thin sliver still counts.
TEST_F(AreaIntegral, AThinSliverStillCounts) {
  registerMesh({{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0.5, 1e-9, 0}}}, {0, 1, 2});
  registerRange(1, 0, 1);
  setLoad(1, "p", {1, 2, 3}, {3, 6, 9});
  const glm::dvec3 a = areaIntegral(1, "p");
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(a.y, 0.0);
  EXPECT_DOUBLE_EQ(a.z, 3e-9);
}

TEST_F(AreaIntegral, EmptyOrUnknownBoundaryGivesZeroAndCreatesNoStoreEntries) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 1, 0);
  EXPECT_EQ(areaIntegral(1, "p"), glm::dvec3(0.0));
  EXPECT_EQ(areaIntegral(9, "p"), glm::dvec3(0.0));
  EXPECT_TRUE(boundaryFieldValues.empty());
  ASSERT_TRUE(boundaryInfo.contains(9));
  EXPECT_EQ(boundaryInfo[9].name, "");
  EXPECT_EQ(boundaryInfo[9].firstFacet, 0);
  EXPECT_EQ(boundaryInfo[9].facetCount, 0);
  EXPECT_TRUE(boundaryInfo[9].vertexSet.empty());
  EXPECT_EQ(boundaryInfo[1].name, "wall");
}

TEST_F(AreaIntegral, UnknownFieldCountsAsZeroAndIsStoredWithZeros) {
  registerMesh(kUnitTriangle, {0, 1, 2});
  registerRange(1, 0, 1);
  boundaryFieldValues["p"][101] = 5;
  EXPECT_EQ(areaIntegral(1, "P"), glm::dvec3(0.0));  // names are compared exactly
  const std::map<int, double> zeros = {{101, 0}, {102, 0}, {103, 0}};
  EXPECT_EQ(boundaryFieldValues["P"], zeros);
  EXPECT_EQ(boundaryFieldValues["p"].size(), 1u);
}

}  // namespace
