// The load intake on a small boundary of a large mesh with 1, 8, 9 or 32 field names used in turn, timed
// per call. A host hands several fields every step; a call must cost about the same however many fields
// it uses: target, any number of fields within 2 x the one-field time per call.
#include <benchmark/benchmark.h>

#include "HeapMeter.h"
#include "HeapProbe.h"
#include "LargeMesh.h"
#include "Workload.h"
#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "reference/Reference.h"
#include "support/TempCase.h"

namespace {

constexpr int kBoundary = 1;
constexpr unsigned long kFacets = 10;
constexpr long kVertices = 2'000'000;

std::vector<std::string> fieldNames(long count) {
  std::vector<std::string> names;
  for (long i = 0; i < count; ++i) names.push_back("field " + std::to_string(i));
  return names;
}

// The boundary's vertices in the host's order and one value for each.
struct Blade {
  std::vector<unsigned long> order;
  std::vector<double> values;

  explicit Blade(const std::set<int>& vertexSet) {
    for (int id : vertexSet) {
      order.push_back(static_cast<unsigned int>(id));
      values.push_back(1e5 + 0.25 * static_cast<double>(order.size()));
    }
  }
};

// Ten facets from the middle of the facet list.
unsigned long bladeStart(std::size_t facets) {
  return facets / 2;
}

void loadPlugin(const Blade& blade, std::string& name) {
  int status = 0;
  zarno_udf_fsi_set_load(kBoundary, name.data(), 0, const_cast<unsigned long*>(blade.order.data()),
                         const_cast<double*>(blade.values.data()), status);
}

// The boundary registered and every field loaded twice: the steady state of a run.
Blade preparePlugin(std::vector<std::string>& names) {
  int status = 0;
  char name[] = "blade";
  zarno_udf_fsi_initialize_boundary(kBoundary, name, bladeStart(triangles.size()), kFacets, status);
  Blade blade(boundaryInfo[kBoundary].vertexSet);
  mpiRank = 1;  // the report line is built but not printed
  for (int pass = 0; pass < 2; ++pass)
    for (std::string& field : names) loadPlugin(blade, field);
  return blade;
}

Blade prepareReference(reference::State& s, const std::vector<std::string>& names) {
  reference::registerBoundary(s, kBoundary, "blade", bladeStart(s.triangles.size()), kFacets);
  Blade blade(s.boundaryInfo[kBoundary].vertexSet);
  s.mpiRank = 1;
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& field : names)
      reference::setLoad(s, kBoundary, field.c_str(), blade.order.data(), blade.values.data());
  return blade;
}

void fieldsPlugin(benchmark::State& state) {
  TempCase dir(kBenchProfile);
  pluginWithMesh(state.range(0));
  std::vector<std::string> names = fieldNames(state.range(1));
  const Blade blade = preparePlugin(names);
  std::size_t next = 0;
  for (auto _ : state) {
    loadPlugin(blade, names[next]);
    if (++next == names.size()) next = 0;
  }
  mpiRank = 0;
}

void fieldsReference(benchmark::State& state) {
  TempCase dir(kBenchProfile);
  reference::State& s = referenceWithMesh(state.range(0), (dir.root() / "case_profile.csv").string());
  const std::vector<std::string> names = fieldNames(state.range(1));
  const Blade blade = prepareReference(s, names);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        reference::setLoad(s, kBoundary, names[next].c_str(), blade.order.data(), blade.values.data()));
    if (++next == names.size()) next = 0;
  }
}

void fieldCounts(benchmark::internal::Benchmark* b) {
  for (long fields : {1L, 8L, 9L, 32L}) b->Args({kVertices, fields});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(fieldsPlugin)->Name("LoadFields/plugin")->Apply(fieldCounts);
BENCHMARK(fieldsReference)->Name("LoadFields/reference")->Apply(fieldCounts);

const bool probes =
    registerHeapProbe("LoadFields/plugin",
                      [](const std::vector<long>& args) {
                        TempCase dir(kBenchProfile);
                        const Workload w = makeWorkload(args.at(0), Numbering::sparse);
                        std::vector<std::string> names = fieldNames(args.at(1));
                        const long long before = liveHeapBytes();
                        registerPluginMesh(w);
                        const Blade blade = preparePlugin(names);
                        for (std::string& field : names) loadPlugin(blade, field);
                        return footprintSince(before, w.ids.size());
                      }) &&
    registerHeapProbe("LoadFields/reference", [](const std::vector<long>& args) {
      TempCase dir(kBenchProfile);
      const Workload w = makeWorkload(args.at(0), Numbering::sparse);
      const std::vector<std::string> names = fieldNames(args.at(1));
      const long long before = liveHeapBytes();
      auto* s = new reference::State;  // left to the end of the probe's process
      registerReferenceMesh(*s, w, (dir.root() / "case_profile.csv").string());
      const Blade blade = prepareReference(*s, names);
      for (const std::string& field : names)
        reference::setLoad(*s, kBoundary, field.c_str(), blade.order.data(), blade.values.data());
      return footprintSince(before, w.ids.size());
    });

}  // namespace
