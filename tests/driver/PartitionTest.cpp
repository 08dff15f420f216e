// Dealing a case out to ranks: each rank's arrays, registered with the plug-in's core, must give the
// boundary records the whole mesh gives, and the per-boundary arrays must follow the plug-in's vertex sets.
#include <gtest/gtest.h>

#include <set>

#include "driver/Partition.h"
#include "host/design/Demo.h"
#include "mesh/mesh.h"
#include "model/Case.h"
#include "support/Globals.h"
#include "support/TempCase.h"

namespace {

class Partition : public GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    writeDemoCase(scratch_.root(), 4);
    c_ = loadCase(scratch_.root());
  }
  TempCase scratch_;
  Case c_;
};

TEST_F(Partition, CutsEveryBoundaryIntoPiecesWithOnlyTheVerticesTheyUse) {
  ASSERT_EQ(c_.mesh.boundaries.size(), 8u);
  for (int ranks : {1, 3, 4}) {
    // Each facet of the case in exactly one rank's piece, the pieces' sizes within one facet.
    std::vector<int> taken(c_.mesh.facets.size(), 0);
    for (int rank = 0; rank < ranks; ++rank) {
      const RankMesh part = partition(c_.mesh, rank, ranks);
      ASSERT_EQ(part.boundaries.size(), 8u);
      std::set<std::size_t> used;
      for (const RankBoundary& rb : part.boundaries) {
        const Boundary& b = *rb.boundary;
        EXPECT_EQ(&c_.mesh.boundaries[rb.index], &b);
        EXPECT_LE(rb.facetCount, b.facetCount / ranks + 1) << b.name;
        EXPECT_GE(rb.facetCount, b.facetCount / ranks) << b.name;
        EXPECT_EQ(rb.whole(), ranks == 1);
        for (unsigned long f = 0; f < rb.facetCount; ++f) {
          ++taken[rb.caseFacet + f];
          for (int k = 0; k < 3; ++k)
            EXPECT_EQ(part.global[part.connectivity[3 * (rb.firstFacet + f) + k]],
                      c_.mesh.facets[rb.caseFacet + f][k]);
        }
        used.insert(rb.vertices.begin(), rb.vertices.end());
      }
      EXPECT_EQ(used.size(), part.ids.size())
          << "rank " << rank << " registers vertices no piece of its uses";
      EXPECT_TRUE(std::is_sorted(part.ids.begin(), part.ids.end()));
      for (std::size_t v = 0; v < part.ids.size(); ++v) {
        const std::size_t g = part.global[v];
        EXPECT_EQ(part.ids[v], c_.mesh.ids[g]);
        EXPECT_EQ(glm::dvec3(part.x[v], part.y[v], part.z[v]), c_.mesh.points[g]);
      }
    }
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), static_cast<long>(taken.size())) << ranks;
  }
}

// A boundary smaller than the number of ranks: the ranks past its facets have no piece of it.
TEST(Pieces, SpreadAFewFacetsOverManyRanks) {
  const std::size_t facets = 3;
  std::vector<std::size_t> counts;
  for (int rank = 0; rank < 5; ++rank) counts.push_back(pieceOf(facets, rank, 5).count);
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 0, 1, 1}));
  EXPECT_EQ(pieceOf(10, 2, 3).offset, 6u);
  EXPECT_EQ(pieceOf(10, 2, 3).count, 4u);
}

TEST_F(Partition, EachRanksArraysGiveThePluginTheWholeMeshsBoundaries) {
  // The whole mesh, registered as one process would.
  const RankMesh whole = partition(c_.mesh, 0, 1);
  registerSurfaceMesh(whole.ids.size(), whole.ids.data(), whole.x.data(), whole.y.data(), whole.z.data(),
                      whole.facetCount(), whole.connectivity.data());
  for (const RankBoundary& rb : whole.boundaries)
    registerBoundary(rb.boundary->id, rb.boundary->name.c_str(), rb.firstFacet, rb.facetCount);
  const std::map<int, BoundaryInfo> expected = boundaryInfo;

  std::map<int, std::set<int>> pieceVertices;  // by boundary ID, over the ranks
  for (int rank = 0; rank < 3; ++rank) {
    resetGlobals();
    const RankMesh part = partition(c_.mesh, rank, 3);
    registerSurfaceMesh(part.ids.size(), part.ids.data(), part.x.data(), part.y.data(), part.z.data(),
                        part.facetCount(), part.connectivity.data());
    for (const RankBoundary& rb : part.boundaries) {
      registerBoundary(rb.boundary->id, rb.boundary->name.c_str(), rb.firstFacet, rb.facetCount);
      const BoundaryInfo& got = boundaryInfo.at(rb.boundary->id);
      // Every vertex of the piece is one of the whole boundary's.
      const std::set<int>& whole = expected.at(rb.boundary->id).vertexSet;
      for (int key : got.vertexSet) EXPECT_TRUE(whole.contains(key)) << rb.boundary->name;
      pieceVertices[rb.boundary->id].insert(got.vertexSet.begin(), got.vertexSet.end());
      EXPECT_EQ(got.name, rb.boundary->name);
      // The arrays handed over per boundary run in the plug-in's vertex-set order.
      const std::vector<int> order(got.vertexSet.begin(), got.vertexSet.end());
      ASSERT_EQ(rb.ids.size(), order.size());
      for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(vertexKey(rb.ids[i]), order[i]);
      // Every moving vertex has a vane in this rank's copy too.
      if (rb.boundary->moving) {
        for (unsigned long id : rb.ids) EXPECT_TRUE(vaneIndex.contains(vertexKey(id))) << id;
      }
    }
  }
  // The pieces together hold each boundary's every vertex.
  for (const auto& [id, info] : expected) EXPECT_EQ(pieceVertices[id], info.vertexSet) << info.name;
}

}  // namespace
