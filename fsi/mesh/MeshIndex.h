// The registered mesh by vertex index, for the files of this folder only: what the boundary tables are
// built from.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "../contract.h"
#include "mesh.h"

// The boundary registration's checks on each facet of its range, in this order.
// A facet shortened below three corners (only an edit from outside can do it) would be read past its end.
inline constexpr contract::Site kFacetShape{"facet.size() >= 3", contract::kEntryFile, 477,
                                            contract::kInitializeBoundary};
inline constexpr contract::Site kCorner[3] = {
    {"indexToID.find(facet[0]) != indexToID.end()", contract::kEntryFile, 478, contract::kInitializeBoundary},
    {"indexToID.find(facet[1]) != indexToID.end()", contract::kEntryFile, 479, contract::kInitializeBoundary},
    {"indexToID.find(facet[2]) != indexToID.end()", contract::kEntryFile, 480, contract::kInitializeBoundary},
};

// A vertex ID and a position (below 2^32) as one key that sorts by ID, then by position.
inline std::uint64_t keyOf(int id, std::size_t position) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(id) ^ 0x80000000u) << 32 | position;
}
inline int idOfKey(std::uint64_t key) {
  return static_cast<int>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000u);
}
inline std::size_t positionOfKey(std::uint64_t key) {
  return key & 0xffffffffu;
}

// Sorts keys made by keyOf whose positions ascend along keys (as when keys are made in position order): a
// stable sort by ID, in passes over the keys that do not grow with their count as a comparison sort's do.
void sortKeys(std::vector<std::uint64_t>& keys);

// What a call can see cheaply of the mesh containers: the number of mesh registrations and the size of
// every container.
struct MeshSignature {
  std::uint64_t generation = 0;
  std::array<std::size_t, 10> sizes{};
  bool operator==(const MeshSignature&) const = default;
};
MeshSignature meshSignature();

// indexToID and each vertex's slot, by vertex index, as the last mesh registration left the containers.
struct MeshIndex {
  MeshSignature signature;
  std::vector<int> ids;
  std::vector<std::uint32_t> slots;
  bool usable = false;  // false when the containers cannot be mirrored (see finishMeshIndex)
};

// The index while it still describes the containers; null once a call has seen the host resize one of them
// (from then on until the next mesh registration), or when they cannot be mirrored.
const MeshIndex* meshIndex();

// The index, for the mesh registration to fill: ids and slots for the positions it registers.
MeshIndex& meshIndexToFill();

// The slot of a vertex ID from the maps themselves.
std::uint32_t slotOf(int id);

// Called by the mesh registration once the containers are final: completes the index for the positions of
// earlier, larger registrations, stamps it with the containers' signature and builds the table of every
// boundary recorded so far.
void finishMeshIndex(unsigned long nVertices);

// Checks the facet range and every corner of its facets (stopping as the boundary registration does),
// then stores the boundary's table and returns its IDs. Needs meshIndex().
const std::vector<int>& tableForRegistration(int boundaryID, unsigned long firstFacet,
                                             unsigned long facetCount);

// Drops the table of a boundary registered without one.
void dropTable(int boundaryID);
