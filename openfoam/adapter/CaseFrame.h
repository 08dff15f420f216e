// The case's frame and the plug-in's: a case describes the machine at its real size, speed and direction
// (in SI, its settings giving the map onto the plug-in's machine, as fsi-host's cases do), and the adapter
// hands the plug-in positions and times in the plug-in's frame and takes its positions back. Plain C++14,
// for the solver's side.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace fsiFoam {

using Vector = std::array<double, 3>;

class CaseFrame {
 public:
  // The map of the case's settings (caseRoot/settings.json), the identity for a case without them. Throws
  // std::runtime_error naming the file when it cannot be read.
  explicit CaseFrame(const std::string& caseRoot);
  ~CaseFrame();
  CaseFrame(const CaseFrame&) = delete;
  CaseFrame& operator=(const CaseFrame&) = delete;

  bool identity() const;
  // Positions and directions either way.
  Vector toPlugin(const Vector& p) const;
  Vector toCase(const Vector& p) const;
  double pluginTime(double seconds) const;
  // A length of the plug-in's in metres; a force of its integral (field unit times its length squared) in
  // the case's frame, in N for a field in Pa.
  double metres(double pluginLength) const;
  Vector newtons(const Vector& pluginForce) const;
  // The rotor's turn in the case's frame (radians, negative for a clockwise machine) for the plug-in's.
  double caseAngle(double pluginAngle) const;
  // Vane k's axis (the unit vector it slides along) in the case's frame, and the rotor's turn there, at the
  // plug-in's time.
  Vector vaneAxis(int k, double pluginTime) const;
  double rotorAngle(double pluginTime) const;
  // "unit m, 1500 rpm, ...", for the log.
  std::string text() const;

  // The stator profile the plug-in reads, mapped from the case's own (caseRoot/case_profile.csv, in the
  // case's unit and frame) into caseRoot/run/case_profile.csv, which the plug-in finds as
  // "../../case_profile.csv" from its working folder caseRoot/run/ranks/rank-N. Throws std::runtime_error
  // naming the case's file when it is missing or cannot be read.
  void writePluginProfile(const std::string& caseRoot, int rank) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For a compressor case (caseRoot/fsi-compressor.json): throws std::runtime_error, naming the fewest steps a
// revolution that run, when the time step (s) is longer than the flow along the stator can take. The stator's
// faces as point indices into the case's points (in the case's frame, m). Nothing for another case.
void refuseLongTimeStep(const std::string& caseRoot, double deltaT, const std::vector<Vector>& points,
                        const std::vector<std::vector<long>>& statorFaces);

}  // namespace fsiFoam
