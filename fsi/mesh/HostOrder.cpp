/*
 * Turns the vertex IDs passed for a boundary into packed slots and keeps two resolved arrays per
 * boundary. hostOrder returns a kept one when its IDs and mesh generation both match, and
 * otherwise resolves again. Raising the generation thus outdates every kept order without touching
 * the cache.
 */
#include <array>
#include <cstring>

#include "mesh.h"

namespace {

struct Cached {
  std::array<HostOrder, 2> orders;
  int lastUsed = 0;
};

std::map<int, Cached> cache;
std::uint64_t generation = 1;

void resolve(HostOrder& order, const unsigned long* vertexIDs, std::size_t n) {
  order.ids.assign(vertexIDs, vertexIDs + n);
  order.slots.resize(n);
  order.generation = meshGeneration();
  order.usable = true;
  for (std::size_t i = 0; i < n; ++i) {
    const int id = vertexKey(vertexIDs[i]);
    const auto index = idToIndex.find(id);
    if (index == idToIndex.end()) {
      order.slots[i] = HostOrder::kUnregistered << HostOrder::kIndexBits;
      continue;
    }
    // A larger index would spill into the vane bits, so the whole order is marked unusable and the
    // slots from here on are not filled in.
    if (index->second < 0 || static_cast<std::uint32_t>(index->second) > HostOrder::kIndexMask) {
      order.usable = false;
      return;
    }
    const auto vane = vaneIndex.find(id);
    const std::uint32_t code =
        vane == vaneIndex.end() ? HostOrder::kNoVaneCode : static_cast<std::uint32_t>(vane->second);
    order.slots[i] = code << HostOrder::kIndexBits | static_cast<std::uint32_t>(index->second);
  }
}

bool matches(const HostOrder& order, const unsigned long* vertexIDs, std::size_t n) {
  return order.generation == meshGeneration() && order.ids.size() == n &&
         (n == 0 || std::memcmp(order.ids.data(), vertexIDs, n * sizeof *vertexIDs) == 0);
}

}  // namespace

std::uint64_t meshGeneration() {
  return generation;
}
void newMeshGeneration() {
  ++generation;
}

const HostOrder& hostOrder(int boundaryID, const unsigned long* vertexIDs, std::size_t n) {
  Cached& entry = cache[boundaryID];
  for (int k : {entry.lastUsed, 1 - entry.lastUsed}) {
    if (matches(entry.orders[k], vertexIDs, n)) {
      entry.lastUsed = k;
      return entry.orders[k];
    }
  }
  // Overwrites the order not used last, so two arrays passed in turn both stay resolved.
  entry.lastUsed = 1 - entry.lastUsed;
  resolve(entry.orders[entry.lastUsed], vertexIDs, n);
  return entry.orders[entry.lastUsed];
}

void forgetResolutions() {
  newMeshGeneration();
  // Destroys the orders that references returned by hostOrder point to.
  cache.clear();
}
