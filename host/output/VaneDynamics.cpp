/*
 * Works out the forces that hold each vane in its slot and against the stator at each step of a
 * run, and gathers them into powers, lift-off ranges and a picture. The mesh's moving boundaries
 * are first merged into one solid body per vane, whose mass and centroid then enter the balance at
 * each step. record must be called in step order with rising time: it returns the step's table
 * cells, which line up with header, and feeds the time means, the peak, the lift-off ranges and
 * the bounded track. addSummary, summaryLine and writePicture only read that shared state, so they
 * belong after the last step.
 */
#include "host/output/VaneDynamics.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/design/TipContact.h"
#include "host/output/Picture.h"
#include "model/Sectors.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Unit vector at a polar angle in radians; turned by 90 degrees it gives the direction across the
// vane.
glm::dvec2 axisAt(double polar) {
  return {std::cos(polar), std::sin(polar)};
}

}  // namespace

// The first vertex of a moving boundary proposes the vane and the rest must agree. Boundaries of
// the same vane add up to one body, and a vane whose volume does not come out positive counts as
// absent.
VaneBodies vaneBodies(const SurfaceMesh& mesh) {
  VaneBodies bodies;
  for (std::size_t b = 0; b < mesh.boundaries.size(); ++b) {
    const Boundary& boundary = mesh.boundaries[b];
    if (!boundary.moving) continue;
    const std::vector<std::size_t> vertices = mesh.boundaryVertices(boundary);
    if (vertices.empty()) continue;
    const glm::dvec3& first = mesh.points[vertices.front()];
    const int vane = machine::pluginVane(first.x, first.y, first.z);
    bool one = vane >= 0;
    for (std::size_t v : vertices)
      one = one && machine::pluginVane(mesh.points[v].x, mesh.points[v].y, mesh.points[v].z) == vane;
    // A boundary across two vanes' sectors is no body of one vane (the check refuses such a case anyway).
    if (!one) continue;
    const std::vector<std::array<std::size_t, 3>> facets(
        mesh.facets.begin() + static_cast<std::ptrdiff_t>(boundary.firstFacet),
        mesh.facets.begin() + static_cast<std::ptrdiff_t>(boundary.firstFacet + boundary.facetCount));
    const SolidBody solid = solidBody(mesh.points, facets);
    VaneBody& body = bodies[vane];
    const double volume = body.volume + solid.volume;
    // Mean of the centroids weighted by volume: volumes 1 and 3 with centroids at 0 and 4 give (0
    // + 12) / 4 = 3. It needs the old body.volume, so the new sum is stored only afterwards.
    if (volume != 0.0) body.centroid = (body.volume * body.centroid + solid.volume * solid.centroid) / volume;
    body.volume = volume;
    body.boundaries.push_back(b);
  }
  for (VaneBody& body : bodies) body.present = body.volume > 0.0;
  return bodies;
}

VaneDynamics::VaneDynamics(const Case& c, const MachineAnalysis& analysis)
    : VaneDynamics(c, analysis, vaneBodies(c.mesh)) {}

// The track may hold one sample beyond its limit for the latest step, so a limit of
// kPictureLinePoints - 1 keeps a drawn line within kPictureLinePoints.
VaneDynamics::VaneDynamics(const Case& c, const MachineAnalysis& analysis, const VaneBodies& bodies)
    : case_(c), analysis_(analysis), bodies_(bodies), track_(kPictureLinePoints - 1) {
  const VaneSettings& v = c.settings.vanes;
  backPressure_ = v.back == VaneSettings::Back::Value     ? v.backValue
                  : v.back == VaneSettings::Back::Suction ? c.settings.field.suction
                                                          : c.settings.field.discharge;
}

// Four cells per vane, each with its comma in front, so the text appends to a row already begun.
// record must write the same cells in the same order, blanks included.
std::string VaneDynamics::header() const {
  std::string text;
  for (int k = 0; k < machine::kVaneCount; ++k)
    for (const char* column :
         {"tip_force [N]", "slot_force_leading [N]", "slot_force_trailing [N]", "friction_power [W]"})
      text += ",vane" + std::to_string(k) + "_" + column;
  return text;
}

// A step without loads gives blank cells and leaves all totals untouched; the time means then run
// straight from the loaded step before it to the one after.
std::string VaneDynamics::record(long step, double seconds, double angle,
                                 const std::array<double, machine::kVaneCount>& offsets,
                                 const StepLoads* loads) {
  (void)step;
  std::string line;
  if (!loads) {
    for (int k = 0; k < machine::kVaneCount; ++k) line += ",,,,";
    return line;
  }
  const Similarity& map = case_.similarity();
  const MachineGeometry& g = analysis_.machine();
  // SI: metres per plug-in length, plug-in time units per second.
  const double m = map.lengthScaleMetres(), perSecond = map.pluginTimePerSecond();
  const double omega = machine::kRotorSpeed * perSecond;
  const VaneSettings& settings = case_.settings.vanes;
  const double rootArea = g.vaneThickness * g.axialLength * m * m;

  double slotTorque = 0.0, frictionlessTorque = 0.0, friction = 0.0, slide = 0.0, fieldTorque = 0.0;
  // The loads are indexed like the mesh's boundaries. Areas scale with m squared and moments with
  // m cubed, which turns the field's loads into N and N m.
  for (std::size_t b = 0; b < case_.mesh.boundaries.size() && b < loads->boundaries.size(); ++b) {
    const Boundary& boundary = case_.mesh.boundaries[b];
    if (boundary.moving || boundary.rotating) fieldTorque += loads->boundaries[b].w * m * m * m;
    // What the field puts on the rotor's own surfaces the shaft takes directly.
    if (boundary.rotating) slotTorque -= loads->boundaries[b].w * m * m * m;
  }
  // The rotor's own surfaces count alike with and without friction; the two sums part only through
  // the vanes below.
  frictionlessTorque = slotTorque;
  TipSample sample{map.angleToUser(machine::degrees(angle)), {}};
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const VaneBody& body = bodies_[k];
    // NaN stays for a vane that cannot be balanced: the picture skips such points, and the four
    // blank cells keep later vanes in their columns.
    sample.force[k] = kNaN;
    if (!body.present || !std::isfinite(offsets[k])) {
      line += ",,,,";
      continue;
    }
    const double offset = offsets[k];
    const double polar = k * machine::kVanePitch + angle;
    const glm::dvec2 along = axisAt(polar), across{-along.y, along.x};
    const glm::dvec2 unturnedAlong = axisAt(k * machine::kVanePitch);
    const glm::dvec2 unturnedAcross{-unturnedAlong.y, unturnedAlong.x};
    const glm::dvec2 c0{body.centroid.x, body.centroid.y};
    const auto inVane = [&](glm::dvec2 x) { return glm::dvec2(glm::dot(x, along), glm::dot(x, across)); };

    VaneBalanceInput in;
    in.mass = settings.density * body.volume * m * m * m;
    // Measured in the vane's own frame, along and across its axis, the turn drops out and only the
    // slide remains: a centroid 10 out along the axis with offset 0.5 lies at 10.5 at every rotor
    // angle.
    in.centroid = m * glm::dvec2(glm::dot(c0, unturnedAlong) + offset, glm::dot(c0, unturnedAcross));
    in.omega = omega;
    const VaneKinematics motion = vaneKinematics(analysis_.curve(), k, angle);
    in.slideSpeed = motion.velocity * m * perSecond;
    // One factor perSecond for a speed, two for an acceleration, as time enters squared.
    in.slideAcceleration = motion.acceleration * m * perSecond * perSecond;
    glm::dvec2 force{0.0};
    double torque = 0.0;
    for (std::size_t b : body.boundaries) {
      force += glm::dvec2(loads->boundaries[b].x, loads->boundaries[b].y) * (m * m);
      torque += loads->boundaries[b].w * m * m * m;
    }
    // The root face is part of the vane's closed surface, loaded by the field's level under the rotor; the
    // slot's back pressure takes its place there, along the axis through the face's centre, on the axis.
    const double rootAlong = g.vaneRoot + offset;
    const glm::dvec2 rootAt = rootAlong * along;
    const double fieldAtRoot = loads->field({rootAt.x, rootAt.y, body.centroid.z});
    // Only the difference to the field's level is added, since the force already holds that level:
    // 300000 Pa behind the vane against 200000 Pa in the field on 0.0001 m² pushes it outward by
    // 10 N. The push runs through the rotor's axis, so the torque needs no such term.
    in.load = inVane(force) + glm::dvec2((backPressure_ - fieldAtRoot) * rootArea, 0.0);
    in.loadTorque = torque;
    const TipContact contact = tipContact(case_.profile, g, k, angle, offset);
    in.contactPoint = m * inVane(contact.point);
    // A direction, so it is turned into the vane's frame but not scaled by m.
    in.contactNormal = inVane(contact.normal);
    in.mouth = g.rotorRadius * m;
    in.root = rootAlong * m;
    in.halfThickness = 0.5 * g.vaneThickness * m;
    in.tipFriction = settings.tipFriction;
    in.slotFriction = settings.slotFriction;
    const VaneBalance balance = solveVaneBalance(in);
    // The same loads and motion solved again without friction give the shaft torque that the
    // mechanical efficiency compares with.
    VaneBalanceInput frictionless = in;
    frictionless.tipFriction = frictionless.slotFriction = 0.0;
    frictionlessTorque += solveVaneBalance(frictionless).slotTorque;
    slotTorque += balance.slotTorque;
    friction += balance.frictionPower();
    // What the slides take against the vanes' loads: with the turn's, the field's work on the fluid.
    slide -= in.load.x * in.slideSpeed;

    sample.force[k] = balance.tip;
    // The largest by magnitude, sign kept: after 120 N, -150 N takes over and a later 140 N does
    // not.
    if (!any_ || std::abs(balance.tip) > std::abs(peakTip_)) peakTip_ = balance.tip;
    any_ = true;
    // A range opens at the first step with a negative force and its end moves along while the
    // force stays negative: 5, -1, -2, 3 N at 10, 11, 12, 13 degrees give 11 to 12. A single step
    // gives equal ends, and a force of exactly 0 counts as contact.
    const bool lifted = balance.tip < 0.0;
    if (lifted && !lifted_[k])
      liftOff_[k].push_back({sample.angle, sample.angle});
    else if (lifted)
      liftOff_[k].back().second = sample.angle;
    lifted_[k] = lifted;

    char text[128];
    std::snprintf(text, sizeof text, ",%.12g,%.12g,%.12g,%.12g", balance.tip, balance.leading,
                  balance.trailing, balance.frictionPower());
    line += text;
  }
  lastAngle_ = sample.angle;
  friction_.add(seconds, friction);
  shaft_.add(seconds, omega * slotTorque);
  frictionless_.add(seconds, omega * frictionlessTorque);
  indicated_.add(seconds, -omega * fieldTorque);
  slide_.add(seconds, slide);
  track_.add(sample);
  return line;
}

namespace {

// JSON has no NaN or infinity; a mean without any loaded step becomes null.
nlohmann::json orNull(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace

void VaneDynamics::addSummary(nlohmann::json& s) const {
  nlohmann::json ranges = nlohmann::json::array();
  // One list per vane, empty ones too, so that the position in the array is the vane's number.
  for (const AngleRanges& vane : liftOff_) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [from, to] : vane) list.push_back({from, to});
    ranges.push_back(list);
  }
  s["tip_lift_off"] = ranges;
  s["peak_tip_force_N"] = orNull(any_ ? peakTip_ : kNaN);
  s["friction_power_W"] = orNull(friction_.value());
  s["slide_power_W"] = orNull(slide_.value());
  s["indicated_power_W"] = orNull(indicated_.value());
  s["driven_shaft_power_W"] = orNull(shaft_.value());
  const double with = shaft_.value(), without = frictionless_.value();
  // A fraction here, while summaryLine prints it in percent: 0.9 there reads 90 %. The test keeps
  // a zero shaft power from dividing; a NaN passes through it and ends as null.
  s["mechanical_efficiency"] = orNull(with != 0.0 ? without / with : kNaN);
}

std::string VaneDynamics::summaryLine() const {
  std::string where;
  for (int k = 0; k < machine::kVaneCount; ++k)
    for (const auto& [from, to] : liftOff_[k]) {
      char text[96];
      std::snprintf(text, sizeof text, "%svane %d from %.6g to %.6g deg", where.empty() ? "" : ", ", k, from,
                    to);
      where += text;
    }
  char text[320];
  std::snprintf(
      text, sizeof text,
      "Vane dynamics: peak tip force %.6g N, friction %.6g W, shaft %.6g W with the vanes' slides and "
      "friction, mechanical efficiency %.4g %%",
      peakTip_, friction_.value(), shaft_.value(),
      shaft_.value() != 0.0 ? 100 * frictionless_.value() / shaft_.value() : kNaN);
  std::string line = text;
  line += where.empty()
              ? "\nThe vane tips stay on the stator all the way (the tip force is positive at every step)."
              : "\nThe vane tips would leave the stator (tip force below 0): " + where + ".";
  return line;
}

void VaneDynamics::writePicture(const std::filesystem::path& path) const {
  // A panel per vane, so that each one's lift-off stands out on its own zero line.
  std::vector<PlotPanel> panels;
  const std::vector<TipSample>& samples = track_.samples();
  const double first = samples.empty() ? kNaN : samples.front().angle;
  const double last = samples.empty() ? kNaN : samples.back().angle;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    PlotPanel panel;
    panel.title = "Vane " + std::to_string(k) + ": tip force over the run";
    panel.xQuantity = "rotor angle";
    panel.xUnit = "deg";
    panel.yQuantity = "stator's normal force on the tip";
    panel.yUnit = "N";
    panel.angleAxis = true;
    PlotLine force{"tip force", vaneColour(k), {}, false};
    for (const TipSample& s : samples) force.points.push_back({s.angle, s.force[k]});
    panel.lines.push_back(std::move(force));
    // Without samples both ends are NaN, which the plot skips.
    panel.lines.push_back(
        {"0: below it the tip leaves the stator", "#555555", {{first, 0.0}, {last, 0.0}}, true});
    std::string note;
    // Taken from the recorded ranges, not from the thinned track, so a lift-off between two kept
    // steps still shows. Each range is a line of its own, as a single one would also join the
    // stretches between them.
    for (const auto& [from, to] : liftOff_[k]) {
      panel.lines.push_back({"lift-off", "#000000", {{from, 0.0}, {to, 0.0}}, false});
      char text[64];
      std::snprintf(text, sizeof text, "%s%.1f to %.1f deg", note.empty() ? "lift-off " : ", ", from, to);
      note += text;
    }
    panel.note = note.empty() ? "the tip stays on the stator" : note;
    panels.push_back(std::move(panel));
  }
  writePanelPicture(path, panels);
}
