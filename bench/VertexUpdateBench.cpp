// The vertex update of one boundary of n vertices, at a time well into a run.
#include <benchmark/benchmark.h>

#include "HeapMeter.h"
#include "HeapProbe.h"
#include "Workload.h"
#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "reference/Reference.h"
#include "support/ResetGlobals.h"
#include "support/TempCase.h"
#include "vanes/vanes.h"

namespace {

constexpr double kTime = 0.0123;

struct Output {
  std::vector<double> x, y, z, unused;
  explicit Output(std::size_t n) : x(n), y(n), z(n), unused(1) {}
};

void callPlugin(const Workload& w, Output& out) {
  int status1 = 0, status2 = 0;
  zarno_udf_fsi_get_updated_vertices(1, kTime, const_cast<unsigned long*>(w.boundaryOrder.data()),
                                     out.x.data(), out.y.data(), out.z.data(), out.unused.data(),
                                     out.unused.data(), out.unused.data(), status1, status2);
}

// The mesh and one boundary over all its facets, moved once: the host order is resolved before the clock.
void preparePlugin(const Workload& w, Output& out) {
  resetGlobals();
  loadStatorProfile();  // as the registration entry does, with the mesh
  registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                      w.connectivity.size() / 3, w.connectivity.data());
  registerBoundary(1, "vanes", 0, triangles.size());
  callPlugin(w, out);
}

void prepareReference(reference::State& s, const Workload& w, const std::string& profileFile) {
  reference::registerSurfaceMesh(s, profileFile, w.ids.size(), w.ids.data(), w.x.data(), w.y.data(),
                                 w.z.data(), w.connectivity.size() / 3, w.connectivity.data());
  reference::registerBoundary(s, 1, "vanes", 0, s.triangles.size());
}

void callReference(reference::State& s, const Workload& w, Output& out) {
  benchmark::DoNotOptimize(reference::updateVertices(s, 1, kTime, w.boundaryOrder.data(), out.x.data(),
                                                     out.y.data(), out.z.data()));
}

void updatePlugin(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(state.range(0), numbering);
  Output out(w.boundaryOrder.size());
  preparePlugin(w, out);
  for (auto _ : state) callPlugin(w, out);
}

void updateReference(benchmark::State& state, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(state.range(0), numbering);
  reference::State s;
  prepareReference(s, w, (dir.root() / "case_profile.csv").string());
  Output out(w.boundaryOrder.size());
  for (auto _ : state) callReference(s, w, out);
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

const bool registered =
    registerSizeSweeps("VertexUpdate", {Numbering::sparse, Numbering::dense},
                       {{"plugin", updatePlugin}, {"reference", updateReference}, {"limit", updateLimit}});

// The footprints after setup and two calls, for the table's extra bytes.
Footprint probePlugin(long n, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(n, numbering);
  Output out(w.boundaryOrder.size());
  const long long before = liveHeapBytes();
  preparePlugin(w, out);
  callPlugin(w, out);
  return footprintSince(before, w.ids.size());
}

Footprint probeReference(long n, Numbering numbering) {
  TempCase dir(kBenchProfile);
  const Workload w = makeWorkload(n, numbering);
  Output out(w.boundaryOrder.size());
  const long long before = liveHeapBytes();
  auto* s = new reference::State;  // left to the end of the probe's process
  prepareReference(*s, w, (dir.root() / "case_profile.csv").string());
  callReference(*s, w, out);
  callReference(*s, w, out);
  return footprintSince(before, w.ids.size());
}

const bool probes = [] {
  for (Numbering n : {Numbering::sparse, Numbering::dense}) {
    const std::string numbering = numberingName(n);
    registerHeapProbe("VertexUpdate/plugin/" + numbering,
                      [n](const std::vector<long>& a) { return probePlugin(a.at(0), n); });
    registerHeapProbe("VertexUpdate/reference/" + numbering,
                      [n](const std::vector<long>& a) { return probeReference(a.at(0), n); });
  }
  return true;
}();

}  // namespace
