/*
 * Writes surfaces as VTK XML, either as readable text or as zlib-compressed blocks, plus the
 * multiblock and collection files that point to them. For a surface, every array first becomes a
 * Column that knows its word type and can fill any range of its values. The compressed path writes
 * the XML with blanks where the array offsets belong, streams the blocks through Compressor in
 * file order, then seeks back to fill in the block sizes and the offsets. The columns refer to the
 * caller's PolyData without copying it, so that data must stay unchanged until the write ends.
 */
#include "host/output/Vtk.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

class Out {
 public:
  // Binary mode keeps a line feed one byte on every platform, so the positions from tellp, which
  // the offsets are computed from, match the bytes in the file. An existing file is emptied here.
  explicit Out(const std::filesystem::path& path) : path_(path), out_(path, std::ios::binary) {
    if (!out_) throw std::runtime_error(path.string() + ": cannot be written");
  }
  std::ofstream& operator*() { return out_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(path_.string() + ": " + what);
  }
  // A full disk shows only here.
  void close() {
    // Closing flushes what the stream still buffers. The stream's error state is sticky, so a
    // write that failed much earlier is reported here too, and the writers need no check after
    // each output.
    out_.close();
    if (!out_) fail("write failed");
  }

 private:
  std::filesystem::path path_;
  std::ofstream out_;
};

// 17 significant digits bring any finite double back exactly. Formatting into a local buffer
// leaves the stream's own precision alone; the longest result, such as -1.2345678901234567e-308,
// takes 24 characters and the terminator.
void putDouble(std::ostream& out, double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  out << text;
}

void putAsciiArray(std::ostream& out, const PolyData::Array& a) {
  out << "        <DataArray type=\"" << (a.integer ? "Int64" : "Float64") << "\" Name=\""
      << xmlEscaped(a.name) << "\" NumberOfComponents=\"" << a.components
      << "\" format=\"ascii\">\n         ";
  for (double v : a.values) {
    out << ' ';
    // The cast drops any fraction, as in the compressed encoding, so both encodings hold the same
    // integers.
    if (a.integer)
      out << static_cast<long long>(v);
    else
      putDouble(out, v);
  }
  out << "\n        </DataArray>\n";
}

void writeAscii(Out& file, const PolyData& d) {
  std::ostream& out = *file;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
      << "  <PolyData>\n"
      << "    <Piece NumberOfPoints=\"" << d.points.size() << "\" NumberOfVerts=\"0\" NumberOfLines=\"0\" "
      << "NumberOfStrips=\"0\" NumberOfPolys=\"" << d.triangles.size() << "\">\n";
  out << "      <PointData>\n";
  for (const auto& a : d.pointData) putAsciiArray(out, a);
  out << "      </PointData>\n      <CellData>\n";
  for (const auto& a : d.cellData) putAsciiArray(out, a);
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
  // Each offset is the end of its triangle in the connectivity list, not its start: two triangles
  // give 3 and 6.
  for (std::size_t i = 1; i <= d.triangles.size(); ++i) out << ' ' << 3 * i;
  out << "\n        </DataArray>\n      </Polys>\n    </Piece>\n  </PolyData>\n</VTKFile>\n";
}

// ---- The binary encoding

enum class Word { Int32, Int64, Float64 };

std::size_t sizeOf(Word w) {
  return w == Word::Int32 ? 4 : 8;
}

const char* nameOf(Word w) {
  switch (w) {
    case Word::Int32:
      return "Int32";
    case Word::Int64:
      return "Int64";
    case Word::Float64:
      break;
  }
  return "Float64";
}

// Copies through memcpy, so out needs no alignment. The byte order must match the byte_order
// attribute in the file's first element, hence the reversal on a big-endian machine.
template <class T>
void putLittleEndian(unsigned char* out, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &v, sizeof v);
  } else {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    std::reverse_copy(bytes, bytes + sizeof v, out);
  }
}

// Values [first, first + n) of value(i) as the word type, little-endian, into out.
template <class Value>
void fillWords(Word w, std::size_t first, std::size_t n, unsigned char* out, const Value& value) {
  // The type is chosen once, outside the loops, so that the inner loop is plain conversion. The
  // caller provides n times sizeOf(w) bytes at out and has picked a word type that the values fit.
  switch (w) {
    case Word::Int32:
      for (std::size_t i = 0; i < n; ++i, out += 4)
        putLittleEndian(out, static_cast<std::int32_t>(value(first + i)));
      break;
    case Word::Int64:
      for (std::size_t i = 0; i < n; ++i, out += 8)
        putLittleEndian(out, static_cast<std::int64_t>(value(first + i)));
      break;
    case Word::Float64:
      for (std::size_t i = 0; i < n; ++i, out += 8)
        putLittleEndian(out, static_cast<double>(value(first + i)));
      break;
  }
}

// Both ends must fit: a range of 0 to 2147483647 is still Int32, while 2147483648 at the top or
// anything below -2147483648 makes the whole array Int64.
Word integerWord(long long lowest, long long highest) {
  return lowest >= std::numeric_limits<std::int32_t>::min() &&
                 highest <= std::numeric_limits<std::int32_t>::max()
             ? Word::Int32
             : Word::Int64;
}

// One DataArray as the binary encoding writes it, filled block by block from the caller's data.
struct Column {
  std::string name;  // none for the points
  int components = 1;
  Word word = Word::Float64;
  // Single numbers, not points or cells: 10 points with 3 components count 30.
  std::size_t count = 0;  // values
  // Called once per block rather than per value, which keeps the cost of the indirect call small.
  // Several threads may call it at once for different ranges, so it must only read the data it
  // refers to.
  std::function<void(std::size_t first, std::size_t n, unsigned char* out)> fill;
};

// The fill function keeps a reference to the array, so the array must outlive the column and must
// not move.
Column arrayColumn(const PolyData::Array& a) {
  Column c{a.name, a.components, Word::Float64, a.values.size(), {}};
  if (!a.integer) {
    c.fill = [&a](std::size_t first, std::size_t n, unsigned char* out) {
      fillWords(Word::Float64, first, n, out, [&](std::size_t i) { return a.values[i]; });
    };
    return c;
  }
  // Starting both at 0 cannot change the choice, since 0 fits either type, and it gives an empty
  // array a defined range, which makes it Int32.
  long long lowest = 0, highest = 0;
  for (double v : a.values) {
    lowest = std::min(lowest, static_cast<long long>(v));
    highest = std::max(highest, static_cast<long long>(v));
  }
  c.word = integerWord(lowest, highest);
  c.fill = [&a, w = c.word](std::size_t first, std::size_t n, unsigned char* out) {
    fillWords(w, first, n, out, [&](std::size_t i) { return static_cast<long long>(a.values[i]); });
  };
  return c;
}

// In the order of the file: point data, cell data, points, connectivity, offsets.
std::vector<Column> columnsOf(const PolyData& d) {
  std::vector<Column> columns;
  for (const auto& a : d.pointData) columns.push_back(arrayColumn(a));
  for (const auto& a : d.cellData) columns.push_back(arrayColumn(a));

  // Value i is coordinate i % 3 of point i / 3: value 7 is the y of point 2.
  Column points{"", 3, Word::Float64, 3 * d.points.size(), {}};
  points.fill = [&d](std::size_t first, std::size_t n, unsigned char* out) {
    fillWords(Word::Float64, first, n, out,
              [&](std::size_t i) { return d.points[i / 3][static_cast<int>(i % 3)]; });
  };
  columns.push_back(std::move(points));

  // The word type has to be known before the XML is written, so the largest index is searched for
  // up front. Without triangles it stays 0 and gives Int32.
  std::size_t highest = 0;
  for (const auto& t : d.triangles) highest = std::max({highest, t[0], t[1], t[2]});
  const auto sizeWord = [](std::size_t v) {
    return v <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ? Word::Int32
                                                                                   : Word::Int64;
  };
  Column connectivity{"connectivity", 1, sizeWord(highest), 3 * d.triangles.size(), {}};
  connectivity.fill = [&d, w = connectivity.word](std::size_t first, std::size_t n, unsigned char* out) {
    fillWords(w, first, n, out, [&](std::size_t i) { return d.triangles[i / 3][i % 3]; });
  };
  columns.push_back(std::move(connectivity));

  // The last offset, three times the number of triangles, is the largest and decides the type: a
  // billion triangles reach 3000000000 and need Int64. The values are computed from the position,
  // so this column refers to no data.
  Column offsets{"offsets", 1, sizeWord(3 * d.triangles.size()), d.triangles.size(), {}};
  offsets.fill = [w = offsets.word](std::size_t first, std::size_t n, unsigned char* out) {
    fillWords(w, first, n, out, [](std::size_t i) { return 3 * (i + 1); });
  };
  columns.push_back(std::move(offsets));
  return columns;
}

// Four points and two triangles without further arrays give 96 bytes of points, 24 of connectivity
// and 8 of offsets, 128 in all.
std::uint64_t payloadOf(const std::vector<Column>& columns) {
  std::uint64_t bytes = 0;
  for (const Column& c : columns) bytes += c.count * sizeOf(c.word);
  return bytes;
}

// Room for the offset attribute, filled in once the appended data says where the array starts.
// ` offset="`, 20 digits and the closing quote.
const std::string kOffsetRoom(30, ' ');

void putAppendedArray(std::ostream& out, const Column& c, std::vector<std::streampos>& offsetAt) {
  out << "        <DataArray type=\"" << nameOf(c.word) << '"';
  if (!c.name.empty()) out << " Name=\"" << xmlEscaped(c.name) << '"';
  out << " NumberOfComponents=\"" << c.components << "\" format=\"appended\"";
  // Remembers where the blanks begin, so that writeCompressed can come back to them. They are the
  // last thing inside the tag, and any left over are plain white space there.
  offsetAt.push_back(out.tellp());
  out << kOffsetRoom << "/>\n";
}

// How an array is cut: whole values per block, at least one.
struct Blocks {
  std::size_t values;  // per block
  std::size_t count;
};

// With blocks of 1048576 bytes, a Float64 column has 131072 values per block, so 300000 values
// take 3 blocks, the last holding 37856. An empty column has no blocks, and a block size below one
// word still gives one value per block.
Blocks blocksOf(const Column& c, std::size_t blockSize) {
  const std::size_t perBlock = std::max<std::size_t>(1, blockSize / sizeOf(c.word));
  return {perBlock, (c.count + perBlock - 1) / perBlock};
}

struct Job {
  const Column* column;
  std::size_t first, n;  // values
};

// A block's uncompressed bytes and its zlib stream, kept from block to block so that each allocates once.
struct Slot {
  std::vector<unsigned char> raw;
  std::vector<unsigned char> packed;
  // Goes into compress2 as the room available and comes out as the stream's length. The packed
  // vector keeps its full room, so this, not its size, says how many bytes to write.
  uLongf packedSize = 0;
  int status = Z_OK;
  std::exception_ptr error;
  // True from the end of compression until the writer releases the block. With workers it is read
  // and written under the mutex.
  bool ready = false;
};

void compress(const Job& job, int level, Slot& s) {
  const std::size_t bytes = job.n * sizeOf(job.column->word);
  s.raw.resize(bytes);
  job.column->fill(job.first, job.n, s.raw.data());
  // The upper bound for this input size, so that even data that does not shrink fits.
  s.packedSize = compressBound(bytes);
  s.packed.resize(s.packedSize);
  s.status = compress2(s.packed.data(), &s.packedSize, s.raw.data(), bytes, level);
}

// The blocks of every array in file order, compressed by a few threads while the writer takes them in that
// order: at most two blocks a thread ahead of it, so that memory stays a few blocks whatever the mesh, and
// no thread waits for a slow block of another. With one thread the writer compresses each block itself.
class Compressor {
 public:
  // Four threads get eight slots, and block k uses slot k % 8. Zero or one thread starts no
  // workers and leaves a single slot that the writer reuses.
  Compressor(std::vector<Job> jobs, unsigned threads, int level)
      : jobs_(std::move(jobs)), level_(level), slots_(threads > 1 ? 2 * threads : 1) {
    if (threads > 1)
      for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }
  // Runs also when the writer leaves early through an exception. Each worker finishes the block it
  // is on and then stops, and joining them here keeps the jobs, slots and columns alive until
  // nobody uses them.
  ~Compressor() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& w : workers_) w.join();
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Block k, compressed; it stays until released.
  const Slot& take(std::size_t k) {
    Slot& s = slots_[k % slots_.size()];
    if (workers_.empty()) {
      compress(jobs_[k], level_, s);
      return s;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return s.ready; });
    if (s.error) std::rethrow_exception(s.error);
    return s;
  }
  // Block k is written: its slot may take the next block.
  void release(std::size_t k) {
    if (workers_.empty()) return;
    {
      std::lock_guard lock(mutex_);
      slots_[k % slots_.size()].ready = false;
      released_ = k + 1;
    }
    changed_.notify_all();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // A block may be claimed once the previous user of its slot is released. With 8 slots and
      // blocks 0 to 2 released, block 10 may go into slot 2, but block 11 must wait, as block 3
      // still holds slot 3.
      changed_.wait(
          lock, [&] { return stop_ || claimed_ == jobs_.size() || claimed_ < released_ + slots_.size(); });
      if (stop_ || claimed_ == jobs_.size()) return;
      const std::size_t k = claimed_++;
      Slot& s = slots_[k % slots_.size()];
      // Claiming happens under the lock, so each block goes to one worker; compressing happens
      // outside it, so the workers run side by side.
      lock.unlock();
      try {
        compress(jobs_[k], level_, s);
      } catch (...) {
        s.error = std::current_exception();
      }
      lock.lock();
      // Set after a failure as well, otherwise the writer would wait forever for this block
      // instead of receiving the error.
      s.ready = true;
      changed_.notify_all();
    }
  }

  const std::vector<Job> jobs_;
  const int level_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The next block to claim, and how many the writer has given back. Their difference never
  // exceeds the number of slots.
  std::size_t claimed_ = 0, released_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void putHeader(std::ostream& out, const std::vector<std::uint64_t>& header) {
  std::vector<unsigned char> bytes(8 * header.size());
  for (std::size_t i = 0; i < header.size(); ++i) putLittleEndian(bytes.data() + 8 * i, header[i]);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The arrays in VTK's compressed layout, one after the other: for each the number of blocks, the uncompressed
// size of a block and of the last one, each block's compressed size, then the blocks' zlib streams. The
// compressed sizes are known only once the blocks are written, so the header is written twice: first as
// room, then over it. Returns where each array starts.
std::vector<std::uint64_t> putAppendedData(Out& file, const std::vector<Column>& columns,
                                           const VtkWriteOptions& o) {
  std::vector<Job> jobs;
  for (const Column& c : columns) {
    // The same cut is computed again in the writing loop below. Both must agree, since k counts
    // blocks across all columns and has to meet the jobs in this order.
    const Blocks b = blocksOf(c, o.blockSize);
    for (std::size_t first = 0; first < c.count; first += b.values)
      jobs.push_back({&c, first, std::min(b.values, c.count - first)});
  }
  Compressor compressor(std::move(jobs), o.threads, o.level);

  std::ostream& out = *file;
  // The position just after the underscore that opens the raw section; VTK counts array offsets
  // from there.
  const std::streampos start = out.tellp();
  std::vector<std::uint64_t> offsets;
  std::size_t k = 0;
  for (const Column& c : columns) {
    offsets.push_back(static_cast<std::uint64_t>(out.tellp() - start));
    const Blocks b = blocksOf(c, o.blockSize);
    const std::size_t word = sizeOf(c.word);
    std::vector<std::uint64_t> header(3 + b.count, 0);
    header[0] = b.count;
    header[1] = b.values * word;
    // The last block's size is given even when it is full: 300000 doubles at the default block
    // size give 3, 1048576 and 302848.
    header[2] = b.count == 0 ? 0 : (c.count - (b.count - 1) * b.values) * word;
    const std::streampos headerAt = out.tellp();
    putHeader(out, header);
    for (std::size_t block = 0; block < b.count; ++block, ++k) {
      const Slot& s = compressor.take(k);
      if (s.status != Z_OK) file.fail("compression failed (zlib status " + std::to_string(s.status) + ")");
      header[3 + block] = s.packedSize;
      out.write(reinterpret_cast<const char*>(s.packed.data()), static_cast<std::streamsize>(s.packedSize));
      compressor.release(k);
    }
    const std::streampos end = out.tellp();
    // The second header has exactly the length of the first, so it covers the room and leaves the
    // streams behind it untouched. Going back to the end lets the next array follow directly.
    out.seekp(headerAt);
    putHeader(out, header);
    out.seekp(end);
  }
  return offsets;
}

void writeCompressed(Out& file, const PolyData& d, const std::vector<Column>& columns,
                     const VtkWriteOptions& o) {
  std::ostream& out = *file;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\" "
         "compressor=\"vtkZLibDataCompressor\">\n"
      << "  <PolyData>\n"
      << "    <Piece NumberOfPoints=\"" << d.points.size() << "\" NumberOfVerts=\"0\" NumberOfLines=\"0\" "
      << "NumberOfStrips=\"0\" NumberOfPolys=\"" << d.triangles.size() << "\">\n";
  std::vector<std::streampos> offsetAt;
  const std::size_t pointArrays = d.pointData.size(), cellArrays = d.cellData.size();
  std::size_t i = 0;
  out << "      <PointData>\n";
  for (; i < pointArrays; ++i) putAppendedArray(out, columns[i], offsetAt);
  out << "      </PointData>\n      <CellData>\n";
  for (; i < pointArrays + cellArrays; ++i) putAppendedArray(out, columns[i], offsetAt);
  out << "      </CellData>\n      <Points>\n";
  putAppendedArray(out, columns[i++], offsetAt);
  out << "      </Points>\n      <Polys>\n";
  putAppendedArray(out, columns[i++], offsetAt);
  putAppendedArray(out, columns[i++], offsetAt);
  out << "      </Polys>\n    </Piece>\n  </PolyData>\n  <AppendedData encoding=\"raw\">\n   _";

  // Three more columns follow the point and cell arrays: points, connectivity and offsets. All
  // have their tag by now, so offsetAt and the returned offsets both match columns index by index.
  const std::vector<std::uint64_t> offsets = putAppendedData(file, columns, o);
  out << "\n  </AppendedData>\n</VTKFile>\n";

  const std::streampos end = out.tellp();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    out.seekp(offsetAt[k]);
    // An offset of 0 uses 11 of the 30 blanks, and the largest 64-bit number uses all 30, so the
    // end of the tag is never overwritten.
    out << " offset=\"" << offsets[k] << '"';
  }
  out.seekp(end);
}

}  // namespace

// Works in one pass over the original text, so the ampersand of an inserted entity is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Other bytes pass through unchanged, including those of UTF-8
// characters.
std::string xmlEscaped(std::string_view text) {
  std::string result;
  result.reserve(text.size());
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

std::uint64_t writePolyData(const std::filesystem::path& path, const PolyData& d, const VtkWriteOptions& o) {
  // Checked before the file is opened, so a bad level does not empty an existing file. The text
  // encoding ignores the level.
  if (o.encoding == VtkEncoding::Compressed && (o.level < -1 || o.level > 9))
    throw std::runtime_error(path.string() + ": compression level " + std::to_string(o.level) +
                             " is not one of -1 to 9");
  // Built for the text encoding too, because the returned payload is computed from the columns.
  const std::vector<Column> columns = columnsOf(d);
  Out file(path);
  if (o.encoding == VtkEncoding::Ascii)
    writeAscii(file, d);
  else
    writeCompressed(file, d, columns, o);
  // Closed explicitly because the stream's destructor would swallow a failed flush.
  file.close();
  return payloadOf(columns);
}

void writeMultiBlock(const std::filesystem::path& path, const std::vector<NamedBlock>& blocks) {
  Out file(path);
  std::ostream& out = *file;
  out << "<?xml version=\"1.0\"?>\n"
      << "<VTKFile type=\"vtkMultiBlockDataSet\" version=\"1.0\" byte_order=\"LittleEndian\" "
         "header_type=\"UInt64\">\n"
      << "  <vtkMultiBlockDataSet>\n";
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    out << "    <Piece index=\"" << b << "\" name=\"" << xmlEscaped(blocks[b].name) << "\">\n";
    for (std::size_t p = 0; p < blocks[b].pieces.size(); ++p)
      out << "      <DataSet index=\"" << p << "\" file=\"" << xmlEscaped(blocks[b].pieces[p]) << "\"/>\n";
    out << "    </Piece>\n";
  }
  out << "  </vtkMultiBlockDataSet>\n</VTKFile>\n";
  file.close();
}

CollectionWriter::CollectionWriter(const std::filesystem::path& path) : path_(path), out_(path) {
  if (!out_) throw std::runtime_error(path.string() + ": cannot be written");
  out_ << "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\" "
          "byte_order=\"LittleEndian\">\n"
       << "  <Collection>\n";
}

// Entries appear in the order of the calls. A failed write is not reported here but stays in the
// stream's state until close.
void CollectionWriter::add(const CollectionEntry& e) {
  out_ << "    <DataSet timestep=\"";
  putDouble(out_, e.time);
  out_ << "\" group=\"\" part=\"" << e.part << "\" file=\"" << xmlEscaped(e.file) << "\"/>\n";
}

// Call it once, after the last entry: until the closing tags are written the file is not complete
// XML.
void CollectionWriter::close() {
  out_ << "  </Collection>\n</VTKFile>\n";
  out_.close();
  if (!out_) throw std::runtime_error(path_.string() + ": write failed");
}
