// The vanes as bodies over a run of a generated machine: each step each vane's force balance
// (design/VaneBalance.h) from the field's loads on it, in SI, and over the run where the tips would leave
// the stator, how hard they press and what friction takes from the shaft.
//   vanes.csv   per vane, after every other column: the tip's normal force, the leading and the trailing
//               slot reaction, the friction power
//   tips.svg    each vane's tip force over the run, its lift-off marked
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/design/Analysis.h"
#include "host/design/VaneBalance.h"
#include "host/output/Track.h"
#include "model/Case.h"

// The field's loads of one step as the run took them, in the plug-in's frame and units: by boundary in the
// case's order the force (x, y, z) and its torque about the rotor axis (w); and the field at a point, for
// the level it puts on a vane's root face.
struct StepLoads {
  std::vector<glm::dvec4> boundaries;
  std::function<double(const glm::dvec3&)> field;
};

// The rotor angle ranges, in the case's degrees, over which a vane's tip force stays negative: from the
// first step of each such run of steps to its last.
using AngleRanges = std::vector<std::pair<double, double>>;

// A vane as a body, from its closed surfaces in the case's mesh.
struct VaneBody {
  bool present = false;
  double volume = 0.0;       // plug-in length cubed
  glm::dvec3 centroid{0.0};  // unmoved, plug-in frame
  std::vector<std::size_t> boundaries;
};
using VaneBodies = std::array<VaneBody, machine::kVaneCount>;

// Each vane's moving boundaries, those whose vertices lie in its sector, as one body.
VaneBodies vaneBodies(const SurfaceMesh& mesh);

class VaneDynamics {
 public:
  // The vanes' bodies from the case's mesh, or as vaneBodies found them in it.
  VaneDynamics(const Case& c, const MachineAnalysis& analysis);
  VaneDynamics(const Case& c, const MachineAnalysis& analysis, const VaneBodies& bodies);

  // The header's columns, each beginning with a comma.
  std::string header() const;
  // One step at `seconds` and rotor angle `angle` (radians, the plug-in's frame) with each vane's slide along
  // its axis (plug-in lengths; NaN where the vane has no tip): its columns, each beginning with a comma,
  // empty without loads.
  std::string record(long step, double seconds, double angle,
                     const std::array<double, machine::kVaneCount>& offsets, const StepLoads* loads);

  // Over the run: the summary's keys, the console's line, the picture.
  void addSummary(nlohmann::json& summary) const;
  std::string summaryLine() const;
  void writePicture(const std::filesystem::path& path) const;

  // Whether any step was balanced: a table written without loads has no answers.
  bool recorded() const { return any_; }
  const std::array<AngleRanges, machine::kVaneCount>& liftOff() const { return liftOff_; }

 private:
  struct TipSample {
    double angle = 0.0;  // degrees, the case's
    std::array<double, machine::kVaneCount> force{};
  };

  const Case& case_;
  const MachineAnalysis& analysis_;
  VaneBodies bodies_;
  double backPressure_ = 0.0;  // Pa, or NaN: the field's own level under the vane
  std::array<AngleRanges, machine::kVaneCount> liftOff_;
  std::array<bool, machine::kVaneCount> lifted_{};
  double lastAngle_ = 0.0;
  double peakTip_ = 0.0;
  bool any_ = false;
  // The time averages over the recorded steps, trapezoidal as the run's mean torque.
  TimeMean friction_, shaft_, frictionless_, indicated_, slide_;
  BoundedTrack<TipSample> track_;
};
