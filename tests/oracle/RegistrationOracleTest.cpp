/*
 * Feeds the same random meshes and boundaries to the plug-in and to the plain reference, then
 * compares the coordinate arrays, facets, ID maps, profile table and boundary records the two
 * hold. Within one test neither side is reset, so each registration lands on the state the
 * previous ones left, and the comparison runs after each round. The plug-in's results are in
 * globals, the reference's in the fixture's State. A mesh is registered before its boundaries,
 * whose facet ranges are drawn from the facet count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "Bitwise.h"
#include "Oracle.h"
#include "reference/Reference.h"
#include "support/Globals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

// A random mesh with the awkward spots a real one has: vertices on and near sector edges, on the axis,
// repeated IDs, IDs with high bits set.
struct RandomMesh {
  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  std::vector<int> connectivity;

  RandomMesh(std::mt19937_64& rng, int n, int facets) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
      double phi = 2 * std::numbers::pi * unit(rng) - std::numbers::pi;
      const int kind = static_cast<int>(rng() % 10);
      // The floor gives 0 to 5, so the angle is an odd multiple of 30 degrees: a draw of 0.4 gives
      // floor(2.4) = 2, then 2.5 * 60 = 150 degrees.
      if (kind == 0) phi = (std::floor(unit(rng) * 6) + 0.5) * (std::numbers::pi / 3);  // on an edge
      if (kind == 1)
        phi = (std::floor(unit(rng) * 6) + 0.5) * (std::numbers::pi / 3) + (unit(rng) - 0.5) * 1e-8;
      // On the axis the angle still matters: where its cosine or sine is negative, the coordinate
      // is -0.0, which the bitwise comparison tells from 0.0.
      const double r = kind == 2 ? 0.0 : 0.1 + 3 * unit(rng);
      x.push_back(r * std::cos(phi));
      y.push_back(r * std::sin(phi));
      z.push_back(kind == 3 ? std::numeric_limits<double>::quiet_NaN() : unit(rng) - 0.5);
      // A random ID uses all 64 bits; the regular ones depend on i alone, so later meshes bring
      // many of them again.
      unsigned long id = rng() % 4 == 0 ? rng() : 1000 + 7 * i;
      // Vertex 0 has no earlier ID to repeat, and the modulo would divide by zero.
      if (i > 0 && rng() % 5 == 0) id = ids[rng() % i];
      ids.push_back(id);
    }
    // Corners are drawn independently, so a facet may name one vertex twice. With facets to draw,
    // n must be at least 1.
    for (int t = 0; t < 3 * facets; ++t) connectivity.push_back(static_cast<int>(rng() % n));
  }
};

class RegistrationOracle : public GlobalsTest {
 protected:
  TempCase dir{"theta,r\n0,2\n3,2.5\n6.283185307179586,2\n"};
  reference::State ref;
  // Must stay declared after dir, since members are initialised in declaration order.
  const std::string profile = (dir.root() / "case_profile.csv").string();

  // Through the entry: the reference's registration loads the profile too.
  void registerBoth(RandomMesh& m) {
    zarno_udf_fsi_initialize_surface_mesh(m.ids.size(), m.ids.data(), m.x.data(), m.y.data(), m.z.data(),
                                          m.connectivity.size() / 3, m.connectivity.data());
    reference::registerSurfaceMesh(ref, profile, m.ids.size(), m.ids.data(), m.x.data(), m.y.data(),
                                   m.z.data(), m.connectivity.size() / 3, m.connectivity.data());
  }
  void expectSameState() const {
    expectSameMeshArrays(ref);
    EXPECT_EQ(idToIndex, ref.idToIndex);
    EXPECT_EQ(indexToID, ref.indexToID);
    EXPECT_EQ(vaneIndex, ref.vaneIndex);
    // Compared as bits because == would take -0.0 for 0.0 and never match a NaN with itself.
    EXPECT_EQ(bits(offsetTable.xValues), bits(ref.offsetTable.xValues));
    EXPECT_EQ(bits(offsetTable.yValues), bits(ref.offsetTable.yValues));
    EXPECT_EQ(offsetTable.rangeMode, ref.offsetTable.rangeMode);
    // Stops here on a size mismatch; with equal sizes but different IDs, the at() below throws,
    // which also fails the test.
    ASSERT_EQ(boundaryInfo.size(), ref.boundaryInfo.size());
    for (const auto& [id, record] : ref.boundaryInfo) {
      const BoundaryInfo& mine = boundaryInfo.at(id);
      EXPECT_EQ(mine.name, record.name);
      EXPECT_EQ(mine.firstFacet, record.firstFacet);
      EXPECT_EQ(mine.facetCount, record.facetCount);
      EXPECT_EQ(mine.vertexSet, record.vertexSet);
    }
  }
};

TEST_F(RegistrationOracle, RepeatedRandomRegistrationsMatchThePlainAlgorithm) {
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 4; ++round) {
    // The third mesh is a tenth of the others' size, so a shrinking and then a growing
    // registration are both covered.
    const int n = round == 2 ? 300 : 3000;
    RandomMesh m(rng, n, n);
    registerBoth(m);
    const unsigned long facets = triangles.size();
    for (int b = 0; b < 3; ++b) {
      // Keeps first + count within the list: with 3000 facets and first = 2990, count is 0 to 10.
      // An empty boundary is possible.
      const unsigned long first = rng() % facets, count = rng() % (facets - first + 1);
      const std::string name = std::to_string(b) + "-boundary";
      // IDs run 0 to 2, then 10 to 12 and so on, so no round overwrites an earlier round's record.
      registerBoundary(b + 10 * round, name.c_str(), first, count);
      reference::registerBoundary(ref, b + 10 * round, name.c_str(), first, count);
    }
    expectSameState();
  }
}

// Meshes on both sides of the size where the registration's sorts change method, registered in turn onto
// the maps the earlier ones left: the older entries lie between the new IDs, and some IDs come again.
struct SizeSequence {
  const char* name;
  std::vector<int> sizes;
};

// Found by GoogleTest through argument-dependent lookup, so failures show the sequence's name.
void PrintTo(const SizeSequence& s, std::ostream* out) {
  *out << s.name;
}

class RegistrationSizes : public RegistrationOracle, public testing::WithParamInterface<SizeSequence> {};

TEST_P(RegistrationSizes, EachRegistrationMatchesThePlainAlgorithm) {
  std::mt19937_64 rng(777);
  int round = 0;
  for (const int n : GetParam().sizes) {
    RandomMesh m(rng, n, n);
    registerBoth(m);
    const unsigned long facets = triangles.size();
    // The whole facet list as one boundary, beside a random part of it under an ID 100 higher, so
    // the two never collide in these short sequences.
    registerBoundary(round, "all", 0, facets);
    reference::registerBoundary(ref, round, "all", 0, facets);
    const unsigned long first = rng() % facets, count = rng() % (facets - first + 1);
    registerBoundary(100 + round, "some", first, count);
    reference::registerBoundary(ref, 100 + round, "some", first, count);
    expectSameState();
    ++round;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, RegistrationSizes,
                         testing::Values(SizeSequence{"Large", {20000}},
                                         SizeSequence{"SmallThenLarge", {3000, 20000}},
                                         SizeSequence{"LargeThenSmallerThenLarger", {20000, 6000, 30000}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
