// VTK XML files that ParaView opens: triangle surfaces as PolyData (.vtp, ASCII) and a time series of them
// as a collection (.pvd).
#pragma once

#include <array>
#include <cstddef>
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
    bool integer = false;        // Int64 instead of Float64
    std::vector<double> values;  // components per point or cell, interleaved
  };
  std::vector<glm::dvec3> points;
  std::vector<std::array<std::size_t, 3>> triangles;
  std::vector<Array> pointData;
  std::vector<Array> cellData;
};

// Text for an XML attribute value or element content: the five characters with a meaning in XML as their
// entities. Control characters other than tab, line feed and carriage return cannot be written in XML 1.0
// at all; the names that go into these files are refused earlier when they hold one.
std::string xmlEscaped(std::string_view text);

// Coordinates and values are written with 17 significant digits: they read back as the same doubles.
void writePolyData(const std::filesystem::path& path, const PolyData& data);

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
