/*
 * Writes one rank's share of the surface at chosen steps as VTK polydata files and, on rank 0, the
 * index files that join the ranks' shares into frames. The constructor settles what stays fixed
 * for the run, such as file names, the vane of a moving vertex and the thread count. The caller
 * asks due() whether a step gets a frame and then calls write(), which builds a boundary's share
 * with piece() and stores it with writePiece(). Boundaries that stand still can be written once,
 * at the first write(), and referred to by later frames. finish() closes the time collection,
 * which exists on rank 0 alone.
 */
#include "Frames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include "Machine.h"

namespace {

bool plainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

std::string stepName(long step) {
  // Padding to six digits keeps the names in step order when sorted as text, up to step 999999:
  // step 42 gives "000042". A longer number takes more digits.
  char name[32];
  std::snprintf(name, sizeof name, "%06ld", step);
  return name;
}

std::string pieceFile(const std::string& boundary, int rank) {
  std::string file = boundary;
  file += '.';
  file += std::to_string(rank);
  file += ".vtp";
  return file;
}

bool framedEveryTime(const Settings& s, const Boundary& b) {
  return s.frames == Settings::Frames::All || b.moving || b.rotating;
}

}  // namespace

std::vector<std::string> boundaryFileNames(const SurfaceMesh& mesh) {
  std::vector<std::string> names;
  for (const Boundary& b : mesh.boundaries) {
    std::string name = b.name;
    for (char& c : name)
      if (!plainCharacter(c)) c = '_';
    if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
    names.push_back(name);
  }
  // Duplicates are counted in names while replacements go into result, so the last holder of a
  // shared name is replaced as well. "in let" and "in/let" at positions 0 and 1 both become
  // "in_let", and so end up as "boundary0" and "boundary1".
  std::vector<std::string> result = names;
  for (std::size_t b = 0; b < names.size(); ++b)
    if (std::count(names.begin(), names.end(), names[b]) > 1) result[b] = "boundary" + std::to_string(b);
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
    const glm::dvec3& p = c.mesh.points[part.global[v]];
    vane_[v] = machine::pluginVane(p.x, p.y, p.z);
  }
  options_.encoding = c.settings.asciiFrames ? VtkEncoding::Ascii : VtkEncoding::Compressed;
  // The ranks of one machine share its cores.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // 16 cores and 8 ranks give 2 threads. 4 cores and 8 ranks divide to 0, which the clamp lifts to
  // 1.
  options_.threads = std::clamp(cores / static_cast<unsigned>(ranks), 1u, 4u);
  if (rank == 0 && c.settings.writesFrames()) collection_.emplace(collectionPath());
}

bool FrameWriter::due(long step) const {
  const Settings& s = case_.settings;
  return s.writesFrames() && (step % s.frameEvery == 0 || step == lastStep_);
}

PolyData FrameWriter::piece(const RankBoundary& rb, double angle,
                            const std::array<std::vector<double>, 3>& at,
                            const std::vector<double>& values) const {
  PolyData d;
  const std::size_t n = rb.vertices.size();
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

  // Maps a vertex's index on this rank to its position in this piece. The buffer is reused between
  // calls and not cleared, so entries of earlier boundaries linger; the triangles below therefore
  // rely on rb.vertices holding the corners of this boundary's facets.
  std::vector<std::size_t>& local = local_;
  local.resize(part_.global.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t v = rb.vertices[i];
    local[v] = i;
    const glm::dvec3 p{at[0][v], at[1][v], at[2][v]};
    const glm::dvec3& p0 = case_.mesh.points[part_.global[v]];
    d.points.push_back(p);
    ids.values.push_back(static_cast<double>(case_.mesh.ids[part_.global[v]]));
    field.values.push_back(values[v]);
    const glm::dvec3 moved = p - p0;
    displacement.values.insert(displacement.values.end(), {moved.x, moved.y, moved.z});
    glm::dvec2 u{0.0};
    // Turning about the z axis at omega gives (-omega * y, omega * x): a point at (1, 0) moves
    // towards +y.
    if (turning) u = {-omega * p.y, omega * p.x};
    double along = 0.0;
    if (const int k = vane_[v]; rb.boundary->moving && k >= 0) {
      u += rate[k] * axis[k];
      // Turned back by the rotor's angle, against where it was, along the vane's unturned axis.
      const glm::dvec2 back{c * p.x + s * p.y, -s * p.x + c * p.y};
      // At an angle of 90 degrees, a vertex of vane 0 that began at (1.4, 0) and is now at (0,
      // 1.5) turns back to (1.5, 0), a slide of 0.1.
      const glm::dvec2 axis0{std::cos(k * machine::kVanePitch), std::sin(k * machine::kVanePitch)};
      along = glm::dot(back - glm::dvec2(p0), axis0);
    }
    slide.values.push_back(along);
    velocity.values.insert(velocity.values.end(), {u.x, u.y, 0.0});
  }
  d.triangles.reserve(rb.facetCount);
  for (unsigned long f = rb.firstFacet; f < rb.firstFacet + rb.facetCount; ++f) {
    const int* t = &part_.connectivity[3 * f];
    d.triangles.push_back({local[t[0]], local[t[1]], local[t[2]]});
  }
  boundary.values.assign(rb.facetCount, static_cast<double>(rb.boundary->id));
  d.pointData = {std::move(ids), std::move(field), std::move(displacement), std::move(slide),
                 std::move(velocity)};
  d.cellData = {std::move(boundary)};
  return d;
}

void FrameWriter::writePiece(const std::filesystem::path& path, const PolyData& data) {
  payload_ += static_cast<double>(writePolyData(path, data, options_));
  fileBytes_ += static_cast<double>(std::filesystem::file_size(path));
}

// On rank 0 this uses collection_, which the constructor creates only when the settings ask for
// frames, so call it for steps that due() accepts.
void FrameWriter::write(long step, double time, const std::array<std::vector<double>, 3>& positions,
                        const std::vector<double>& values) {
  const auto start = std::chrono::steady_clock::now();
  const double angle = machine::kRotorSpeed * time;
  const std::string name = stepName(step);
  const std::filesystem::path folder = dir_ / "frames" / name;
  // Read once before the loop, and staticWritten_ is set after it, so the first call writes all
  // the still boundaries of this rank. Their files keep the positions and field values of that
  // first frame.
  const bool staticNow = !staticWritten_;
  std::filesystem::create_directories(folder);
  if (staticNow) std::filesystem::create_directories(dir_ / "frames" / "static");
  for (const RankBoundary& rb : part_.boundaries) {
    if (everyFrame_[rb.index])
      writePiece(folder / pieceFile(fileNames_[rb.index], rank_), piece(rb, angle, positions, values));
    else if (staticNow)
      writePiece(dir_ / "frames" / "static" / pieceFile(fileNames_[rb.index], rank_),
                 piece(rb, angle, positions, values));
  }
  staticWritten_ = true;

  if (rank_ == 0) {
    // Which ranks hold a piece of which boundary follows from the sizes alone.
    std::vector<NamedBlock> blocks;
    for (std::size_t b = 0; b < case_.mesh.boundaries.size(); ++b) {
      const Boundary& boundary = case_.mesh.boundaries[b];
      NamedBlock block{boundary.name, {}};
      for (int r = 0; r < ranks_; ++r) {
        // Rank 0 names the other ranks' files without asking them, so pieceOf must split a
        // boundary just as the ranks' own meshes were split, or the index would name files that
        // nobody wrote.
        if (pieceOf(boundary.facetCount, r, ranks_).count == 0) continue;
        const std::string file = pieceFile(fileNames_[b], r);
        block.pieces.push_back(everyFrame_[b] ? name + "/" + file : "static/" + file);
      }
      blocks.push_back(std::move(block));
    }
    const std::filesystem::path vtm = dir_ / "frames" / (name + ".vtm");
    writeMultiBlock(vtm, blocks);
    collection_->add({time, 0, "frames/" + name + ".vtm"});
  }
  ++frames_;
  seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FrameWriter::finish() {
  if (collection_) collection_->close();
}
