#include "Demo.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "Case.h"
#include "Machine.h"
#include "Mesh.h"
#include "Plugin.h"
#include "Profile.h"
#include "Settings.h"

namespace {

constexpr double kLength = 0.5;    // axial extent of every surface
constexpr int kLayers = 4;         // facet rows along the axis
constexpr double kVaneRoot = 1.0;  // inner edge of each vane, inside the hub
constexpr int kVaneStations = 8;   // facet columns from the vane's root to its tip
constexpr double kHubRadius = 1.2;
constexpr int kHubSegments = 72;
constexpr int kStatorSegments = 360;

struct Grid {
  std::vector<glm::dvec3> points;
  std::vector<std::array<std::size_t, 3>> facets;
};

// columns + 1 by kLayers + 1 points from at(column, z); each quad as two triangles. closed: the last column
// joins the first (a ring).
template <typename At>
Grid grid(int columns, bool closed, At at) {
  Grid g;
  const int stored = closed ? columns : columns + 1;
  for (int c = 0; c < stored; ++c)
    for (int j = 0; j <= kLayers; ++j) g.points.push_back(at(c, kLength * j / kLayers));
  const auto index = [&](int c, int j) { return static_cast<std::size_t>((c % stored) * (kLayers + 1) + j); };
  for (int c = 0; c < columns; ++c)
    for (int j = 0; j < kLayers; ++j) {
      g.facets.push_back({index(c, j), index(c + 1, j), index(c + 1, j + 1)});
      g.facets.push_back({index(c, j), index(c + 1, j + 1), index(c, j + 1)});
    }
  return g;
}

void putSolid(std::ostream& out, const std::string& name, const Grid& g) {
  writeStlSolid(out, name, g.points, g.facets);
}

}  // namespace

void writeDemoCase(const std::filesystem::path& dir, long steps, bool overwrite) {
  if (!overwrite) {
    std::string found;
    for (const char* name : {machine::kProfileFile, kMeshFile, kSettingsFile})
      if (std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
        found += (found.empty() ? "" : ", ") + std::string(name);
    if (!found.empty())
      throw std::runtime_error(dir.string() + ": already holds a case (" + found +
                               "); not replaced. Give --overwrite to replace it with the demo, or run it "
                               "with \"fsi-host run " +
                               dir.string() + "\"");
  }
  std::filesystem::create_directories(dir);
  const auto profilePath = dir / machine::kProfileFile;
  std::filesystem::copy_file(sampleProfilePath(), profilePath,
                             std::filesystem::copy_options::overwrite_existing);
  const Profile profile = readProfile(profilePath);
  if (profile.theta.size() < 2)
    throw std::runtime_error(sampleProfilePath().string() + ": not a stator profile");

  std::ofstream mesh(dir / kMeshFile);
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double angle = k * machine::kVanePitch;
    const double ux = std::cos(angle), uy = std::sin(angle);
    // The last station is the reference radius itself, not a sum of steps that might miss it.
    putSolid(mesh, "vane" + std::to_string(k), grid(kVaneStations, false, [&](int c, double z) {
               const double r = c == kVaneStations
                                    ? machine::kReferenceRadius
                                    : kVaneRoot + (machine::kReferenceRadius - kVaneRoot) * c / kVaneStations;
               return glm::dvec3(r * ux, r * uy, z);
             }));
  }
  putSolid(mesh, "hub", grid(kHubSegments, true, [](int c, double z) {
             const double theta = machine::kFullTurn * c / kHubSegments;
             return glm::dvec3(kHubRadius * std::cos(theta), kHubRadius * std::sin(theta), z);
           }));
  // Walked clockwise, so that the stator's facets face inward, towards the rotor.
  putSolid(mesh, "stator", grid(kStatorSegments, true, [&](int c, double z) {
             const double theta = machine::kFullTurn * (kStatorSegments - c) / kStatorSegments;
             const double r = profile.radius(theta);
             return glm::dvec3(r * std::cos(theta), r * std::sin(theta), z);
           }));
  mesh.close();
  if (!mesh) throw std::runtime_error((dir / kMeshFile).string() + ": cannot be written");

  Settings s;
  // One revolution in all, whatever the number of steps.
  s.timeStep =
      machine::kFullTurn / machine::kRotorSpeed / static_cast<double>(steps > 0 ? steps : kDemoSteps);
  s.steps = steps;
  s.moving = {"vane*"};
  s.field.reference = 101325.0;
  s.field.gradient = {2000.0, -1000.0, 0.0};
  std::ofstream settings(dir / kSettingsFile);
  settings << settingsText(s);
  settings.close();
  if (!settings) throw std::runtime_error((dir / kSettingsFile).string() + ": cannot be written");
}
