/*
 * Generates the benchmarks' meshes from n alone and registers their size sweeps. Vertices are laid
 * out row by row, joined into triangles by position and only then numbered, so connectivity holds
 * positions while ids and boundaryOrder hold host IDs.
 */
#include "Workload.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

Workload makeWorkload(long n, Numbering numbering) {
  Workload w;
  // The fixed seed gives each side of a case the same shuffle.
  std::mt19937_64 rng(42);
  const long columns = std::max(2L, static_cast<long>(std::sqrt(static_cast<double>(n))));
  for (long i = 0; i < n; ++i) {
    const double phi = 2.0 * M_PI * static_cast<double>(i % columns) / static_cast<double>(columns) + 0.01;
    const double r = 1.2 + 0.4 * static_cast<double>(i / columns) / static_cast<double>(n / columns + 1);
    w.x.push_back(r * std::cos(phi));
    w.y.push_back(r * std::sin(phi));
    w.z.push_back(0.001 * static_cast<double>(i % 97));
  }
  // The bound keeps corner d, at i + columns + 1, below n: with n = 10,000 and 100 columns the
  // last i is 9,898.
  for (long i = 0; i + columns + 1 < n; ++i) {
    // A row's last vertex has no right-hand neighbour; i + 1 already starts the next row.
    if ((i + 1) % columns == 0) continue;
    const int a = static_cast<int>(i), b = a + 1, c = static_cast<int>(i + columns), d = c + 1;
    w.connectivity.insert(w.connectivity.end(), {a, b, d, a, d, c});
  }
  w.ids.resize(n);
  std::iota(w.ids.begin(), w.ids.end(), 0UL);
  if (numbering == Numbering::sparse) {
    std::shuffle(w.ids.begin(), w.ids.end(), rng);
    for (auto& id : w.ids) id = id * 977 + 13;  // gaps, and IDs up to ~4e9 for n = 4e6
  }
  w.boundaryOrder = w.ids;
  std::sort(w.boundaryOrder.begin(), w.boundaryOrder.end());
  return w;
}

bool registerSizeSweeps(const std::string& name, std::initializer_list<Numbering> numberings,
                        std::initializer_list<Side> sides) {
  for (Numbering numbering : numberings)
    for (const Side& side : sides)
      benchmark::RegisterBenchmark((name + "/" + side.name + "/" + numberingName(numbering)).c_str(),
                                   side.run, numbering)
          ->Apply(benchmarkSizes);
  return true;
}
