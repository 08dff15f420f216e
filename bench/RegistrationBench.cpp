// Mesh plus boundary registration of n vertices. The limit here is not memory but the registry's own
// containers built the cheapest way their contents allow, in key order from IDs sorted before the clock.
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

// What the registry's containers cost by themselves, built the cheapest way their contents allow: the
// coordinate arrays copied, indexToID by position, idToIndex and the vanes by ID from the host's IDs sorted
// beforehand (each ID's last position), every insertion hinted at the end, one facet list per facet, and the
// boundary's vertex set from the sorted IDs. The containers' contents do not depend on the order they are
// filled in, so nothing the registration must do is left out, except finding that order. As with the
// plug-in's globals, the arrays keep their capacity from one iteration to the next.
void registrationLimit(benchmark::State& state, Numbering numbering) {
  const Workload w = makeWorkload(state.range(0), numbering);
  std::vector<std::pair<int, int>> byID;  // (ID, position), ascending, each ID once with its last position
  for (std::size_t i = 0; i < w.ids.size(); ++i) byID.emplace_back(vertexKey(w.ids[i]), static_cast<int>(i));
  std::stable_sort(byID.begin(), byID.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int, int>> last;
  for (const auto& entry : byID) {
    if (!last.empty() && last.back().first == entry.first)
      last.back() = entry;
    else
      last.push_back(entry);
  }
  const std::size_t n = w.ids.size();
  reference::State s;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto* coordinates : {&s.sx, &s.sy, &s.sz, &s.mx, &s.my, &s.mz}) coordinates->clear();
    s.idToIndex.clear();
    s.indexToID.clear();
    s.vaneIndex.clear();
    s.triangles.clear();
    state.ResumeTiming();
    s.sx.assign(w.x.begin(), w.x.end());
    s.sy.assign(w.y.begin(), w.y.end());
    s.sz.assign(w.z.begin(), w.z.end());
    s.mx.assign(w.x.begin(), w.x.end());
    s.my.assign(w.y.begin(), w.y.end());
    s.mz.assign(w.z.begin(), w.z.end());
    for (std::size_t i = 0; i < n; ++i)
      s.indexToID.emplace_hint(s.indexToID.end(), static_cast<int>(i), vertexKey(w.ids[i]));
    for (const auto& [id, position] : last) {
      s.idToIndex.emplace_hint(s.idToIndex.end(), id, position);
      s.vaneIndex.emplace_hint(s.vaneIndex.end(), id, 0);
    }
    s.triangles.reserve(w.connectivity.size() / 3);
    for (std::size_t t = 0; t < w.connectivity.size(); t += 3)
      s.triangles.push_back({w.connectivity[t], w.connectivity[t + 1], w.connectivity[t + 2]});
    BoundaryInfo record;
    for (const auto& entry : last) record.vertexSet.emplace_hint(record.vertexSet.end(), entry.first);
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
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
