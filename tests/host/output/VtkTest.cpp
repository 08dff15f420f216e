// The ParaView files read back without VTK: the compressed encoding's block layout inflated and compared
// byte for byte with the doubles written, whatever the block size and the number of threads; the text
// encoding's values; the integer types; the multiblock that names the boundaries; and the errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/output/Vtk.h"
#include "host/output/VtkFiles.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

std::vector<double> flatPoints(const PolyData& d) {
  std::vector<double> values;
  for (const auto& p : d.points) values.insert(values.end(), {p.x, p.y, p.z});
  return values;
}

std::vector<double> flatTriangles(const PolyData& d) {
  std::vector<double> values;
  for (const auto& t : d.triangles)
    for (std::size_t i : t) values.push_back(static_cast<double>(i));
  return values;
}

// The offsets array holds where each triangle's indices end in the connectivity: 3 triangles give
// 3, 6, 9.
std::vector<double> ends(const PolyData& d) {
  std::vector<double> values;
  for (std::size_t i = 1; i <= d.triangles.size(); ++i) values.push_back(static_cast<double>(3 * i));
  return values;
}

// Recognises the points by what they lack: the other arrays carry a Name. The reference points
// into arrays, so the caller keeps that vector alive.
const WrittenArray& pointsOf(const std::vector<WrittenArray>& arrays) {
  const auto p = std::find_if(arrays.begin(), arrays.end(), [](const WrittenArray& a) {
    return !a.attributes.contains("Name") && a.attributes.at("NumberOfComponents") == "3";
  });
  if (p == arrays.end()) throw std::runtime_error("no points");
  return *p;
}

// Every array of d read back as the same values, the points as the same bytes.
void expectSameValues(const std::vector<WrittenArray>& arrays, const PolyData& d) {
  EXPECT_EQ(pointsOf(arrays).values, flatPoints(d));
  for (const auto* group : {&d.pointData, &d.cellData})
    for (const PolyData::Array& a : *group) {
      // readArrays leaves entities undecoded, so the name has to be escaped before the lookup.
      const WrittenArray& read = arrayNamed(arrays, xmlEscaped(a.name));
      EXPECT_EQ(read.attributes.at("NumberOfComponents"), std::to_string(a.components)) << a.name;
      // Compared as bits: -0 and 0 differ.
      EXPECT_EQ(bytesOf(read.values), bytesOf(a.values)) << a.name;
    }
  EXPECT_EQ(arrayNamed(arrays, "connectivity").values, flatTriangles(d));
  EXPECT_EQ(arrayNamed(arrays, "offsets").values, ends(d));
}

// The bytes of d's arrays uncompressed: doubles for the points and the float arrays, four bytes for the
// connectivity, the offsets and the small integers of the id array.
std::uint64_t payload(const PolyData& d) {
  // Each triangle costs three connectivity entries and one offset. For 5 points and 3 triangles
  // that is 120 + 36 + 12 bytes here, then 40 + 120 + 20 + 24 for the sample's arrays, 372 in all.
  std::uint64_t bytes = 8 * 3 * d.points.size() + 4 * 3 * d.triangles.size() + 4 * d.triangles.size();
  for (const auto* group : {&d.pointData, &d.cellData})
    for (const PolyData::Array& a : *group) bytes += (a.integer ? 4 : 8) * a.values.size();
  return bytes;
}

// One case of the block layout. The points array takes 24 bytes a point; the size asked for is
// expected to be cut down to whole doubles but to hold at least one, so 20 becomes 16 and 3
// becomes 8.
struct Layout {
  const char* name;
  std::size_t points;
  std::size_t blockSize;   // asked for
  std::uint64_t blocks;    // of the points array
  std::uint64_t perBlock;  // bytes in a block of doubles
  std::uint64_t last;      // bytes in the last block
};
class CompressedBlocks : public ::testing::TestWithParam<Layout> {};

TEST_P(CompressedBlocks, InflateToTheBytesWritten) {
  const Layout l = GetParam();
  TempCase temp;
  const PolyData d = sampleStrip(l.points);
  const auto file = temp.root() / "surface.vtp";
  const std::uint64_t bytes = writePolyData(file, d, {VtkEncoding::Compressed, 1, 1, l.blockSize});
  EXPECT_EQ(bytes, payload(d));

  const std::string text = readFile(file);
  EXPECT_THAT(text, HasSubstr("header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\""));
  const std::vector<WrittenArray> arrays = readArrays(text);
  // The points, three point arrays, one cell array, the connectivity and the offsets.
  ASSERT_EQ(arrays.size(), 7u);
  const WrittenArray& points = pointsOf(arrays);
  ASSERT_GE(points.header.size(), 3u);
  EXPECT_EQ(points.header[0], l.blocks);
  EXPECT_EQ(points.header[1], l.perBlock);
  EXPECT_EQ(points.header[2], l.last);
  EXPECT_EQ(points.header.size(), 3 + l.blocks);
  EXPECT_EQ(points.bytes, bytesOf(flatPoints(d)));
  expectSameValues(arrays, d);

  // The arrays follow one another in the appended section, which holds nothing else.
  std::vector<WrittenArray> inFile = arrays;
  // The order of the elements in the XML need not be that of their data, so a copy is sorted by
  // offset; points still refers into arrays.
  std::sort(inFile.begin(), inFile.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  std::uint64_t at = 0;
  for (const WrittenArray& a : inFile) {
    // Each array must start where the one before ended, with neither gap nor overlap. An empty
    // array still takes 24 bytes for its three header words, so no two share an offset.
    EXPECT_EQ(a.offset, at);
    at = a.end;
  }
  const std::size_t appended = text.find('_', text.find("<AppendedData")) + 1;
  EXPECT_EQ(text.substr(appended + at), "\n  </AppendedData>\n</VTKFile>\n");
}

// The thread count must not show in the file: whole files are compared, headers and packed bytes
// included. A count of 0 is one of the cases.
TEST_P(CompressedBlocks, AreTheSameWhateverTheNumberOfThreads) {
  const Layout l = GetParam();
  TempCase temp;
  // More points than in the layout, for more blocks to share out; the layout with 0 points gives
  // one point here and no triangle.
  const PolyData d = sampleStrip(4 * l.points + 1);
  std::vector<std::string> files;
  for (unsigned threads : {1u, 4u, 3u, 0u}) {
    const auto file = temp.root() / ("threads" + std::to_string(threads) + ".vtp");
    writePolyData(file, d, {VtkEncoding::Compressed, threads, 1, l.blockSize});
    files.push_back(readFile(file));
  }
  EXPECT_THAT(files, ElementsAre(files[0], files[0], files[0], files[0]));
}

// Points times 24 bytes, divided by the rounded block size, gives the counts: 5 points are 120
// bytes, 48 + 48 + 24; 4 points are 96, two full blocks with the last recorded as 48, not 0; 3
// points in blocks of 16 are 72, four full ones and 8. No points give no blocks, with the block
// size still in the header.
INSTANTIATE_TEST_SUITE_P(Vtk, CompressedBlocks,
                         ::testing::Values(Layout{"OneBlock", 3, std::size_t{1} << 20, 1, 1 << 20, 72},
                                           Layout{"SeveralAndAShortLastOne", 5, 48, 3, 48, 24},
                                           Layout{"AnExactMultipleOfTheBlockSize", 4, 48, 2, 48, 48},
                                           Layout{"BlocksOfWholeValues", 3, 20, 5, 16, 8},
                                           Layout{"ABlockSmallerThanAValueHoldsOne", 2, 3, 6, 8, 8},
                                           Layout{"EmptyPolyData", 0, 48, 0, 48, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VtkAscii, HoldsTheSameValuesAsText) {
  TempCase temp;
  const PolyData d = sampleStrip(9);
  const auto ascii = temp.root() / "ascii.vtp", compressed = temp.root() / "compressed.vtp";
  const std::uint64_t bytes = writePolyData(ascii, d, {VtkEncoding::Ascii});
  // The same payload, so that the two encodings' speeds compare.
  EXPECT_EQ(bytes, writePolyData(compressed, d));
  const std::string text = readFile(ascii);
  EXPECT_EQ(text.find("AppendedData"), std::string::npos);
  EXPECT_EQ(text.find("compressor"), std::string::npos);
  const std::vector<WrittenArray> arrays = readArrays(text);
  ASSERT_EQ(arrays.size(), 7u);
  // Also shows that readArrays took its text branch for each array, so the values compared below
  // come from the printed numbers.
  for (const WrittenArray& a : arrays) EXPECT_EQ(a.attributes.at("format"), "ascii");
  expectSameValues(arrays, d);
}

struct Integers {
  const char* name;
  std::vector<double> values;
  const char* type;
};
class IntegerArrays : public ::testing::TestWithParam<Integers> {};

TEST_P(IntegerArrays, TakeTheSmallestTypeThatHoldsThem) {
  const auto& [name, values, type] = GetParam();
  TempCase temp;
  PolyData d;
  // One point per value, as the array is point data.
  d.points.assign(values.size(), glm::dvec3(0.0));
  d.pointData = {{"ids", 1, true, values}};
  const auto file = temp.root() / "ids.vtp";
  const std::uint64_t bytes = writePolyData(file, d, {VtkEncoding::Compressed, 1, 1, 16});
  const std::vector<WrittenArray> arrays = readArrays(readFile(file));
  const WrittenArray& ids = arrayNamed(arrays, "ids");
  EXPECT_EQ(ids.attributes.at("type"), type);
  EXPECT_EQ(ids.values, values);
  // 24 bytes for each point and the ids at their stored width; without triangles the connectivity
  // and offsets add nothing. Three small ids make 72 + 12 = 84.
  EXPECT_EQ(bytes, 24 * values.size() + ids.bytes.size());
}

// The cases sit on both sides of the Int32 limits, -2147483648 and 2147483647. 9007199254740992 is
// 2^53, up to which a double holds each integer exactly. An empty array is expected as Int32.
INSTANTIATE_TEST_SUITE_P(
    Vtk, IntegerArrays,
    ::testing::Values(Integers{"Small", {1, 2, 3}, "Int32"},
                      Integers{"TheInt32Extremes", {-2147483648.0, 2147483647.0, 0}, "Int32"},
                      Integers{"OneAboveInt32", {0, 2147483648.0}, "Int64"},
                      Integers{"OneBelowInt32", {-2147483649.0, 5}, "Int64"},
                      Integers{"LargeButExact", {9007199254740992.0, -9007199254740992.0}, "Int64"},
                      Integers{"None", {}, "Int32"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VtkConnectivity, IsInt64WhenAnIndexExceedsInt32) {
  TempCase temp;
  PolyData d;
  // The index 2^31 is one more than Int32 holds. The offsets, whose one value is 3, must stay
  // Int32: the type is chosen for each array by itself.
  d.triangles = {{0, 1, std::size_t{1} << 31}};
  const auto file = temp.root() / "far.vtp";
  writePolyData(file, d);
  const std::vector<WrittenArray> arrays = readArrays(readFile(file));
  EXPECT_EQ(arrayNamed(arrays, "connectivity").attributes.at("type"), "Int64");
  EXPECT_THAT(arrayNamed(arrays, "connectivity").values, ElementsAre(0, 1, 2147483648.0));
  EXPECT_EQ(arrayNamed(arrays, "offsets").attributes.at("type"), "Int32");
}

class VtkErrors : public ::testing::TestWithParam<VtkEncoding> {};

TEST_P(VtkErrors, NameTheFile) {
  TempCase temp;
  const PolyData d = sampleStrip(50);
  const VtkWriteOptions options{GetParam(), 2, 1, 64};
  // Returns the message so that it can be compared whole. An exception of another type is not
  // caught here and fails the test.
  const auto thrown = [&](const std::filesystem::path& file) -> std::string {
    try {
      writePolyData(file, d, options);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "nothing thrown";
  };
  // On Linux this device opens normally and refuses the data as a full disk would, so the failure
  // comes from writing and not from opening.
  EXPECT_EQ(thrown("/dev/full"), "/dev/full: write failed");
  // The writer must not create the missing folder, so here it is the opening that fails.
  const auto missing = temp.root() / "missing" / "surface.vtp";
  EXPECT_EQ(thrown(missing), missing.string() + ": cannot be written");
}

INSTANTIATE_TEST_SUITE_P(Vtk, VtkErrors, ::testing::Values(VtkEncoding::Compressed, VtkEncoding::Ascii),
                         [](const auto& info) {
                           return std::string(info.param == VtkEncoding::Ascii ? "Ascii" : "Compressed");
                         });

TEST(VtkCompressionLevel, OutsideZlibsRangeIsRefusedBeforeTheFileIsMade) {
  TempCase temp;
  // zlib's levels run from -1 to 9; these are the nearest values outside on each side.
  for (int level : {-2, 10}) {
    const auto file = temp.root() / ("level" + std::to_string(level) + ".vtp");
    EXPECT_THROW(
        {
          try {
            writePolyData(file, sampleStrip(3), {VtkEncoding::Compressed, 1, level});
          } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(file.string()));
            // Thrown on so that EXPECT_THROW still sees it once the message has been checked.
            throw;
          }
        },
        std::runtime_error);
    // The level has to be checked before the file is opened, or a refused call would leave a file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // Every level zlib knows writes the same values.
  for (int level : {-1, 0, 9}) {
    // -1 is zlib's default level, 0 stores without compressing and 9 compresses hardest.
    const auto file = temp.root() / "level.vtp";
    const PolyData d = sampleStrip(20);
    writePolyData(file, d, {VtkEncoding::Compressed, 1, level, 64});
    expectSameValues(readArrays(readFile(file)), d);
  }
}

TEST(VtkMultiBlock, NamesEachBlockAndListsItsPieces) {
  TempCase temp;
  const auto file = temp.root() / "frame.vtm";
  // The second block needs escaping in both its name and its file; the third has no pieces but
  // must still get its element and index.
  writeMultiBlock(file, {{"vane3", {"frame/vane3_0.vtp", "frame/vane3_1.vtp"}},
                         {"a<b> & \"c\" 'd'", {"frame/a&b.vtp"}},
                         {"empty", {}}});
  // Compared whole, which also fixes the numbering: Piece indices count the blocks, and DataSet
  // indices start again from 0 in each.
  EXPECT_EQ(readFile(file),
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"vtkMultiBlockDataSet\" version=\"1.0\" byte_order=\"LittleEndian\" "
            "header_type=\"UInt64\">\n"
            "  <vtkMultiBlockDataSet>\n"
            "    <Piece index=\"0\" name=\"vane3\">\n"
            "      <DataSet index=\"0\" file=\"frame/vane3_0.vtp\"/>\n"
            "      <DataSet index=\"1\" file=\"frame/vane3_1.vtp\"/>\n"
            "    </Piece>\n"
            "    <Piece index=\"1\" name=\"a&lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;\">\n"
            "      <DataSet index=\"0\" file=\"frame/a&amp;b.vtp\"/>\n"
            "    </Piece>\n"
            "    <Piece index=\"2\" name=\"empty\">\n"
            "    </Piece>\n"
            "  </vtkMultiBlockDataSet>\n"
            "</VTKFile>\n");
  EXPECT_THROW(writeMultiBlock(temp.root() / "missing" / "frame.vtm", {}), std::runtime_error);
}

}  // namespace
