// The case mesh as binary PLY: what generate writes must read back as the ASCII STL of the same solids
// reads, and files of other tools and broken files are read or refused by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/PlyMesh.h"
#include "model/StlMesh.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Facets = std::vector<std::array<std::size_t, 3>>;

struct Solid {
  std::string name;
  std::vector<glm::dvec3> points;
  Facets facets;
};

// Two solids sharing an edge, with coordinates that only full precision keeps, a signed zero on each side
// of the seam (one vertex, as equal coordinates are), and a name with spaces.
std::vector<Solid> twoSolids() {
  const double third = 1.0 / 3.0, tiny = 5e-324, near2 = std::nextafter(2.0, 3.0);
  return {{"vane0", {{0.0, 0.0, 0.0}, {1.60258433, third, tiny}, {0.1, near2, 0.0}}, {{0, 1, 2}}},
          {"the outer wall",
           {{1.60258433, third, tiny}, {0.1, near2, -0.0}, {-0.0, 7.0, 123456789.123456789}, {3.0, 2.0, 1.0}},
           {{0, 2, 1}, {1, 2, 3}}}};
}

SurfaceMesh fromStlText(const std::vector<Solid>& solids) {
  std::ostringstream out;
  for (const Solid& s : solids) writeStlSolid(out, s.name, s.points, s.facets);
  std::istringstream in(out.str());
  return readStl(in, "mesh.stl");
}

SurfaceMesh throughPly(const std::vector<Solid>& solids) {
  SolidWelder weld;
  for (const Solid& s : solids) weld.add(s.name, s.points, s.facets);
  std::ostringstream out;
  writePly(out, weld.take());
  std::istringstream in(out.str());
  return readPly(in, "mesh.ply");
}

std::vector<std::uint64_t> bitsOf(const std::vector<glm::dvec3>& points) {
  std::vector<std::uint64_t> bits;
  for (const glm::dvec3& p : points)
    for (int k = 0; k < 3; ++k) bits.push_back(std::bit_cast<std::uint64_t>(p[k]));
  return bits;
}

TEST(PlyMesh, ReadsBackAsTheStlTextOfTheSameSolids) {
  const SurfaceMesh stl = fromStlText(twoSolids());
  const SurfaceMesh ply = throughPly(twoSolids());
  ASSERT_EQ(ply.points.size(), 5u);  // the seam's two corners once each
  EXPECT_EQ(bitsOf(ply.points), bitsOf(stl.points));
  EXPECT_EQ(ply.ids, stl.ids);
  EXPECT_EQ(ply.facets, stl.facets);
  ASSERT_EQ(ply.boundaries.size(), 2u);
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(ply.boundaries[b].id, stl.boundaries[b].id);
    EXPECT_EQ(ply.boundaries[b].name, stl.boundaries[b].name);
    EXPECT_EQ(ply.boundaries[b].firstFacet, stl.boundaries[b].firstFacet);
    EXPECT_EQ(ply.boundaries[b].facetCount, stl.boundaries[b].facetCount);
  }
}

// A little-endian PLY body built by hand.
struct Bytes {
  std::string data;
  template <class T>
  Bytes& put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    data.append(b, sizeof(T));
    return *this;
  }
};

// Another tool's file: float coordinates with a normal between them, a face property before the list,
// uchar counts and unsigned indices, an element after the faces, no boundary comments, and a vertex no
// face names. The vertices are numbered as the faces first name them.
TEST(PlyMesh, ReadsOtherToolsLayouts) {
  std::string text =
      "ply\r\nformat binary_little_endian 1.0\r\ncomment made elsewhere\r\nelement vertex 4\r\n"
      "property float x\r\nproperty float nx\r\nproperty float y\r\nproperty float z\r\n"
      "element face 2\r\nproperty ushort flags\r\nproperty list uchar uint vertex_indices\r\n"
      "element edge 1\r\nproperty int vertex1\r\nend_header\r\n";
  Bytes b;
  const float v[4][4] = {{0, 9, 0, 0}, {1, 9, 0, 0}, {5, 9, 5, 5}, {0, 9, 1, 0.5f}};
  for (const auto& row : v)
    for (float f : row) b.put(f);
  b.put<std::uint16_t>(7).put<std::uint8_t>(3).put<std::uint32_t>(3).put<std::uint32_t>(1).put<std::uint32_t>(
      0);
  b.put<std::uint16_t>(7).put<std::uint8_t>(3).put<std::uint32_t>(0).put<std::uint32_t>(1).put<std::uint32_t>(
      3);
  b.put<std::int32_t>(0);
  std::istringstream in(text + b.data);
  const SurfaceMesh m = readPly(in, "/cad/part.ply");
  ASSERT_EQ(m.points.size(), 3u);  // vertex 2 is named by no face
  EXPECT_EQ(m.points[0], glm::dvec3(0, 1, 0.5));
  EXPECT_EQ(m.points[1], glm::dvec3(1, 0, 0));
  EXPECT_THAT(m.ids, ElementsAre(1, 2, 3));
  EXPECT_THAT(m.facets[0], ElementsAre(0, 1, 2));
  EXPECT_THAT(m.facets[1], ElementsAre(2, 1, 0));
  ASSERT_EQ(m.boundaries.size(), 1u);
  EXPECT_EQ(m.boundaries[0].name, "part");
  EXPECT_EQ(m.boundaries[0].facetCount, 2u);
}

// A file of one triangle, the header's boundary comments and face line given, the body's faces as written.
std::string oneTriangle(const std::string& comments, std::uint8_t corners, std::int32_t lastIndex,
                        double firstX = 0.0) {
  std::string text = "ply\nformat binary_little_endian 1.0\n" + comments +
                     "element vertex 3\nproperty double x\nproperty double y\nproperty double z\n"
                     "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  Bytes b;
  const double p[3][3] = {{firstX, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const auto& row : p)
    for (double d : row) b.put(d);
  b.put(corners);
  for (std::int32_t i : {0, 1, lastIndex}) b.put(i);
  for (int i = 3; i < corners; ++i) b.put<std::int32_t>(0);
  return text + b.data;
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  const char* message;
};

TEST(PlyMesh, RefusesBrokenFilesByName) {
  const std::string good = oneTriangle("comment fsi-host boundary 1 wall\n", 3, 2);
  const std::vector<BrokenCase> cases = {
      {"empty", "", "is empty"},
      {"STL text", "solid wall\nendsolid wall\n", "does not begin with \"ply\""},
      {"ASCII PLY", "ply\nformat ascii 1.0\nend_header\n", "only binary_little_endian is read"},
      {"no end of header", "ply\nformat binary_little_endian 1.0\nelement vertex 3\n", "no \"end_header\""},
      {"cut in the vertices", good.substr(0, good.size() - 13 - 20), "ends before its last vertex"},
      {"cut in the faces", good.substr(0, good.size() - 2), "ends before its last face"},
      {"a quad", oneTriangle("", 4, 2), "face 0 has 4 corners"},
      {"an index past the vertices", oneTriangle("", 3, 3), "face 0 names vertex 3, and the file has 3"},
      {"a negative index", oneTriangle("", 3, -1), "face 0 names vertex -1"},
      {"counts that do not add up", oneTriangle("comment fsi-host boundary 2 wall\n", 3, 2),
       "give 2 faces in all, and it has 1"},
      {"a comment without a count", oneTriangle("comment fsi-host boundary wall\n", 3, 2),
       "without its facet count"},
      {"a control character in a name", oneTriangle("comment fsi-host boundary 1 wa\tll\n", 3, 2),
       "holds a control character"},
      {"a coordinate not a number", oneTriangle("", 3, 2, std::numeric_limits<double>::quiet_NaN()),
       "vertex 0 has a coordinate that is not a finite number"},
      // Read as far as the bytes go, never allocated at the header's word.
      {"a count far beyond the file",
       "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty double x\n"
       "property double y\nproperty double z\nelement face 0\nproperty list uchar int vertex_indices\n"
       "end_header\n" +
           std::string(48, '\0'),
       "ends before its last vertex"},
      {"STL text without a line end", "solid wall", "does not begin with \"ply\""},
      {"faces before vertices",
       "ply\nformat binary_little_endian 1.0\nelement face 0\nproperty list uchar int vertex_indices\n"
       "element vertex 0\nproperty double x\nend_header\n",
       "its vertices, then its faces"},
  };
  for (const BrokenCase& c : cases) {
    std::istringstream in(c.bytes);
    try {
      readPly(in, "case/mesh.ply");
      ADD_FAILURE() << c.name << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("case/mesh.ply: ")) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
    }
  }
  std::istringstream in(good);
  EXPECT_EQ(readPly(in, "case/mesh.ply").boundaries.at(0).name, "wall");
}

}  // namespace
