// A case folder:
//   CASE/case_profile.csv   the stator profile, which the plug-in reads as "../../case_profile.csv"
//   CASE/mesh.stl           ASCII STL, one named solid per boundary, or binary STL, one boundary
//   CASE/settings.json      time step, steps, moving boundaries, field
//   CASE/run/rank-<r>/      each process's working directory (made by the run)
//   CASE/output/            frames, collection, vane table, picture (made by a run that completes)
//   CASE/output.partial-<pid>/  the same, of a run under way or one that never completed
//   CASE/.fsi-host.lock     locked by the run under way
//   CASE/.fsi-host-incomplete  stands while generate puts the case's files in place
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/Profile.h"
#include "model/Settings.h"
#include "model/StlMesh.h"

struct Case {
  std::filesystem::path root;  // absolute
  Settings settings;
  SurfaceMesh mesh;  // boundaries marked moving as the settings say
  Profile profile;
  std::vector<std::string> unmatchedMoving;    // moving patterns that name no boundary
  std::vector<std::string> unmatchedRotating;  // rotating patterns that name no boundary

  std::filesystem::path outputDir() const { return root / "output"; }
  std::filesystem::path runDir(int rank) const { return root / "run" / ("rank-" + std::to_string(rank)); }
};

inline constexpr const char* kMeshFile = "mesh.stl";
inline constexpr const char* kSettingsFile = "settings.json";

// Reads the three files. Throws std::runtime_error for a missing folder, one whose case is incomplete, a
// missing settings or mesh file, and for files that cannot be parsed, and for a folder, named pipe or
// device in the place of any of the three; a missing or odd profile is left to the checks.
Case loadCase(const std::filesystem::path& root);
