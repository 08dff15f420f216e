// The plug-in as a finite-volume solver's mesh motion drives it, with nothing of the solver in it: the
// solver side hands over its points, patches and pressures as plain arrays and gets back where the plug-in
// puts the vanes. The header is plain C++14 so that the solver's own headers and this one can meet in one
// translation unit; what is behind it is built with the rest of the project.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fsiFoam {

constexpr int kVanes = 6;
using Point = std::array<double, 3>;

struct DriverPatch {
  std::string name;
  std::string motion = "static";         // "vanes" (moved by the plug-in), "rotor" or "static"
  std::vector<std::vector<long>> faces;  // local point indices, each face pointing out of the fluid
};

struct DriverSetup {
  std::string plugin;    // the plug-in library; empty: the one built with this adapter
  std::string caseRoot;  // absolute; the plug-in reads the profile from caseRoot/run/case_profile.csv
  int rank = 0;
  double timeStep = 0.0;
  long steps = 0;
  std::string field = "p";
  std::vector<Point> points;       // this processor's points where the mesh starts
  std::vector<unsigned long> ids;  // the plug-in's vertex ID of each, the same on every processor
  std::vector<DriverPatch> patches;
  // Element by element, the largest of every processor's values, on every processor: the checks of the
  // mesh's vanes, which a processor holding part of a vane cannot make alone. Empty: one processor.
  std::function<void(std::vector<double>&)> combineMax;
};

// The plug-in's integral of the field over one registered boundary, as its report line gives it: this
// processor's share, in the plug-in's units, on the boundary as registered (the time-0 frame). reported is
// false when the plug-in printed no report for the boundary.
struct PatchIntegral {
  std::string name;
  Point value{};
  bool reported = false;
};

// Where a mesh was built: with the vane tips at the plug-in's reference radius, or where the plug-in puts
// them at time 0 (on the stator less the clearance).
enum class StartPosition { Reference, TimeZero };

// One vane's push as seen from one processor: measured at its registered point of the smallest vertex ID,
// so that processors agree on one value by taking the candidate of the smallest ID. id 0: no point here.
struct PushCandidate {
  unsigned long id = 0;
  double push = 0.0;
};

// What the mesh does apart from the vane points the plug-in moves.
class MeshMotion {
 public:
  virtual ~MeshMotion() = default;
  // Whether local point i takes the plug-in's position when the plug-in moves it.
  virtual bool followsPlugin(std::size_t i) const = 0;
  virtual Point at(std::size_t i, double alpha, const std::array<double, kVanes>& push) const = 0;
};

// Every point stays where it started; only the plug-in's points move. For trying the calling sequence on
// a block mesh of one's own (pointMotions none): a mesh of a machine tears at its first step.
class StillMotion : public MeshMotion {
 public:
  explicit StillMotion(std::vector<Point> points) : points_(std::move(points)) {}
  bool followsPlugin(std::size_t) const override { return true; }
  Point at(std::size_t i, double, const std::array<double, kVanes>&) const override { return points_[i]; }

 private:
  std::vector<Point> points_;
};

class VaneDriver;

// fsiVaneMotionCoeffs' pointMotions by default, the table `fsi-host openfoam` writes beside the mesh; and the
// word that asks for StillMotion instead.
constexpr const char* kPointMotionTable = "constant/fsiPointMotion";
constexpr const char* kNoPointMotions = "none";

// What moves the mesh beside the plug-in's points: StillMotion for kNoPointMotions, else the generated
// machine's own motion from the table `pointMotions` (relative to the case), the machine from the case's
// settings and the case's profile. Throws std::runtime_error for a missing, short or unreadable table, one
// whose rows do not put the driver's points where they are at the start, or a case without its machine.
std::unique_ptr<MeshMotion> meshMotion(const VaneDriver& driver, const std::string& pointMotions);
// The table's motion alone (meshMotion's for a table).
std::unique_ptr<MeshMotion> fluidMeshMotion(const VaneDriver& driver, const std::string& table);

class VaneDriver {
 public:
  // Opens the plug-in, configures it and registers the patches' surface (one boundary per patch, IDs from 1)
  // with the working directory at caseRoot/run/ranks/rank-N for that call. Throws std::runtime_error, and
  // before registering for a profile the plug-in cannot follow or vanes that do not fit its machine (another
  // unit, turned, tips at neither start position), with the checks of fsi-host's check.
  explicit VaneDriver(const DriverSetup& setup);
  ~VaneDriver();  // finalizes the plug-in
  VaneDriver(const VaneDriver&) = delete;
  VaneDriver& operator=(const VaneDriver&) = delete;

  // Per vane: the largest reach along its axis of this processor's registered points (-1e300: none here),
  // and the push the plug-in gives at time 0. The solver reduces them and calls setStart.
  const std::array<double, kVanes>& reach() const { return reach_; }
  const std::array<double, kVanes>& startPush() const { return startPush_; }
  // The start position the reaches point to (reach and push already reduced over processors).
  static StartPosition startOf(const std::array<double, kVanes>& reach,
                               const std::array<double, kVanes>& push);
  void setStart(StartPosition start) { start_ = start; }
  StartPosition start() const { return start_; }
  // Per vane over all processors, the push the mesh was built at: the plug-in's time-0 push for a mesh at
  // its time-0 position, 0 at the reference position.
  const std::array<double, kVanes>& builtPush() const { return builtPush_; }
  const DriverSetup& setup() const;

  // Every patch of the setup by name, in its order, whether or not any of its faces are on this processor.
  std::vector<std::string> patchNames() const;

  // The field at every local point, handed to the plug-in boundary by boundary; per boundary registered on
  // this processor, in registration order, the plug-in's integral as it printed it. Its report lines are
  // taken, never shown; anything else it prints goes on to standard output on processor 0.
  std::vector<PatchIntegral> setLoads(const std::vector<double>& values);
  // The plug-in's positions of the vane patches at the time; per vane, this processor's push candidate.
  std::array<PushCandidate, kVanes> move(double time);
  // Every local point: the plug-in's position (the time-0 push taken out for a mesh that starts there) for
  // the points it moves and the motion follows, the motion's elsewhere.
  std::vector<Point> positions(double time, const std::array<double, kVanes>& push,
                               const MeshMotion& motion) const;
  // Seconds spent inside the plug-in since the last call.
  double takePluginSeconds();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::array<double, kVanes> reach_{};
  std::array<double, kVanes> startPush_{};
  std::array<double, kVanes> builtPush_{};
  StartPosition start_ = StartPosition::Reference;
};

}  // namespace fsiFoam
