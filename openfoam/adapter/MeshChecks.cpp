/*
 * Turns a case that does not fit into a std::runtime_error before any point is moved. The profile,
 * shape and tip checks collect problems in a CheckReport through shared check functions and throw
 * the first that counts; the motion table is compared here point by point. The VaneDriver
 * constructor runs the shape check before the mesh is registered, since it needs only the mesh,
 * and the tip check after the time-0 positions have been fetched and combined. The table check
 * comes last, when the motion is built from the pushes found there.
 */
#include "openfoam/adapter/MeshChecks.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "model/Case.h"
#include "model/MachineChecks.h"
#include "model/Profile.h"
#include "model/Settings.h"
#include "model/Similarity.h"
#include "openfoam/motion/FluidMesh.h"

namespace fsiFoam {

namespace {

// Marks a vane without points. It is low enough that a real extent from another processor wins the
// maximum. It is compared exactly, so it has to equal kNone in VaneDriver.cpp, which arrives here
// in `reach`.
constexpr double kAbsent = -1e300;
constexpr std::size_t kElsewhere = std::numeric_limits<std::size_t>::max();

// Where the case can be made again in a shape the adapter moves.
const char* const kRemedy =
    "write the case again with `fsi-host openfoam DIR`, or bring the mesh onto the plug-in's machine "
    "(lengths "
    "in its unit, vane 0 on the +x axis)";

std::string text(const std::array<double, 3>& p) {
  std::ostringstream s;
  // The default six digits could print two points alike although they differ by more than the
  // table tolerance.
  s.precision(10);
  s << '(' << p[0] << ", " << p[1] << ", " << p[2] << ')';
  return s.str();
}

// A problem as one sentence: what, its first examples, how many more.
std::string sentence(const Problem& p) {
  std::string s = p.what;
  for (std::size_t i = 0; i < p.examples.size(); ++i) s += (i == 0 ? ": " : "; ") + p.examples[i];
  // The count can exceed the examples kept: 10 problems with 3 examples end in "; and 7 more".
  // Without examples the tail is left out.
  if (p.count > p.examples.size() && !p.examples.empty())
    s += "; and " + std::to_string(p.count - p.examples.size()) + " more";
  return s;
}

}  // namespace

void checkCaseProfile(const std::string& caseRoot) {
  const std::filesystem::path root(caseRoot);
  const std::filesystem::path file = root / machine::kProfileFile;
  const std::string advice =
      ": the plug-in reads the stator's contour from it at registration. Put the machine's profile there "
      "(a header line, then rows theta,r over one turn, theta in radians, r in the case's unit), as "
      "`fsi-host openfoam` writes it";
  Profile profile;
  try {
    profile = readProfile(file);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("fsiVaneMotion: the stator profile cannot be read: " + std::string(e.what()) +
                             advice);
  }
  // A missing file shows in this flag, apart from the read failures caught above.
  if (!profile.found)
    throw std::runtime_error("fsiVaneMotion: the stator profile " + file.string() + " is missing" + advice);
  // The table as the plug-in will see it: in its own frame, through the case's map.
  Similarity map;
  if (std::filesystem::exists(root / kSettingsFile)) map = readSettings(root / kSettingsFile).similarity;
  const CheckReport report = checkProfileTable(profileToPlugin(profile, map), file.string());
  // Only problems marked as errors stop the run here, whereas the mesh checks below throw on
  // whatever is reported.
  for (const Problem& p : report.problems)
    if (p.error) throw std::runtime_error("fsiVaneMotion: " + sentence(p) + advice);
}

void checkVaneShapes(const Points& points, const std::vector<unsigned long>& ids,
                     const std::vector<int>& vaneOf, const CombineMax& combineMax) {
  double reach = 0.0;
  // Distance from the z axis over all points, not just the vanes'; a processor without points
  // contributes 0.
  for (const auto& p : points) reach = std::max(reach, std::hypot(p[0], p[1]));
  VaneExtents local;
  for (std::size_t i = 0; i < vaneOf.size(); ++i)
    if (vaneOf[i] >= 0) addVaneVertex(local, {points[i][0], points[i][1], points[i][2]}, i);

  // The extents over all processors: a processor may hold only part of a vane, one flank of it, say.
  std::vector<double> all{reach};
  // Slot 0 is the reach and vane k fills slots 1+3k to 3+3k, absent or not, so the arrays line up
  // across processors. The smallest angle travels negated because only maxima are combined: -0.2
  // and -0.3 become 0.2 and 0.3, and the maximum 0.3 turns back into -0.3.
  for (const VaneExtent& e : local) {
    all.push_back(e.any ? e.outer : kAbsent);
    all.push_back(e.any ? e.maxAngle : kAbsent);
    all.push_back(e.any ? -e.minAngle : kAbsent);
  }
  if (combineMax) combineMax(all);
  VaneExtents vanes;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const VaneExtent& mine = local[k];
    VaneExtent& e = vanes[k];
    e.any = all[1 + 3 * k] != kAbsent;
    e.outer = all[1 + 3 * k];
    e.maxAngle = all[2 + 3 * k];
    e.minAngle = -all[3 + 3 * k];
    // The extreme points are named where this processor holds them.
    e.outerVertex = mine.any && mine.outer == e.outer ? mine.outerVertex : kElsewhere;
    // Exact equality works because a maximum is one of its inputs unchanged, and negating twice
    // loses nothing.
    e.maxVertex = mine.any && mine.maxAngle == e.maxAngle ? mine.maxVertex : kElsewhere;
    e.minVertex = mine.any && mine.minAngle == e.minAngle ? mine.minVertex : kElsewhere;
  }

  CheckReport units;
  // Judged on the combined reach, so every processor comes to the same verdict.
  checkMeshUnit(all[0], Similarity{}, "the mesh", units);
  for (const Problem& p : units.problems)
    throw std::runtime_error("fsiVaneMotion: " + sentence(p) +
                             ". The mesh is in another unit than the plug-in's machine: " + kRemedy);

  // The sentinel has to be caught before it indexes `ids` or `points`.
  const VertexName name = [&](std::size_t i) {
    return i == kElsewhere ? std::string() : "vertex " + std::to_string(ids[i]) + " at " + text(points[i]);
  };
  CheckReport axes;
  checkVaneAxes(vanes, name, axes);
  for (const Problem& p : axes.problems)
    throw std::runtime_error(
        "fsiVaneMotion: " + sentence(p) +
        ". The mesh is turned about the rotor axis, or its vanes are not the plug-in's: " + kRemedy);
}

void checkVaneTips(const Pushes& reach, const Pushes& push, bool timeZero) {
  VaneExtents vanes;
  Pushes tip{};
  for (int k = 0; k < machine::kVaneCount; ++k) {
    vanes[k].any = reach[k] != kAbsent;
    vanes[k].outer = reach[k];
    // With a push of 0.2, the tip is expected 0.2 beyond the reference radius at time 0, and at
    // that radius otherwise.
    tip[k] = machine::kReferenceRadius + (timeZero ? push[k] : 0.0);
  }
  CheckReport report;
  // This five-argument call goes to the shared check of the same name, not back into this
  // function. No vertex indices are known here, hence the empty VertexName.
  checkVaneTips(vanes, tip,
                timeZero ? "their time-0 position (the stator less the clearance)" : "the reference radius",
                timeZero ? std::string() : std::string(" ").append(checkNumber(machine::kReferenceRadius)),
                VertexName(), report);
  for (const Problem& p : report.problems)
    throw std::runtime_error(
        "fsiVaneMotion: " + sentence(p) +
        ". The mesh was built neither at the plug-in's reference position (tips at the reference radius " +
        checkNumber(machine::kReferenceRadius) +
        ") nor at its time-0 position (tips on the stator less the clearance): it is scaled, or its vanes "
        "are "
        "elsewhere; " +
        kRemedy);
}

void checkMotionTable(const Points& points, const std::vector<unsigned long>& ids,
                      const std::vector<PointMotion>& rows, const Pushes& startPush,
                      const MachineGeometry& machine, const Profile& profile, const std::string& table) {
  // `rows` and `ids` run parallel to `points`, one entry each; the first point that is off ends
  // the check.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const glm::dvec3 at = movedPoint(rows[i], 0.0, startPush, machine, profile);
    const std::array<double, 3>& p = points[i];
    const double off = std::hypot(at.x - p[0], at.y - p[1], at.z - p[2]);
    // Written so that a NaN distance fails the comparison and is reported, as infinity, rather
    // than skipped; testing for `off > kTableTolerance` instead would let it through.
    if (off <= kTableTolerance) continue;
    throw std::runtime_error("fsiVaneMotion: " + table + " was written for other points: vertex " +
                             std::to_string(ids[i]) + " of the mesh is at " + text(p) +
                             ", its row puts it at " + text({at.x, at.y, at.z}) + " at the start, " +
                             checkNumber(std::isfinite(off) ? off : std::numeric_limits<double>::infinity()) +
                             " away (more than " + checkNumber(kTableTolerance) +
                             "). The table belongs to the mesh `fsi-host openfoam` wrote with it: write the "
                             "case again rather than "
                             "copy a table from another mesh");
  }
}

}  // namespace fsiFoam
