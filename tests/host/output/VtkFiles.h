// What host/output/Vtk.cpp wrote, read back without VTK for the tests: each DataArray of a PolyData file with
// its attributes and values, and in the compressed encoding the header of its blocks and their inflated
// bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/output/Vtk.h"

struct WrittenArray {
  std::map<std::string, std::string> attributes;  // as in the file, entities left as they are
  // Compressed: where the array starts and ends in the appended section, its header (the number of blocks,
  // the uncompressed size of a block and of the last one, each block's compressed size) and its blocks
  // inflated, one after the other.
  std::uint64_t offset = 0, end = 0;
  std::vector<std::uint64_t> header;
  std::vector<unsigned char> bytes;
  // Either encoding: the values as doubles (exact for any integer up to 2^53).
  std::vector<double> values;
};

// The file's DataArrays in file order. Throws std::runtime_error on what does not decode: a header that
// runs past the data, a block that does not inflate to the size the header gives.
std::vector<WrittenArray> readArrays(const std::string& fileText);

// The one array of that Name (as written, escaped); throws std::runtime_error when there is none.
const WrittenArray& arrayNamed(const std::vector<WrittenArray>& arrays, const std::string& name);

// The little-endian bytes of the doubles, as the compressed encoding holds them.
std::vector<unsigned char> bytesOf(const std::vector<double>& values);

// n points along a strip and the n - 2 triangles between them, with point arrays of one and three
// components, an integer one and a float cell array: coordinates and values that need all 17 digits to
// read back, among them -0, the smallest subnormal and the largest double. seed moves everything.
PolyData sampleStrip(std::size_t n, double seed = 0.0);

// The names of sampleStrip's arrays, the first with the characters that mean something in XML.
inline const char* const kSampleField = "p <&> \"q\" 'r' \xc3\xbc";
