/*
 * Cuts a surface mesh into the share one rank works on, and turns shares and boundary lists into
 * flat bytes and back. A share holds a piece of each boundary's facets plus just the vertices
 * those facets touch, renumbered from zero. The buffers carry no tags or type marks, so each
 * unpack function must read the same fields, in the same order and at the same widths, as its pack
 * function writes them. Boundary records do not travel with a share: it names them by index, and
 * the receiver needs the boundary list before it can unpack one.
 */
#include "driver/Partition.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Arrays of plain numbers as their bytes, each after its length: both ends are one build on one machine.
class Bytes {
 public:
  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const char* p = reinterpret_cast<const char*>(&value);
    out_.insert(out_.end(), p, p + sizeof(T));
  }
  // Overload resolution prefers this more specialised template for vectors; the general one would
  // stop at its static assertion. Elements are copied raw, so they too must be plain data.
  template <typename T>
  void put(const std::vector<T>& values) {
    put(static_cast<std::uint64_t>(values.size()));
    const char* p = reinterpret_cast<const char*>(values.data());
    out_.insert(out_.end(), p, p + values.size() * sizeof(T));
  }
  // The length comes first, as for a vector: "ab" takes 8 + 2 = 10 bytes.
  void put(const std::string& text) { put(std::vector<char>(text.begin(), text.end())); }
  // Moves the buffer out, so this is the last call on the object.
  std::vector<char> take() { return std::move(out_); }

 private:
  std::vector<char> out_;
};

// Walks a buffer from front to back. It keeps a reference, so the buffer must outlive it.
class Reader {
 public:
  explicit Reader(const std::vector<char>& bytes) : bytes_(bytes) {}
  template <typename T>
  T get() {
    T value;
    copy(&value, sizeof(T));
    return value;
  }
  template <typename T>
  std::vector<T> getVector() {
    std::vector<T> values(get<std::uint64_t>());
    copy(values.data(), values.size() * sizeof(T));
    return values;
  }
  std::string getString() {
    const std::vector<char> text = getVector<char>();
    return {text.begin(), text.end()};
  }

 private:
  void copy(void* to, std::size_t n) {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + n could for a huge
    // n.
    if (n > bytes_.size() - at_) throw std::runtime_error("a rank's share of the case arrived cut short");
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (n > 0) std::memcpy(to, bytes_.data() + at_, n);
    at_ += n;
  }
  const std::vector<char>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

RankMesh partition(const SurfaceMesh& mesh, int rank, int ranks) {
  RankMesh part;
  // One flag per case vertex, so a vertex shared by several facets or boundaries is counted once.
  std::vector<char> used(mesh.points.size(), 0);
  std::vector<FacetRange> pieces(mesh.boundaries.size());
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    const Boundary& boundary = mesh.boundaries[b];
    pieces[b] = pieceOf(boundary.facetCount, rank, ranks);
    const std::size_t first = boundary.firstFacet + pieces[b].offset;
    for (std::size_t f = first; f < first + pieces[b].count; ++f)
      for (std::size_t c : mesh.facets[f]) used[c] = 1;
  }

  // Vertices in the case's order, which is ascending ID order; every array at its final size at once, as a
  // large mesh has no room for the doublings of growing ones.
  const std::size_t count = static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
  for (auto* a : {&part.x, &part.y, &part.z}) a->reserve(count);
  part.global.reserve(count);
  part.ids.reserve(count);
  std::size_t facets = 0;
  for (const FacetRange& piece : pieces) facets += piece.count;
  part.connectivity.reserve(3 * facets);
  constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();
  // Maps case positions to local ones. If the pieces touch vertices 2, 5 and 9, these become 0, 1
  // and 2 and the rest stay kAbsent. The connectivity loop below walks the same facets that set
  // the flags, so it never meets kAbsent.
  std::vector<std::size_t> local(mesh.points.size(), kAbsent);
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    if (!used[v]) continue;
    local[v] = part.global.size();
    part.global.push_back(v);
    part.ids.push_back(mesh.ids[v]);
    part.x.push_back(mesh.points[v].x);
    part.y.push_back(mesh.points[v].y);
    part.z.push_back(mesh.points[v].z);
  }

  std::vector<char> moving(part.global.size(), 0);
  // The last piece that took each vertex, so that a piece lists each of its vertices once.
  std::vector<long> takenBy(part.global.size(), -1);
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    // A boundary without facets here gets no entry, so positions in part.boundaries can differ
    // from the case's; rb.index keeps the case's position.
    if (pieces[b].count == 0) continue;
    const Boundary& boundary = mesh.boundaries[b];
    RankBoundary rb;
    // Points into the mesh passed in, which must outlive the share.
    rb.boundary = &boundary;
    rb.index = b;
    // Counted in the case's facets: a boundary starting at facet 100 with a piece at offset 20
    // gives 120. firstFacet counts in the rank's own facets instead.
    rb.caseFacet = boundary.firstFacet + pieces[b].offset;
    rb.firstFacet = part.facetCount();
    rb.facetCount = pieces[b].count;
    std::size_t distinct = 0;
    for (std::size_t f = rb.caseFacet; f < rb.caseFacet + rb.facetCount; ++f)
      for (std::size_t c : mesh.facets[f]) {
        part.connectivity.push_back(static_cast<int>(local[c]));
        if (takenBy[local[c]] == static_cast<long>(b)) continue;
        takenBy[local[c]] = static_cast<long>(b);
        ++distinct;
      }
    // Local positions ascend with the case's, which ascend with the IDs.
    rb.vertices.reserve(distinct);
    // Must run before the next boundary's facets, which overwrite the marks of shared vertices.
    // Scanning by position yields ascending order without a sort.
    for (std::size_t v = 0; v < takenBy.size(); ++v)
      if (takenBy[v] == static_cast<long>(b)) rb.vertices.push_back(v);
    rb.ids.reserve(rb.vertices.size());
    for (std::size_t v : rb.vertices) {
      rb.ids.push_back(part.ids[v]);
      if (boundary.moving) moving[v] = 1;
    }
    part.boundaries.push_back(std::move(rb));
  }
  // Going through flags lists a vertex shared by two moving boundaries once, in ascending order.
  for (std::size_t v = 0; v < moving.size(); ++v)
    if (moving[v]) part.movingVertices.push_back(v);
  return part;
}

std::vector<char> packRankMesh(const RankMesh& part) {
  Bytes out;
  out.put(part.global);
  out.put(part.ids);
  out.put(part.x);
  out.put(part.y);
  out.put(part.z);
  out.put(part.connectivity);
  out.put(part.movingVertices);
  out.put(static_cast<std::uint64_t>(part.boundaries.size()));
  for (const RankBoundary& rb : part.boundaries) {
    // The index stands in for the boundary pointer, which would mean nothing in another process.
    out.put(static_cast<std::uint64_t>(rb.index));
    out.put(static_cast<std::uint64_t>(rb.caseFacet));
    out.put(rb.firstFacet);
    out.put(rb.facetCount);
    out.put(rb.vertices);
    out.put(rb.ids);
  }
  return out.take();
}

// The boundaries must be in the same order as in the mesh that was partitioned. The result points
// into that vector, which must therefore outlive it and not reallocate.
RankMesh unpackRankMesh(const std::vector<char>& bytes, const std::vector<Boundary>& boundaries) {
  Reader in(bytes);
  RankMesh part;
  part.global = in.getVector<std::size_t>();
  part.ids = in.getVector<unsigned long>();
  part.x = in.getVector<double>();
  part.y = in.getVector<double>();
  part.z = in.getVector<double>();
  part.connectivity = in.getVector<int>();
  part.movingVertices = in.getVector<std::size_t>();
  part.boundaries.resize(in.get<std::uint64_t>());
  for (RankBoundary& rb : part.boundaries) {
    rb.index = in.get<std::uint64_t>();
    if (rb.index >= boundaries.size())
      throw std::runtime_error("a rank's share names no boundary of the case");
    rb.boundary = &boundaries[rb.index];
    rb.caseFacet = in.get<std::uint64_t>();
    rb.firstFacet = in.get<unsigned long>();
    rb.facetCount = in.get<unsigned long>();
    rb.vertices = in.getVector<std::size_t>();
    rb.ids = in.getVector<unsigned long>();
  }
  return part;
}

std::vector<char> packBoundaries(const std::vector<Boundary>& boundaries) {
  Bytes out;
  out.put(static_cast<std::uint64_t>(boundaries.size()));
  for (const Boundary& b : boundaries) {
    out.put(b.id);
    out.put(b.name);
    out.put(static_cast<std::uint64_t>(b.firstFacet));
    out.put(static_cast<std::uint64_t>(b.facetCount));
    // Flags travel as one char each and are read back as non-zero.
    out.put(static_cast<char>(b.moving));
    out.put(static_cast<char>(b.rotating));
  }
  return out.take();
}

std::vector<Boundary> unpackBoundaries(const std::vector<char>& bytes) {
  Reader in(bytes);
  std::vector<Boundary> boundaries(in.get<std::uint64_t>());
  for (Boundary& b : boundaries) {
    b.id = in.get<int>();
    b.name = in.getString();
    b.firstFacet = in.get<std::uint64_t>();
    b.facetCount = in.get<std::uint64_t>();
    b.moving = in.get<char>() != 0;
    b.rotating = in.get<char>() != 0;
  }
  return boundaries;
}
