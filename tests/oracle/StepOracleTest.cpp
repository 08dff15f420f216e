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

}  // namespace
