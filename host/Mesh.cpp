/*
 * Reads STL surfaces, text or binary, into a SurfaceMesh of welded vertices, facets and named
 * boundaries, and writes a solid back as text. Both readStl overloads end in readStlBytes, which
 * picks the format from the size and content of the bytes. StlReader walks text line by line,
 * while readBinaryStl goes by fixed offsets; both pass corners through a Welder, which hands out
 * vertex positions and IDs in order of first appearance. A text facet without three readable
 * corners is recorded in the mesh for the caller to judge, whereas other format errors throw
 * std::runtime_error.
 */
#include "Mesh.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>

#include "InputFile.h"

namespace {

constexpr std::size_t kMostNameLength = 200;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The results are views into the line's text and copy nothing, so they stay valid only as long as
// that text does.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i == line.size()) return result;
    const std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    result.push_back(line.substr(start, i - start));
  }
}

// CAD programs write the keywords in either case.
bool isKeyword(std::string_view word, std::string_view keyword) {
  // Only word is lowered, so keyword must be given in lower case. The size test comes first
  // because std::equal reads as many characters of keyword as word has.
  return word.size() == keyword.size() &&
         std::equal(word.begin(), word.end(), keyword.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool parseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  // std::from_chars does not accept a leading plus sign, which STL files may contain, so it is
  // stepped over.
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole word must be used up, so "1.5x" fails. from_chars also reads "nan" and "inf", which
  // the last test turns away.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Welds corners by exact coordinates into the mesh's vertices.
class Welder {
 public:
  explicit Welder(SurfaceMesh& mesh) : mesh_(mesh) {}
  std::size_t operator()(const glm::dvec3& p) {
    // The offered value is the position the next new point would get; for a corner already known,
    // try_emplace keeps the old one. Coordinates must match exactly, though 0.0 and -0.0 compare
    // equal and weld. NaN would break the map's ordering, so callers pass finite coordinates only.
    const auto [at, added] = positions_.try_emplace({p.x, p.y, p.z}, mesh_.points.size());
    if (added) {
      mesh_.points.push_back(p);
      mesh_.ids.push_back(kFirstVertexID + at->second);
    }
    return at->second;
  }

 private:
  SurfaceMesh& mesh_;
  std::map<std::array<double, 3>, std::size_t> positions_;
};

// Reads text STL in one pass, holding the current line and its words as state shared by the
// methods. The text is only viewed and must outlive the reader, and read() moves the mesh out, so
// a reader serves once.
class StlReader {
 public:
  StlReader(std::string_view text, std::string fileName) : text_(text), fileName_(std::move(fileName)) {}

  SurfaceMesh read() {
    while (nextLine()) {
      if (tokens_.empty()) continue;
      if (!isKeyword(tokens_[0], "solid")) fail("expected \"solid\", found \"" + excerpt(tokens_[0]) + "\"");
      // The name is the rest of the line after the keyword, not the second word, so "solid left
      // wall" keeps the name "left wall".
      readSolid(solidName(trimmed(line_.substr(tokens_[0].data() + tokens_[0].size() - line_.data()))));
    }
    if (mesh_.boundaries.empty()) fail("no solid in the file");
    return std::move(mesh_);
  }

 private:
  // A line ends with LF, CR LF or a lone CR.
  bool nextLine() {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find_first_of("\r\n", at_);
    line_ = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
    // CR LF is stepped over as one ending; taken as two, it would add an empty line each time and
    // spoil the line numbers in messages.
    at_ = end == std::string_view::npos                                            ? text_.size()
          : text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? end + 2
                                                                                   : end + 1;
    ++lineNumber_;
    tokens_ = words(line_);
    return true;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(fileName_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  // Names go into the check's messages and the plug-in's records: short, printable text.
  std::string solidName(std::string_view name) const {
    if (name.size() > kMostNameLength)
      fail("the solid's name (\"" + excerpt(name) + "\") has " + std::to_string(name.size()) +
           " characters, more than " + std::to_string(kMostNameLength));
    if (std::any_of(name.begin(), name.end(), [](char c) {
          // Compared as unsigned, so bytes of 0x80 and above, as in UTF-8 names, are not mistaken
          // for control characters.
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 0x20 && c != '\t') || byte == 0x7f;
        }))
      fail("the solid's name (\"" + excerpt(name) + "\") holds a control character");
    return std::string(name);
  }

  // Moves to the next line that has words and checks that it starts with the keywords; further
  // words on the line are ignored.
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
    // IDs count from 1 in file order, so the first solid gets 1.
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
    // Solids are read one after another and broken facets add nothing to mesh_.facets, so a
    // boundary's facets are one unbroken range starting at firstFacet.
    boundary.facetCount = mesh_.facets.size() - boundary.firstFacet;
    mesh_.boundaries.push_back(boundary);
  }

  void readFacet(const std::string& solid) {
    // Kept now because reading the corners moves lineNumber_ on, and a broken facet is reported by
    // the line it starts on.
    const std::size_t facetLine = lineNumber_;
    expect({"outer", "loop"});
    std::vector<std::size_t> corners;
    std::size_t unusable = 0;
    for (;;) {
      do {
        if (!nextLine()) fail("unexpected end of file inside a facet");
      } while (tokens_.empty());
      if (isKeyword(tokens_[0], "endloop")) break;
      if (!isKeyword(tokens_[0], "vertex"))
        fail("expected \"vertex\" or \"endloop\", found \"" + excerpt(tokens_[0]) + "\"");
      glm::dvec3 p;
      if (tokens_.size() == 4 && parseNumber(tokens_[1], p.x) && parseNumber(tokens_[2], p.y) &&
          parseNumber(tokens_[3], p.z))
        corners.push_back(weld_(p));
      else
        ++unusable;
    }
    expect({"endfacet"});
    // A loop of four good corners is broken with a count of 4, and one of two good corners and an
    // unreadable one with a count of 2. Corners that could be read are already welded by then and
    // remain among the mesh's points.
    if (corners.size() == 3 && unusable == 0)
      mesh_.facets.push_back({corners[0], corners[1], corners[2]});
    else
      mesh_.brokenFacets.push_back({solid, facetLine, corners.size()});
  }

  std::string_view text_;
  std::string fileName_;
  std::size_t at_ = 0;
  std::string_view line_;
  std::vector<std::string_view> tokens_;
  std::size_t lineNumber_ = 0;
  SurfaceMesh mesh_;
  Welder weld_{mesh_};
};

// Binary STL: an 80-byte header, a 32-bit facet count, then per facet a normal, three corners (twelve
// 32-bit floats) and a 16-bit attribute, all little-endian.
constexpr std::size_t kBinaryHeader = 84, kBinaryFacet = 50;

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Goes from the highest byte down, so the bytes 2A 01 00 00 give 42 + 256 = 298. The cast keeps
  // bytes of 0x80 and above from being sign-extended.
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

// The size the header's facet count announces; 0 for a file shorter than the header.
std::uint64_t announcedBinarySize(std::string_view bytes) {
  if (bytes.size() < kBinaryHeader) return 0;
  // Computed in 64 bits because the largest count times 50 does not fit in 32. Twelve facets give
  // 84 + 600 = 684 bytes.
  return kBinaryHeader + std::uint64_t{kBinaryFacet} * littleEndian32(bytes, 80);
}

// The solid's name: the header's text (without a leading "solid" keyword, up to the first byte that is not
// printable), else the file's name without its extension.
std::string binarySolidName(std::string_view header, const std::string& fileName) {
  std::size_t end = 0;
  while (end < header.size() && header[end] >= 0x20 && header[end] < 0x7f) ++end;
  std::string_view name = trimmed(header.substr(0, end));
  // The keyword must be followed by a blank or the end, so a header that starts with "solidity"
  // keeps its full text.
  if (name.size() >= 5 && isKeyword(name.substr(0, 5), "solid") && (name.size() == 5 || isSpace(name[5])))
    name = trimmed(name.substr(5));
  if (!name.empty()) return std::string(name);
  return std::filesystem::path(fileName).stem().string();
}

SurfaceMesh readBinaryStl(std::string_view bytes, const std::string& fileName) {
  SurfaceMesh mesh;
  Welder weld(mesh);
  // The count is used without a bounds check here: the caller has already matched it against the
  // size of the bytes, which also bounds the reservation below.
  const std::size_t count = littleEndian32(bytes, 80);
  mesh.facets.reserve(count);
  for (std::size_t f = 0; f < count; ++f) {
    const std::size_t at = kBinaryHeader + kBinaryFacet * f + 12;  // past the normal
    std::array<std::size_t, 3> corners;
    for (int c = 0; c < 3; ++c) {
      glm::dvec3 p;
      for (int k = 0; k < 3; ++k) {
        // Widening a float to double is exact, so corners that are equal in the file still weld.
        p[k] = std::bit_cast<float>(littleEndian32(bytes, at + 12 * c + 4 * k));
        if (!std::isfinite(p[k]))
          throw std::runtime_error(fileName + ": facet " + std::to_string(f) +
                                   " of the binary STL has a corner coordinate that is not a finite number");
      }
      corners[c] = weld(p);
    }
    mesh.facets.push_back(corners);
  }
  // The format has no way to divide solids, so the whole file becomes one boundary with ID 1.
  mesh.boundaries.push_back({1, binarySolidName(bytes.substr(0, 80), fileName), 0, count, false});
  return mesh;
}

SurfaceMesh readStlBytes(std::string_view bytes, const std::string& fileName) {
  // Decided by size, not by a leading "solid": binary files often start their header with it.
  if (bytes.size() >= kBinaryHeader && bytes.size() == announcedBinarySize(bytes))
    return readBinaryStl(bytes, fileName);
  // Text never holds a NUL byte, and the facet count of a binary file almost always does.
  if (bytes.find('\0') != std::string_view::npos) {
    if (bytes.size() < kBinaryHeader)
      throw std::runtime_error(fileName +
                               ": neither ASCII STL (it holds bytes that are not text) nor binary STL (" +
                               std::to_string(bytes.size()) + " bytes, shorter than the 84-byte header)");
    const std::uint32_t count = littleEndian32(bytes, 80);
    throw std::runtime_error(
        fileName + ": neither ASCII STL (it holds bytes that are not text) nor binary STL (" +
        std::to_string(bytes.size()) + " bytes, where a binary STL of " + std::to_string(count) +
        " facets, as its header says, has " + std::to_string(announcedBinarySize(bytes)) + ")");
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the mark would stick to the first word, which would then not match "solid".
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return StlReader(bytes, fileName).read();
}

}  // namespace

std::vector<std::size_t> SurfaceMesh::boundaryVertices(const Boundary& boundary) const {
  std::vector<std::size_t> result;
  // Room for the corners before duplicates are dropped: a closed cube of 12 triangles lists 36
  // corners and ends with 8 vertices.
  result.reserve(3 * boundary.facetCount);
  for (std::size_t f = boundary.firstFacet; f < boundary.firstFacet + boundary.facetCount; ++f)
    result.insert(result.end(), facets[f].begin(), facets[f].end());
  // Positions ascend with the IDs, so sorting positions sorts by ID.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

SurfaceMesh readStl(std::istream& in, const std::string& fileName) {
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error(fileName + ": cannot be read");
  return readStlBytes(bytes, fileName);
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
    // 17 significant digits bring a double back unchanged when read, so corners that shared a
    // vertex weld again.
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
