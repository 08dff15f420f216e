// What a case's stator profile and vanes must be for the plug-in's fixed machine to move them: the checks
// fsi-host's `check` makes and the OpenFOAM adapter makes before its first step, so that both refuse the
// same tables and meshes for the same reasons.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <utility>
#include <vector>

#include "model/Profile.h"
#include "model/Sectors.h"
#include "model/Similarity.h"

struct Problem {
  bool error = true;  // false: a warning, the case can still run
  std::string what;   // what is wrong, without the count
  std::size_t count = 0;
  std::vector<std::string> examples;  // the first few
};

struct CheckReport {
  std::vector<Problem> problems;
  std::size_t errors() const;
  bool canRun() const { return errors() == 0; }
};

// A profile spans one full turn when its last abscissa lies this close to the first plus 2 pi.
inline constexpr double kTurnTolerance = 1e-6;
// The outermost vertices of a vane lie this close to the reference radius along the vane's axis, and its
// vertices' angular spread is centred on the axis to within this much sideways at that radius.
inline constexpr double kTipTolerance = 0.01 * machine::kClearance;
// Lengths (of the mesh or the profile) this many times the machine's size, or its fraction, are in another
// unit.
inline constexpr double kUnitRatio = 30.0;
// Neighbouring profile radii whose ratio exceeds this are a jump, not a contour.
inline constexpr double kProfileJump = 1.5;
// Profile radii beyond this many times the largest radius of the static surfaces lie outside the machine.
inline constexpr double kProfileReach = 1.5;
// Profile radii beyond this many times the reference radius have overflowed (a value read as the largest
// double, or a slip of many digits).
inline constexpr double kProfileOverflow = 1e6;
// A profile whose angles span this close to 360 is in degrees.
inline constexpr double kDegreesTolerance = 1.0;
// How many examples a problem lists.
inline constexpr std::size_t kExamples = 3;

// A number as the checks' messages print it.
std::string checkNumber(double v, int digits = 10);

// Collects one problem's instances, keeping the first few as examples.
class Tally {
 public:
  Tally(bool error, std::string what) : problem_{error, std::move(what), 0, {}} {}
  void add(const std::string& example) {
    if (problem_.count++ < kExamples) problem_.examples.push_back(example);
  }
  // For an instance among a million candidates: its example is written only when it is one of the first.
  template <std::invocable Example>
  void add(const Example& example) {
    if (problem_.count++ < kExamples) problem_.examples.push_back(example());
  }
  void into(CheckReport& report) const {
    if (problem_.count > 0) report.problems.push_back(problem_);
  }

 private:
  Problem problem_;
};

// Whether lengths `ratio` times the machine's are in another unit.
bool otherUnit(double ratio);

// The lengths' unit: `subject` ("mesh.stl", "the mesh") reaches radius `reach` in the plug-in's frame; far
// off the reference radius it is drawn in another unit. The map says how the case's lengths came there.
void checkMeshUnit(double reach, const Similarity& map, const std::string& subject, CheckReport& report);

// The profile on its own and, where staticReach > 0, against static surfaces reaching that radius: ascending,
// one turn in radians, outside the vanes' reach, finite, in the machine's unit, without jumps. file is the
// name its messages give the table.
void checkProfileRows(const Profile& profile, const Similarity& map, double staticReach,
                      const std::string& file, CheckReport& report);
// The same of a table on its own, in the plug-in's frame.
CheckReport checkProfileTable(const Profile& profile, const std::string& file);

// Per vane, along its axis (the direction of k * pitch) and across it: the outermost vertices and the
// angular spread of all of them. Vertices by their index in the caller's list.
struct VaneExtent {
  bool any = false;
  double outer = 0.0;
  std::size_t outerVertex = 0;
  double minAngle = 0.0, maxAngle = 0.0;
  std::size_t minVertex = 0, maxVertex = 0;
};
using VaneExtents = std::array<VaneExtent, machine::kVaneCount>;

// Adds a moving vertex to its vane's extent; a vertex in no sector or on the axis has none (the mesh check
// reports those).
void addVaneVertex(VaneExtents& extents, const glm::dvec3& p, std::size_t vertex);

// How the messages name a vertex of the caller's list: "" leaves it out.
using VertexName = std::function<std::string(std::size_t)>;

// Each vane's outermost vertices at `tip[k]` along its axis, within kTipTolerance; `where` says what that is
// ("the reference radius", "the time-0 position") for the messages, `detail` more of it for their heading.
void checkVaneTips(const VaneExtents& extents, const std::array<double, machine::kVaneCount>& tip,
                   const std::string& where, const std::string& detail, const VertexName& name,
                   CheckReport& report);
// Each vane's vertices centred on its axis: the middle of their polar angles on it.
void checkVaneAxes(const VaneExtents& extents, const VertexName& name, CheckReport& report);
