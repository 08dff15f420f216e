// Many small boundaries registered on a large mesh, the mesh registered before the clock: only the
// boundary registrations are timed. A boundary's registration must cost what its facets cost, not what
// the mesh costs: target, within 2 x the plain reference (indexToID lookups and set insertions) whatever
// the mesh size.
#include <benchmark/benchmark.h>

#include "HeapMeter.h"
#include "HeapProbe.h"
#include "LargeMesh.h"
#include "Workload.h"
#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "reference/Reference.h"
#include "support/TempCase.h"

namespace {

// count boundaries of facetsEach facets each, spread evenly over the facet list.
std::vector<unsigned long> boundaryStarts(std::size_t facets, long count, long facetsEach) {
  std::vector<unsigned long> starts;
  const std::size_t span = facets - static_cast<std::size_t>(facetsEach);
  for (long k = 0; k < count; ++k) starts.push_back(static_cast<unsigned long>(span * k / count));
  return starts;
}

void registerPluginBoundaries(const std::vector<unsigned long>& starts, long facetsEach) {
  char name[] = "blade";
  int status = 0;
  for (std::size_t k = 0; k < starts.size(); ++k)
    zarno_udf_fsi_initialize_boundary(static_cast<int>(k), name, starts[k], facetsEach, status);
}

void registerReferenceBoundaries(reference::State& s, const std::vector<unsigned long>& starts,
                                 long facetsEach) {
  for (std::size_t k = 0; k < starts.size(); ++k)
    reference::registerBoundary(s, static_cast<int>(k), "blade", starts[k], facetsEach);
}

// Arguments: boundaries, facets per boundary, mesh vertices.
void boundariesPlugin(benchmark::State& state) {
  TempCase dir(kBenchProfile);
  pluginWithMesh(state.range(2));
  const std::vector<unsigned long> starts = boundaryStarts(triangles.size(), state.range(0), state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    boundaryInfo.clear();
    state.ResumeTiming();
    registerPluginBoundaries(starts, state.range(1));
  }
}

void boundariesReference(benchmark::State& state) {
  TempCase dir(kBenchProfile);
  reference::State& s = referenceWithMesh(state.range(2), (dir.root() / "case_profile.csv").string());
  const std::vector<unsigned long> starts =
      boundaryStarts(s.triangles.size(), state.range(0), state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    s.boundaryInfo.clear();
    state.ResumeTiming();
    registerReferenceBoundaries(s, starts, state.range(1));
  }
}

void layouts(benchmark::internal::Benchmark* b) {
  b->Args({200, 10, 2'000'000});
  b->Args({2'000, 1, 20'000});
  b->Args({10'000, 1, 1'200'000});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(boundariesPlugin)->Name("Boundaries/plugin")->Apply(layouts);
BENCHMARK(boundariesReference)->Name("Boundaries/reference")->Apply(layouts);

const bool probes =
    registerHeapProbe("Boundaries/plugin",
                      [](const std::vector<long>& args) {
                        TempCase dir(kBenchProfile);
                        const Workload w = makeWorkload(args.at(2), Numbering::sparse);
                        const long long before = liveHeapBytes();
                        registerPluginMesh(w);
                        registerPluginBoundaries(boundaryStarts(triangles.size(), args.at(0), args.at(1)),
                                                 args.at(1));
                        return footprintSince(before, w.ids.size());
                      }) &&
    registerHeapProbe("Boundaries/reference", [](const std::vector<long>& args) {
      TempCase dir(kBenchProfile);
      const Workload w = makeWorkload(args.at(2), Numbering::sparse);
      const long long before = liveHeapBytes();
      auto* s = new reference::State;  // left to the end of the probe's process
      registerReferenceMesh(*s, w, (dir.root() / "case_profile.csv").string());
      registerReferenceBoundaries(*s, boundaryStarts(s->triangles.size(), args.at(0), args.at(1)),
                                  args.at(1));
      return footprintSince(before, w.ids.size());
    });

}  // namespace
