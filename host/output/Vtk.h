// VTK XML files that ParaView opens: triangle surfaces as PolyData (.vtp), the surfaces of one frame as a
// multiblock (.vtm) whose blocks are the named boundaries, and a time series of frames as a collection
// (.pvd).
//
// The binary encoding is written here with zlib rather than through VTK's own C++ writers: the host links no
// VTK, and a frame is written as it is held, each rank's piece streamed straight from the caller's PolyData
// in blocks that are compressed side by side, with no second copy of the mesh in VTK's data structures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

struct PolyData {
  struct Array {
    std::string name;
    int components = 1;
    bool integer = false;        // an integer array instead of Float64
    std::vector<double> values;  // components per point or cell, interleaved
  };
  std::vector<glm::dvec3> points;
  std::vector<std::array<std::size_t, 3>> triangles;
  std::vector<Array> pointData;
  std::vector<Array> cellData;
};

enum class VtkEncoding {
  // Binary, each array cut into blocks that are deflated one by one, all in one raw appended section.
  Compressed,
  // Text that can be read and compared by eye: for debugging, many times the size and slower.
  Ascii,
};

struct VtkWriteOptions {
  VtkEncoding encoding = VtkEncoding::Compressed;
  // Blocks compressed at once; 0 counts as 1. The file is the same byte for byte whatever the number.
  unsigned threads = 1;
  // zlib's compression level, 0 (stored) to 9 (smallest), or -1 for zlib's default.
  int level = 1;
  // Uncompressed bytes a block holds at most, rounded down to whole values (and at least one value).
  std::size_t blockSize = std::size_t{1} << 20;
};

// Text for an XML attribute value or element content: the five characters with a meaning in XML as their
// entities. Control characters other than tab, line feed and carriage return cannot be written in XML 1.0
// at all; the names that go into these files are refused earlier when they hold one.
std::string xmlEscaped(std::string_view text);

// Points and float arrays are Float64, so that they read back as the same doubles (the text encoding has 17
// significant digits for that). Compressed, the connectivity, the offsets and each integer array are Int32
// when their values fit, else Int64; as text, Int64.
//
// Returns the payload: the bytes that the points, connectivity, offsets and point and cell arrays take
// uncompressed, at the types of the compressed encoding whatever the encoding, for a throughput figure.
// Throws std::runtime_error naming the file when it cannot be written; a full disk shows when it is closed.
std::uint64_t writePolyData(const std::filesystem::path& path, const PolyData& data,
                            const VtkWriteOptions& options = {});

// One block of a multiblock: a boundary by its name, in as many piece files as ranks wrote it.
struct NamedBlock {
  std::string name;
  std::vector<std::string> pieces;  // .vtp files relative to the multiblock file's folder
};

// A vtkMultiBlockDataSet whose blocks are multipiece data sets, so that ParaView lists each boundary under
// its name however many pieces it came in. A block without pieces is listed, empty.
// Throws std::runtime_error naming the file when it cannot be written.
void writeMultiBlock(const std::filesystem::path& path, const std::vector<NamedBlock>& blocks);

struct CollectionEntry {
  double time = 0.0;
  int part = 0;
  std::string file;  // relative to the collection
};

// A collection written entry by entry as the frames come, so that a long run holds none of them in memory.
class CollectionWriter {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit CollectionWriter(const std::filesystem::path& path);
  void add(const CollectionEntry& entry);
  // Ends the file; throws std::runtime_error when a write failed.
  void close();

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};
