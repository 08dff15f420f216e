/*
 * Records a run: a table row per step with the vanes' motion, frames of the surface, optional
 * chamber results and, at the end, pictures and summary lines. The constructor clears and fills
 * the output folder, opens the tables and sorts the vertices into moving, framed and still ones.
 * record() is then called with a step's positions; it also checks the moving vertices against the
 * stator and throws when one is outside or not finite. finish() closes the files and draws from
 * the samples gathered on the way, and moveTo() then puts the folder in its final place. Chamber
 * output exists only when the settings describe a machine, which analysis_ and revolution_ show by
 * holding a value.
 */
#include "Outputs.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Picture.h"
#include "RunFolder.h"

namespace {

template <typename Which>
std::vector<std::size_t> verticesOf(const SurfaceMesh& mesh, Which which) {
  // Flags rather than a joined list, so a vertex shared by several boundaries appears once and the
  // result ascends.
  std::vector<char> used(mesh.points.size(), 0);
  for (const Boundary& b : mesh.boundaries)
    if (which(b))
      for (std::size_t v : mesh.boundaryVertices(b)) used[v] = 1;
  std::vector<std::size_t> result;
  for (std::size_t v = 0; v < used.size(); ++v)
    if (used[v]) result.push_back(v);
  return result;
}

bool movedByPlugin(const Boundary& b) {
  return b.moving;
}
// The frames' first part: whatever moves, by the plug-in or with the rotor.
bool inMovingFrames(const Boundary& b) {
  return b.moving || b.rotating;
}
bool standingStill(const Boundary& b) {
  return !inMovingFrames(b);
}

// NaN bounds take the first value.
void widen(double& least, double& most, double v) {
  // Two separate tests, so that the first value sets both bounds. A NaN value fails the
  // comparisons and leaves bounds already set as they are.
  if (std::isnan(least) || v < least) least = v;
  if (std::isnan(most) || v > most) most = v;
}

std::string frameName(long step) {
  char name[64];
  std::snprintf(name, sizeof name, "frames/moving_%06ld.vtp", step);
  return name;
}

}  // namespace

// Works on the mesh as read, before any motion, and picks for each vane the moving vertex farthest
// from the axis. A vane without moving vertices stays not present, and later code must test for
// that.
std::array<VaneTip, machine::kVaneCount> findVaneTips(const SurfaceMesh& mesh) {
  std::array<VaneTip, machine::kVaneCount> tips;
  for (std::size_t v : verticesOf(mesh, movedByPlugin)) {
    const glm::dvec3& p = mesh.points[v];
    const int vane = machine::pluginVane(p.x, p.y, p.z);
    if (vane < 0) continue;
    VaneTip& tip = tips[vane];
    const double r = std::hypot(p.x, p.y);
    if (!tip.present) {
      tip = {true, v, r, r};
      continue;
    }
    // The first vertex of the largest radius: a tip edge parallel to the axis has one radius all along.
    if (r > tip.referenceRadius) {
      tip.vertex = v;
      tip.referenceRadius = r;
    }
    tip.innerReferenceRadius = std::min(tip.innerReferenceRadius, r);
  }
  return tips;
}

RunOutputs::RunOutputs(const Case& c, const std::filesystem::path& dir, long lastStep)
    : case_(c),
      field_(fieldOf(c)),
      lastStep_(lastStep),
      dir_(dir),
      tips_(findVaneTips(c.mesh)),
      movingVertices_(verticesOf(c.mesh, movedByPlugin)),
      framedVertices_(verticesOf(c.mesh, inMovingFrames)),
      staticVertices_(verticesOf(c.mesh, standingStill)),
      track_(kPictureLinePoints - 1),
      curve_(c.profile),
      torque_(kPictureLinePoints - 1) {
  // Filled in the order of movingVertices_, so one index serves both lists. Vanes are settled from
  // the starting positions, since the sector test does not follow the rotor's turning.
  for (std::size_t v : movingVertices_) {
    const glm::dvec3& p = c.mesh.points[v];
    movingVane_.push_back(machine::pluginVane(p.x, p.y, p.z));
  }
  // A folder of this name can only be left by an ended process that had this one's ID.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_ / "frames");
  // Written once from the mesh's own points at angle 0, so its displacements are zero; the frames
  // refer to this one file.
  if (!staticVertices_.empty()) writePolyData(dir_ / "static.vtp", surface(false, c.mesh.points, 0.0));
  collection_.emplace(collectionPath());

  table_.open(tablePath());
  if (!table_) throw std::runtime_error(tablePath().string() + ": cannot be written");
  table_ << "step,time,rotor_angle";
  for (int k = 0; k < machine::kVaneCount; ++k)
    for (const char* column : {"tip_radius", "contour_radius", "clearance", "offset", "velocity",
                               "acceleration", "pressure_angle", "sliding_speed"})
      table_ << ",vane" << k << "_" << column;
  table_ << "\n";

  // The rest sets up the chamber outputs. Without a machine, analysis_ and revolution_ stay empty,
  // and the other methods skip the chamber work by testing them.
  if (!c.settings.machine) return;
  analysis_.emplace(c.profile, *c.settings.machine);
  revolution_ = sampleRevolution(*analysis_);
  chambers_.open(chamberTablePath());
  if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": cannot be written");
  chambers_ << "step,time,rotor_angle";
  for (int k = 0; k < machine::kVaneCount; ++k)
    chambers_ << ",chamber" << k << "_volume,chamber" << k << "_rate,chamber" << k << "_port";
  chambers_ << ",delivery_flow\n";

  std::ofstream revolution(revolutionPath());
  revolution << "rotor_angle";
  for (int k = 0; k < machine::kVaneCount; ++k) revolution << ",chamber" << k << "_volume";
  revolution << ",delivery_flow\n";
  for (const MachineState& s : revolution_->samples) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", s.angle);
    revolution << text;
    for (const ChamberState& chamber : s.chambers) {
      std::snprintf(text, sizeof text, ",%.10g", chamber.volume);
      revolution << text;
    }
    std::snprintf(text, sizeof text, ",%.10g\n", s.deliveryFlow);
    revolution << text;
  }
  // Closed by hand because buffered text may reach the disk only now. A file that could not be
  // opened is caught by the same test, as its stream stays failed.
  revolution.close();
  if (!revolution) throw std::runtime_error(revolutionPath().string() + ": write failed");
}

PolyData RunOutputs::surface(bool moving, const std::vector<glm::dvec3>& positions, double rotorAngle) const {
  const SurfaceMesh& mesh = case_.mesh;
  const std::vector<std::size_t>& vertices = moving ? framedVertices_ : staticVertices_;
  // Maps mesh vertices to points of this file. The zeros for vertices left out are not used,
  // because the vertex list and the facet loop below select boundaries by the same test.
  std::vector<std::size_t> local(mesh.points.size(), 0);
  PolyData d;
  PolyData::Array ids{"vertex_id", 1, true, {}}, field{case_.settings.field.name, 1, false, {}},
      displacement{"displacement", 3, false, {}}, boundary{"boundary_id", 1, true, {}};
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const std::size_t v = vertices[i];
    local[v] = i;
    d.points.push_back(positions[v]);
    ids.values.push_back(static_cast<double>(mesh.ids[v]));
    field.values.push_back(field_.at(positions[v], rotorAngle));
    const glm::dvec3 moved = positions[v] - mesh.points[v];
    displacement.values.insert(displacement.values.end(), {moved.x, moved.y, moved.z});
  }
  for (const Boundary& b : mesh.boundaries) {
    if (inMovingFrames(b) != moving) continue;
    for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
      const auto& t = mesh.facets[f];
      d.triangles.push_back({local[t[0]], local[t[1]], local[t[2]]});
      // One value per triangle, pushed together with it, so cell data and triangles stay in step.
      boundary.values.push_back(b.id);
    }
  }
  d.pointData = {std::move(ids), std::move(field), std::move(displacement)};
  d.cellData = {std::move(boundary)};
  return d;
}

// Measures one step and adds it to the tables and the track before reporting trouble, so a failing
// step's row is there to look at. The exception for misplaced vertices comes before the frame, so
// no frame is written for such a step.
void RunOutputs::record(long step, double time, const std::vector<glm::dvec3>& positions) {
  const double angle = machine::kRotorSpeed * time;
  RunSample sample{angle, {}};
  std::array<VaneSample, machine::kVaneCount>& row = sample.vanes;
  std::array<bool, machine::kVaneCount> seen{};
  // Each moving vertex against the stator; the first that is not finite or outside stops the run.
  std::size_t bad = 0, outside = 0;
  std::string first;
  for (std::size_t i = 0; i < movingVertices_.size(); ++i) {
    const std::size_t v = movingVertices_[i];
    const glm::dvec3& p = positions[v];
    // The stator's radius in the vertex's direction less the vertex's own radius: 1.75 against
    // 1.748 leaves 0.002, and a negative gap means outside.
    const double gap = case_.profile.radius(std::atan2(p.y, p.x)) - std::hypot(p.x, p.y);
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    if (!finite || gap < 0.0) {
      ++(finite ? outside : bad);
      if (first.empty()) {
        char text[256];
        std::snprintf(text, sizeof text, "vertex %lu at (%.10g, %.10g, %.10g)", case_.mesh.ids[v], p.x, p.y,
                      p.z);
        first = text;
        if (finite) {
          std::snprintf(text, sizeof text, ", outside the stator by %.10g", -gap);
          first += text;
        }
      }
    }
    const int k = movingVane_[i];
    // Vertices without a vane have been checked against the stator above but have no row to add
    // to.
    if (k < 0 || !finite) continue;
    // seen lets the first gap of a vane in whatever the row holds at the start; after that only a
    // smaller one replaces it.
    if (!seen[k] || gap < row[k].clearance) row[k].clearance = gap;
    seen[k] = true;
  }

  char text[64];
  std::snprintf(text, sizeof text, "%ld,%.10g,%.10f", step, time, angle);
  table_ << text;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    if (!tips_[k].present) {
      // Eight commas stand for the vane's eight empty columns, so later vanes stay under their
      // headings.
      table_ << ",,,,,,,,";
      continue;
    }
    // The same vertex is followed for the whole run. The clearance column, however, is the least
    // gap over the vane's moving vertices, so it can be smaller than contour radius less tip
    // radius.
    const glm::dvec3& p = positions[tips_[k].vertex];
    VaneSample& s = row[k];
    s.tip = {p.x, p.y};
    s.tipRadius = std::hypot(p.x, p.y);
    s.contourRadius = case_.profile.radius(std::atan2(p.y, p.x));
    // The tip turned back by the rotor angle, against where it was: its push along the vane's axis.
    const glm::dvec3& p0 = case_.mesh.points[tips_[k].vertex];
    const double axis = k * machine::kVanePitch;
    // At a rotor angle of 90 degrees, a tip of vane 0 that began at (1.5, 0) and is now at (0,
    // 1.6) turns back to (1.6, 0), an offset of 0.1.
    const double unturnedX = std::cos(angle) * p.x + std::sin(angle) * p.y;
    const double unturnedY = -std::sin(angle) * p.x + std::cos(angle) * p.y;
    s.offset = (unturnedX - p0.x) * std::cos(axis) + (unturnedY - p0.y) * std::sin(axis);
    std::snprintf(text, sizeof text, ",%.10f,%.10f,%.10f,%.10f", s.tipRadius, s.contourRadius, s.clearance,
                  s.offset);
    table_ << text;
    // From the profile, never from the moved positions: the table is piecewise linear.
    const VaneKinematics motion = vaneKinematics(curve_, k, angle);
    char more[128];
    std::snprintf(more, sizeof more, ",%.10g,%.10g,%.10g,%.10g", motion.velocity, motion.acceleration,
                  motion.pressureAngle, motion.slidingSpeed);
    table_ << more;
    // Tested before widen() below changes the bound it compares with. The strict comparison keeps
    // the earliest step and, within a step, the lowest vane on a tie.
    if (std::isnan(ranges_.leastClearance) || s.clearance < ranges_.leastClearance) {
      leastClearanceVane_ = k;
      leastClearanceStep_ = step;
    }
    widen(ranges_.leastClearance, ranges_.mostClearance, s.clearance);
    if (std::isfinite(s.offset)) widen(ranges_.leastOffset, ranges_.mostOffset, s.offset);
  }
  table_ << "\n";
  // Seen at the step it happens: a table that stopped growing on a full disk must not run on unnoticed.
  if (!table_) throw std::runtime_error(tablePath().string() + ": write failed");
  if (analysis_) recordChambers(step, time, angle);
  track_.add(sample);
  if (bad + outside > 0) {
    // Pushes buffered rows out before the exception, because finish() may not be reached after it.
    table_.flush();
    char text[128];
    std::snprintf(text, sizeof text, "step %ld, time %.10g: the plug-in put ", step, time);
    std::string what = text;
    if (bad > 0) what += std::to_string(bad) + " moving vertices at coordinates that are not finite";
    if (bad > 0 && outside > 0) what += " and ";
    if (outside > 0) what += std::to_string(outside) + " moving vertices outside the stator";
    throw std::runtime_error(what + " (first: " + first + "); the run is stopped");
  }

  // The last step gets a frame even if it is not a multiple of frameEvery: with 10 and a last step
  // of 25, frames fall on 0, 10, 20 and 25 if those steps are recorded.
  if (case_.settings.writesFrames() && (step % case_.settings.frameEvery == 0 || step == lastStep_)) {
    if (!framedVertices_.empty()) {
      writePolyData(dir_ / frameName(step), surface(true, positions, angle));
      collection_->add({time, 0, frameName(step)});
    }
    // Part 1 names the same file at each framed time, so the still surface is stored once but is
    // there in each frame.
    if (!staticVertices_.empty()) collection_->add({time, 1, "static.vtp"});
    ++frames_;
  }
}

// Reads analysis_ without testing it, so it may be called only when the settings describe a
// machine, as record() makes sure.
void RunOutputs::recordChambers(long step, double time, double angle) {
  const MachineState state = analysis_->at(angle);
  char text[96];
  std::snprintf(text, sizeof text, "%ld,%.10g,%.10f", step, time, angle);
  chambers_ << text;
  for (const ChamberState& c : state.chambers) {
    std::snprintf(text, sizeof text, ",%.10g,%.10g,%d", c.volume, c.rate, c.discharging ? 1 : 0);
    chambers_ << text;
  }
  std::snprintf(text, sizeof text, ",%.10g\n", state.deliveryFlow);
  chambers_ << text;
  if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": write failed");
}

void RunOutputs::recordTorque(long step, double angle, double torque) {
  // Only kept in memory here; finish() uses the samples for the chamber picture, which is drawn
  // only when there is a revolution.
  torque_.add({step, angle, torque});
}

std::vector<std::string> RunOutputs::summary() const {
  std::vector<std::string> lines;
  char text[256];
  if (revolution_) {
    std::snprintf(
        text, sizeof text,
        "Displacement per revolution: %.7g (the chambers' largest less smallest volume, summed; mesh "
        "unit cubed)",
        revolution_->displacement);
    lines.push_back(text);
    std::snprintf(
        text, sizeof text,
        "Delivery flow over a revolution (ports at the largest and smallest radius): mean %.7g per time "
        "unit, ripple %.2f %% ((max - min) / mean)",
        revolution_->meanFlow, 100 * revolution_->ripple());
    lines.push_back(text);
  }
  // The bound is still NaN if no vane has been recorded, and the line is then left out.
  if (!std::isnan(ranges_.leastClearance)) {
    std::snprintf(text, sizeof text,
                  "Smallest gap of a vane vertex to the stator over the run: %.10f (vane %d, step %ld)",
                  ranges_.leastClearance, leastClearanceVane_, leastClearanceStep_);
    lines.push_back(text);
  }
  return lines;
}

void RunOutputs::finish() {
  // Closing flushes the last rows, so the test after it also catches a disk that filled up at the
  // end. The tables are settled before any picture is drawn.
  table_.close();
  if (!table_) throw std::runtime_error(tablePath().string() + ": write failed");
  if (analysis_) {
    chambers_.close();
    if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": write failed");
  }
  collection_->close();
  writePicture(picturePath(), case_.profile, tips_, track_.samples(), ranges_);
  if (revolution_) writeChamberPicture(chamberPicturePath(), *revolution_, torque_.samples());
}

void RunOutputs::moveTo(const std::filesystem::path& dir) {
  replaceOutput(dir_, dir);
  // Changed only after the move has returned, so if it throws, dir_ still names the folder that
  // was written.
  dir_ = dir;
}
