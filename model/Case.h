// A case folder:
//   CASE/case_profile.csv   the stator profile, in the case's unit and frame
//   CASE/mesh.ply           the surface mesh as generate writes it: binary PLY, a comment per boundary
//                           (PlyMesh.h)
//   CASE/mesh.stl           or instead: ASCII STL, one named solid per boundary, or binary STL, one boundary
//   CASE/settings.json      time step, steps, moving boundaries, field, the case's units (Similarity.h)
//   CASE/run/case_profile.csv   the profile in the plug-in's frame, which the plug-in reads as
//                           "../../case_profile.csv" (written by the run)
//   CASE/run/ranks/rank-<r>/    each process's working directory (made by the run)
//   CASE/output/            frames, collection, vane table, picture (made by a run that completes)
//   CASE/output.partial-<pid>/  the same, of a run under way or one that never completed
//   CASE/.fsi-host.lock     locked by the run under way, or by the command writing the case
//   CASE/.fsi-host-incomplete  stands while generate puts the case's files in place
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/Profile.h"
#include "model/Sectors.h"
#include "model/Settings.h"
#include "model/Similarity.h"
#include "model/StlMesh.h"

// A case as fsi-host works on it: in the plug-in's frame. The files are in the case's own unit and frame;
// loadCase maps them onto the plug-in's machine with the settings' similarity, and every output maps back.
struct Case {
  std::filesystem::path root;  // absolute
  Settings settings;           // as the file says: the time step in seconds
  // In the plug-in's frame: its vertices mapped, and for a mirrored machine each facet's corners in the
  // other order, so that its normal by corner order faces the way the case drew it. Boundaries marked moving
  // as the settings say.
  SurfaceMesh mesh;
  Profile profile;  // in the plug-in's frame: radii in its length unit, angles counter-clockwise
  std::vector<std::string> unmatchedMoving;    // moving patterns that name no boundary
  std::vector<std::string> unmatchedRotating;  // rotating patterns that name no boundary
  std::string meshName = "mesh.stl";           // the mesh's file as messages name it

  const Similarity& similarity() const { return settings.similarity; }
  // The time step as the plug-in counts time.
  double pluginTimeStep() const { return similarity().pluginTime(settings.timeStep); }

  std::filesystem::path outputDir() const { return root / "output"; }
  // Each rank's working directory, two levels below the folder that holds the plug-in's profile.
  std::filesystem::path runDir(int rank) const {
    return root / "run" / "ranks" / ("rank-" + std::to_string(rank));
  }
  std::filesystem::path pluginProfilePath() const { return root / "run" / machine::kProfileFile; }
};

inline constexpr const char* kMeshFile = "mesh.stl";
inline constexpr const char* kPlyMeshFile = "mesh.ply";
inline constexpr const char* kSettingsFile = "settings.json";

// Reads the three files, the mesh from mesh.ply or mesh.stl. Throws std::runtime_error for a missing folder,
// one whose case is incomplete, a missing settings file, a case with no mesh or with both (which of them the
// case means only its author knows), and for files that cannot be parsed, and for a folder, named pipe or
// device in the place of any of the three; a missing or odd profile is left to the checks.
// Without the mesh (withMesh false) the case has no boundaries: a rank under MPI that is sent its share.
Case loadCase(const std::filesystem::path& root, bool withMesh = true);

// Writes the case's profile as the plug-in must see it to `path`: the case's own file where the map is the
// identity (the bytes the plug-in has always read), else the table in the plug-in's frame at full precision.
// Written to a file of its own and renamed into place, so that processes writing the same path at once each
// leave it whole. Throws std::runtime_error when it cannot be written.
void writePluginProfile(const Case& c, const std::filesystem::path& path);
