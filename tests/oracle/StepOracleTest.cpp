#include <algorithm>
#include <numeric>

#include "Oracle.h"

namespace {

// Per-step results of the plug-in, bit for bit against the plain algorithm: random meshes, ID numberings,
// profiles, times and fields, with the awkward values a host can pass (signed zeros, huge coordinates,
// NaN and infinities, vertices on sector edges, repeated registrations).
class StepOracle : public OracleTest {};

TEST_F(StepOracle, PositionsLinesAndGlobalsMatchThePlainAlgorithm) {
  int updates = 0, loads = 0;
  for (int round = 0; round < 6; ++round) {
    newProfile();
    const int n = 50 + static_cast<int>(rng() % 400);
    registerMesh(n);
    const unsigned long facets = ref.triangles.size();
    for (int b = 0; b < 3; ++b) {
      const unsigned long first = rng() % facets;
      registerBoundary(b, first, rng() % (facets - first + 1));
    }
    for (int step = 0; step < 6; ++step) {
      const int b = static_cast<int>(rng() % 4);  // 3: never registered
      const std::vector<unsigned long> ids = hostOrderOf(b);
      const double time = step == 0 ? 0.0 : step == 1 ? 1e3 * unit() : unit() * 0.05 - 0.01;
      if (movable(ids)) {
        ++updates;
        compareUpdate(b, time, ids);
        compareUpdate(b, time + 1e-4, ids);  // the same host order again, now resolved
      }
      if (integrable(b)) {
        ++loads;
        compareLoad(b, ids, step % 2 ? "p" : "wall shear");
      }
    }
    expectSameGlobals();
  }
  // The random cases must reach both paths often enough to mean something.
  EXPECT_GE(updates, 6);
  EXPECT_GE(loads, 12);
}

// A well-formed machine: every vertex movable, so the fast paths are taken on every call.
TEST_F(StepOracle, SixVaneMeshOverManySteps) {
  newProfile();
  const int n = 3000;
  registerSixVaneMesh(n);
  registerBoundary(7, 0, n - 2);
  const std::vector<unsigned long> order = hostOrderOf(7);
  // More field names than the plug-in keeps resolved, so that some are dropped and found again.
  const std::vector<std::string> fields = {"p",   "T", "tau_x", "tau_y", "tau_z", "q",
                                           "rho", "k", "omega", "nut",   "h"};
  for (int step = 0; step < 40; ++step) {
    compareUpdate(7, step * 1e-3 + 5.0 * (step % 3), order);
    compareLoad(7, order, fields[(step * 7) % fields.size()].c_str());
  }
  expectSameGlobals();
}

// A mesh large enough that the registration sorts its IDs by digits, registered again over a smaller
// one: the slots of every vertex, moved and loaded, as the plain algorithm has them.
TEST_F(StepOracle, LargeMeshesRegisteredInTurn) {
  newProfile();
  for (const int n : {20000, 9000}) {
    registerSixVaneMesh(n);
    registerBoundary(5, 0, n - 2);
    registerBoundary(6, n / 3, n / 2);
    for (const int b : {5, 6}) {
      const std::vector<unsigned long> order = hostOrderOf(b);
      compareUpdate(b, 0.0031 * n, order);
      compareLoad(b, order, "p");
    }
    expectSameGlobals();
  }
}

// A mesh cut into many boundaries whose IDs lie scattered over the whole mesh's, as a partitioned solver
// numbers them: each boundary a small part of a field store far larger than itself, loaded in turn, then
// again after the host has erased every third entry of the store (so that some entries are made anew among
// the others) and changed the rest.
TEST_F(StepOracle, ScatteredBoundariesOverALargeStore) {
  newProfile();
  const int n = 20000;
  std::vector<unsigned long> ids(n), order(n);
  std::iota(order.begin(), order.end(), 0ul);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) {
    const double phi = (i % 6) * std::numbers::pi / 3 + 0.4 * (unit() - 0.5);
    ids[i] = 977ul * order[i] + 13;
    x[i] = (1.2 + 0.4 * unit()) * std::cos(phi);
    y[i] = (1.2 + 0.4 * unit()) * std::sin(phi);
    z[i] = unit();
  }
  std::vector<int> connectivity;
  for (int t = 0; t + 2 < n; ++t) connectivity.insert(connectivity.end(), {t, t + 1, t + 2});
  registerMeshBoth(ids, x, y, z, connectivity);
  constexpr int kBoundaries = 40;
  const unsigned long facets = n - 2;
  for (int b = 0; b < kBoundaries; ++b)
    registerBoundary(b, facets * b / kBoundaries, facets / kBoundaries - (b % 3));
  for (int b = 0; b < kBoundaries; ++b) compareLoad(b, hostOrderOf(b), "p");
  onBoth([](auto& g) {
    int k = 0;
    auto& field = g.boundaryFieldValues["p"];
    for (auto at = field.begin(); at != field.end(); ++k)
      if (k % 3 == 0)
        at = field.erase(at);
      else
        (at++)->second = 7.0 * k;
  });
  for (int b = kBoundaries - 1; b >= 0; --b) compareLoad(b, hostOrderOf(b), "p");
  expectSameGlobals();
}

// The host's IDs in the boundary's own ascending order, as most hosts pass them, and that order broken at
// one place: the positions before the break and after it, the diagnostics and the globals all as the plain
// algorithm has them, on both numberings and on a call that follows one in another order.
struct AscendingCase {
  const char* name;
  bool consecutive;  // IDs 40, 41, ... in mesh order; otherwise falling in steps of 977
  void (*change)(std::vector<unsigned long>& ids, unsigned long offBoundary);
};

void PrintTo(const AscendingCase& c, std::ostream* out) {
  *out << c.name;
}

const AscendingCase kAscendingCases[] = {
    {"Dense", true, [](std::vector<unsigned long>&, unsigned long) {}},
    {"Sparse", false, [](std::vector<unsigned long>&, unsigned long) {}},
    {"HighBitsSet", true,
     [](std::vector<unsigned long>& ids, unsigned long) {
       for (std::size_t i = 0; i < ids.size(); i += 3) ids[i] |= 0x7ul << 32;
     }},
    {"LastTwoSwapped", true,
     [](std::vector<unsigned long>& ids, unsigned long) { std::swap(ids[ids.size() - 2], ids.back()); }},
    {"RepeatInTheMiddle", false,
     [](std::vector<unsigned long>& ids, unsigned long) { ids[ids.size() / 2] = ids[ids.size() / 2 - 1]; }},
    {"OffBoundaryInTheMiddle", true,
     [](std::vector<unsigned long>& ids, unsigned long off) { ids[ids.size() / 2] = off; }},
    {"OffBoundaryFirst", false,
     [](std::vector<unsigned long>& ids, unsigned long off) { ids.front() = off; }},
    {"Descending", true,
     [](std::vector<unsigned long>& ids, unsigned long) { std::reverse(ids.begin(), ids.end()); }},
};

class AscendingOracle : public OracleTest, public testing::WithParamInterface<AscendingCase> {};

TEST_P(AscendingOracle, PositionsMatchThePlainAlgorithm) {
  newProfile();
  const int n = 2000;
  registerSixVaneMesh(n, 0, GetParam().consecutive);
  registerBoundary(3, 200, 1200);  // the vertices of facets 200 .. 1399
  const std::set<int>& vertexSet = ref.boundaryInfo[3].vertexSet;
  std::vector<unsigned long> ids;
  for (int id : vertexSet) ids.push_back(static_cast<unsigned int>(id));
  const unsigned long offBoundary = static_cast<unsigned int>(ref.indexToID.at(1700));
  ASSERT_FALSE(vertexSet.contains(static_cast<int>(offBoundary)));
  GetParam().change(ids, offBoundary);
  compareUpdate(3, 0.0041, ids);
  compareUpdate(3, 0.0173, ids);  // the same array again
  compareUpdate(3, 0.0081, hostOrderOf(3));
  compareUpdate(3, 0.0099, ids);  // back to the first array
  expectSameGlobals();
}

INSTANTIATE_TEST_SUITE_P(HostOrders, AscendingOracle, testing::ValuesIn(kAscendingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
