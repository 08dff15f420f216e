#include "host/output/Frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "model/Sectors.h"

namespace {

bool plainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

std::string stepName(long step) {
  char name[32];
  std::snprintf(name, sizeof name, "%06ld", step);
  return name;
}

// A rank's piece of a boundary is written in chunks of at most this many facets, so that a frame of a large
// mesh needs little memory beyond the mesh's.
constexpr std::size_t kChunkFacets = std::size_t{1} << 16;

std::size_t chunkCount(std::size_t facets) {
  return (facets + kChunkFacets - 1) / kChunkFacets;
}

FacetRange chunkOf(std::size_t facets, std::size_t k) {
  const std::size_t begin = k * kChunkFacets;
  return {begin, std::min(facets, begin + kChunkFacets) - begin};
}

// NAME.R.vtp for rank R's piece in one chunk, NAME.R.K.vtp for its chunk K of several.
std::string pieceFile(const std::string& boundary, int rank, std::size_t chunk, std::size_t chunks) {
  std::string file = boundary;
  file += '.';
  file += std::to_string(rank);
  if (chunks > 1) {
    file += '.';
    file += std::to_string(chunk);
  }
  file += ".vtp";
  return file;
}

bool framedEveryTime(const Settings& s, const Boundary& b) {
  return s.frames == Settings::Frames::All || b.moving || b.rotating;
}

}  // namespace

std::vector<std::string> boundaryFileNames(const SurfaceMesh& mesh) {
  std::vector<std::string> plain;
  for (const Boundary& b : mesh.boundaries) {
    std::string name = b.name;
    for (char& c : name)
      if (!plainCharacter(c)) c = '_';
    if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
    plain.push_back(name);
  }
  // Names that came out the same take their boundary's position, and again until no other boundary's
  // file has the name: two boundaries never write the same file.
  std::vector<std::string> result;
  std::set<std::string> used;
  for (std::size_t b = 0; b < plain.size(); ++b) {
    std::string name = plain[b];
    std::string suffix(1, '-');
    suffix += std::to_string(b);
    if (std::count(plain.begin(), plain.end(), name) > 1) name += suffix;
    while (used.contains(name)) name += suffix;
    used.insert(name);
    result.push_back(name);
  }
  return result;
}

FrameWriter::FrameWriter(const Case& c, const RankMesh& part, const std::filesystem::path& dir, int rank,
                         int ranks, long lastStep)
    : case_(c),
      part_(part),
      dir_(dir),
      rank_(rank),
      ranks_(ranks),
      lastStep_(lastStep),
      fileNames_(boundaryFileNames(c.mesh)),
      vane_(part.global.size(), -1),
      curve_(c.profile) {
  for (const Boundary& b : c.mesh.boundaries) everyFrame_.push_back(framedEveryTime(c.settings, b));
  for (std::size_t v : part.movingVertices) {
    vane_[v] = machine::pluginVane(part.x[v], part.y[v], part.z[v]);
  }
  options_.encoding = c.settings.asciiFrames ? VtkEncoding::Ascii : VtkEncoding::Compressed;
  // The ranks of one machine share its cores.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  workers_ = std::clamp(cores / static_cast<unsigned>(ranks), 1u, 4u);
  if (rank == 0 && c.settings.writesFrames()) collection_.emplace(collectionPath());
}

bool FrameWriter::due(long step) const {
  const Settings& s = case_.settings;
  return s.writesFrames() && (step % s.frameEvery == 0 || step == lastStep_);
}

PolyData FrameWriter::piece(const RankBoundary& rb, const FacetRange& chunk, double angle,
                            const std::array<std::vector<double>, 3>& at,
                            const std::vector<double>& values) const {
  // The chunk's distinct corners, ascending like the rank's vertices.
  const unsigned long first = rb.firstFacet + chunk.offset;
  std::vector<std::size_t> vertices(part_.connectivity.begin() + 3 * first,
                                    part_.connectivity.begin() + 3 * (first + chunk.count));
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());

  PolyData d;
  const std::size_t n = vertices.size();
  d.points.reserve(n);
  PolyData::Array ids{"vertex_id", 1, true, {}}, field{case_.settings.field.name, 1, false, {}},
      displacement{"displacement", 3, false, {}}, slide{"slide", 1, false, {}},
      velocity{"velocity", 3, false, {}}, boundary{"boundary_id", 1, true, {}};
  ids.values.reserve(n);
  field.values.reserve(n);
  displacement.values.reserve(3 * n);
  slide.values.reserve(n);
  velocity.values.reserve(3 * n);

  const double omega = machine::kRotorSpeed;
  const bool turning = rb.boundary->moving || rb.boundary->rotating;
  // Each vane's slide rate and axis at this angle, from the profile as the plug-in reads it.
  std::array<double, machine::kVaneCount> rate{};
  std::array<glm::dvec2, machine::kVaneCount> axis{};
  if (rb.boundary->moving)
    for (int k = 0; k < machine::kVaneCount; ++k) {
      rate[k] = vaneKinematics(curve_, k, angle).velocity;
      axis[k] = {std::cos(k * machine::kVanePitch + angle), std::sin(k * machine::kVanePitch + angle)};
    }
  const double c = std::cos(angle), s = std::sin(angle);
  // Computed in the plug-in's frame, written in the case's: its unit, its direction, per second.
  const Similarity& map = case_.similarity();
  const double perSecond = map.pluginTimePerSecond();

  for (const std::size_t v : vertices) {
    const glm::dvec3 p{at[0][v], at[1][v], at[2][v]};
    const glm::dvec3 p0{part_.x[v], part_.y[v], part_.z[v]};
    d.points.push_back(map.toUser(p));
    ids.values.push_back(static_cast<double>(part_.ids[v]));
    field.values.push_back(values[v]);
    const glm::dvec3 moved = map.toUser(p - p0);
    displacement.values.insert(displacement.values.end(), {moved.x, moved.y, moved.z});
    glm::dvec2 u{0.0};
    if (turning) u = {-omega * p.y, omega * p.x};
    double along = 0.0;
    if (const int k = vane_[v]; rb.boundary->moving && k >= 0) {
      u += rate[k] * axis[k];
      // Turned back by the rotor's angle, against where it was, along the vane's unturned axis.
      const glm::dvec2 back{c * p.x + s * p.y, -s * p.x + c * p.y};
      along = glm::dot(back - glm::dvec2(p0), machine::vaneAxis(k));
    }
    slide.values.push_back(map.lengthToUser(along));
    const glm::dvec3 speed = map.toUser(glm::dvec3(u, 0.0) * perSecond);
    velocity.values.insert(velocity.values.end(), {speed.x, speed.y, speed.z});
  }
  const auto index = [&](int v) {
    return static_cast<std::size_t>(
        std::lower_bound(vertices.begin(), vertices.end(), static_cast<std::size_t>(v)) - vertices.begin());
  };
  d.triangles.reserve(chunk.count);
  for (unsigned long f = first; f < first + chunk.count; ++f) {
    const int* t = &part_.connectivity[3 * f];
    d.triangles.push_back({index(t[0]), index(t[1]), index(t[2])});
  }
  boundary.values.assign(chunk.count, static_cast<double>(rb.boundary->id));
  d.pointData = {std::move(ids), std::move(field), std::move(displacement), std::move(slide),
                 std::move(velocity)};
  d.cellData = {std::move(boundary)};
  return d;
}

void FrameWriter::write(long step, double time, const std::array<std::vector<double>, 3>& positions,
                        const std::vector<double>& values) {
  const auto start = std::chrono::steady_clock::now();
  const double angle = machine::kRotorSpeed * time;
  const std::string name = stepName(step);
  const std::filesystem::path folder = dir_ / "frames" / name, statics = dir_ / "frames" / "static";
  const bool staticNow = !staticWritten_;
  std::filesystem::create_directories(folder);
  if (staticNow) std::filesystem::create_directories(statics);

  // Every chunk of this rank's pieces that the frame holds, written by a few threads at a time: each
  // compresses its own file, and no more than that many chunks are in memory at once.
  struct Job {
    const RankBoundary* rb;
    FacetRange chunk;
    std::filesystem::path path;
  };
  std::vector<Job> jobs;
  for (const RankBoundary& rb : part_.boundaries) {
    if (!everyFrame_[rb.index] && !staticNow) continue;
    const std::size_t chunks = chunkCount(rb.facetCount);
    for (std::size_t k = 0; k < chunks; ++k)
      jobs.push_back(
          {&rb, chunkOf(rb.facetCount, k),
           (everyFrame_[rb.index] ? folder : statics) / pieceFile(fileNames_[rb.index], rank_, k, chunks)});
  }
  staticWritten_ = true;
  std::atomic<std::size_t> next{0};
  std::mutex done;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t j; (j = next++) < jobs.size();) {
      try {
        const PolyData data = piece(*jobs[j].rb, jobs[j].chunk, angle, positions, values);
        const double payload = static_cast<double>(writePolyData(jobs[j].path, data, options_));
        const double bytes = static_cast<double>(std::filesystem::file_size(jobs[j].path));
        const std::lock_guard lock(done);
        payload_ += payload;
        fileBytes_ += bytes;
      } catch (...) {
        const std::lock_guard lock(done);
        if (!failure) failure = std::current_exception();
        next = jobs.size();
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < std::min<std::size_t>(workers_, jobs.size()); ++t) workers.emplace_back(work);
  work();
  for (std::thread& w : workers) w.join();
  if (failure) std::rethrow_exception(failure);

  if (rank_ == 0) {
    // Which ranks hold a piece of which boundary, and in how many chunks, follows from the sizes alone.
    std::vector<NamedBlock> blocks;
    for (std::size_t b = 0; b < case_.mesh.boundaries.size(); ++b) {
      const Boundary& boundary = case_.mesh.boundaries[b];
      NamedBlock block{boundary.name, {}};
      for (int r = 0; r < ranks_; ++r) {
        const std::size_t chunks = chunkCount(pieceOf(boundary.facetCount, r, ranks_).count);
        for (std::size_t k = 0; k < chunks; ++k) {
          const std::string file = pieceFile(fileNames_[b], r, k, chunks);
          block.pieces.push_back(everyFrame_[b] ? name + "/" + file : "static/" + file);
        }
      }
      blocks.push_back(std::move(block));
    }
    const std::filesystem::path vtm = dir_ / "frames" / (name + ".vtm");
    writeMultiBlock(vtm, blocks);
    collection_->add({case_.similarity().seconds(time), 0, "frames/" + name + ".vtm"});
  }
  ++frames_;
  seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FrameWriter::finish() {
  if (collection_) collection_->close();
}
