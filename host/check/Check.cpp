/*
 * Runs a case through five checks and prints what they found. checkCase hands one CheckReport to
 * the settings, mesh, machine, profile and load checks in turn; they share no other state and only
 * add to it. Most findings are gathered in a Tally while a loop runs and go into the report
 * afterwards, while single findings are pushed as a Problem with a count of 1. Per-vertex facts
 * are kept in arrays indexed like the mesh's points, filled by walking the facets of each
 * boundary. The printing half reads the finished report and derives its verdict from the number of
 * errors and warnings in it.
 */
#include "host/check/Check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <ostream>
#include <sstream>

#include "model/InputFile.h"
#include "model/Sectors.h"

namespace {

using machine::degrees;

// Ten significant digits, more than the stream's default six, so that vertices lying close
// together can still be told apart in the messages.
std::string point(const glm::dvec3& p) {
  std::ostringstream s;
  s.precision(10);
  s << '(' << p.x << ", " << p.y << ", " << p.z << ')';
  return s.str();
}

// Calls mark(v) for each corner of the boundary's facets: a vertex once or more, for marks that are the same
// however often they are made. Cheaper than the boundary's sorted vertex list, and without its room.
template <typename Mark>
void forCorners(const SurfaceMesh& m, const Boundary& b, Mark mark) {
  // Relies on a boundary's facets lying in one unbroken run of m.facets, from firstFacet up to but
  // not including firstFacet + facetCount.
  for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f)
    for (std::size_t v : m.facets[f]) mark(v);
}

// Per vertex, 1 where a boundary that `which` picks has it.
template <typename Which>
std::vector<char> verticesOf(const SurfaceMesh& m, Which which) {
  // Sized by the mesh's points, not by the boundary, so the result can be indexed with any mesh
  // vertex. Vertices that no picked facet names stay 0.
  std::vector<char> on(m.points.size(), 0);
  for (const Boundary& b : m.boundaries)
    if (which(b)) forCorners(m, b, [&](std::size_t v) { on[v] = 1; });
  return on;
}

bool isMoving(const Boundary& b) {
  return b.moving;
}

void checkSettings(const Case& c, CheckReport& report) {
  Tally unmatched(true, "moving boundaries named in settings.json that " + c.meshName + " does not have");
  for (const std::string& pattern : c.unmatchedMoving) {
    std::string quoted = excerpt(pattern);
    // The opening quote is inserted in place and the closing one appended: vane* is listed as
    // "vane*".
    unmatched.add(quoted.insert(0, 1, '"') + '"');
  }
  unmatched.into(report);
  Tally unmatchedRotating(true,
                          "rotating boundaries named in settings.json that " + c.meshName + " does not have");
  for (const std::string& pattern : c.unmatchedRotating) {
    std::string quoted = excerpt(pattern);
    unmatchedRotating.add(quoted.insert(0, 1, '"') + '"');
  }
  unmatchedRotating.into(report);
  // The plug-in and fsi-host would both move it, each from the unmoved surface.
  Tally both(true, "boundaries both moving and rotating in settings.json (only one may move them)");
  for (const Boundary& b : c.mesh.boundaries)
    if (b.moving && b.rotating) both.add('"' + b.name + '"');
  both.into(report);
  const bool anyMoving = std::any_of(c.mesh.boundaries.begin(), c.mesh.boundaries.end(),
                                     [](const Boundary& b) { return b.moving; });
  // Said only when settings.json names no moving boundary at all. If it names some that the mesh
  // lacks, the first tally has already reported them and this warning would mislead.
  if (!anyMoving && c.unmatchedMoving.empty())
    report.problems.push_back({false, "no boundary moves (settings.json \"moving\" is empty)", 1, {}});
}

// The steps build on each other: the motions of each vertex come first, then the vane of each
// moving vertex, and only then the facets, whose corners are compared by those vanes.
void checkMesh(const Case& c, CheckReport& report) {
  const SurfaceMesh& m = c.mesh;

  Tally broken(true, "facets naming missing vertices (a loop without three usable vertex lines)");
  for (const BrokenFacet& f : m.brokenFacets)
    broken.add("facet at line " + std::to_string(f.line) + " of solid \"" + f.solid +
               "\": " + std::to_string(f.vertices) + " usable vertices");
  broken.into(report);

  // The plug-in's area integral skips a facet whose cross product has no length (zero, or so short that
  // its squares underflow): no area to count and no normal to take.
  Tally flat(false, "facets without area (they add nothing to the load integral)");
  for (const Boundary& b : m.boundaries)
    for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
      const auto& t = m.facets[f];
      const glm::dvec3 n = glm::cross(m.points[t[1]] - m.points[t[0]], m.points[t[2]] - m.points[t[0]]);
      // An exact comparison with zero, so a thin facet that still has a length passes. The number
      // in the message counts from the boundary's own start: mesh facet 120 in a boundary that
      // begins at 100 is called facet 20.
      if (glm::length(n) == 0.0)
        flat.add([&] { return "facet " + std::to_string(f - b.firstFacet) + " of \"" + b.name + "\""; });
    }
  flat.into(report);

  // Each vertex's motions: moved by the plug-in, turned with the rotor, standing still.
  enum Motion : char { kMoved = 1, kTurned = 2, kStill = 4 };
  // One bit per kind of motion, gathered over all boundaries that use the vertex. A vertex in no
  // boundary's facets keeps 0 and is passed over below.
  std::vector<char> motions(m.points.size(), 0);
  std::vector<const Boundary*> owner(m.points.size(), nullptr);  // the first moving boundary that has it
  for (const Boundary& b : m.boundaries) {
    // A boundary flagged both moving and rotating counts as moved here; checkSettings reports the
    // conflict itself.
    const char motion = b.moving ? kMoved : b.rotating ? kTurned : kStill;
    forCorners(m, b, [&](std::size_t v) {
      // Setting a bit twice changes nothing, which forCorners needs because it visits a vertex
      // once for each facet corner that uses it.
      motions[v] |= motion;
      if (b.moving && !owner[v]) owner[v] = &b;
    });
  }
  const auto onMoving = [&](std::size_t v) { return (motions[v] & kMoved) != 0; };
  // Clearing the lowest set bit leaves something only if two or more bits were set. Moved and
  // still give 5, and 5 & 4 is 4: mixed. Still alone gives 4, and 4 & 3 is 0: not mixed.
  const auto mixed = [&](std::size_t v) { return motions[v] != 0 && (motions[v] & (motions[v] - 1)) != 0; };

  Tally noSector(true, "moving-boundary vertices in no vane sector (the plug-in stops when moving them)");
  Tally edge(true, "moving-boundary vertices on a vane-sector edge (within " +
                       checkNumber(kSectorEdgeTolerance) +
                       " rad of 30 + k*60 degrees; their vane follows from rounding)");
  Tally axis(true,
             "moving-boundary vertices on the rotor axis (they have no polar angle and go with vane 5)");
  Tally shared(
      false,
      "vertices shared by boundaries that move differently (moving, rotating, static: the surfaces part "
      "as they move)");
  // Stays -1 for vertices that are not on a moving boundary, and also ends up negative where the
  // plug-in's sector lookup finds no vane. The facet loop below depends on both.
  std::vector<signed char> vane(m.points.size(), -1);
  for (std::size_t v = 0; v < m.points.size(); ++v) {
    if (mixed(v))
      shared.add([&] { return "vertex " + std::to_string(m.ids[v]) + " at " + point(m.points[v]); });
    // The test for shared vertices stands before this line because a vertex between a rotating and
    // a static boundary parts too, though the plug-in moves neither.
    if (!onMoving(v)) continue;
    const glm::dvec3& p = m.points[v];
    vane[v] = static_cast<signed char>(machine::pluginVane(p.x, p.y, p.z));
    const auto example = [&] {
      return "vertex " + std::to_string(m.ids[v]) + " of \"" + owner[v]->name + "\" at " + point(p) +
             ", polar angle " + checkNumber(degrees(std::atan2(p.y, p.x))) + " degrees";
    };
    // The order of the tests puts each vertex in at most one of the three tallies. The axis comes
    // first because a point there has no meaningful polar angle, so neither its sector nor its
    // distance from an edge says anything.
    if (p.x == 0.0 && p.y == 0.0)
      axis.add(example);
    else if (vane[v] < 0)
      noSector.add(example);
    else if (machine::distanceFromSectorEdge(p.x, p.y) < kSectorEdgeTolerance)
      edge.add(example);
  }
  noSector.into(report);
  edge.into(report);
  axis.into(report);

  // Each vertex goes with its own vane: a facet across two vanes is pulled apart as they slide.
  Tally torn(true,
             "moving-boundary facets whose corners belong to different vanes (they tear as the vanes slide)");
  for (const Boundary& b : m.boundaries) {
    if (!b.moving) continue;
    for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
      const auto& t = m.facets[f];
      if (vane[t[0]] < 0 || vane[t[1]] < 0 || vane[t[2]] < 0) continue;  // reported above
      // Only a facet with all three corners in one vane moves as a whole. Corners in vanes 2, 2
      // and 3 are enough to report it.
      if (vane[t[0]] == vane[t[1]] && vane[t[1]] == vane[t[2]]) continue;
      torn.add([&] {
        std::ostringstream example;
        example << "facet " << f - b.firstFacet << " of \"" << b.name << "\": vertices";
        // The braces turn the signed char into an int; streamed as it is, it would print as a
        // character and not as a number. Inside this loop c is a vertex index and hides the case.
        for (std::size_t c : t) example << ' ' << m.ids[c] << " (vane " << int{vane[c]} << ')';
        return example.str();
      });
    }
  }
  torn.into(report);
  shared.into(report);
}

// The case against the plug-in's fixed machine: its unit, each vane's tip on its axis at the reference
// radius, and a time step the rotor can be followed by.
void checkMachine(const Case& c, CheckReport& report) {
  const SurfaceMesh& m = c.mesh;
  const std::vector<char> onMoving = verticesOf(m, isMoving);

  // The largest distance from the z axis over all points, whether or not a boundary uses them. It
  // is what the unit check judges the mesh's size by.
  double reach = 0.0;
  for (const glm::dvec3& p : m.points) reach = std::max(reach, std::hypot(p.x, p.y));
  checkMeshUnit(reach, c.similarity(), c.meshName, report);

  VaneExtents vanes;
  for (std::size_t v = 0; v < m.points.size(); ++v)
    if (onMoving[v]) addVaneVertex(vanes, m.points[v], v);
  const VertexName vertex = [&](std::size_t v) {
    return "vertex " + std::to_string(m.ids[v]) + " at " + point(m.points[v]);
  };
  // Each vane is held to the same tip radius here, so the array is filled with one value.
  std::array<double, machine::kVaneCount> tips;
  tips.fill(machine::kReferenceRadius);
  const std::string radius = checkNumber(machine::kReferenceRadius);
  checkVaneTips(vanes, tips, "the reference radius", std::string(" ").append(radius), vertex, report);
  checkVaneAxes(vanes, vertex, report);

  const double perStep = degrees(machine::kRotorSpeed * c.pluginTimeStep());
  const Similarity& map = c.similarity();
  // In seconds at the case's speed where it has one of its own.
  const std::string speed = map.rpm == Similarity::kPluginRpm
                                ? " at " + checkNumber(machine::kRotorSpeed) + " rad per time unit"
                                : " s at " + checkNumber(map.rpm) + " rpm";
  // Written as a negated <= so that a turn that is not a number also ends up as the error. A turn
  // of 200 degrees would read as 160 backwards and is an error; exactly 180 passes this test and,
  // being above 5, gets the warning; 5 or less says nothing.
  if (!(perStep <= degrees(0.5 * machine::kFullTurn)))
    report.problems.push_back({true,
                               "the rotor turns " + checkNumber(perStep) +
                                   " degrees per time step (time_step " + checkNumber(c.settings.timeStep) +
                                   speed +
                                   "), more than half a turn: from one step to the next "
                                   "it seems to turn a shorter way backwards",
                               1,
                               {}});
  else if (perStep > kStepWarnDegrees)
    report.problems.push_back({false,
                               "the rotor turns " + checkNumber(perStep) +
                                   " degrees per time step (time_step " + checkNumber(c.settings.timeStep) +
                                   (map.rpm == Similarity::kPluginRpm ? "" : speed) + "), more than " +
                                   checkNumber(kStepWarnDegrees) + ": the vanes are followed coarsely",
                               1,
                               {}});
}

// The profile on its own, and against the case's static surfaces where it has some.
void checkProfile(const Case& c, CheckReport& report) {
  const SurfaceMesh& m = c.mesh;
  double staticReach = 0.0;
  // Picks whatever the plug-in does not move, so rotating boundaries count as well. With none of
  // either, staticReach stays 0.
  const std::vector<char> onStatic = verticesOf(m, [](const Boundary& b) { return !b.moving; });
  for (std::size_t v = 0; v < onStatic.size(); ++v)
    if (onStatic[v]) staticReach = std::max(staticReach, std::hypot(m.points[v].x, m.points[v].y));
  checkProfileRows(c.profile, c.similarity(), staticReach, machine::kProfileFile, report);
}

// Whether the field can give loads that are numbers at all: its largest value anywhere the surfaces can be
// (they turn about the axis, and the vanes slide out to the stator) over all of their area, in the plug-in's
// units, where the loads are summed, and in SI, where they are answered.
void checkLoads(const Case& c, CheckReport& report) {
  const SurfaceMesh& m = c.mesh;
  double area = 0.0, reach = 0.0, height = 0.0;
  // Half the length of the cross product of two edges is the triangle's area.
  for (const auto& t : m.facets)
    area += 0.5 * glm::length(glm::cross(m.points[t[1]] - m.points[t[0]], m.points[t[2]] - m.points[t[0]]));
  for (const glm::dvec3& p : m.points) {
    reach = std::max(reach, std::hypot(p.x, p.y));
    height = std::max(height, std::abs(p.z));
  }
  // Radii that overflow are the profile check's to report.
  for (double r : c.profile.r)
    if (std::abs(r) <= kProfileOverflow * machine::kReferenceRadius) reach = std::max(reach, std::abs(r));

  const FieldSettings& f = c.settings.field;
  const Similarity& map = c.similarity();
  double largest = 0.0;
  std::string keys;
  if (f.kind == FieldSettings::Kind::Chambers) {
    // The larger magnitude of the two settings, since a large negative value loads the surfaces as
    // much as a positive one.
    largest = std::max(std::abs(f.suction), std::abs(f.discharge));
    keys = "field.suction, field.discharge";
  } else {
    const glm::dvec3 g = map.gradientToPlugin(f.gradient);
    // An upper bound for a linear field. The x and y parts are taken together by their length,
    // because a turning surface can come to lie right along the gradient. With reference 100,
    // gradient (3, 4, 2), reach 10 and height 5 this is 100 + 5 * 10 + 2 * 5 = 160.
    largest = std::abs(f.reference) + std::hypot(g.x, g.y) * reach + std::abs(g.z) * height;
    keys = "field.reference, field.gradient";
  }
  const double metres = map.lengthScaleMetres();
  const double force = largest * area, torque = force * reach;
  // An area scales with the square of the length unit and a torque with its cube. At 0.001 m per
  // unit, a force of 1e6 becomes 1 N, and with a reach of 50 the torque becomes 0.05 N m.
  const double newtons = force * metres * metres, newtonMetres = newtons * reach * metres;
  bool finite = true;
  // The headroom is multiplied in before the test: a load of 1e302 becomes 1e308 and passes, while
  // 1e303 overflows to infinity and fails. A load that is not a number fails too.
  for (double load : {force, torque, newtons, newtonMetres})
    finite = finite && std::isfinite(kLoadHeadroom * load);
  if (finite) return;
  report.problems.push_back({true,
                             "the field cannot give loads that are finite numbers: values up to " +
                                 checkNumber(largest) + " (settings.json " + keys + ") on surfaces of area " +
                                 checkNumber(area) + " reaching radius " + checkNumber(reach) +
                                 " (plug-in length units) give forces up to " + checkNumber(newtons) +
                                 " N and torques up to " + checkNumber(newtonMetres) +
                                 " N m, beyond the range of a double (less a factor " +
                                 checkNumber(kLoadHeadroom) + " for the sums on the way)",
                             1,
                             {}});
}

}  // namespace

// No check's findings keep a later one from running, so one report shows them all. The order of
// the calls is the order in which the problems are listed.
CheckReport checkCase(const Case& c) {
  CheckReport report;
  checkSettings(c, report);
  checkMesh(c, report);
  checkMachine(c, report);
  checkProfile(c, report);
  checkLoads(c, report);
  return report;
}

void printProblems(std::ostream& out, const CheckReport& report) {
  for (const Problem& p : report.problems) {
    out << "  " << (p.error ? "error" : "warning") << ": " << p.what << ": " << p.count << "\n";
    for (const std::string& e : p.examples) out << "      " << e << "\n";
    // Examples may be fewer than the count: 12 found with 5 examples kept ends in "and 7 more".
    // Problems without examples skip this line, as their text says it all.
    if (p.count > p.examples.size() && !p.examples.empty())
      out << "      and " << p.count - p.examples.size() << " more\n";
  }
}

MeshCounts meshCounts(const SurfaceMesh& m) {
  // Filled by position, so the values must follow the order of the fields in MeshCounts; the two
  // zeros are the moving boundaries and moving vertices counted below.
  MeshCounts counts{m.boundaries.size(), 0, 0, m.points.size(), m.facets.size()};
  for (const Boundary& b : m.boundaries)
    if (b.moving) ++counts.moving;
  // Counting marks rather than facet corners makes a vertex shared by several facets or moving
  // boundaries count once.
  const std::vector<char> seen = verticesOf(m, isMoving);
  counts.movingVertices = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), 1));
  return counts;
}

void printReport(std::ostream& out, const Case& c, const CheckReport& report) {
  printReport(out, c, meshCounts(c.mesh), report);
}

// Takes the mesh's figures from m and does not read c.mesh itself, so it suits a caller that
// counted the mesh earlier.
void printReport(std::ostream& out, const Case& c, const MeshCounts& m, const CheckReport& report) {
  out << "Case " << c.root.string() << "\n";
  out << "  " << c.meshName << ": " << m.boundaries << " boundaries (" << m.moving << " moving, "
      << m.movingVertices << " moving vertices), " << m.vertices << " vertices, " << m.facets << " facets\n";
  // Also keeps the dereferences below valid, as an empty profile has no first row and no minimum.
  // Theta is given from the first to the last row, r as its true smallest and largest.
  if (c.profile.theta.size() >= 2) {
    const auto [rMin, rMax] = std::minmax_element(c.profile.r.begin(), c.profile.r.end());
    out << "  " << machine::kProfileFile << ": " << c.profile.theta.size() << " rows, theta "
        << checkNumber(c.profile.theta.front(), 7) << " to " << checkNumber(c.profile.theta.back(), 7)
        << " rad, r " << checkNumber(*rMin, 7) << " to " << checkNumber(*rMax, 7) << "\n";
  }
  out << "  " << kSettingsFile << ": " << c.settings.steps << " steps of " << checkNumber(c.settings.timeStep)
      << ", field \"" << c.settings.field.name << "\"\n";
  const Similarity& map = c.similarity();
  out << "  machine: " << map.text() << "\n";
  if (!map.identity())
    out << "  (the checks compare the case with the plug-in's machine in the plug-in's frame: the lengths "
           "they quote are in plug-in length units, 1 = "
        << checkNumber(map.scale, 7) << " " << unitName(map.unit) << ", their angles counter-clockwise"
        << (map.mirrored() ? ", the case mirrored (y to -y)" : "") << ")\n";

  printProblems(out, report);
  // Counts kinds of problem, not occurrences: one error entry covering 40 vertices is 1 error
  // here. Whatever is not an error counts as a warning, and warnings alone leave the case able to
  // run.
  const std::size_t errors = report.errors(), warnings = report.problems.size() - errors;
  if (errors > 0)
    out << "The case cannot run: " << errors << " error(s), " << warnings << " warning(s).\n";
  else if (warnings > 0)
    out << "The case can run, with " << warnings << " warning(s).\n";
  else
    out << "The case can run: no problems found.\n";
}
