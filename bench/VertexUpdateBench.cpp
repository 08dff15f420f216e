// The vertex update of one boundary of n vertices, at a time well into a run.
#include <benchmark/benchmark.h>

#include "Workload.h"
#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "reference/Reference.h"
#include "support/ResetGlobals.h"
#include "support/TempCase.h"

namespace {

constexpr double kTime = 0.0123;

struct Output {
  std::vector<double> x, y, z, unused;
  explicit Output(std::size_t n) : x(n), y(n), z(n), unused(1) {}
};

void updatePlugin(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(state.range(0), numbering);
  resetGlobals();
  registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                      w.connectivity.size() / 3, w.connectivity.data());
  registerBoundary(1, "vanes", 0, triangles.size());
  Output out(w.boundaryOrder.size());
  int status1 = 0, status2 = 0;
  auto* ids = const_cast<unsigned long*>(w.boundaryOrder.data());
  auto call = [&] {
    zarno_udf_fsi_get_updated_vertices(1, kTime, ids, out.x.data(), out.y.data(), out.z.data(),
                                       out.unused.data(), out.unused.data(), out.unused.data(), status1,
                                       status2);
  };
  call();  // steady state: the host order is resolved before the clock runs
  for (auto _ : state) call();
  // The flat mirror of indexToID, and per boundary vertex the host's ID and its resolved index and vane.
  state.counters["extraBytesPerVertex"] = 4.0 + 8.0 + 4.0;
}

void updateReference(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(state.range(0), numbering);
  reference::State s;
  reference::registerSurfaceMesh(s, (dir.root() / "case_profile.csv").string(), w.ids.size(), w.ids.data(),
                                 w.x.data(), w.y.data(), w.z.data(), w.connectivity.size() / 3,
                                 w.connectivity.data());
  reference::registerBoundary(s, 1, "vanes", 0, s.triangles.size());
  Output out(w.boundaryOrder.size());
  for (auto _ : state)
    reference::updateVertices(s, 1, kTime, w.boundaryOrder.data(), out.x.data(), out.y.data(), out.z.data());
}

// The same bytes in the same order with every lookup done beforehand: the host's IDs read, each
// vertex's reference coordinates read where its index points, the three outputs written.
void updateLimit(benchmark::State& state, Numbering numbering) {
  const Workload w = makeWorkload(state.range(0), numbering);
  std::map<int, int> idToIndexOfMesh;
  for (std::size_t i = 0; i < w.ids.size(); ++i) idToIndexOfMesh[vertexKey(w.ids[i])] = static_cast<int>(i);
  std::vector<int> index;
  for (unsigned long id : w.boundaryOrder) index.push_back(idToIndexOfMesh[vertexKey(id)]);
  const std::size_t n = w.boundaryOrder.size();
  Output out(n);
  for (auto _ : state) {
    unsigned long ids = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ids += w.boundaryOrder[i];
      const int j = index[i];
      out.x[i] = w.x[j];
      out.y[i] = w.y[j];
      out.z[i] = w.z[j];
    }
    benchmark::DoNotOptimize(ids);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(updatePlugin, sparse, Numbering::sparse)
    ->Name("VertexUpdate/plugin/sparse")
    ->Apply(benchmarkSizes);
BENCHMARK_CAPTURE(updateReference, sparse, Numbering::sparse)
    ->Name("VertexUpdate/reference/sparse")
    ->Apply(benchmarkSizes);
BENCHMARK_CAPTURE(updateLimit, sparse, Numbering::sparse)
    ->Name("VertexUpdate/limit/sparse")
    ->Apply(benchmarkSizes);
BENCHMARK_CAPTURE(updatePlugin, dense, Numbering::dense)
    ->Name("VertexUpdate/plugin/dense")
    ->Apply(benchmarkSizes);
BENCHMARK_CAPTURE(updateReference, dense, Numbering::dense)
    ->Name("VertexUpdate/reference/dense")
    ->Apply(benchmarkSizes);
BENCHMARK_CAPTURE(updateLimit, dense, Numbering::dense)
    ->Name("VertexUpdate/limit/dense")
    ->Apply(benchmarkSizes);

}  // namespace
