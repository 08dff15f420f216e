// What the field does to the surfaces: per boundary the force and the torque about the rotor axis on its
// moved facets, with the plug-in's own integral beside them as its report line gives it, and the rotor
// torque over the run.
//   loads.csv    per step and boundary: force, torque, and the plug-in's integral (empty where it printed
//   none) torque.csv   per step: the rotor torque, the sum over the moving and the rotating boundaries
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/PluginOutput.h"
#include "host/output/Track.h"
#include "model/StlMesh.h"

struct SurfaceLoad {
  glm::dvec3 force{0.0};
  double torque = 0.0;  // the z component about the origin: about the rotor axis, counter-clockwise positive
};

// Adds one facet's share. The corners go counter-clockwise seen from outside the solid, so that their
// right-hand normal n points out of it; v0..v2 are the field at them. The field presses on the solid:
// f = -n A mean(v), applied at the centroid: exact for a field linear over the facet. A run takes its loads
// through ExactLoads (ExactLoads.h), which keeps this rule where it is exact and integrates the chamber
// field's levels over the facets instead.
// Inline: a run calls it for every facet of the mesh every step.
inline void addFacetLoad(SurfaceLoad& load, const glm::dvec3& p0, const glm::dvec3& p1, const glm::dvec3& p2,
                         double v0, double v1, double v2) {
  // Half the cross product is n A, without the division that a facet of no area would turn into NaN.
  const glm::dvec3 nA = 0.5 * glm::cross(p1 - p0, p2 - p0);
  const glm::dvec3 f = -nA * ((v0 + v1 + v2) / 3.0);
  const glm::dvec3 c = (p0 + p1 + p2) / 3.0;
  load.force += f;
  load.torque += c.x * f.y - c.y * f.x;
}

// The load on a surface of facets by corner position, with the field by position.
SurfaceLoad surfaceLoad(const std::vector<glm::dvec3>& points,
                        const std::vector<std::array<std::size_t, 3>>& facets,
                        const std::vector<double>& values);

// A field for a CSV line: quoted, with its quotes doubled, when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

class LoadTables {
 public:
  // Writes into the folder dir, which exists; without write, only keeps the rotor torque's figures.
  LoadTables(const std::filesystem::path& dir, const SurfaceMesh& mesh, bool write = true);

  // One step: loads and reports by boundary in the mesh's order, a report where the plug-in printed one.
  // Time in seconds, the rotor angle in degrees, forces in N, torques in N m (the columns' units).
  // Returns the step's rotor torque. Throws std::runtime_error when a table cannot be written.
  double record(long step, double time, double rotorAngle, const std::vector<SurfaceLoad>& loads,
                const std::vector<std::optional<ReportLine>>& reports);
  void close();

  std::filesystem::path loadsPath() const { return dir_ / "loads.csv"; }
  std::filesystem::path torquePath() const { return dir_ / "torque.csv"; }
  // Of the last step recorded; 0 before any.
  double rotorTorque() const { return rotor_.last(); }
  // The time average over the run (trapezoidal over the recorded steps; the one value for a single step);
  // NaN before any step.
  double meanRotorTorque() const;

 private:
  std::filesystem::path dir_;
  const SurfaceMesh& mesh_;
  bool write_;
  std::ofstream loads_, torque_;
  TimeMean rotor_;  // the rotor's torque over the run
};
