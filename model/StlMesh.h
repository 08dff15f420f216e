// The case's surface mesh as the host holds it: welded vertices with the IDs a solver would give them,
// triangles by vertex position, and the boundaries, each a named contiguous run of triangles.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <glm/glm.hpp>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct Boundary {
  int id = 0;  // the boundary ID handed to the plug-in
  std::string name;
  std::size_t firstFacet = 0;
  std::size_t facetCount = 0;
  bool moving = false;    // moved by the plug-in
  bool rotating = false;  // turned rigidly with the rotor by fsi-host
};

// A facet the reader could not turn into a triangle: its loop lists other than three usable vertices.
struct BrokenFacet {
  std::string solid;
  std::size_t line = 0;      // line of its "facet" keyword
  std::size_t vertices = 0;  // usable vertex lines in its loop
};

struct SurfaceMesh {
  // By vertex position: the vertex ID and the coordinates. IDs ascend with the position.
  std::vector<unsigned long> ids;
  std::vector<glm::dvec3> points;
  // By facet number: three vertex positions.
  std::vector<std::array<std::size_t, 3>> facets;
  std::vector<Boundary> boundaries;
  std::vector<BrokenFacet> brokenFacets;

  // The distinct vertex positions of a boundary's facets, ascending: the order of the plug-in's vertex set.
  std::vector<std::size_t> boundaryVertices(const Boundary& boundary) const;
};

// The longest boundary name a mesh file may give, in bytes; names hold no control characters either.
inline constexpr std::size_t kMostBoundaryNameLength = 200;

// Vertex IDs as a solver numbers them: from 1, in order of first appearance. The plug-in must not assume
// they start at 0 or are dense, and under MPI each rank sees them with gaps.
inline constexpr unsigned long kFirstVertexID = 1;

// Reads an STL file. ASCII STL holds one named solid per boundary (the text the plug-in's writeSTL writes, in
// any whitespace layout, keywords in either case, lines ending in LF, CR LF or CR, after an optional UTF-8
// byte-order mark). Binary STL, told apart by its size (84 bytes and 50 a facet), is one boundary, named
// from its header's text or else from the file's name. Corners are welded by exact coordinates: equal
// coordinates are one vertex, whichever solid names them. Boundary IDs count from 1 in file order. Throws
// std::runtime_error, with the file (and line), on a file that is neither form and on a solid's name of more
// than 200 characters or with a control character; messages quote at most a short excerpt of the file. ASCII
// facets with a wrong number of vertices are left out and listed. The file is read a block at a time, never
// held whole; a stream that cannot seek is, since its size decides the form.
SurfaceMesh readStl(const std::filesystem::path& path);
SurfaceMesh readStl(std::istream& in, const std::string& fileName);

// A mesh built from solids as readStl reads them from ASCII STL, without the text: corners welded by exact
// coordinates across every solid added, vertex IDs from 1 in order of first appearance, boundary IDs from 1
// in the order added.
class SolidWelder {
 public:
  SolidWelder();
  ~SolidWelder();
  SolidWelder(const SolidWelder&) = delete;
  SolidWelder& operator=(const SolidWelder&) = delete;
  void add(const std::string& name, const std::vector<glm::dvec3>& points,
           const std::vector<std::array<std::size_t, 3>>& facets);
  SurfaceMesh take();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes one solid in writeSTL's layout, with coordinates at full precision so that they read back exactly.
void writeStlSolid(std::ostream& out, const std::string& name, const std::vector<glm::dvec3>& points,
                   const std::vector<std::array<std::size_t, 3>>& facets);
