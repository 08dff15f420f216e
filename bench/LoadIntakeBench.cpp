// The load intake on a boundary of n facets: the values stored and the field integrated over the facets.
#include <benchmark/benchmark.h>

#include "HeapMeter.h"
#include "HeapProbe.h"
#include "Workload.h"
#include "fsi_user_defined_functions.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "reference/Reference.h"
#include "support/ResetGlobals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

// About one vertex for every two facets.
Workload loadWorkload(long facets, Numbering numbering) {
  return makeWorkload(facets / 2 + 64, numbering);
}

std::vector<double> fieldValues(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 1e5 + 0.25 * static_cast<double>(i % 1000);
  return v;
}

void callPlugin(const Workload& w, const std::vector<double>& values) {
  int status = 0;
  char name[] = "p";
  zarno_udf_fsi_set_load(1, name, 0, const_cast<unsigned long*>(w.boundaryOrder.data()),
                         const_cast<double*>(values.data()), status);
}

// The mesh, a boundary over all its facets and one load: what is resolved once per mesh is resolved
// before the clock runs.
void preparePlugin(const Workload& w, const std::vector<double>& values) {
  resetGlobals();
  loadStatorProfile();  // as the registration entry does, with the mesh
  registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                      w.connectivity.size() / 3, w.connectivity.data());
  registerBoundary(1, "rotor", 0, triangles.size());
  mpiRank = 1;  // the report line is built but not printed
  callPlugin(w, values);
}

std::string callReference(reference::State& s, const Workload& w, const std::vector<double>& values) {
  return reference::setLoad(s, 1, "p", w.boundaryOrder.data(), values.data());
}

void prepareReference(reference::State& s, const Workload& w, const std::vector<double>& values,
                      const std::string& profileFile) {
  reference::registerSurfaceMesh(s, profileFile, w.ids.size(), w.ids.data(), w.x.data(), w.y.data(),
                                 w.z.data(), w.connectivity.size() / 3, w.connectivity.data());
  reference::registerBoundary(s, 1, "rotor", 0, s.triangles.size());
  s.mpiRank = 1;  // as the plug-in's case: the line is built, not printed
  callReference(s, w, values);
}

void loadPlugin(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = loadWorkload(state.range(0), numbering);
  const std::vector<double> values = fieldValues(w.boundaryOrder.size());
  preparePlugin(w, values);
  for (auto _ : state) callPlugin(w, values);
  mpiRank = 0;
}

void loadReference(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = loadWorkload(state.range(0), numbering);
  const std::vector<double> values = fieldValues(w.boundaryOrder.size());
  reference::State s;
  prepareReference(s, w, values, (dir.root() / "case_profile.csv").string());
  for (auto _ : state) benchmark::DoNotOptimize(callReference(s, w, values));
}

// The same bytes in the same order, with every lookup done beforehand: the values written into the
// store's entries, then per facet its corner list, the corners' coordinates and their entries read.
void loadLimit(benchmark::State& state, Numbering numbering) {
  const Workload w = loadWorkload(state.range(0), numbering);
  reference::State s;
  reference::registerSurfaceMesh(s, "", w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                                 w.connectivity.size() / 3, w.connectivity.data());
  const std::vector<double> values = fieldValues(w.boundaryOrder.size());
  std::map<int, double>& field = s.boundaryFieldValues["p"];
  std::vector<double*> byHostOrder, byIndex(s.sx.size());
  for (unsigned long id : w.boundaryOrder) byHostOrder.push_back(&field[vertexKey(id)]);
  for (std::size_t j = 0; j < byIndex.size(); ++j) byIndex[j] = &field[s.indexToID[static_cast<int>(j)]];
  for (auto _ : state) {
    unsigned long ids = 0;
    for (std::size_t i = 0; i < byHostOrder.size(); ++i) {
      ids += w.boundaryOrder[i];
      *byHostOrder[i] = values[i];
    }
    double sum = 0;
    for (const std::vector<int>& tri : s.triangles)
      for (int c : tri) sum += s.mx[c] + s.my[c] + s.mz[c] + *byIndex[c];
    benchmark::DoNotOptimize(ids);
    benchmark::DoNotOptimize(sum);
  }
}

const bool registered =
    registerSizeSweeps("LoadIntake", {Numbering::sparse, Numbering::dense},
                       {{"plugin", loadPlugin}, {"reference", loadReference}, {"limit", loadLimit}});

// The footprints after setup and two loads, for the table's extra bytes.
Footprint probePlugin(long facets, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = loadWorkload(facets, numbering);
  const std::vector<double> values = fieldValues(w.boundaryOrder.size());
  const long long before = liveHeapBytes();
  preparePlugin(w, values);
  callPlugin(w, values);
  return footprintSince(before, w.ids.size());
}

Footprint probeReference(long facets, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = loadWorkload(facets, numbering);
  const std::vector<double> values = fieldValues(w.boundaryOrder.size());
  const long long before = liveHeapBytes();
  auto* s = new reference::State;  // left to the end of the probe's process
  prepareReference(*s, w, values, (dir.root() / "case_profile.csv").string());
  callReference(*s, w, values);
  return footprintSince(before, w.ids.size());
}

const bool probes = [] {
  for (Numbering n : {Numbering::sparse, Numbering::dense}) {
    const std::string numbering = numberingName(n);
    registerHeapProbe("LoadIntake/plugin/" + numbering,
                      [n](const std::vector<long>& a) { return probePlugin(a.at(0), n); });
    registerHeapProbe("LoadIntake/reference/" + numbering,
                      [n](const std::vector<long>& a) { return probeReference(a.at(0), n); });
  }
  return true;
}();

}  // namespace
