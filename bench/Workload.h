// Meshes and ID numberings as a solver produces them, for the benchmarks.
#pragma once

#include <vector>

struct Workload {
  std::vector<unsigned long> ids;  // vertex IDs by position
  std::vector<double> x, y, z;
  std::vector<int> connectivity;             // about two facets per vertex
  std::vector<unsigned long> boundaryOrder;  // the boundary's vertex IDs in the order the host passes them
};

enum class Numbering { dense, sparse };

// n vertices on a ring of vane-like strips around the axis. Dense: IDs 0 .. n-1 in mesh order. Sparse: IDs
// spread over the 32-bit range and shuffled against the mesh order, as a partitioned solver numbers them.
Workload makeWorkload(long n, Numbering numbering);
