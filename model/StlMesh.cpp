#include "model/StlMesh.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "model/InputFile.h"

namespace {

// The file is read this much at a time; a longer line makes room for itself.
constexpr std::size_t kBlock = std::size_t{1} << 20;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The first words of a line, as many as the reader ever looks at, and how many the line has in all.
struct Words {
  static constexpr std::size_t kKept = 5;
  std::array<std::string_view, kKept> kept;
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  std::string_view operator[](std::size_t k) const { return kept[k]; }
};

Words words(std::string_view line) {
  Words result;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i == line.size()) return result;
    const std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (result.count < Words::kKept) result.kept[result.count] = line.substr(start, i - start);
    ++result.count;
  }
}

// CAD programs write the keywords in either case. ASCII letters only: a keyword is never anything else.
bool isKeyword(std::string_view word, std::string_view keyword) {
  return word.size() == keyword.size() &&
         std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

bool parseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Welds corners by exact coordinates into the mesh's vertices, numbered in order of first appearance: equal
// coordinates (0 and -0 among them) are one vertex. An open-addressing table of vertex positions, at most
// half full, holds the index: four bytes a slot and no node per vertex, where a tree of coordinates took
// some eighty bytes a vertex.
class Welder {
 public:
  Welder(SurfaceMesh& mesh, const std::string& fileName)
      : mesh_(mesh), fileName_(fileName), slots_(std::size_t{1} << kFirstBits, kEmpty) {}

  std::size_t operator()(const glm::dvec3& p) {
    std::size_t s = slotOf(p);
    for (;; s = (s + 1) & (slots_.size() - 1)) {
      const std::uint32_t v = slots_[s];
      if (v == kEmpty) break;
      const glm::dvec3& q = mesh_.points[v];
      if (q.x == p.x && q.y == p.y && q.z == p.z) return v;
    }
    const std::size_t added = mesh_.points.size();
    if (added == kEmpty)
      throw std::runtime_error(fileName_ + ": more than " + std::to_string(kEmpty) + " distinct vertices");
    slots_[s] = static_cast<std::uint32_t>(added);
    mesh_.points.push_back(p);
    mesh_.ids.push_back(kFirstVertexID + added);
    if (2 * mesh_.points.size() > slots_.size()) grow();
    return added;
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  static constexpr int kFirstBits = 10;

  // Adding 0 turns -0 into 0, so that the two hash alike as they compare alike.
  static std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

  std::size_t slotOf(const glm::dvec3& p) const {
    std::uint64_t h = bitsOf(p.x) * 0x9E3779B97F4A7C15ull ^ bitsOf(p.y) * 0xC2B2AE3D27D4EB4Full ^
                      bitsOf(p.z) * 0x165667B19E3779F9ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
  }

  void grow() {
    slots_.assign(2 * slots_.size(), kEmpty);
    for (std::size_t v = 0; v < mesh_.points.size(); ++v) {
      std::size_t s = slotOf(mesh_.points[v]);
      while (slots_[s] != kEmpty) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = static_cast<std::uint32_t>(v);
    }
  }

  SurfaceMesh& mesh_;
  const std::string& fileName_;
  std::vector<std::uint32_t> slots_;
};

// A stream's bytes a block at a time, cut into lines: a line ends with LF, CR LF or a lone CR. Notes whether
// any byte read is a NUL, which text never holds, and whether reading failed.
class Lines {
 public:
  explicit Lines(std::istream& in) : in_(in), buffer_(kBlock) {}

  // The next line without its end, valid until the next call; false at the end of the stream.
  bool next(std::string_view& line) {
    for (;;) {
      const char* base = buffer_.data();
      std::size_t e = scanned_;
      while (e < end_ && base[e] != '\n' && base[e] != '\r') ++e;
      if (e < end_) {
        // A CR at the end of the bytes so far may be the first half of a CR LF.
        if (base[e] == '\r' && e + 1 == end_ && !ended_) {
          scanned_ = e;
          fill();
          continue;
        }
        line = std::string_view(base + begin_, e - begin_);
        begin_ = e + 1 + (base[e] == '\r' && e + 1 < end_ && base[e + 1] == '\n' ? 1 : 0);
        scanned_ = begin_;
        return true;
      }
      scanned_ = end_;
      if (ended_) {
        if (begin_ == end_) return false;
        line = std::string_view(base + begin_, end_ - begin_);
        begin_ = scanned_ = end_;
        return true;
      }
      fill();
    }
  }

  // Passes over a prefix at the very start of the stream (a byte-order mark), when the stream has it.
  void skipPrefix(std::string_view prefix) {
    while (end_ < prefix.size() && !ended_) fill();
    if (std::string_view(buffer_.data(), end_).starts_with(prefix)) begin_ = scanned_ = prefix.size();
  }

  // Reads what is left, for its NULs and read errors.
  void drain() {
    while (!ended_) {
      begin_ = scanned_ = end_;
      fill();
    }
  }

  bool sawNul() const { return nul_; }
  bool bad() const { return in_.bad(); }

 private:
  // The unread bytes to the front, then more after them; room for twice as much when they fill the buffer.
  void fill() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
    if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (std::memchr(buffer_.data() + end_, '\0', got)) nul_ = true;
    end_ += got;
    if (!in_) ended_ = true;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes read and not yet handed out
  std::size_t scanned_ = 0;          // from begin_ to here holds no line end
  bool ended_ = false, nul_ = false;
};

class StlReader {
 public:
  StlReader(Lines& lines, const std::string& fileName) : lines_(lines), fileName_(fileName) {}

  SurfaceMesh read() {
    while (nextLine()) {
      if (tokens_.empty()) continue;
      if (!isKeyword(tokens_[0], "solid")) fail("expected \"solid\", found \"" + excerpt(tokens_[0]) + "\"");
      readSolid(solidName(trimmed(line_.substr(tokens_[0].data() + tokens_[0].size() - line_.data()))));
    }
    if (mesh_.boundaries.empty()) fail("no solid in the file");
    return std::move(mesh_);
  }

 private:
  bool nextLine() {
    if (!lines_.next(line_)) return false;
    ++lineNumber_;
    tokens_ = words(line_);
    return true;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(fileName_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  // Names go into the check's messages and the plug-in's records: short, printable text.
  std::string solidName(std::string_view name) const {
    if (name.size() > kMostBoundaryNameLength)
      fail("the solid's name (\"" + excerpt(name) + "\") has " + std::to_string(name.size()) +
           " characters, more than " + std::to_string(kMostBoundaryNameLength));
    if (std::any_of(name.begin(), name.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 0x20 && c != '\t') || byte == 0x7f;
        }))
      fail("the solid's name (\"" + excerpt(name) + "\") holds a control character");
    return std::string(name);
  }

  void expect(std::initializer_list<const char*> keywords) {
    do {
      if (!nextLine()) fail("unexpected end of file");
    } while (tokens_.empty());
    std::size_t k = 0;
    for (const char* keyword : keywords) {
      if (k >= tokens_.size() || !isKeyword(tokens_[k], keyword))
        fail(std::string("expected \"") + keyword + "\"");
      ++k;
    }
  }

  void readSolid(const std::string& name) {
    Boundary boundary;
    boundary.id = static_cast<int>(mesh_.boundaries.size()) + 1;
    boundary.name = name;
    boundary.firstFacet = mesh_.facets.size();
    for (;;) {
      do {
        if (!nextLine()) fail("solid \"" + excerpt(name) + "\" has no \"endsolid\"");
      } while (tokens_.empty());
      if (isKeyword(tokens_[0], "endsolid")) break;
      if (!isKeyword(tokens_[0], "facet"))
        fail("expected \"facet\" or \"endsolid\", found \"" + excerpt(tokens_[0]) + "\"");
      readFacet(name);
    }
    boundary.facetCount = mesh_.facets.size() - boundary.firstFacet;
    mesh_.boundaries.push_back(boundary);
  }

  void readFacet(const std::string& solid) {
    const std::size_t facetLine = lineNumber_;
    expect({"outer", "loop"});
    // Every usable vertex line is welded, the facet's first three kept.
    std::array<std::size_t, 3> corners{};
    std::size_t usable = 0, unusable = 0;
    for (;;) {
      do {
        if (!nextLine()) fail("unexpected end of file inside a facet");
      } while (tokens_.empty());
      if (isKeyword(tokens_[0], "endloop")) break;
      if (!isKeyword(tokens_[0], "vertex"))
        fail("expected \"vertex\" or \"endloop\", found \"" + excerpt(tokens_[0]) + "\"");
      glm::dvec3 p;
      if (tokens_.size() == 4 && parseNumber(tokens_[1], p.x) && parseNumber(tokens_[2], p.y) &&
          parseNumber(tokens_[3], p.z)) {
        const std::size_t v = weld_(p);
        if (usable < corners.size()) corners[usable] = v;
        ++usable;
      } else {
        ++unusable;
      }
    }
    expect({"endfacet"});
    if (usable == 3 && unusable == 0)
      mesh_.facets.push_back(corners);
    else
      mesh_.brokenFacets.push_back({solid, facetLine, usable});
  }

  Lines& lines_;
  const std::string& fileName_;
  std::string_view line_;
  Words tokens_;
  std::size_t lineNumber_ = 0;
  SurfaceMesh mesh_;
  Welder weld_{mesh_, fileName_};
};

// Binary STL: an 80-byte header, a 32-bit facet count, then per facet a normal, three corners (twelve
// 32-bit floats) and a 16-bit attribute, all little-endian.
constexpr std::size_t kBinaryHeader = 84, kBinaryFacet = 50;
// Facets read at a time.
constexpr std::size_t kBinaryBlock = 1 << 14;

std::uint32_t littleEndian32(const char* bytes) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[k]);
  return v;
}

// The size the header's facet count announces; 0 for a file shorter than the header.
std::uint64_t announcedBinarySize(std::string_view header) {
  if (header.size() < kBinaryHeader) return 0;
  return kBinaryHeader + std::uint64_t{kBinaryFacet} * littleEndian32(header.data() + 80);
}

// The solid's name: the header's text (without a leading "solid" keyword, up to the first byte that is not
// printable), else the file's name without its extension.
std::string binarySolidName(std::string_view header, const std::string& fileName) {
  std::size_t end = 0;
  while (end < header.size() && header[end] >= 0x20 && header[end] < 0x7f) ++end;
  std::string_view name = trimmed(header.substr(0, end));
  if (name.size() >= 5 && isKeyword(name.substr(0, 5), "solid") && (name.size() == 5 || isSpace(name[5])))
    name = trimmed(name.substr(5));
  if (!name.empty()) return std::string(name);
  return std::filesystem::path(fileName).stem().string();
}

// The facets after the header, which the stream has just given.
SurfaceMesh readBinaryStl(std::istream& in, std::string_view header, const std::string& fileName) {
  SurfaceMesh mesh;
  Welder weld(mesh, fileName);
  const std::size_t count = littleEndian32(header.data() + 80);
  mesh.facets.reserve(count);
  std::vector<char> block(kBinaryFacet * std::min(count, kBinaryBlock));
  for (std::size_t first = 0; first < count; first += kBinaryBlock) {
    const std::size_t n = std::min(count - first, kBinaryBlock);
    in.read(block.data(), static_cast<std::streamsize>(kBinaryFacet * n));
    // The file had the size of its facets when it was measured: anything less is a failed read.
    if (static_cast<std::size_t>(in.gcount()) != kBinaryFacet * n)
      throw std::runtime_error(fileName + ": cannot be read");
    for (std::size_t i = 0; i < n; ++i) {
      const char* at = block.data() + kBinaryFacet * i + 12;  // past the normal
      std::array<std::size_t, 3> corners;
      for (int c = 0; c < 3; ++c) {
        glm::dvec3 p;
        for (int k = 0; k < 3; ++k) {
          p[k] = std::bit_cast<float>(littleEndian32(at + 12 * c + 4 * k));
          if (!std::isfinite(p[k]))
            throw std::runtime_error(
                fileName + ": facet " + std::to_string(first + i) +
                " of the binary STL has a corner coordinate that is not a finite number");
        }
        corners[c] = weld(p);
      }
      mesh.facets.push_back(corners);
    }
  }
  mesh.boundaries.push_back({1, binarySolidName(header.substr(0, 80), fileName), 0, count, false});
  return mesh;
}

[[noreturn]] void notStl(std::string_view header, std::uint64_t size, const std::string& fileName) {
  if (size < kBinaryHeader)
    throw std::runtime_error(fileName +
                             ": neither ASCII STL (it holds bytes that are not text) nor binary STL (" +
                             std::to_string(size) + " bytes, shorter than the 84-byte header)");
  const std::uint32_t count = littleEndian32(header.data() + 80);
  throw std::runtime_error(
      fileName + ": neither ASCII STL (it holds bytes that are not text) nor binary STL (" +
      std::to_string(size) + " bytes, where a binary STL of " + std::to_string(count) +
      " facets, as its header says, has " + std::to_string(announcedBinarySize(header)) + ")");
}

// A stream of `size` bytes, at its start.
SurfaceMesh readSizedStl(std::istream& in, std::uint64_t size, const std::string& fileName) {
  const std::istream::pos_type start = in.tellg();
  std::string header(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBinaryHeader)), '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  if (in.bad()) throw std::runtime_error(fileName + ": cannot be read");
  header.resize(static_cast<std::size_t>(in.gcount()));
  // Decided by size, not by a leading "solid": binary files often start their header with it.
  if (size >= kBinaryHeader && size == announcedBinarySize(header))
    return readBinaryStl(in, header, fileName);

  in.clear();
  in.seekg(start);
  Lines lines(in);
  lines.skipPrefix("\xEF\xBB\xBF");  // a UTF-8 byte-order mark
  SurfaceMesh mesh;
  std::exception_ptr failure;
  try {
    mesh = StlReader(lines, fileName).read();
  } catch (const std::runtime_error&) {
    failure = std::current_exception();
    lines.drain();
  }
  if (lines.bad()) throw std::runtime_error(fileName + ": cannot be read");
  // Text never holds a NUL byte, and the facet count of a binary file almost always does: such a file is
  // said to be neither form, whatever the text reader made of it.
  if (lines.sawNul()) notStl(header, size, fileName);
  if (failure) std::rethrow_exception(failure);
  return mesh;
}

}  // namespace

std::vector<std::size_t> SurfaceMesh::boundaryVertices(const Boundary& boundary) const {
  const std::size_t last = boundary.firstFacet + boundary.facetCount;
  std::vector<std::size_t> result;
  if (3 * boundary.facetCount >= points.size() / 8) {
    // A large boundary: a mark per vertex, read out in order, takes less room than its corners and no sort.
    std::vector<char> on(points.size(), 0);
    for (std::size_t f = boundary.firstFacet; f < last; ++f)
      for (std::size_t v : facets[f]) on[v] = 1;
    result.reserve(static_cast<std::size_t>(std::count(on.begin(), on.end(), 1)));
    for (std::size_t v = 0; v < on.size(); ++v)
      if (on[v]) result.push_back(v);
    return result;
  }
  result.reserve(3 * boundary.facetCount);
  for (std::size_t f = boundary.firstFacet; f < last; ++f)
    result.insert(result.end(), facets[f].begin(), facets[f].end());
  // Positions ascend with the IDs, so sorting positions sorts by ID.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

struct SolidWelder::Impl {
  SurfaceMesh mesh;
  std::string name = "the mesh";
  Welder weld{mesh, name};
};

SolidWelder::SolidWelder() : impl_(std::make_unique<Impl>()) {}
SolidWelder::~SolidWelder() = default;

void SolidWelder::add(const std::string& name, const std::vector<glm::dvec3>& points,
                      const std::vector<std::array<std::size_t, 3>>& facets) {
  SurfaceMesh& m = impl_->mesh;
  const std::size_t first = m.facets.size();
  m.facets.reserve(first + facets.size());
  for (const auto& f : facets)
    m.facets.push_back({impl_->weld(points[f[0]]), impl_->weld(points[f[1]]), impl_->weld(points[f[2]])});
  m.boundaries.push_back({static_cast<int>(m.boundaries.size()) + 1, name, first, facets.size(), false});
}

SurfaceMesh SolidWelder::take() {
  return std::move(impl_->mesh);
}

SurfaceMesh readStl(std::istream& in, const std::string& fileName) {
  // The size first, for telling binary from text; read in blocks after that, never whole.
  const std::istream::pos_type start = in.tellg();
  if (start != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    if (end != std::istream::pos_type(-1) && in.seekg(start))
      return readSizedStl(in, static_cast<std::uint64_t>(end - start), fileName);
  }
  // A stream that cannot seek tells its size only once it has been read.
  in.clear();
  std::istringstream whole(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  if (in.bad()) throw std::runtime_error(fileName + ": cannot be read");
  return readStl(whole, fileName);
}

SurfaceMesh readStl(const std::filesystem::path& path) {
  if (!isRegularFile(path)) throw std::runtime_error(path.string() + ": cannot be read");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  return readStl(in, path.string());
}

void writeStlSolid(std::ostream& out, const std::string& name, const std::vector<glm::dvec3>& points,
                   const std::vector<std::array<std::size_t, 3>>& facets) {
  char number[32];
  const auto put = [&](double v) {
    std::snprintf(number, sizeof number, "%.17g", v);
    out << ' ' << number;
  };
  out << "solid " << name << '\n';
  for (const auto& facet : facets) {
    out << "facet normal 0 0 0\n  outer loop\n";
    for (std::size_t c : facet) {
      out << "    vertex";
      put(points[c].x);
      put(points[c].y);
      put(points[c].z);
      out << '\n';
    }
    out << "  endloop\nendfacet\n";
  }
  out << "endsolid " << name << '\n';
}
