#include "MeshIndex.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "../machine.h"

namespace {

std::uint64_t generation = 1;
MeshIndex mesh;
std::map<int, BoundaryTable> tables;

std::uint32_t encode(std::uint32_t vane, std::uint32_t index) {
  return vane << VertexSlot::kIndexBits | index;
}

// The table's flags, from its slots and IDs and the coordinate arrays' size as the mesh index has it.
void summarize(BoundaryTable& table) {
  const std::size_t size = sx.size();
  table.movable = table.inMeshOrder = table.consecutive = true;
  for (std::size_t r = 0; r < table.ids.size(); ++r) {
    const std::uint32_t slot = table.slots[r];
    const std::uint32_t index = VertexSlot::index(slot);
    table.movable = table.movable && VertexSlot::vane(slot) < machine::kVaneCount && index < size;
    if (r == 0) continue;
    table.inMeshOrder = table.inMeshOrder && index > VertexSlot::index(table.slots[r - 1]);
    table.consecutive = table.consecutive &&
                        static_cast<long long>(table.ids[r]) == static_cast<long long>(table.ids[r - 1]) + 1;
  }
}

// Fills table's IDs, slots and corner ranks from the facets first .. first + count - 1. With check, a facet
// the boundary registration refuses stops the process, in the registration's order of checks; without, the
// table is left unbuilt (false).
bool build(BoundaryTable& table, long long first, long long count, bool check) {
  const std::size_t corners = 3 * static_cast<std::size_t>(count);
  const std::size_t meshSize = mesh.ids.size();
  table.cornerRank.resize(corners);
  for (long long f = first; f < first + count; ++f) {
    const std::vector<int>& facet = triangles[f];
    if (facet.size() < 3) {
      if (check) contract::fail(kFacetShape);
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (facet[k] < 0 || static_cast<std::size_t>(facet[k]) >= meshSize) {
        if (check) contract::fail(kCorner[k]);
        return false;
      }
    }
  }

  table.ids.clear();
  table.slots.clear();
  auto cornerAt = [&](std::size_t c) { return triangles[first + static_cast<long long>(c / 3)][c % 3]; };
  if (corners < meshSize / 4) {
    // A boundary small against the mesh: its corners sorted by ID, at a cost of its own size.
    std::vector<std::uint64_t> keyed(corners);
    table.ids.reserve(corners);
    table.slots.reserve(corners);
    for (std::size_t c = 0; c < corners; ++c) keyed[c] = keyOf(mesh.ids[cornerAt(c)], c);
    sortKeys(keyed);
    for (std::size_t k = 0; k < corners; ++k) {
      const std::size_t c = positionOfKey(keyed[k]);
      const int id = mesh.ids[cornerAt(c)];
      if (table.ids.empty() || table.ids.back() != id) {
        table.ids.push_back(id);
        table.slots.push_back(mesh.slots[cornerAt(c)]);
      }
      table.cornerRank[c] = static_cast<std::uint32_t>(table.ids.size() - 1);
    }
  } else {
    // A boundary of a good part of the mesh: its distinct corners marked by vertex index, so that only
    // they are sorted by ID.
    constexpr std::uint32_t kUnused = 0xffffffffu;
    std::vector<std::uint32_t> rankOf(meshSize, kUnused);
    for (std::size_t c = 0; c < corners; ++c) rankOf[cornerAt(c)] = 0;
    std::vector<std::uint64_t> keyed;
    for (std::size_t index = 0; index < meshSize; ++index)
      if (rankOf[index] != kUnused) keyed.push_back(keyOf(mesh.ids[index], index));
    sortKeys(keyed);
    table.ids.reserve(keyed.size());
    table.slots.reserve(keyed.size());
    for (const std::uint64_t key : keyed) {
      const std::size_t index = positionOfKey(key);
      const int id = mesh.ids[index];
      if (table.ids.empty() || table.ids.back() != id) {
        table.ids.push_back(id);
        table.slots.push_back(mesh.slots[index]);
      }
      rankOf[index] = static_cast<std::uint32_t>(table.ids.size() - 1);
    }
    for (std::size_t c = 0; c < corners; ++c) table.cornerRank[c] = rankOf[cornerAt(c)];
  }
  // Room for every corner, or every distinct corner index, was reserved; a boundary whose corners are
  // mostly shared gives most of it back.
  if (table.ids.capacity() > 2 * table.ids.size()) {
    table.ids.shrink_to_fit();
    table.slots.shrink_to_fit();
  }
  table.firstFacet = static_cast<int>(first);
  table.facetCount = static_cast<int>(count);
  table.orders = {};
  summarize(table);
  return true;
}

void resolve(HostOrder& order, const BoundaryTable& table, const unsigned long* vertexIDs, std::size_t n) {
  order.ids.assign(vertexIDs, vertexIDs + n);
  order.ranks.resize(n);
  order.slots.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int id = vertexKey(vertexIDs[i]);
    const auto at = std::lower_bound(table.ids.begin(), table.ids.end(), id);
    if (at == table.ids.end() || *at != id) {
      order.ranks[i] = order.slots[i] = HostOrder::kOffBoundary;
      continue;
    }
    order.ranks[i] = static_cast<std::uint32_t>(at - table.ids.begin());
    order.slots[i] = table.slots[order.ranks[i]];
  }
}

bool matches(const HostOrder& order, const unsigned long* vertexIDs, std::size_t n) {
  return order.ids.size() == n &&
         (n == 0 || std::memcmp(order.ids.data(), vertexIDs, n * sizeof *vertexIDs) == 0);
}

}  // namespace

void sortKeys(std::vector<std::uint64_t>& keys) {
  // Below a few thousand keys a comparison sort is as quick and needs no second array.
  constexpr std::size_t kFewKeys = 4096;
  if (keys.size() < kFewKeys) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  // Least significant digit first over the ID's 32 bits, 11, 11 and 10 of them: each pass is stable, and
  // the positions ascend within an ID from the start.
  constexpr int kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::vector<std::uint64_t> other(keys.size());
  std::vector<std::size_t> start(kBuckets);
  for (int shift = 32; shift < 64; shift += kDigitBits) {
    std::fill(start.begin(), start.end(), 0);
    for (const std::uint64_t key : keys) ++start[(key >> shift) & (kBuckets - 1)];
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (const std::uint64_t key : keys) other[start[(key >> shift) & (kBuckets - 1)]++] = key;
    keys.swap(other);
  }
}

MeshSignature meshSignature() {
  return {generation,
          {sx.size(), sy.size(), sz.size(), mx.size(), my.size(), mz.size(), triangles.size(),
           idToIndex.size(), indexToID.size(), vaneIndex.size()}};
}

const MeshIndex* meshIndex() {
  if (!mesh.usable) return nullptr;
  if (mesh.signature == meshSignature()) return &mesh;
  // The host has resized a container: until the next mesh registration every call reads the containers,
  // also once the host has put the sizes back, and every boundary alike.
  mesh = MeshIndex();
  tables.clear();
  return nullptr;
}

MeshIndex& meshIndexToFill() {
  ++generation;
  mesh.usable = true;
  return mesh;
}

std::uint32_t slotOf(int id) {
  const auto index = idToIndex.find(id);
  if (index == idToIndex.end()) return encode(VertexSlot::kUnregistered, 0);
  const auto vane = vaneIndex.find(id);
  // An index or a vane number a slot cannot hold (only an edit from outside makes one) leaves the mesh
  // without an index; the calls then read the maps and stop where the maps say.
  if (index->second < 0 || static_cast<std::uint32_t>(index->second) > VertexSlot::kIndexMask ||
      (vane != vaneIndex.end() && (vane->second < 0 || vane->second >= machine::kVaneCount)))
    mesh.usable = false;
  const std::uint32_t code =
      vane == vaneIndex.end() ? VertexSlot::kNoVaneCode : static_cast<std::uint32_t>(vane->second) & 7u;
  return encode(code, static_cast<std::uint32_t>(index->second) & VertexSlot::kIndexMask);
}

void finishMeshIndex(unsigned long nVertices) {
  // The library keeps indexToID's keys the positions 0 .. n - 1 of the largest registration so far; the
  // index mirrors them only while that holds.
  const std::size_t n = indexToID.size();
  const bool contiguous =
      n == 0 || (indexToID.begin()->first == 0 && indexToID.rbegin()->first == static_cast<long>(n) - 1);
  mesh.usable = mesh.usable && contiguous && n >= nVertices && (n == 0 || n - 1 <= VertexSlot::kIndexMask);
  if (mesh.usable) {
    mesh.ids.resize(n);
    mesh.slots.resize(n);
    // Positions beyond this registration keep what earlier ones left, and their IDs may point elsewhere now.
    for (auto it = indexToID.lower_bound(static_cast<int>(nVertices)); it != indexToID.end(); ++it) {
      mesh.ids[it->first] = it->second;
      mesh.slots[it->first] = slotOf(it->second);
    }
  }
  mesh.signature = meshSignature();
  if (!mesh.usable) {
    mesh.ids = {};
    mesh.slots = {};
    tables.clear();
    return;
  }
  // Boundaries registered before answer for the new mesh as if registered again over the same facets.
  tables.clear();
  for (const auto& [boundaryID, record] : boundaryInfo) {
    if (record.facetCount <= 0 || record.firstFacet < 0 ||
        static_cast<std::size_t>(record.firstFacet) + record.facetCount > triangles.size())
      continue;
    BoundaryTable table;
    if (!build(table, record.firstFacet, record.facetCount, false)) continue;
    table.vertexCount = record.vertexSet.size();
    tables.emplace(boundaryID, std::move(table));
  }
}

const std::vector<int>& tableForRegistration(int boundaryID, unsigned long firstFacet,
                                             unsigned long facetCount) {
  BoundaryTable table;
  build(table, static_cast<long long>(firstFacet), static_cast<long long>(facetCount), true);
  table.vertexCount = table.ids.size();
  BoundaryTable& stored = tables[boundaryID];
  stored = std::move(table);
  return stored.ids;
}

void dropTable(int boundaryID) {
  tables.erase(boundaryID);
}

BoundaryTable* boundaryTable(int boundaryID, const BoundaryInfo& record) {
  // Every table is built from the mesh index, so it holds exactly as long as the index does.
  if (!meshIndex()) return nullptr;
  const auto found = tables.find(boundaryID);
  if (found == tables.end()) return nullptr;
  BoundaryTable& table = found->second;
  // A record the host rewrote is read as it is from now on, until the boundary is registered again.
  if (table.firstFacet != record.firstFacet || table.facetCount != record.facetCount ||
      table.vertexCount != record.vertexSet.size()) {
    tables.erase(found);
    return nullptr;
  }
  return &table;
}

const HostOrder& hostOrder(BoundaryTable& table, const unsigned long* vertexIDs, std::size_t n) {
  for (int k : {table.lastUsed, 1 - table.lastUsed}) {
    if (matches(table.orders[k], vertexIDs, n)) {
      table.lastUsed = k;
      return table.orders[k];
    }
  }
  table.lastUsed = 1 - table.lastUsed;
  resolve(table.orders[table.lastUsed], table, vertexIDs, n);
  return table.orders[table.lastUsed];
}

void forgetResolutions() {
  ++generation;
  mesh = MeshIndex();
  tables.clear();
}
