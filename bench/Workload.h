// Meshes and ID numberings as a solver produces them, for the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

struct Workload {
  std::vector<unsigned long> ids;  // vertex IDs by position
  std::vector<double> x, y, z;
  std::vector<int> connectivity;             // about two facets per vertex
  std::vector<unsigned long> boundaryOrder;  // the boundary's vertex IDs in the order the host passes them
};

// The stator profile every case registers its mesh with.
inline constexpr const char* kBenchProfile = "theta,r\n0,2\n3.14159,1.7\n6.283185307179586,2\n";

// The sizes each case sweeps, so that growth shows: n = 1e4, 1e5, 1e6, timed in ms of real time.
inline void benchmarkSizes(benchmark::internal::Benchmark* b) {
  for (long n : {10'000L, 100'000L, 1'000'000L}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

enum class Numbering { dense, sparse };

// The numbering as the benchmarks' names spell it.
inline const char* numberingName(Numbering numbering) {
  return numbering == Numbering::dense ? "dense" : "sparse";
}

// One side of a case (the plug-in, the plain reference, the memory limit) on a numbering of the IDs.
struct Side {
  const char* name;  // "plugin", "reference", "limit"
  void (*run)(benchmark::State&, Numbering);
};

// Registers "<name>/<side>/<numbering>" over benchmarkSizes for every numbering and, within it, every
// side, in that order: the order the table lists them in. For a static initializer: returns true.
bool registerSizeSweeps(const std::string& name, std::initializer_list<Numbering> numberings,
                        std::initializer_list<Side> sides);

// n vertices on a ring of vane-like strips around the axis. Dense: IDs 0 .. n-1 in mesh order. Sparse: IDs
// spread over the 32-bit range and shuffled against the mesh order, as a partitioned solver numbers them.
Workload makeWorkload(long n, Numbering numbering);
