// What a run leaves in CASE/output/ for a person to look at (written into CASE/output.partial-<pid>/ and
// moved into place when the run completes), besides the frames (Frames.h) and the loads (run/FacetLoads.h):
//   vanes.csv             per step the rotor angle and, per vane, tip radius, contour radius, clearance
//                         (the smallest gap of its vertices to the stator), offset (its slide along its
//                         axis), and from the profile its velocity, acceleration, pressure angle and sliding
//                         speed
//   vanes.svg             the stator contour with the vane tip tracks, and the offsets over the run
//   summary.json          the run's answers in SI: the map onto the plug-in's machine, displacement, flow,
//                         torque, shaft power, smallest gap
// The tables are in SI in the case's frame, each column's unit in brackets in its header.
// and, for a case generated from a machine (its settings have one):
//   vanes.csv's contact   after the columns above, per vane where its rounded tip really meets the stator
//                         (design/TipContact.h): across the tip, the gap, the pressure angle
//   chambers.csv          per step each chamber's volume, rate of change and port, and the delivery flow
//   revolution.csv        one revolution finely sampled: the chamber volumes and the delivery flow
//   chambers.svg          the chamber volumes and the delivery flow over a revolution, the torque over the
//   run
//   vanes.csv's forces    after those, per vane its force balance from the field's loads (VaneDynamics.h)
//   tips.svg              the vanes' tip forces over the run, where they would leave the stator marked
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/design/Analysis.h"
#include "host/output/Samples.h"
#include "host/output/Track.h"
#include "host/output/VaneDynamics.h"
#include "model/Case.h"
#include "model/Sectors.h"

std::array<VaneTip, machine::kVaneCount> findVaneTips(const SurfaceMesh& mesh);

// What the outputs take from the whole mesh, found before a run lets the mesh go: the vanes' tips and bodies.
struct VaneFacts {
  std::array<VaneTip, machine::kVaneCount> tips;
  VaneBodies bodies;
};
VaneFacts vaneFacts(const SurfaceMesh& mesh);

// What one rank sees of the vanes at a step, merged over the ranks on rank 0: per vane the smallest gap of
// its vertices to the stator and the tip where the rank holds it, and the moving vertices that cannot be
// where the plug-in put them.
struct VaneMeasure {
  static constexpr std::size_t kNoVertex = std::numeric_limits<std::size_t>::max();
  std::array<double, machine::kVaneCount> clearance;  // NaN: none of the vane's vertices seen
  std::array<bool, machine::kVaneCount> tipSeen{};
  std::array<glm::dvec3, machine::kVaneCount> tip{};
  std::size_t notFinite = 0, outside = 0;
  std::size_t first = kNoVertex;  // the lowest ID of an offending vertex (IDs ascend with case positions)
  glm::dvec3 firstAt{0.0};
  double firstGap = 0.0;

  VaneMeasure() { clearance.fill(std::numeric_limits<double>::quiet_NaN()); }
  void merge(const VaneMeasure& other);
  // As numbers for a gather, kPacked of them.
  static constexpr std::size_t kPacked = 5 * machine::kVaneCount + 7;
  void pack(std::vector<double>& out) const;
  static VaneMeasure unpack(const double* in);
};

// A step's load that is not a number is no answer, and ends the run: throw std::runtime_error, "step S, time
// T: the load on boundary NAME is not a finite number (force X, Y, Z N, torque Q N m); the run is stopped",
// unless the force and the torque are finite. Time in seconds, the load in N and N m.
void requireFiniteLoad(long step, double seconds, const std::string& boundary, const glm::dvec3& force,
                       double torque);
// The same for the rotor torque of a step, or over the run (step -1).
void requireFiniteRotorTorque(long step, double seconds, double torque);

// A moving vertex the gauge measures: its case position, its ID and where the mesh has it.
struct GaugedVertex {
  std::size_t position = 0;
  unsigned long id = 0;
  glm::dvec3 rest{0.0};
};

// Measures the vanes of the moving vertices it is given (ascending), against the case's profile.
class VaneGauge {
 public:
  VaneGauge(const Case& c, const std::array<VaneTip, machine::kVaneCount>& tips,
            const std::vector<GaugedVertex>& vertices);
  // at(i): where the gauge's i-th vertex is now.
  VaneMeasure measure(const std::function<glm::dvec3(std::size_t)>& at) const;

 private:
  const Case& case_;
  std::vector<unsigned long> ids_;
  std::vector<int> vane_;   // the plug-in's vane of each, or -1
  std::vector<int> tipOf_;  // the vane whose tip each is, or -1
};

class RunOutputs {
 public:
  // Writes into a new folder dir, beginning with the static surfaces. The vanes from the case's mesh, or as
  // vaneFacts found them in it.
  RunOutputs(const Case& c, const std::filesystem::path& dir);
  RunOutputs(const Case& c, const std::filesystem::path& dir, const VaneFacts& vanes);

  // The vanes at this step as the ranks measured them. Throws std::runtime_error, after writing the step's
  // row, when a moving vertex is not finite or lies outside the stator: what the plug-in returned cannot be a
  // position of the machine; or else when a chamber's answer (its volume, its rate, the delivery flow) is not
  // a finite number.
  // With the step's loads, a generated machine's vanes get their force balance too.
  void record(long step, double time, const VaneMeasure& vanes, const StepLoads* loads = nullptr);
  // The same from every case vertex (of the case's mesh), the moving ones where the plug-in put them at this
  // step.
  void record(long step, double time, const std::vector<glm::dvec3>& positions);
  // The rotor torque at a step, for the chamber picture; steps in order.
  void recordTorque(long step, double angle, double torque);
  // Ends the tables and writes the pictures.
  void finish();
  // Puts the finished outputs in the place of dir (the case's output folder), replacing what was there.
  void moveTo(const std::filesystem::path& dir);

  std::filesystem::path tablePath() const { return dir_ / "vanes.csv"; }
  std::filesystem::path picturePath() const { return dir_ / "vanes.svg"; }
  // Only for a case generated from a machine.
  bool hasChambers() const { return analysis_.has_value(); }
  std::filesystem::path chamberTablePath() const { return dir_ / "chambers.csv"; }
  std::filesystem::path revolutionPath() const { return dir_ / "revolution.csv"; }
  std::filesystem::path chamberPicturePath() const { return dir_ / "chambers.svg"; }
  std::filesystem::path tipPicturePath() const { return dir_ / "tips.svg"; }
  bool writesTables() const { return case_.settings.tables; }
  bool writesPictures() const { return case_.settings.pictures; }
  // Over all vanes and steps; NaN when no vane has a tip.
  double minClearance() const { return ranges_.leastClearance; }
  double maxClearance() const { return ranges_.mostClearance; }
  // The machine's answers for the end of a run, one line each: the displacement per revolution, the mean
  // delivery flow and its ripple, the smallest gap of a vane vertex to the stator over the run.
  std::vector<std::string> summary() const;
  // The run's answers in SI (summary.json), with the mean rotor torque over the run in N m about +z of the
  // case's frame: null where the case cannot tell them (no machine, no vane).
  void writeSummary(double meanTorque) const;
  std::filesystem::path summaryPath() const { return dir_ / "summary.json"; }

 private:
  void recordChambers(long step, double time, const MachineState& state);

  const Case& case_;
  std::filesystem::path dir_;
  std::array<VaneTip, machine::kVaneCount> tips_;
  std::ofstream table_;
  BoundedTrack<RunSample> track_;
  ProfileCurve curve_;
  std::optional<MachineAnalysis> analysis_;
  std::optional<Revolution> revolution_;
  std::optional<VaneDynamics> dynamics_;
  std::ofstream chambers_;
  BoundedTrack<TorqueSample> torque_;
  RunRanges ranges_;
  int leastClearanceVane_ = 0;
  long leastClearanceStep_ = 0;
};
