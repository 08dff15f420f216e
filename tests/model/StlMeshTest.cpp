// The case mesh reader: the plug-in's own STL text in, welded vertices with solver-style IDs out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <streambuf>

#include "mesh/mesh.h"
#include "model/StlMesh.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two solids written by the plug-in's writeSTL: "left" is the triangle (0,0,0) (1,0,0) (0,1,0); "right"
// shares its edge (1,0,0)-(0,1,0) and adds two facets beyond it.
std::string twoSolids() {
  // Both files live in a temporary case directory that lasts until this function returns. The
  // return expression has read them into memory by then.
  const TempCase scratch;
  const std::vector<double> x{0, 1, 0, 1, 2}, y{0, 0, 1, 1, 0}, z{0, 0, 0, 0, 0.5};
  // The corners are indexes into x, y and z, and the last argument of writeSTL picks triangles by
  // their index here, so {0} writes only the first one and {1, 2} the other two.
  const std::vector<std::vector<int>> triangles{{0, 1, 2}, {1, 3, 2}, {1, 4, 3}};
  writeSTL((scratch.root() / "left.stl").string(), "left", x, y, z, triangles, {0});
  writeSTL((scratch.root() / "right.stl").string(), "right", x, y, z, triangles, {1, 2});
  return readFile(scratch.root() / "left.stl") + readFile(scratch.root() / "right.stl");
}

// Nine corners are written and five vertices must come back, numbered as they first appear in the
// joined text. The order of the solids therefore fixes every ID checked below.
TEST(StlReader, WeldsTheTextWriteStlWritesIntoOneBasedIDs) {
  std::istringstream in(twoSolids());
  const SurfaceMesh m = readStl(in, "mesh.stl");

  ASSERT_EQ(m.points.size(), 5u);  // the shared edge's two corners are one vertex each
  EXPECT_THAT(m.ids, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(m.points[4], glm::dvec3(2, 0, 0.5));
  ASSERT_EQ(m.boundaries.size(), 2u);
  EXPECT_EQ(m.boundaries[0].name, "left");
  EXPECT_EQ(m.boundaries[0].id, 1);
  EXPECT_EQ(m.boundaries[1].name, "right");
  EXPECT_EQ(m.boundaries[1].id, 2);
  // firstFacet indexes the facet list that all solids share: left takes facet 0, so right starts
  // at 1.
  EXPECT_EQ(m.boundaries[1].firstFacet, 1u);
  EXPECT_EQ(m.boundaries[1].facetCount, 2u);
  // right's corners in first-appearance order were (1,0,0) (1,1,0) (0,1,0) (2,0,0.5): IDs 2, 4, 3, 5.
  EXPECT_THAT(m.facets[1], ElementsAre(1, 3, 2));
  // boundaryVertices gives zero-based indexes into points, not IDs: 1, 2, 3, 4 here stand for the
  // IDs 2, 3, 4, 5. The order is ascending, though the facets name 3 before 2.
  EXPECT_THAT(m.boundaryVertices(m.boundaries[1]), ElementsAre(1, 2, 3, 4));
  EXPECT_TRUE(m.brokenFacets.empty());
}

TEST(StlReader, ReadsBackFullPrecisionCoordinatesExactly) {
  // These values break a writer with too few digits or a reader that passes through float:
  // nextafter(2.0, 3.0) lies only about 4.4e-16 above 2, and 1e-300 and 5e-324 would both become
  // zero as floats.
  const std::vector<glm::dvec3> points{{0.1, 1.0 / 3.0, -1e-300},
                                       {1.60258433, std::nextafter(2.0, 3.0), 0.0},
                                       {-0.0, 5e-324, 123456789.123456789}};
  std::ostringstream out;
  // The second facet names the same corners in reverse. They weld only if both copies read back
  // identically, and the vertices keep the order of the first facet.
  writeStlSolid(out, "exact", points, {{0, 1, 2}, {2, 1, 0}});
  std::istringstream in(out.str());
  const SurfaceMesh m = readStl(in, "mesh.stl");
  ASSERT_EQ(m.points.size(), 3u);
  // The comparison is exact, without a tolerance. It cannot see the sign of a zero, because -0.0
  // == 0.0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.points[i], points[i]) << i;
}

// Six corners name four places: the origin twice, (1,0,0) twice, (0,1,0) and (0,-1,0). Were
// vertices matched by their bits, -0 would differ from 0 and the origin would count twice, giving
// five.
TEST(StlReader, WeldsMinusZeroWithZero) {
  std::istringstream in(
      "solid s\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
      "endloop\nendfacet\nfacet normal 0 0 0\nouter loop\nvertex -0 -0 0\nvertex 0 -1 0\n"
      "vertex 1 0 0\nendloop\nendfacet\nendsolid s\n");
  EXPECT_EQ(readStl(in, "mesh.stl").points.size(), 4u);
}

// A facet with too few usable vertices is reported, not thrown, and reading goes on with the next
// one. The third facet is whole and becomes the only one in the mesh, so the boundary's facetCount
// leaves out the broken ones.
TEST(StlReader, ListsFacetsWithMissingVerticesAndLeavesThemOut) {
  std::istringstream in(
      "solid plate\n"
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0 0\n  endloop\nendfacet\n"  // line 2
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0\n    vertex 0 1 0\n  endloop\n"
      "endfacet\n"  // line 8: one vertex line lacks a coordinate
      "facet normal 0 0 0\n  outer loop\n    vertex 0 0 0\n    vertex 1 0 0\n    vertex 0 1 0\n  endloop\n"
      "endfacet\n"
      "endsolid plate\n");
  const SurfaceMesh m = readStl(in, "mesh.stl");
  EXPECT_EQ(m.facets.size(), 1u);
  EXPECT_EQ(m.boundaries[0].facetCount, 1u);
  ASSERT_EQ(m.brokenFacets.size(), 2u);
  EXPECT_EQ(m.brokenFacets[0].solid, "plate");
  // The line is that of the facet's opening keyword, not of the vertex that is missing or
  // incomplete.
  EXPECT_EQ(m.brokenFacets[0].line, 2u);
  EXPECT_EQ(m.brokenFacets[0].vertices, 2u);
  EXPECT_EQ(m.brokenFacets[1].line, 8u);
}

// The unit square as two facets, (0,0,0) (1,0,0) (1,1,0) and (0,0,0) (1,1,0) (0,1,0), in the forms CAD
// programs export.
const std::vector<std::array<float, 9>> kSquare{{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}};

// Writes kSquare as ASCII STL with the given line end. std::to_string prints six decimals, such as
// 1.000000, which is exact for the zeros and ones used here.
std::string asciiSquare(const std::string& lineEnd, bool upperCase) {
  std::string text = "solid square" + lineEnd;
  for (const auto& f : kSquare) {
    text += "facet normal 0 0 1" + lineEnd + "outer loop" + lineEnd;
    for (int c = 0; c < 3; ++c)
      text += "vertex " + std::to_string(f[3 * c]) + ' ' + std::to_string(f[3 * c + 1]) + ' ' +
              std::to_string(f[3 * c + 2]) + lineEnd;
    text += "endloop" + lineEnd + "endfacet" + lineEnd;
  }
  text += "endsolid square" + lineEnd;
  // Only keywords change case; the name "square" holds none of them and must come back in lower
  // case. "end" is listed by itself because "endsolid" has already become "endSOLID" when its turn
  // comes.
  if (upperCase)
    for (const char* keyword : {"solid", "facet", "normal", "outer", "loop", "vertex", "end"})
      for (std::size_t at = 0; (at = text.find(keyword, at)) != std::string::npos; at += std::strlen(keyword))
        for (std::size_t k = 0; k < std::strlen(keyword); ++k) text[at + k] = std::toupper(text[at + k]);
  return text;
}

// Writes the low byte first whatever the byte order of the host: v = 2 with bytes = 4 gives 02 00
// 00 00. At most 4 bytes may be asked for, since shifting a 32-bit value by 32 is undefined.
void putLittleEndian(std::string& out, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(v >> (8 * k) & 0xff);
}

// Builds a binary STL: an 80-byte header, a 4-byte facet count, then 50 bytes for each facet,
// namely twelve 4-byte floats and a 2-byte field. The square's two facets make 84 + 2 * 50 = 184
// bytes, the size that the error cases below rely on.
std::string binarySquare(const std::string& header,
                         const std::vector<std::array<float, 9>>& facets = kSquare) {
  std::string bytes = header;
  // A shorter header is filled with NUL bytes and a longer one is cut, because the count must
  // start at byte 80.
  bytes.resize(80, '\0');
  putLittleEndian(bytes, static_cast<std::uint32_t>(facets.size()), 4);
  for (const auto& f : facets) {
    // Each facet gets the normal (0, 0, 1), whatever its corners are.
    for (int k = 0; k < 3; ++k) putLittleEndian(bytes, std::bit_cast<std::uint32_t>(k == 2 ? 1.0f : 0.0f), 4);
    for (float v : f) putLittleEndian(bytes, std::bit_cast<std::uint32_t>(v), 4);
    putLittleEndian(bytes, 0, 2);
  }
  return bytes;
}

// One way to store the square: form names the test case, bytes is the whole file, and solid is the
// boundary name the reader must find in it.
struct StlForm {
  const char* form;
  std::string bytes;
  const char* solid;
};
class StlForms : public ::testing::TestWithParam<StlForm> {};

// Bytes served in order and nothing else, as from a pipe: no seeking, so no size before the end.
class PipeBuffer : public std::streambuf {
 public:
  explicit PipeBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  // The stream calls this when its current piece is used up. Seeking is not overridden, so the
  // base class refuses it and tellg reports failure.
  int_type underflow() override {
    // The get area starts out as null pointers, which are equal, so the first call loads the first
    // piece.
    if (gptr() == egptr()) {
      if (served_ == bytes_.size()) return traits_type::eof();
      // A few bytes at a time, so that reads end anywhere.
      const std::size_t n = std::min<std::size_t>(7, bytes_.size() - served_);
      // The get area points straight into bytes_, so the string must not change once reading has
      // begun.
      setg(bytes_.data() + served_, bytes_.data() + served_, bytes_.data() + served_ + n);
      served_ += n;
    }
    // to_int_type keeps a byte such as 0xFF from turning negative and being taken for the end of
    // the file.
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string bytes_;
  std::size_t served_ = 0;
};

// ASSERT_ macros return from the function they stand in, which must be void. The first one
// protects the boundaries[0] below it, but a failure here does not stop the calling test.
void expectSquare(const SurfaceMesh& m, const char* solid) {
  ASSERT_EQ(m.boundaries.size(), 1u);
  EXPECT_EQ(m.boundaries[0].name, solid);
  EXPECT_EQ(m.boundaries[0].facetCount, 2u);
  EXPECT_THAT(m.points, ElementsAre(glm::dvec3(0, 0, 0), glm::dvec3(1, 0, 0), glm::dvec3(1, 1, 0),
                                    glm::dvec3(0, 1, 0)));
  // The six corners weld into four vertices, and both facets share the diagonal from 0 to 2.
  EXPECT_THAT(m.facets, ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 2, 3)));
  EXPECT_TRUE(m.brokenFacets.empty());
}

// The file name matters: a binary header that is empty or not text leaves the solid to be called
// "mesh", after the file without its folder and extension.
TEST_P(StlForms, ReadTheSameSquare) {
  std::istringstream in(GetParam().bytes);
  expectSquare(readStl(in, "case/mesh.stl"), GetParam().solid);
}

// The choice between ASCII and binary has to come from the bytes alone, as the size cannot be
// asked for beforehand. The 184-byte binary square arrives here in 27 pieces.
TEST_P(StlForms, ReadTheSameSquareFromAStreamThatCannotSeek) {
  PipeBuffer pipe(GetParam().bytes);
  std::istream in(&pipe);
  expectSquare(readStl(in, "case/mesh.stl"), GetParam().solid);
}

// The upper-case form also carries the CR LF line ends. A binary header that begins with "solid"
// loses that word, so "solid rotor exported" gives the name "rotor exported".
INSTANTIATE_TEST_SUITE_P(
    CadExports, StlForms,
    ::testing::Values(StlForm{"AsciiLf", asciiSquare("\n", false), "square"},
                      StlForm{"AsciiUpperCase", asciiSquare("\r\n", true), "square"},
                      StlForm{"AsciiCrOnly", asciiSquare("\r", false), "square"},
                      StlForm{"AsciiByteOrderMark", "\xEF\xBB\xBF" + asciiSquare("\n", false), "square"},
                      // Binary headers that start with the ASCII keyword are common.
                      StlForm{"BinaryHeaderSolid", binarySquare("solid rotor exported"), "rotor exported"},
                      StlForm{"BinaryHeaderText", binarySquare("Exported by a CAD program"),
                              "Exported by a CAD program"},
                      StlForm{"BinaryHeaderEmpty", binarySquare(""), "mesh"},
                      StlForm{"BinaryHeaderNotText", binarySquare("\x01\x02\x03"), "mesh"}),
    [](const auto& info) { return std::string(info.param.form); });

// An input that readStl must refuse, with a part of the message it must give.
struct BadStl {
  std::string text;
  std::string message;
};
class StlSyntax : public ::testing::TestWithParam<BadStl> {};

TEST_P(StlSyntax, NamesFileAndLine) {
  std::istringstream in(GetParam().text);
  try {
    readStl(in, "mesh.stl");
    // FAIL returns from the test and throws nothing, so the handler below does not catch it. An
    // exception of a type not derived from std::runtime_error passes the handler and fails the
    // test.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    // A short excerpt of the file at most, whatever the file holds.
    EXPECT_LT(std::strlen(e.what()), 240u) << e.what();
  }
}

// Far longer than any message may be: a quoted word is cut to its first 40 characters and "...",
// while the length stated for a name is still the full 100000.
const std::string kLongWord(100000, 'x');

// Syntax errors carry a line number, which is 0 when there was no line at all. Errors about the
// file as a whole carry none. The expected binary size follows from the header's count, 84 + 2 *
// 50 = 184, so 150 and 185 bytes both fail, and 60 bytes end before the count. The facet with NAN
// has the right size, 134 bytes, and is refused for its value.
INSTANTIATE_TEST_SUITE_P(
    Errors, StlSyntax,
    ::testing::Values(
        BadStl{"", "mesh.stl:0: no solid"}, BadStl{"binary\n", "mesh.stl:1: expected \"solid\""},
        BadStl{"solid a\nfacet normal 0 0 0\nvertex 0 0 0\n", "mesh.stl:3: expected \"outer\""},
        BadStl{"solid a\nfacet normal 0 0 0\nouter loop\n", "mesh.stl:3: unexpected end of file"},
        BadStl{"solid a\n", "mesh.stl:1: solid \"a\" has no \"endsolid\""},
        BadStl{"solid a\rfacet normal 0 0 0\rvertex 0 0 0\r", "mesh.stl:3: expected \"outer\""},
        BadStl{kLongWord, "mesh.stl:1: expected \"solid\", found \"" + kLongWord.substr(0, 40) + "...\""},
        BadStl{"solid " + kLongWord + "\n", "mesh.stl:1: the solid's name (\"" + kLongWord.substr(0, 40) +
                                                "...\") has 100000 characters, more than 200"},
        BadStl{"solid vane\x01\x1b[2J\nendsolid\n",
               "mesh.stl:1: the solid's name (\"vane\\x01\\x1b[2J\") holds a control character"},
        BadStl{"solid a\nfacet normal 0 0 0\nouter loop\n\x01\x02" + kLongWord,
               "found \"\\x01\\x02xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
        // A binary file cut short, or with bytes after its facets.
        BadStl{
            binarySquare("solid square").substr(0, 150),
            "mesh.stl: neither ASCII STL (it holds bytes that are not text) nor binary STL (150 bytes, where "
            "a binary STL of 2 facets, as its header says, has 184)"},
        BadStl{binarySquare("solid square") + "\n", "nor binary STL (185 bytes"},
        BadStl{binarySquare("solid square").substr(0, 60), "nor binary STL (60 bytes, shorter than"},
        BadStl{binarySquare("", {{0, 0, 0, 1, 0, NAN, 1, 1, 0}}),
               "mesh.stl: facet 0 of the binary STL has a corner coordinate that is not a finite number"},
        // A NUL byte anywhere is no text: after a syntax error megabytes earlier, or where the text reader
        // would only have left a facet out.
        BadStl{"solid a\nbogus\n" + std::string(3 << 20, ' ') + '\0', "mesh.stl: neither ASCII STL"},
        BadStl{"solid a\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0" +
                   std::string(1, '\0') + "\nendloop\nendfacet\nendsolid a\n",
               "mesh.stl: neither ASCII STL"}));

// Lines counted right wherever the reader's blocks end: a million line ends of each kind before an error,
// after a first line of either parity, so that some CR LF straddles any block boundary.
struct LineEnds {
  const char* name;
  std::string end;
  // The length of the name shifts all later bytes. With CR LF, "solid a" and its line end take 9
  // bytes, so each following pair starts at an odd offset and an even block boundary splits one;
  // "ab" makes it 10 and does the same for odd boundaries.
  std::string solid;
  // GoogleTest finds this overload through the argument's type and prints the short name instead
  // of the raw fields.
  friend void PrintTo(const LineEnds& e, std::ostream* out) { *out << e.name; }
};
class StlLineEnds : public ::testing::TestWithParam<LineEnds> {};

TEST_P(StlLineEnds, CountedAcrossMegabytes) {
  constexpr std::size_t kBlankLines = 1'000'000;
  const LineEnds& e = GetParam();
  std::string text = "solid " + e.solid + e.end;
  for (std::size_t i = 0; i < kBlankLines; ++i) text += e.end;
  text += "bogus" + e.end;
  std::istringstream in(text);
  try {
    readStl(in, "mesh.stl");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("mesh.stl:" + std::to_string(kBlankLines + 2) +
                                        ": expected \"facet\" or \"endsolid\", found \"bogus\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StlLineEnds,
                         ::testing::Values(LineEnds{"LfOdd", "\n", "a"}, LineEnds{"LfEven", "\n", "ab"},
                                           LineEnds{"CrLfOdd", "\r\n", "a"},
                                           LineEnds{"CrLfEven", "\r\n", "ab"}, LineEnds{"CrOdd", "\r", "a"},
                                           LineEnds{"CrEven", "\r", "ab"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three stretches of 3 MiB of spaces sit after a keyword, between two coordinates and before a
// line end. Each must act as a single gap, however many blocks a line spans.
TEST(StlReader, ReadsLinesLongerThanMegabytes) {
  const std::string pad(3 << 20, ' ');
  std::istringstream in("solid s\nfacet normal 0 0 0\nouter loop\nvertex" + pad + "0 0 0\nvertex 1" + pad +
                        "0 0\nvertex 0 1 0" + pad + "\nendloop\nendfacet\nendsolid s\n");
  const SurfaceMesh m = readStl(in, "mesh.stl");
  EXPECT_THAT(m.points, ElementsAre(glm::dvec3(0, 0, 0), glm::dvec3(1, 0, 0), glm::dvec3(0, 1, 0)));
  EXPECT_EQ(m.facets.size(), 1u);
}

// A boundary's vertices come sorted and each once, whether it spans most of the mesh or a corner of it.
TEST(BoundaryVertices, AscendEachOnceForSmallAndLargeBoundaries) {
  // A strip of 200 quads; "corner" is its last two facets, "rest" all the others.
  std::vector<glm::dvec3> points;
  // Column i holds the points 2i at y = 0 and 2i + 1 at y = 1, 402 in all, so quad i has the
  // corners 2i to 2i + 3.
  for (int i = 0; i <= 200; ++i) points.insert(points.end(), {{i, 0, 0}, {i, 1, 0}});
  std::vector<std::array<std::size_t, 3>> strip;
  for (std::size_t i = 0; i < 200; ++i) {
    strip.push_back({2 * i, 2 * i + 2, 2 * i + 1});
    strip.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
  }
  std::ostringstream out;
  writeStlSolid(out, "rest", points, {strip.begin(), strip.end() - 2});
  // The reverse iterators write the last facet first, so the corner's vertices appear in the order
  // 399, 400, 401, 398 and come out ascending only if they are sorted.
  writeStlSolid(out, "corner", points, {strip.rbegin(), strip.rbegin() + 2});
  std::istringstream in(out.str());
  const SurfaceMesh m = readStl(in, "mesh.stl");
  ASSERT_EQ(m.boundaries.size(), 2u);
  // The first 199 quads use the vertices 0 to 399, all but the last two. The corner has 398 to
  // 401, so both boundaries hold 398 and 399.
  std::vector<std::size_t> rest(m.points.size() - 2);
  for (std::size_t v = 0; v < rest.size(); ++v) rest[v] = v;
  EXPECT_EQ(m.boundaryVertices(m.boundaries[0]), rest);
  EXPECT_THAT(m.boundaryVertices(m.boundaries[1]), ElementsAre(m.points.size() - 4, m.points.size() - 3,
                                                               m.points.size() - 2, m.points.size() - 1));
}

}  // namespace
