/*
 * Measures the moved vane vertices against the stator at each step and turns the results into CSV
 * tables, pictures, summary lines and a JSON summary. A VaneGauge built from rest positions yields
 * a VaneMeasure, which can be packed into doubles and merged with others, and RunOutputs::record
 * turns it into a table row, a picture sample and running ranges. Values stay in the plug-in's
 * frame until Similarity converts them for output. Tables are opened in the constructor and closed
 * by finish, so all record and recordTorque calls come before finish, which also draws the
 * pictures. A value that is not finite, or a vertex outside the stator, ends the run with an
 * exception.
 */
#include "host/output/Outputs.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/design/TipContact.h"
#include "host/output/Picture.h"
#include "model/CaseFolder.h"

namespace {

// Flags vertices per mesh point first and collects them afterwards, so a vertex shared by several
// boundaries appears once and the result ascends by mesh index. findVaneTips relies on that order
// when radii tie.
template <typename Which>
std::vector<std::size_t> verticesOf(const SurfaceMesh& mesh, Which which) {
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

// NaN bounds take the first value.
void widen(double& least, double& most, double v) {
  // A NaN v cannot replace a bound that is already set, because comparisons with NaN are false.
  if (std::isnan(least) || v < least) least = v;
  if (std::isnan(most) || v > most) most = v;
}

}  // namespace

// Finds each vane's outermost and innermost radius over the unmoved mesh in one pass. A vane
// without a vertex on a moving boundary keeps present false, and later code leaves its table cells
// empty.
std::array<VaneTip, machine::kVaneCount> findVaneTips(const SurfaceMesh& mesh) {
  std::array<VaneTip, machine::kVaneCount> tips;
  for (std::size_t v : verticesOf(mesh, movedByPlugin)) {
    const glm::dvec3& p = mesh.points[v];
    const int vane = machine::pluginVane(p.x, p.y, p.z);
    // A negative vane number means the vertex belongs to no vane, so it must not be used as an
    // index into tips.
    if (vane < 0) continue;
    VaneTip& tip = tips[vane];
    const double r = std::hypot(p.x, p.y);
    if (!tip.present) {
      // The first vertex seen sets both radii. With radii 30, 32, 32, 31 in vertex order, the tip
      // ends as the second vertex, the reference radius as 32 and the inner one as 30.
      tip = {true, v, r, r, p};
      continue;
    }
    // The first vertex of the largest radius: a tip edge parallel to the axis has one radius all along.
    if (r > tip.referenceRadius) {
      tip.vertex = v;
      tip.referenceRadius = r;
      tip.rest = p;
    }
    tip.innerReferenceRadius = std::min(tip.innerReferenceRadius, r);
  }
  return tips;
}

VaneFacts vaneFacts(const SurfaceMesh& mesh) {
  return {findVaneTips(mesh), vaneBodies(mesh)};
}

// Combines measures of different vertex sets into one. Clearances take the smaller value, counts
// add up, and a tip is taken from the first measure that saw it.
void VaneMeasure::merge(const VaneMeasure& o) {
  for (int k = 0; k < machine::kVaneCount; ++k) {
    // NaN stands for no vertex measured: it gives way to the other side's value, and a NaN on the
    // other side fails the comparison and changes nothing.
    if (std::isnan(clearance[k]) || o.clearance[k] < clearance[k]) clearance[k] = o.clearance[k];
    if (o.tipSeen[k] && !tipSeen[k]) {
      tipSeen[k] = true;
      tip[k] = o.tip[k];
    }
  }
  notFinite += o.notFinite;
  outside += o.outside;
  // Keeps the offending vertex with the lowest id, so the one reported does not depend on the
  // order of merging. This needs kNoVertex to compare above every real id.
  if (o.first < first) {
    first = o.first;
    firstAt = o.firstAt;
    firstGap = o.firstGap;
  }
}

// Appends 5 doubles per vane and then 7 more, 5 * kVaneCount + 7 in all. unpack reads the same
// layout by position, so the two must change together.
void VaneMeasure::pack(std::vector<double>& out) const {
  for (int k = 0; k < machine::kVaneCount; ++k)
    out.insert(out.end(), {clearance[k], tipSeen[k] ? 1.0 : 0.0, tip[k].x, tip[k].y, tip[k].z});
  // Counts and positions below 2^53 travel exactly as doubles.
  out.insert(out.end(), {static_cast<double>(notFinite), static_cast<double>(outside),
                         first == kNoVertex ? -1.0 : static_cast<double>(first), firstAt.x, firstAt.y,
                         firstAt.z, firstGap});
}

// The caller must supply all the doubles pack wrote. The loop moves the pointer past the vane
// blocks, so in[0] after it is the count of vertices that are not finite.
VaneMeasure VaneMeasure::unpack(const double* in) {
  VaneMeasure m;
  for (int k = 0; k < machine::kVaneCount; ++k, in += 5) {
    m.clearance[k] = in[0];
    m.tipSeen[k] = in[1] != 0.0;
    m.tip[k] = {in[2], in[3], in[4]};
  }
  m.notFinite = static_cast<std::size_t>(in[0]);
  m.outside = static_cast<std::size_t>(in[1]);
  // pack writes -1 for no offending vertex, and any negative value is turned back into kNoVertex
  // before the cast to an unsigned type.
  m.first = in[2] < 0 ? kNoVertex : static_cast<std::size_t>(in[2]);
  m.firstAt = {in[3], in[4], in[5]};
  m.firstGap = in[6];
  return m;
}

// Fixes each vertex's vane from its rest position once, so later motion cannot change which vane
// it counts for. The tip is matched by mesh position, not by id, since VaneTip::vertex is an index
// into the mesh points.
VaneGauge::VaneGauge(const Case& c, const std::array<VaneTip, machine::kVaneCount>& tips,
                     const std::vector<GaugedVertex>& vertices)
    : case_(c), tipOf_(vertices.size(), -1) {
  ids_.reserve(vertices.size());
  vane_.reserve(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const glm::dvec3& p = vertices[i].rest;
    ids_.push_back(vertices[i].id);
    vane_.push_back(machine::pluginVane(p.x, p.y, p.z));
    for (int k = 0; k < machine::kVaneCount; ++k)
      if (tips[k].present && tips[k].vertex == vertices[i].position) tipOf_[i] = k;
  }
}

// The index passed to at is the position in the constructor's vertex list, so the caller's
// positions must keep that order. A vane with no finite vertex in the list keeps a NaN clearance.
VaneMeasure VaneGauge::measure(const std::function<glm::dvec3(std::size_t)>& at) const {
  VaneMeasure m;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const glm::dvec3 p = at(i);
    // The gap is radial, taken at the vertex's own polar angle, and not the shortest distance to
    // the contour. A vertex at (48, 14) has radius 50, so a contour radius of 49.9 there gives a
    // gap of -0.1.
    const double gap = case_.profile.radius(std::atan2(p.y, p.x)) - std::sqrt(p.x * p.x + p.y * p.y);
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    // Finiteness is tested on its own because a NaN gap would pass the comparison with zero. A gap
    // of exactly zero still counts as inside.
    if (!finite || gap < 0.0) {
      ++(finite ? m.outside : m.notFinite);
      if (m.first == VaneMeasure::kNoVertex) {
        m.first = ids_[i];
        m.firstAt = p;
        m.firstGap = gap;
      }
    }
    // The tip is stored before the skip below, so a tip at coordinates that are not finite still
    // reaches the table row of the step that fails.
    if (const int t = tipOf_[i]; t >= 0) {
      m.tipSeen[t] = true;
      m.tip[t] = p;
    }
    const int k = vane_[i];
    // Vertices of moving boundaries that belong to no vane were checked above, but they have no
    // clearance to contribute.
    if (k < 0 || !finite) continue;
    if (std::isnan(m.clearance[k]) || gap < m.clearance[k]) m.clearance[k] = gap;
  }
  return m;
}

namespace {

std::string stepText(long step, double seconds) {
  char text[96];
  std::snprintf(text, sizeof text, "step %ld, time %.10g: ", step, seconds);
  return text;
}

}  // namespace

// The torque is tested as well as the force, since either can overflow or turn NaN while the other
// stays finite.
void requireFiniteLoad(long step, double seconds, const std::string& boundary, const glm::dvec3& force,
                       double torque) {
  if (std::isfinite(force.x) && std::isfinite(force.y) && std::isfinite(force.z) && std::isfinite(torque))
    return;
  char text[160];
  std::snprintf(text, sizeof text, " is not a finite number (force %.10g, %.10g, %.10g N, torque %.10g N m)",
                force.x, force.y, force.z, torque);
  throw std::runtime_error(stepText(step, seconds) + "the load on boundary " + boundary + text +
                           "; the run is stopped");
}

// A negative step stands for the mean over the whole run, which has no step or time to name in the
// message.
void requireFiniteRotorTorque(long step, double seconds, double torque) {
  if (std::isfinite(torque)) return;
  char text[96];
  std::snprintf(text, sizeof text, " is not a finite number (%.10g N m)", torque);
  throw std::runtime_error((step < 0 ? std::string("the mean rotor torque over the run")
                                     : stepText(step, seconds) + "the rotor torque") +
                           text + "; the run is stopped");
}

// Derives the vane facts from the mesh; a caller that already holds them uses the other
// constructor and saves the scan.
RunOutputs::RunOutputs(const Case& c, const std::filesystem::path& dir)
    : RunOutputs(c, dir, vaneFacts(c.mesh)) {}

// Prepares everything that depends on the case alone: the output folder, the machine's analysis
// and the table headers. Without machine settings, analysis_, revolution_ and dynamics_ stay
// empty, and the later methods test them before use.
RunOutputs::RunOutputs(const Case& c, const std::filesystem::path& dir, const VaneFacts& vanes)
    : case_(c),
      dir_(dir),
      tips_(vanes.tips),
      track_(kPictureLinePoints - 1),
      curve_(c.profile),
      torque_(kPictureLinePoints - 1) {
  // A folder of this name can only be left by an ended process that had this one's ID.
  std::filesystem::remove_all(dir_);
  std::error_code error;
  // create_directory makes one level only, so the parent must exist. It also returns false without
  // an error when the path is already there, which is why the message has two forms.
  if (!std::filesystem::create_directory(dir_, error))
    throw std::runtime_error(dir_.string() + ": cannot be made (" +
                             (error ? error.message() : std::string("something stands in its place")) + ")");
  // The analysis comes first because both the sampled revolution and the vane dynamics are built
  // from it.
  if (c.settings.machine) {
    analysis_.emplace(c.profile, *c.settings.machine, c.settings.field.dischargePort);
    revolution_ = sampleRevolution(*analysis_);
    dynamics_.emplace(c, *analysis_, vanes.bodies);
  }
  // With tables switched off the constructor ends here and neither stream is opened, so every
  // later use of them is guarded by writesTables().
  if (!c.settings.tables) return;

  // In SI in the case's frame, each column's unit in its header.
  const Similarity& map = c.similarity();
  table_.open(tablePath());
  if (!table_) throw std::runtime_error(tablePath().string() + ": cannot be written");
  // The columns must come in the order in which record appends its cells: eight per vane, then
  // three contact cells per vane, then those of the dynamics.
  table_ << "step,time [s],rotor_angle [deg]";
  for (int k = 0; k < machine::kVaneCount; ++k)
    for (const char* column :
         {"tip_radius [m]", "contour_radius [m]", "clearance [m]", "offset [m]", "velocity [m/s]",
          "acceleration [m/s2]", "pressure_angle [deg]", "sliding_speed [m/s]"})
      table_ << ",vane" << k << "_" << column;
  // After the others, which keep their places: the tip's real contact needs its shape, the machine's.
  if (analysis_)
    for (int k = 0; k < machine::kVaneCount; ++k)
      for (const char* column : {"contact_offset [m]", "tip_gap [m]", "contact_pressure_angle [deg]"})
        table_ << ",vane" << k << "_" << column;
  if (dynamics_) table_ << dynamics_->header();
  table_ << "\n";

  // The chamber tables need the machine's analysis; without it only the vane table exists.
  if (!analysis_) return;
  chambers_.open(chamberTablePath());
  if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": cannot be written");
  chambers_ << "step,time [s],rotor_angle [deg]";
  for (int k = 0; k < machine::kVaneCount; ++k)
    chambers_ << ",chamber" << k << "_volume [m3],chamber" << k << "_rate [m3/s],chamber" << k << "_port";
  chambers_ << ",delivery_flow [m3/s]\n";

  // This table covers one sampled revolution and does not depend on the run, so it is written
  // whole here and not step by step.
  std::ofstream revolution(revolutionPath());
  revolution << "rotor_angle [deg]";
  for (int k = 0; k < machine::kVaneCount; ++k) revolution << ",chamber" << k << "_volume [m3]";
  revolution << ",delivery_flow [m3/s]\n";
  for (const MachineState& s : revolution_->samples) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", map.angleToUser(machine::degrees(s.angle)));
    revolution << text;
    for (const ChamberState& chamber : s.chambers) {
      std::snprintf(text, sizeof text, ",%.10g", map.cubicMetres(chamber.volume));
      revolution << text;
    }
    std::snprintf(text, sizeof text, ",%.10g\n", map.perSecond(map.cubicMetres(s.deliveryFlow)));
    revolution << text;
  }
  // Closing flushes the buffer, so the check after it also catches a failure in the last block
  // written.
  revolution.close();
  if (!revolution) throw std::runtime_error(revolutionPath().string() + ": write failed");
}

// For callers that hold the whole mesh's positions. It rebuilds the vertex list and gauge at each
// call and passes no loads.
void RunOutputs::record(long step, double time, const std::vector<glm::dvec3>& positions) {
  std::vector<std::size_t> moving = verticesOf(case_.mesh, movedByPlugin);
  std::vector<GaugedVertex> gauged;
  for (std::size_t v : moving) gauged.push_back({v, case_.mesh.ids[v], case_.mesh.points[v]});
  const VaneGauge gauge(case_, tips_, gauged);
  // moving[i] maps the gauge's index back to the mesh vertex, as gauged was filled in the same
  // order.
  record(step, time, gauge.measure([&](std::size_t i) { return positions[moving[i]]; }));
}

// Builds the step's whole row first, writes it, and only then throws for bad vertices or chambers,
// so the tables contain the step that failed. The measure must cover the whole mesh, because the
// tip of every present vane is read from it.
void RunOutputs::record(long step, double time, const VaneMeasure& m, const StepLoads* loads) {
  const Similarity& map = case_.similarity();
  const double angle = machine::kRotorSpeed * time;
  // The chambers at this step, from the profile and the machine alone.
  const std::optional<MachineState> state = analysis_ ? std::optional(analysis_->at(angle)) : std::nullopt;
  RunSample sample{angle, {}};
  std::array<VaneSample, machine::kVaneCount>& row = sample.vanes;
  for (int k = 0; k < machine::kVaneCount; ++k) row[k].clearance = m.clearance[k];
  const std::size_t bad = m.notFinite, outside = m.outside;
  std::string first;
  if (m.first != VaneMeasure::kNoVertex) {
    char text[256];
    // In the case's unit and frame, as the case drew it.
    const glm::dvec3 p = map.toUser(m.firstAt);
    std::snprintf(text, sizeof text, "vertex %zu at (%.10g, %.10g, %.10g)", m.first, p.x, p.y, p.z);
    first = text;
    // The distance is given only for a finite position. Such a vertex was reported because its gap
    // was negative, so the sign is turned: a gap of -0.5 reads as outside by 0.5, before
    // conversion.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
      std::snprintf(text, sizeof text, ", outside the stator by %.10g", map.lengthToUser(-m.firstGap));
      first += text;
      if (!map.identity()) first += std::string(" ") + unitName(map.unit);
    }
  }

  char text[64];
  std::snprintf(text, sizeof text, "%ld,%.10g,%.10f", step, map.seconds(time),
                map.angleToUser(machine::degrees(angle)));
  std::string line = text;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    // Eight empty cells keep the columns of the following vanes in place.
    if (!tips_[k].present) {
      line += ",,,,,,,,";
      continue;
    }
    const glm::dvec3& p = m.tip[k];
    VaneSample& s = row[k];
    s.tip = {p.x, p.y};
    s.tipRadius = std::hypot(p.x, p.y);
    s.contourRadius = case_.profile.radius(std::atan2(p.y, p.x));
    // The tip turned back by the rotor angle, against where it was: its push along the vane's axis.
    const glm::dvec3& p0 = tips_[k].rest;
    const double axis = k * machine::kVanePitch;
    // Rotates by minus the angle. For vane 0 with rest (10, 0), an angle of 90 degrees and a tip
    // at (0, 10.5), this gives (10.5, 0), and the offset along the axis is 0.5.
    const double unturnedX = std::cos(angle) * p.x + std::sin(angle) * p.y;
    const double unturnedY = -std::sin(angle) * p.x + std::cos(angle) * p.y;
    s.offset = (unturnedX - p0.x) * std::cos(axis) + (unturnedY - p0.y) * std::sin(axis);
    char lengths[128];
    std::snprintf(lengths, sizeof lengths, ",%.12g,%.12g,%.12g,%.12g", map.metres(s.tipRadius),
                  map.metres(s.contourRadius), map.metres(s.clearance), map.metres(s.offset));
    line += lengths;
    // From the profile, never from the moved positions: the table is piecewise linear.
    const VaneKinematics motion = vaneKinematics(curve_, k, angle);
    char more[128];
    std::snprintf(more, sizeof more, ",%.10g,%.10g,%.10g,%.10g", map.perSecond(map.metres(motion.velocity)),
                  map.perSecond(map.perSecond(map.metres(motion.acceleration))), motion.pressureAngle,
                  map.perSecond(map.metres(motion.slidingSpeed)));
    line += more;
    // Must run before widen, which overwrites the least clearance compared here. The strict
    // comparison keeps the earliest step and lowest vane on a tie.
    if (std::isnan(ranges_.leastClearance) || s.clearance < ranges_.leastClearance) {
      leastClearanceVane_ = k;
      leastClearanceStep_ = step;
    }
    widen(ranges_.leastClearance, ranges_.mostClearance, s.clearance);
    // An infinite offset would stick as a bound and spoil the picture's range, so it is left out.
    if (std::isfinite(s.offset)) widen(ranges_.leastOffset, ranges_.mostOffset, s.offset);
  }
  // The rounded tip where it really meets the stator, at the slide the plug-in gave it.
  if (analysis_)
    for (int k = 0; k < machine::kVaneCount; ++k) {
      // Three empty cells, one for each contact column.
      if (!tips_[k].present) {
        line += ",,,";
        continue;
      }
      const TipContact contact = tipContact(case_.profile, analysis_->machine(), k, angle, row[k].offset);
      char more[96];
      // Across the tip counter-clockwise in the case's frame: a mirrored machine's is the other way.
      const double across = map.mirrored() ? -contact.offset : contact.offset;
      std::snprintf(more, sizeof more, ",%.10g,%.10g,%.10g", map.metres(across), map.metres(contact.gap),
                    contact.pressureAngle);
      line += more;
    }
  // A vane that is not in the mesh is passed as NaN, so its offset cannot be mistaken for a vane
  // at rest. The returned text is appended last, matching the header.
  if (dynamics_) {
    std::array<double, machine::kVaneCount> offsets;
    for (int k = 0; k < machine::kVaneCount; ++k)
      offsets[k] = tips_[k].present ? row[k].offset : std::numeric_limits<double>::quiet_NaN();
    line += dynamics_->record(step, map.seconds(time), angle, offsets, loads);
  }
  if (writesTables()) {
    table_ << line << "\n";
    // Seen at the step it happens: a table that stopped growing on a full disk must not run on unnoticed.
    if (!table_) throw std::runtime_error(tablePath().string() + ": write failed");
    // The chamber row follows the vane row of the same step. state is set exactly when analysis_
    // is, and in that case the constructor opened the chamber table.
    if (state) recordChambers(step, time, *state);
  }
  track_.add(sample);
  if (bad + outside > 0) {
    // Flushed before the throw so that the failing step's row is on disk even if finish is never
    // reached.
    if (writesTables()) table_.flush();
    char text[128];
    std::snprintf(text, sizeof text, "step %ld, time %.10g: the plug-in put ", step, map.seconds(time));
    std::string what = text;
    if (bad > 0) what += std::to_string(bad) + " moving vertices at coordinates that are not finite";
    if (bad > 0 && outside > 0) what += " and ";
    if (outside > 0) what += std::to_string(outside) + " moving vertices outside the stator";
    throw std::runtime_error(what + " (first: " + first + "); the run is stopped");
  }
  if (!state) return;
  // Flushes both tables before throwing, for the same reason as above.
  const auto stop = [&](const std::string& what) {
    if (writesTables()) {
      table_.flush();
      chambers_.flush();
    }
    throw std::runtime_error(stepText(step, map.seconds(time)) + what + "; the run is stopped");
  };
  // The check uses the converted values, so an overflow in the conversion to SI is caught as well.
  for (std::size_t k = 0; k < state->chambers.size(); ++k) {
    const ChamberState& c = state->chambers[k];
    const double volume = map.cubicMetres(c.volume), rate = map.perSecond(map.cubicMetres(c.rate));
    if (std::isfinite(volume) && std::isfinite(rate)) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "chamber %zu's volume or rate is not a finite number (volume %.10g m3, rate %.10g m3/s)", k,
                  volume, rate);
    stop(text);
  }
  const double flow = map.perSecond(map.cubicMetres(state->deliveryFlow));
  if (!std::isfinite(flow)) {
    char text[96];
    std::snprintf(text, sizeof text, "the delivery flow is not a finite number (%.10g m3/s)", flow);
    stop(text);
  }
}

// Expects the chamber table to be open. The cells follow the header's order, with the port written
// as 1 while the chamber discharges and 0 otherwise.
void RunOutputs::recordChambers(long step, double time, const MachineState& state) {
  const Similarity& map = case_.similarity();
  const double angle = state.angle;
  char text[96];
  std::snprintf(text, sizeof text, "%ld,%.10g,%.10f", step, map.seconds(time),
                map.angleToUser(machine::degrees(angle)));
  chambers_ << text;
  for (const ChamberState& c : state.chambers) {
    std::snprintf(text, sizeof text, ",%.10g,%.10g,%d", map.cubicMetres(c.volume),
                  map.perSecond(map.cubicMetres(c.rate)), c.discharging ? 1 : 0);
    chambers_ << text;
  }
  std::snprintf(text, sizeof text, ",%.10g\n", map.perSecond(map.cubicMetres(state.deliveryFlow)));
  chambers_ << text;
  if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": write failed");
}

// The samples are drawn only in the chamber picture, so without a machine they are collected but
// not used.
void RunOutputs::recordTorque(long step, double angle, double torque) {
  torque_.add({step, angle, torque});
}

// Returns only the lines that have something to report: the displacement and flow need a machine,
// the gap needs a measured vane, and the tip line needs recorded dynamics.
std::vector<std::string> RunOutputs::summary() const {
  const Similarity& map = case_.similarity();
  const char* unit = unitName(map.unit);
  std::vector<std::string> lines;
  char text[320];
  if (revolution_) {
    const double volume = map.cubicMetres(revolution_->displacement);
    std::snprintf(
        text, sizeof text,
        "Displacement per revolution: %.7g cm3 (%.7g m3; the chambers' volume decreases over a turn, "
        "summed)",
        volume * 1e6, volume);
    lines.push_back(text);
    // One m3/s is 1000 L/s or 60000 L/min, hence the factor 6e4: a flow of 0.001 m3/s prints as 60
    // L/min.
    const double flow = map.perSecond(map.cubicMetres(revolution_->meanFlow));
    std::snprintf(
        text, sizeof text,
        "Delivery flow over a revolution (%s): mean %.7g L/min (%.7g m3/s at %.6g rpm), ripple %.2f %% "
        "((max - min) / mean)",
        analysis_->dischargePort() ? "the settings' discharge port" : "ports that follow the chambers",
        flow * 6e4, flow, map.rpm, 100 * revolution_->ripple());
    lines.push_back(text);
  }
  // The least clearance is still NaN when no step was recorded or no vane is present.
  if (!std::isnan(ranges_.leastClearance)) {
    std::snprintf(text, sizeof text,
                  "Smallest gap of a vane vertex to the stator over the run: %.10g %s (vane %d, step %ld)",
                  map.lengthToUser(ranges_.leastClearance), unit, leastClearanceVane_, leastClearanceStep_);
    lines.push_back(text);
  }
  if (dynamics_ && dynamics_->recorded()) lines.push_back(dynamics_->summaryLine());
  return lines;
}

namespace {

// A number for JSON, or null where there is none to give.
nlohmann::json valueOrNull(double v) {
  // JSON has no form for NaN or infinity, so both become null.
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace

// Every key outside the dynamics' own is written in each run, with null where a value does not
// exist, so readers need not test for missing keys.
void RunOutputs::writeSummary(double meanTorque) const {
  const Similarity& map = case_.similarity();
  nlohmann::json s;
  s["unit"] = unitName(map.unit);
  s["rpm"] = map.rpm;
  s["direction"] = directionName(map.direction);
  s["length_scale_m"] = map.lengthScaleMetres();
  s["clearance_m"] = map.metres(machine::kClearance);
  // Stands in for a missing machine's results, and valueOrNull turns it into null.
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  s["displacement_m3"] = valueOrNull(revolution_ ? map.cubicMetres(revolution_->displacement) : kNone);
  s["mean_flow_m3_s"] =
      valueOrNull(revolution_ ? map.perSecond(map.cubicMetres(revolution_->meanFlow)) : kNone);
  s["flow_ripple"] = valueOrNull(revolution_ ? revolution_->ripple() : kNone);
  s["mean_torque_Nm"] = valueOrNull(meanTorque);
  // The shaft supplies the opposite of the field's torque, at the rotor's signed speed about +z.
  s["shaft_power_W"] = valueOrNull(-meanTorque * map.angularSpeed());
  s["smallest_gap_m"] = valueOrNull(map.metres(ranges_.leastClearance));
  if (dynamics_) dynamics_->addSummary(s);
  std::ofstream out(summaryPath());
  out << s.dump(2) << "\n";
  // Closed before the check so that a failed flush is noticed; a stream that never opened fails
  // the same check.
  out.close();
  if (!out) throw std::runtime_error(summaryPath().string() + ": cannot be written");
}

// Closes the tables before drawing, so a write failure is reported even when no pictures are
// wanted. Pictures do not depend on the tables and are drawn from the samples kept in memory.
void RunOutputs::finish() {
  if (writesTables()) {
    table_.close();
    if (!table_) throw std::runtime_error(tablePath().string() + ": write failed");
    if (analysis_) {
      chambers_.close();
      if (!chambers_) throw std::runtime_error(chamberTablePath().string() + ": write failed");
    }
  }
  if (!writesPictures()) return;
  const std::optional<double> rotorRadius =
      case_.settings.machine ? std::optional(case_.settings.machine->rotorRadius) : std::nullopt;
  // Drawn in the plug-in's frame, labelled in the case's length unit and in the units people read.
  const Similarity& map = case_.similarity();
  PictureUnits units;
  units.length = unitName(map.unit);
  units.lengthFactor = map.scale;
  units.volume = "cm\u00b3";
  // The factor is the size of one plug-in volume unit in cm3: if that unit is 1e-9 m3, the factor
  // is 0.001.
  units.volumeFactor = map.cubicMetres(1.0) * 1e6;
  units.flow = "L/min";
  units.flowFactor = map.perSecond(map.cubicMetres(1.0)) * 6e4;
  units.torque = "N\u00b7m";  // the run's torque samples are in N m already
  writePicture(picturePath(), case_.profile, tips_, track_.samples(), ranges_, rotorRadius, units);
  if (revolution_) writeChamberPicture(chamberPicturePath(), *revolution_, torque_.samples(), units);
  if (dynamics_) dynamics_->writePicture(tipPicturePath());
}

// dir_ changes only after replaceOutput has returned, so if that throws, the object still names
// the old folder.
void RunOutputs::moveTo(const std::filesystem::path& dir) {
  replaceOutput(dir_, dir);
  dir_ = dir;
}
