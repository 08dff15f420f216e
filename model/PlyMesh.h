// The case's surface mesh as binary PLY: what generate writes, since it reads some ten times faster than
// ASCII STL and keeps every coordinate exact, while ParaView and mesh and CAD tools open it as it is.
//
// The layout written and read:
//   ply
//   format binary_little_endian 1.0
//   comment fsi-host boundary <facets> <name>     one per boundary, in the order of their IDs (from 1)
//   element vertex <n>
//   property double x / y / z
//   element face <m>
//   property list uchar int vertex_indices
//   end_header
// then the vertices' coordinates and the faces, three corners each. Each boundary is the next <facets>
// faces; the counts add up to m. Vertex IDs count from 1 in order of first appearance in the faces (the
// writer lists the vertices in that order), as for an STL file; a vertex no face names is left out.
// Vertices are taken as listed: two at the same coordinates stay two.
//
// The reader also takes float coordinates, other scalar vertex and face properties (skipped), other list
// count and index types, and elements after the faces (not read); a file without boundary comments is one
// boundary named after the file.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "model/StlMesh.h"

// Throws std::runtime_error, naming the file, on a file that is not binary little-endian PLY in the layout
// above, on a face that is not a triangle or names a vertex that is not there, on a coordinate that is not
// finite, on boundary counts that do not add up to the faces, and on a boundary name of more than
// kMostBoundaryNameLength bytes or with a control character.
SurfaceMesh readPly(const std::filesystem::path& path);
SurfaceMesh readPly(std::istream& in, const std::string& fileName);

// Writes the mesh in the layout above, its vertices in position order. The boundaries must cover the facets
// in order, one after another.
void writePly(std::ostream& out, const SurfaceMesh& mesh);
