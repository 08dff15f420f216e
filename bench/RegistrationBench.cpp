// Mesh plus boundary registration of n vertices. The limit here is not memory but the map and set
// insertions that the registry's own containers require whatever the code around them does.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "HeapMeter.h"
#include "HeapProbe.h"
#include "Workload.h"
#include "mesh/mesh.h"
#include "reference/Reference.h"
#include "support/ResetGlobals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

void registrationPlugin(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(state.range(0), numbering);
  for (auto _ : state) {
    state.PauseTiming();
    resetGlobals();
    state.ResumeTiming();
    loadStatorProfile();  // as the registration entry does, with the mesh
    registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                        w.connectivity.size() / 3, w.connectivity.data());
    registerBoundary(1, "rotor", 0, triangles.size());
  }
  resetGlobals();
}

void registrationReference(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const std::string profile = (dir.root() / "case_profile.csv").string();
  const Workload w = makeWorkload(state.range(0), numbering);
  for (auto _ : state) {
    state.PauseTiming();
    auto* s = new reference::State;
    state.ResumeTiming();
    reference::registerSurfaceMesh(*s, profile, w.ids.size(), w.ids.data(), w.x.data(), w.y.data(),
                                   w.z.data(), w.connectivity.size() / 3, w.connectivity.data());
    reference::registerBoundary(*s, 1, "rotor", 0, s->triangles.size());
    state.PauseTiming();
    delete s;
    state.ResumeTiming();
  }
}

// What the registry's containers cost by themselves: the two ID maps and the vane map filled in the
// order the host's arrays give, one facet list per facet, and the boundary's vertex set.
void registrationLimit(benchmark::State& state, Numbering numbering) {
  const Workload w = makeWorkload(state.range(0), numbering);
  std::vector<int> sortedIDs;
  for (unsigned long id : w.ids) sortedIDs.push_back(vertexKey(id));
  std::sort(sortedIDs.begin(), sortedIDs.end());
  for (auto _ : state) {
    state.PauseTiming();
    auto* s = new reference::State;
    state.ResumeTiming();
    for (std::size_t i = 0; i < w.ids.size(); ++i) {
      const int id = vertexKey(w.ids[i]);
      s->indexToID.emplace_hint(s->indexToID.end(), static_cast<int>(i), id);
      s->idToIndex.emplace(id, static_cast<int>(i));
      s->vaneIndex.emplace(id, 0);
    }
    s->triangles.reserve(w.connectivity.size() / 3);
    for (std::size_t t = 0; t < w.connectivity.size(); t += 3)
      s->triangles.push_back({w.connectivity[t], w.connectivity[t + 1], w.connectivity[t + 2]});
    BoundaryInfo record;
    record.vertexSet = std::set<int>(sortedIDs.begin(), sortedIDs.end());
    benchmark::DoNotOptimize(record);
    state.PauseTiming();
    delete s;
    state.ResumeTiming();
  }
}

const bool registered = registerSizeSweeps(
    "Registration", {Numbering::sparse},
    {{"plugin", registrationPlugin}, {"reference", registrationReference}, {"limit", registrationLimit}});

// The footprints after the registrations, for the table's extra bytes.
const bool probes =
    registerHeapProbe("Registration/plugin/sparse",
                      [](const std::vector<long>& a) {
                        TempCase dir(kBenchProfile);
                        const Workload w = makeWorkload(a.at(0), Numbering::sparse);
                        const long long before = liveHeapBytes();
                        resetGlobals();
                        loadStatorProfile();  // as the registration entry does, with the mesh
                        registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                                            w.connectivity.size() / 3, w.connectivity.data());
                        registerBoundary(1, "rotor", 0, triangles.size());
                        return footprintSince(before, w.ids.size());
                      }) &&
    registerHeapProbe("Registration/reference/sparse", [](const std::vector<long>& a) {
      TempCase dir(kBenchProfile);
      const Workload w = makeWorkload(a.at(0), Numbering::sparse);
      const long long before = liveHeapBytes();
      auto* s = new reference::State;  // left to the end of the probe's process
      reference::registerSurfaceMesh(*s, (dir.root() / "case_profile.csv").string(), w.ids.size(),
                                     w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                                     w.connectivity.size() / 3, w.connectivity.data());
      reference::registerBoundary(*s, 1, "rotor", 0, s->triangles.size());
      return footprintSince(before, w.ids.size());
    });

}  // namespace
