/*
 * Parses the XML text of a PolyData file with regular expressions and turns each DataArray into
 * attributes and doubles. readArrays splits the text at the appended section, then takes each
 * array either through readCompressed, which follows its offset into the binary part, inflates the
 * blocks with zlib and has decoded convert the bytes, or through a stream that reads the numbers
 * between the tags. The other functions serve the comparison: arrayNamed looks up a result,
 * bytesOf gives the bytes to expect, and sampleStrip makes the data to write.
 */
#include "host/output/VtkFiles.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

// Copies through a byte buffer because the value may start at an address not aligned for T.
template <class T>
T littleEndian(const unsigned char* at) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, at, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big)
    for (std::size_t i = 0; i < sizeof bytes / 2; ++i) std::swap(bytes[i], bytes[sizeof bytes - 1 - i]);
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// An Int64 beyond 2^53 may round on its way to double. A length that is not a whole number of
// words throws before any value is read.
std::vector<double> decoded(const std::string& type, const std::vector<unsigned char>& bytes) {
  const std::size_t word = type == "Int32" ? 4 : 8;
  if (bytes.size() % word != 0)
    throw std::runtime_error(type + " array of " + std::to_string(bytes.size()) + " bytes");
  std::vector<double> values;
  for (std::size_t i = 0; i < bytes.size(); i += word) {
    const unsigned char* at = bytes.data() + i;
    if (type == "Int32")
      values.push_back(littleEndian<std::int32_t>(at));
    else if (type == "Int64")
      values.push_back(static_cast<double>(littleEndian<std::int64_t>(at)));
    else if (type == "Float64")
      values.push_back(littleEndian<double>(at));
    else
      throw std::runtime_error("unexpected type " + type);
  }
  return values;
}

// Offsets in the file count from appended, the byte after the underscore. With 3 blocks the header
// is 6 words, so the first packed block starts 48 bytes after the array's offset and the others
// follow without gaps.
void readCompressed(const std::string& text, std::size_t appended, WrittenArray& a) {
  a.offset = std::stoull(a.attributes.at("offset"));
  const auto word = [&](std::uint64_t at) {
    if (appended + at + 8 > text.size()) throw std::runtime_error("header past the end of the file");
    return littleEndian<std::uint64_t>(reinterpret_cast<const unsigned char*>(text.data()) + appended + at);
  };
  const std::uint64_t blocks = word(a.offset);
  for (std::uint64_t i = 0; i < 3 + blocks; ++i) a.header.push_back(word(a.offset + 8 * i));
  std::uint64_t at = appended + a.offset + 8 * (3 + blocks);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    const std::uint64_t packed = a.header[3 + b];
    // The last block has its own size: 120 bytes in blocks of 48 inflate to 48, 48 and 24.
    uLongf size = b + 1 < blocks ? a.header[1] : a.header[2];
    if (at + packed > text.size()) throw std::runtime_error("block past the end of the file");
    const std::size_t before = a.bytes.size();
    a.bytes.resize(before + size);
    // uncompress takes the room in size and overwrites it with the length produced, so the wanted
    // length is kept apart to catch a short block.
    const uLongf expected = size;
    const int status =
        uncompress(a.bytes.data() + before, &size, reinterpret_cast<const Bytef*>(text.data() + at), packed);
    if (status != Z_OK || size != expected)
      throw std::runtime_error("block " + std::to_string(b) + " does not inflate to " +
                               std::to_string(expected) + " bytes");
    at += packed;
  }
  a.end = at - appended;
  a.values = decoded(a.attributes.at("type"), a.bytes);
}

}  // namespace

std::vector<WrittenArray> readArrays(const std::string& text) {
  const std::size_t section = text.find("<AppendedData encoding=\"raw\">");
  // The appended data starts after the underscore that ends the section's leading whitespace.
  const std::size_t appended = section == std::string::npos ? 0 : text.find('_', section) + 1;
  // Without an appended section find gives npos and the whole text is kept; otherwise the cut
  // keeps the binary bytes away from the expressions.
  const std::string xml = text.substr(0, section);
  static const std::regex element("<DataArray([^>]*)>"), attribute("([A-Za-z]+)=\"([^\"]*)\"");
  std::vector<WrittenArray> arrays;
  for (auto e = std::sregex_iterator(xml.begin(), xml.end(), element); e != std::sregex_iterator(); ++e) {
    WrittenArray a;
    const std::string attributes = (*e)[1];
    for (auto m = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
         m != std::sregex_iterator(); ++m)
      a.attributes[(*m)[1]] = (*m)[2];
    if (a.attributes["format"] == "appended") {
      readCompressed(text, appended, a);
    } else {
      const std::size_t from = e->position() + e->length();
      std::istringstream in(xml.substr(from, xml.find("</DataArray>", from) - from));
      for (double v; in >> v;) a.values.push_back(v);
    }
    arrays.push_back(std::move(a));
  }
  return arrays;
}

// The points array has no Name, hence contains before at. The reference points into arrays, which
// must outlive it.
const WrittenArray& arrayNamed(const std::vector<WrittenArray>& arrays, const std::string& name) {
  for (const WrittenArray& a : arrays)
    if (a.attributes.contains("Name") && a.attributes.at("Name") == name) return a;
  throw std::runtime_error("no array named " + name);
}

// Shifts the bits out, so the order does not depend on the machine: 1.0 gives six zero bytes, then
// F0 and 3F.
std::vector<unsigned char> bytesOf(const std::vector<double>& values) {
  std::vector<unsigned char> bytes(8 * values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
  }
  return bytes;
}

PolyData sampleStrip(std::size_t n, double seed) {
  const double special[] = {-0.0,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            0.1,
                            -1e-300,
                            std::nextafter(1.0, 2.0)};
  PolyData d;
  PolyData::Array field{kSampleField, 1, false, {}}, displacement{"displacement", 3, false, {}},
      ids{"vertex_id", 1, true, {}}, area{"area", 1, false, {}};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) + seed;
    d.points.push_back({x / 7.0, std::sin(x) * 1e3, special[i % std::size(special)]});
    field.values.push_back(1e5 + x * std::numbers::pi);
    displacement.values.insert(displacement.values.end(),
                               {x * 1e-3, -x / 3.0, special[(i + 1) % std::size(special)]});
    ids.values.push_back(static_cast<double>(1000 + i));
  }
  // Written as i + 2 < n because n - 2 would wrap for n below 2; 4 points give the triangles 0 1 2
  // and 1 2 3.
  for (std::size_t i = 0; i + 2 < n; ++i) {
    d.triangles.push_back({i, i + 1, i + 2});
    area.values.push_back(0.5 + (static_cast<double>(i) + seed) / 9.0);
  }
  d.pointData = {field, displacement, ids};
  d.cellData = {area};
  return d;
}
