/*
 * Turns a binary PLY stream into a SurfaceMesh and back. Reading runs strictly forward: readHeader
 * parses the text and leaves the stream at the first body byte, then one Body hands out bytes to
 * readVertices and readFaces in that order, since only the header's element order and property
 * sizes tell where a value lies. readPly then renumbers the vertices by first use and cuts the
 * facets into boundaries. Input that does not fit ends in fail, which throws with the file's name.
 * writePly checks the boundaries first, then sends out the header and, through a block buffer, the
 * body.
 */
#include "model/PlyMesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "model/InputFile.h"

namespace {

// Shared by both directions: readHeader takes a comment as a boundary only if its text starts with
// this, and writePly puts it before the facet count. If it changes, files written earlier load as
// a single boundary.
constexpr std::string_view kBoundaryComment = "fsi-host boundary";
// The header is text of a few lines; a file whose first this many bytes hold no end of it is not PLY.
constexpr std::size_t kMostHeader = std::size_t{1} << 20;
// The body is read this much at a time.
constexpr std::size_t kBlock = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string& fileName, const std::string& what) {
  throw std::runtime_error(fileName + ": " + what);
}

// No 64-bit integer is among them, so a double holds each value exactly.
enum class Scalar { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// Both sets of PLY type names, the C-like and the sized ones, map to the same types. The match is
// case-sensitive; an unknown name gives nullopt, which readHeader reports with the header line.
std::optional<Scalar> scalarNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, Scalar> kNames[] = {
      {"char", Scalar::int8},      {"int8", Scalar::int8},       {"uchar", Scalar::uint8},
      {"uint8", Scalar::uint8},    {"short", Scalar::int16},     {"int16", Scalar::int16},
      {"ushort", Scalar::uint16},  {"uint16", Scalar::uint16},   {"int", Scalar::int32},
      {"int32", Scalar::int32},    {"uint", Scalar::uint32},     {"uint32", Scalar::uint32},
      {"float", Scalar::float32},  {"float32", Scalar::float32}, {"double", Scalar::float64},
      {"float64", Scalar::float64}};
  for (const auto& [n, s] : kNames)
    if (n == name) return s;
  return std::nullopt;
}

std::size_t sizeOf(Scalar s) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when Scalar grows.
  switch (s) {
    case Scalar::int8:
    case Scalar::uint8:
      return 1;
    case Scalar::int16:
    case Scalar::uint16:
      return 2;
    case Scalar::int32:
    case Scalar::uint32:
    case Scalar::float32:
      return 4;
    case Scalar::float64:
      return 8;
  }
  return 0;
}

// A little-endian value at bytes, as a double (exact for every type here but the 64-bit ones' out-of-range
// values, which no count or index reaches).
double valueAt(const char* bytes, Scalar s) {
  // Built by shifts, so neither the machine's byte order nor the alignment of bytes matters: 0x34
  // 0x12 as uint16 gives 0x34 | 0x12 << 8 = 0x1234.
  std::uint64_t u = 0;
  const std::size_t n = sizeOf(s);
  for (std::size_t i = 0; i < n; ++i) u |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  switch (s) {
    case Scalar::int8:
      // Narrowing to the signed type brings the sign back: the byte 0xff is 255 in u and -1 as
      // int8.
      return static_cast<std::int8_t>(u);
    case Scalar::uint8:
      return static_cast<double>(u);
    case Scalar::int16:
      return static_cast<std::int16_t>(u);
    case Scalar::uint16:
      return static_cast<double>(u);
    case Scalar::int32:
      return static_cast<std::int32_t>(u);
    case Scalar::uint32:
      return static_cast<double>(u);
    case Scalar::float32:
      return std::bit_cast<float>(static_cast<std::uint32_t>(u));
    case Scalar::float64:
      return std::bit_cast<double>(u);
  }
  return 0.0;
}

struct Property {
  std::string name;
  Scalar type = Scalar::uint8;
  std::optional<Scalar> listIndex;  // a list: type is its count's, listIndex its entries'
};

// A run of count records in the body, each laid out as the properties are listed, so their order
// here is the byte layout.
struct Element {
  std::string name;
  std::uint64_t count = 0;
  std::vector<Property> properties;
};

struct Header {
  std::vector<Element> elements;
  std::vector<std::pair<std::string, std::uint64_t>> boundaries;  // name, facets
};

// The views point into line's text and last only as long as it is unchanged; readHeader makes
// strings of what it keeps.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::optional<std::uint64_t> countOf(std::string_view word) {
  std::uint64_t value = 0;
  // The largest value of 18 digits, 10^18 - 1, is below 2^64, so the sum below cannot overflow.
  if (word.empty() || word.size() > 18) return std::nullopt;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

void checkName(std::string_view name, const std::string& fileName) {
  if (name.empty()) fail(fileName, "a boundary comment names no boundary");
  if (name.size() > kMostBoundaryNameLength)
    fail(fileName, "a boundary's name is " + std::to_string(name.size()) + " characters, more than " +
                       std::to_string(kMostBoundaryNameLength));
  // The cast matters where char is signed: the bytes of a UTF-8 letter, 0x80 and up, would be
  // negative there and pass for control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      fail(fileName, "the boundary's name (\"" + excerpt(name) + "\") holds a control character");
}

// The header's lines, up to "end_header" and its line end; the stream is left at the body.
Header readHeader(std::istream& in, const std::string& fileName) {
  Header h;
  std::string line;
  // read counts bytes over the whole header, so the bound holds for all its lines together; number
  // counts the lines finished.
  std::size_t read = 0, number = 0;
  for (;;) {
    // A line at a time, never more than the header's bound: a file of other bytes may hold no line end.
    line.clear();
    bool ended = false;
    for (char ch; read < kMostHeader && in.get(ch);) {
      ++read;
      if (ch == '\n') {
        ended = true;
        break;
      }
      line += ch;
    }
    // Without a line end, only a first line other than "ply" gets past these checks. It goes on to
    // the test of the first line below, which reports that the file is not PLY.
    if (!ended) {
      if (in.bad()) fail(fileName, "cannot be read");
      if (read >= kMostHeader) fail(fileName, "is not PLY (no end of a header in its first megabyte)");
      if (number == 0 && line.empty()) fail(fileName, "is empty");
      // The first line still tells whether the file is PLY at all.
      if (number > 0 || line == "ply") fail(fileName, "its PLY header has no \"end_header\"");
    }
    // Lines ended by CR LF are taken too; the CR would otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    const auto words = wordsOf(line);
    const std::string at = " (line " + std::to_string(number) + " of the header)";
    if (number == 1) {
      if (words.size() != 1 || words[0] != "ply")
        fail(fileName, "is not PLY: it does not begin with \"ply\"");
      continue;
    }
    if (number == 2) {
      if (words.size() != 3 || words[0] != "format") fail(fileName, "expected the PLY format line" + at);
      if (words[1] != "binary_little_endian")
        fail(fileName, "is PLY in the format \"" + excerpt(words[1]) +
                           "\"; only binary_little_endian is read (ParaView and most mesh tools write it)");
      continue;
    }
    if (words.empty()) continue;
    if (words[0] == "comment" || words[0] == "obj_info") {
      std::string_view rest = std::string_view(line).substr(line.find(words[0]) + words[0].size());
      // For a rest of nothing but blanks find_first_not_of gives npos, and min turns that into the
      // whole length, as removing more than there is would be undefined.
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      if (!rest.starts_with(kBoundaryComment)) continue;
      rest.remove_prefix(kBoundaryComment.size());
      const auto parts = wordsOf(rest);
      const std::optional<std::uint64_t> facets = parts.empty() ? std::nullopt : countOf(parts[0]);
      if (!facets) fail(fileName, "a boundary comment without its facet count" + at);
      // Cut from the line, not joined from words, so that blanks inside a name survive: "fsi-host
      // boundary 12 inlet port" gives 12 facets and the name "inlet port".
      std::string_view name = rest.substr(rest.find(parts[0]) + parts[0].size());
      name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      checkName(name, fileName);
      h.boundaries.emplace_back(std::string(name), *facets);
    } else if (words[0] == "element") {
      const std::optional<std::uint64_t> count = words.size() == 3 ? countOf(words[2]) : std::nullopt;
      if (!count) fail(fileName, "expected \"element <name> <count>\"" + at);
      h.elements.push_back({std::string(words[1]), *count, {}});
    } else if (words[0] == "property") {
      if (h.elements.empty()) fail(fileName, "a property before any element" + at);
      Property p;
      if (words.size() == 5 && words[1] == "list") {
        const auto count = scalarNamed(words[2]), index = scalarNamed(words[3]);
        if (!count || !index) fail(fileName, "a list property of an unknown type" + at);
        // "property list uchar int vertex_indices" becomes type uint8 for the count and listIndex
        // int32 for the entries.
        p = {std::string(words[4]), *count, index};
      } else {
        const auto type = words.size() == 3 ? scalarNamed(words[1]) : std::nullopt;
        if (!type) fail(fileName, "expected \"property <type> <name>\"" + at);
        p = {std::string(words[2]), *type, std::nullopt};
      }
      // A property extends the record of the element named last before it.
      h.elements.back().properties.push_back(p);
    } else if (words[0] == "end_header") {
      // The header was read a character at a time with nothing taken ahead, so the stream's next
      // byte is the body's first.
      return h;
    } else {
      fail(fileName, "an unknown header line \"" + excerpt(line) + "\"" + at);
    }
  }
}

// The body, read a block at a time; need() makes the next n bytes available at data().
class Body {
 public:
  Body(std::istream& in, const std::string& fileName) : in_(in), fileName_(fileName) {}

  // The pointer holds until the next call, which may move or reallocate the buffer. A call uses up
  // its n bytes, so a value is skipped by ignoring the result. If the stream runs out first,
  // `what` completes the message.
  const char* need(std::size_t n, const char* what) {
    if (end_ - at_ < n) {
      // The unread bytes move to the front. They are fewer than n, so the resize cannot cut them
      // off. With 10 left and n = 24, they land at 0 to 9 and reading goes on at 10.
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
      end_ -= at_;
      at_ = 0;
      buffer_.resize(std::max(n, kBlock));
      while (end_ < n) {
        in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (in_.bad()) fail(fileName_, "cannot be read");
        end_ += got;
        // A read that meets the file's end may still bring some bytes; only one that brings none
        // while n is not reached is a failure.
        if (got == 0) fail(fileName_, std::string("ends before ") + what);
      }
    }
    const char* p = buffer_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  // Both are references, so the stream and the name must outlive the Body.
  std::istream& in_;
  const std::string& fileName_;
  std::vector<char> buffer_;
  std::size_t at_ = 0, end_ = 0;
};

// readVertices steps from record to record by this size, which a list of varying length would make
// impossible.
std::size_t fixedSize(const Element& e, const std::string& fileName) {
  std::size_t size = 0;
  for (const Property& p : e.properties) {
    if (p.listIndex)
      fail(fileName, "the element \"" + excerpt(e.name) + "\" has a list property \"" + excerpt(p.name) +
                         "\", which only the faces may have");
    size += sizeOf(p.type);
  }
  return size;
}

std::vector<glm::dvec3> readVertices(Body& body, const Element& e, const std::string& fileName) {
  const std::size_t stride = fixedSize(e, fileName);
  // Where each coordinate lies in a record, whatever the order and whatever stands between. A
  // uchar followed by float x, y and z gives offsets 1, 5 and 9 and a stride of 13.
  std::optional<std::size_t> offset[3];
  Scalar type[3] = {};
  std::size_t at = 0;
  for (const Property& p : e.properties) {
    for (int k = 0; k < 3; ++k)
      if (p.name == std::string(1, static_cast<char>('x' + k))) {
        if (p.type != Scalar::float32 && p.type != Scalar::float64)
          fail(fileName, "the vertex coordinate " + p.name + " is not float or double");
        offset[k] = at;
        type[k] = p.type;
      }
    at += sizeOf(p.type);
  }
  if (!offset[0] || !offset[1] || !offset[2]) fail(fileName, "its vertices lack an x, y or z property");
  // Grown as the bytes arrive, never sized by the header's count alone: a header that claims billions of
  // vertices in a small file is a file that ends early, not a request for gigabytes.
  std::vector<glm::dvec3> points;
  constexpr std::uint64_t kPerRead = 1 << 14;
  for (std::uint64_t first = 0; first < e.count; first += kPerRead) {
    // The last turn takes the remainder: 20000 vertices are read as 16384 and then 3616.
    const auto n = static_cast<std::size_t>(std::min(kPerRead, e.count - first));
    const char* bytes = body.need(stride * n, "its last vertex");
    points.resize(static_cast<std::size_t>(first) + n);
    for (std::size_t i = 0; i < n; ++i, bytes += stride) {
      glm::dvec3& q = points[first + i];
      for (int k = 0; k < 3; ++k) {
        q[k] = valueAt(bytes + *offset[k], type[k]);
        if (!std::isfinite(q[k]))
          fail(fileName,
               "vertex " + std::to_string(first + i) + " has a coordinate that is not a finite number");
      }
    }
  }
  return points;
}

// The faces as vertex numbers of the file.
std::vector<std::array<std::uint32_t, 3>> readFaces(Body& body, const Element& e, std::size_t vertices,
                                                    const std::string& fileName) {
  // Points into e.properties, so the loops below tell the corner list from other properties by
  // address alone. Of two lists with accepted names the later one is kept here, and the other then
  // fails as a second list.
  const Property* corners = nullptr;
  for (const Property& p : e.properties)
    if (p.listIndex && (p.name == "vertex_indices" || p.name == "vertex_index")) corners = &p;
  if (!corners) fail(fileName, "its faces have no vertex_indices list");
  for (const Property& p : e.properties)
    if (p.listIndex && &p != corners)
      fail(fileName, "its faces have a second list property \"" + excerpt(p.name) + "\"");
  if (*corners->listIndex == Scalar::float32 || *corners->listIndex == Scalar::float64)
    fail(fileName, "its faces' vertex indices are not integers");
  const std::size_t indexSize = sizeOf(*corners->listIndex);
  // Grown face by face, as the vertices are, whatever count the header claims.
  std::vector<std::array<std::uint32_t, 3>> faces;
  for (std::uint64_t f = 0; f < e.count; ++f) {
    std::array<std::uint32_t, 3>& face = faces.emplace_back();
    // Follows the header's order, as other properties may stand before or after the corner list.
    // Their bytes must be used up too, or the next value would be read from the wrong place.
    for (const Property& p : e.properties) {
      if (&p != corners) {
        body.need(sizeOf(p.type), "its last face");
        continue;
      }
      const double n = valueAt(body.need(sizeOf(p.type), "its last face"), p.type);
      if (n != 3)
        fail(fileName, "face " + std::to_string(f) + " has " + std::to_string(static_cast<long long>(n)) +
                           " corners; the mesh must be of triangles");
      const char* bytes = body.need(3 * indexSize, "its last face");
      for (int c = 0; c < 3; ++c) {
        const double v = valueAt(bytes + c * indexSize, *corners->listIndex);
        // Signed index types can give a negative number, hence the first test. Past both, v is
        // below the vertex count, which readPly keeps under 2^32 - 1, so the cast to 32 bits loses
        // nothing.
        if (v < 0 || v >= static_cast<double>(vertices))
          fail(fileName, "face " + std::to_string(f) + " names vertex " +
                             std::to_string(static_cast<long long>(v)) + ", and the file has " +
                             std::to_string(vertices) + " vertices");
        face[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(v);
      }
    }
  }
  return faces;
}

}  // namespace

SurfaceMesh readPly(std::istream& in, const std::string& fileName) {
  const Header h = readHeader(in, fileName);
  if (h.elements.size() < 2 || h.elements[0].name != "vertex" || h.elements[1].name != "face")
    fail(fileName, "a PLY mesh's elements are its vertices, then its faces");
  // Keeps the largest 32-bit value free, since it marks the vertices not yet met below.
  if (h.elements[0].count >= std::numeric_limits<std::uint32_t>::max())
    fail(fileName,
         "more than " + std::to_string(std::numeric_limits<std::uint32_t>::max() - 1) + " vertices");
  Body body(in, fileName);
  std::vector<glm::dvec3> points = readVertices(body, h.elements[0], fileName);
  const std::vector<std::array<std::uint32_t, 3>> faces =
      readFaces(body, h.elements[1], points.size(), fileName);

  SurfaceMesh mesh;
  // Positions in order of first appearance, as the STL reader numbers its welded vertices.
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  // Indexed by the file's vertex number, it holds that vertex's place in mesh.points.
  std::vector<std::uint32_t> position(points.size(), kUnseen);
  mesh.facets.reserve(faces.size());
  mesh.points.reserve(points.size());
  // Faces (5, 2, 7) and (2, 5, 9) become facets (0, 1, 2) and (1, 0, 3), with the points of 5, 2,
  // 7 and 9 in that order.
  for (const auto& face : faces) {
    std::array<std::size_t, 3> facet;
    for (int c = 0; c < 3; ++c) {
      // A reference, so that the place given on first sight is stored for later faces to find.
      std::uint32_t& p = position[face[static_cast<std::size_t>(c)]];
      if (p == kUnseen) {
        p = static_cast<std::uint32_t>(mesh.points.size());
        mesh.points.push_back(points[face[static_cast<std::size_t>(c)]]);
      }
      facet[static_cast<std::size_t>(c)] = p;
    }
    mesh.facets.push_back(facet);
  }
  mesh.ids.resize(mesh.points.size());
  for (std::size_t v = 0; v < mesh.ids.size(); ++v) mesh.ids[v] = kFirstVertexID + v;

  if (h.boundaries.empty()) {
    // The name is the file's without directory and extension: "cases/pump.ply" gives "pump".
    mesh.boundaries.push_back({1, std::filesystem::path(fileName).stem().string(), 0, faces.size(), false});
    return mesh;
  }
  // Summed without wrapping around: counts of 18 digits each could otherwise add up to the faces' number
  // and give boundaries that reach past the last facet.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  // Once at kMost the total stays there. Nineteen counts of 10^18 - 1 would pass 2^64; the sum
  // stops at kMost instead and fails the comparison below.
  for (const auto& b : h.boundaries) total = b.second > kMost - total ? kMost : total + b.second;
  if (total != faces.size())
    fail(fileName, "its boundary comments give " + std::to_string(total) + " faces in all, and it has " +
                       std::to_string(faces.size()));
  std::size_t first = 0;
  for (const auto& [name, count] : h.boundaries) {
    // Counts 10, 0 and 6 give IDs 1, 2 and 3, starting at facets 0, 10 and 10: an empty boundary
    // keeps its ID. The casts lose nothing, as the counts add up to faces.size().
    mesh.boundaries.push_back(
        {static_cast<int>(mesh.boundaries.size()) + 1, name, first, static_cast<std::size_t>(count), false});
    first += static_cast<std::size_t>(count);
  }
  return mesh;
}

SurfaceMesh readPly(const std::filesystem::path& path) {
  if (!isRegularFile(path)) throw std::runtime_error(path.string() + ": cannot be read");
  // Binary, since a text stream on Windows would alter body bytes that look like line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  return readPly(in, path.string());
}

void writePly(std::ostream& out, const SurfaceMesh& mesh) {
  // Put together apart from out, so that the logic_errors below leave out untouched.
  std::ostringstream header;
  header << "ply\nformat binary_little_endian 1.0\ncomment written by fsi-host\n";
  std::size_t next = 0;
  for (const Boundary& b : mesh.boundaries) {
    // The file stores counts but no starts, so a gap or an overlap could not be expressed and
    // would shift the later boundaries when read back.
    if (b.firstFacet != next) throw std::logic_error("writePly: boundaries out of facet order");
    header << "comment " << kBoundaryComment << ' ' << b.facetCount << ' ' << b.name << '\n';
    next += b.facetCount;
  }
  if (next != mesh.facets.size()) throw std::logic_error("writePly: boundaries that do not cover the facets");
  header << "element vertex " << mesh.points.size()
         << "\nproperty double x\nproperty double y\nproperty double z\n"
         << "element face " << mesh.facets.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
  out << header.str();
  static_assert(std::endian::native == std::endian::little, "the file is written as the machine lays it out");
  std::vector<char> block;
  // A block is below kBlock before each insertion, which adds at most 24 bytes, so this room is
  // never outgrown; clear() in flush keeps it.
  block.reserve(kBlock + 64);
  const auto flush = [&] {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
  };
  for (const glm::dvec3& p : mesh.points) {
    const double xyz[3] = {p.x, p.y, p.z};
    block.insert(block.end(), reinterpret_cast<const char*>(xyz), reinterpret_cast<const char*>(xyz) + 24);
    if (block.size() >= kBlock) flush();
  }
  for (const auto& f : mesh.facets) {
    // One face as the header declares it: a count byte and three 4-byte indices, 1 + 3 * 4 = 13
    // bytes. The indices start at offsets 1, 5 and 9, unaligned for an int32, hence memcpy.
    char record[13];
    record[0] = 3;
    for (int c = 0; c < 3; ++c) {
      const auto v = static_cast<std::int32_t>(f[static_cast<std::size_t>(c)]);
      std::memcpy(record + 1 + 4 * c, &v, 4);
    }
    block.insert(block.end(), record, record + 13);
    if (block.size() >= kBlock) flush();
  }
  // Vertices and faces share the block, and what never filled it up goes out here; for a small
  // mesh that is the whole body.
  flush();
}
