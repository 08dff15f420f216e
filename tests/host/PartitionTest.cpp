// Dealing a case out to ranks: each rank's arrays, registered with the plug-in's core, must give the
// boundary records the whole mesh gives, and the per-boundary arrays must follow the plug-in's vertex sets.
#include <gtest/gtest.h>

#include <set>

#include "Case.h"
#include "Demo.h"
#include "Partition.h"
#include "mesh/mesh.h"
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

TEST_F(Partition, DealsEveryBoundaryToOneRankWithOnlyTheVerticesItUses) {
  ASSERT_EQ(c_.mesh.boundaries.size(), 8u);
  std::multiset<int> dealt;
  for (int rank = 0; rank < 3; ++rank) {
    const RankMesh part = partition(c_.mesh, rank, 3);
    std::set<std::size_t> used;
    for (const RankBoundary& rb : part.boundaries) {
      dealt.insert(rb.boundary->id);
      EXPECT_EQ((rb.boundary->id - 1) % 3, rank) << rb.boundary->name;
      used.insert(rb.vertices.begin(), rb.vertices.end());
    }
    EXPECT_EQ(used.size(), part.ids.size())
        << "rank " << rank << " registers vertices no boundary of its uses";
    EXPECT_TRUE(std::is_sorted(part.ids.begin(), part.ids.end()));
    for (std::size_t v = 0; v < part.ids.size(); ++v) {
      const std::size_t g = part.global[v];
      EXPECT_EQ(part.ids[v], c_.mesh.ids[g]);
      EXPECT_EQ(glm::dvec3(part.x[v], part.y[v], part.z[v]), c_.mesh.points[g]);
    }
  }
  EXPECT_EQ(dealt, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Partition, EachRanksArraysGiveThePluginTheWholeMeshsBoundaries) {
  // The whole mesh, registered as one process would.
  const RankMesh whole = partition(c_.mesh, 0, 1);
  registerSurfaceMesh(whole.ids.size(), whole.ids.data(), whole.x.data(), whole.y.data(), whole.z.data(),
                      whole.facetCount(), whole.connectivity.data());
  for (const RankBoundary& rb : whole.boundaries)
    registerBoundary(rb.boundary->id, rb.boundary->name.c_str(), rb.firstFacet, rb.facetCount);
  const std::map<int, BoundaryInfo> expected = boundaryInfo;

  for (int rank = 0; rank < 3; ++rank) {
    resetGlobals();
    const RankMesh part = partition(c_.mesh, rank, 3);
    registerSurfaceMesh(part.ids.size(), part.ids.data(), part.x.data(), part.y.data(), part.z.data(),
                        part.facetCount(), part.connectivity.data());
    for (const RankBoundary& rb : part.boundaries) {
      registerBoundary(rb.boundary->id, rb.boundary->name.c_str(), rb.firstFacet, rb.facetCount);
      const BoundaryInfo& got = boundaryInfo.at(rb.boundary->id);
      EXPECT_EQ(got.vertexSet, expected.at(rb.boundary->id).vertexSet) << rb.boundary->name;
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
}

}  // namespace
