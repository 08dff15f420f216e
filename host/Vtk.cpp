/*
 * Writes triangle surfaces and their time series as VTK's XML text. writePolyData produces a whole
 * file in one call, with points, fields and triangles in the order the format nests them, while
 * CollectionWriter keeps its file open between add calls and needs a final close. Both check the
 * stream when opening and again after closing, and both format doubles through putDouble and
 * escape names through xmlEscaped.
 */
#include "Vtk.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

class Out {
 public:
  explicit Out(const std::filesystem::path& path) : path_(path), out_(path) {
    if (!out_) throw std::runtime_error(path.string() + ": cannot be written");
  }
  std::ofstream& operator*() { return out_; }
  // A full disk shows only here.
  void close() {
    // Closing flushes what is still buffered, and a failed flush sets the stream's fail state.
    // Left to the destructor, that failure would go unseen.
    out_.close();
    if (!out_) throw std::runtime_error(path_.string() + ": write failed");
  }

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};

void putDouble(std::ostream& out, double v) {
  // The longest finite result has 24 characters (sign, 17 digits, point, and an exponent such as
  // e-308), so 32 leaves room for the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  out << text;
}

void putArray(std::ostream& out, const PolyData::Array& a) {
  out << "        <DataArray type=\"" << (a.integer ? "Int64" : "Float64") << "\" Name=\""
      << xmlEscaped(a.name) << "\" NumberOfComponents=\"" << a.components
      << "\" format=\"ascii\">\n         ";
  for (double v : a.values) {
    out << ' ';
    // Integer arrays are stored as doubles too, exact up to 2^53. The cast keeps exponents and
    // decimal points out of an Int64 array.
    if (a.integer)
      out << static_cast<long long>(v);
    else
      putDouble(out, v);
  }
  out << "\n        </DataArray>\n";
}

}  // namespace

std::string xmlEscaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  // Reads only the input, in one pass, so the ampersand that starts an entity just appended is not
  // escaped again.
  for (char c : text) switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      default:
        result += c;
    }
  return result;
}

void writePolyData(const std::filesystem::path& path, const PolyData& d) {
  Out file(path);
  std::ostream& out = *file;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
      << "  <PolyData>\n"
      << "    <Piece NumberOfPoints=\"" << d.points.size() << "\" NumberOfVerts=\"0\" NumberOfLines=\"0\" "
      << "NumberOfStrips=\"0\" NumberOfPolys=\"" << d.triangles.size() << "\">\n";
  out << "      <PointData>\n";
  for (const auto& a : d.pointData) putArray(out, a);
  out << "      </PointData>\n      <CellData>\n";
  for (const auto& a : d.cellData) putArray(out, a);
  out << "      </CellData>\n      <Points>\n"
      << "        <DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">\n";
  for (const glm::dvec3& p : d.points) {
    out << "         ";
    for (int k = 0; k < 3; ++k) {
      out << ' ';
      putDouble(out, p[k]);
    }
    out << '\n';
  }
  out << "        </DataArray>\n      </Points>\n      <Polys>\n"
      << "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
  for (const auto& t : d.triangles) out << "          " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
  out << "        </DataArray>\n        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n       "
         "  ";
  // An offset is the end of a polygon's run in the connectivity array, not its start: two
  // triangles give 3 and 6.
  for (std::size_t i = 1; i <= d.triangles.size(); ++i) out << ' ' << 3 * i;
  out << "\n        </DataArray>\n      </Polys>\n    </Piece>\n  </PolyData>\n</VTKFile>\n";
  file.close();
}

CollectionWriter::CollectionWriter(const std::filesystem::path& path) : path_(path), out_(path) {
  if (!out_) throw std::runtime_error(path.string() + ": cannot be written");
  out_ << "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\" "
          "byte_order=\"LittleEndian\">\n"
       << "  <Collection>\n";
}

void CollectionWriter::add(const CollectionEntry& e) {
  out_ << "    <DataSet timestep=\"";
  putDouble(out_, e.time);
  out_ << "\" group=\"\" part=\"" << e.part << "\" file=\"" << xmlEscaped(e.file) << "\"/>\n";
}

void CollectionWriter::close() {
  // The closing tags are written only here, so a collection dropped without this call is not
  // well-formed XML.
  out_ << "  </Collection>\n</VTKFile>\n";
  out_.close();
  if (!out_) throw std::runtime_error(path_.string() + ": write failed");
}
