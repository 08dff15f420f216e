// The load intake of a mesh split into many boundaries, each a run of facets whose vertex IDs lie
// scattered over the whole mesh's (a partitioned solver's numbering): every boundary loaded once per
// iteration, one field. Shown per vertex passed, as per_vertex; target: any number of boundaries within
// 4 x one boundary's time per vertex.
#include <benchmark/benchmark.h>

#include "LargeMesh.h"
#include "fsi_user_defined_functions.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "support/TempCase.h"

namespace {

constexpr long kVertices = 1'000'000;
constexpr int kFirstBoundary = 5000;

struct Part {
  int boundaryID;
  std::vector<unsigned long> order;  // the boundary's IDs, ascending, as the host passes them
  std::vector<double> values;
};

void loadAll(std::vector<Part>& parts) {
  char name[] = "p";
  int status = 0;
  for (Part& part : parts)
    zarno_udf_fsi_set_load(part.boundaryID, name, 0, part.order.data(), part.values.data(), status);
}

void scatteredPlugin(benchmark::State& state) {
  TempCase dir(kBenchProfile);
  pluginWithMesh(kVertices);
  const long count = state.range(0);
  const unsigned long facets = triangles.size();
  std::vector<Part> parts;
  double vertices = 0;
  for (long b = 0; b < count; ++b) {
    const unsigned long first = facets * b / count, end = facets * (b + 1) / count;
    int status = 0;
    char name[] = "part";
    const int id = kFirstBoundary + static_cast<int>(b);
    zarno_udf_fsi_initialize_boundary(id, name, first, end - first, status);
    Part part{id, {}, {}};
    for (int vertex : boundaryInfo[id].vertexSet) {
      part.order.push_back(static_cast<unsigned int>(vertex));
      part.values.push_back(1e5 + 0.5 * static_cast<double>(part.values.size()));
    }
    vertices += static_cast<double>(part.order.size());
    parts.push_back(std::move(part));
  }
  mpiRank = 1;     // the report lines are built but not printed
  loadAll(parts);  // the store holds every entry: the steady state of a run
  for (auto _ : state) loadAll(parts);
  mpiRank = 0;
  state.counters["per_vertex"] = benchmark::Counter(
      vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(scatteredPlugin)
    ->Name("LoadScattered/plugin")
    ->Arg(1)
    ->Arg(100)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
