#include "model/Case.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "model/CaseFolder.h"
#include "model/PlyMesh.h"
#include "model/Sectors.h"

namespace {

// The case's one mesh: mesh.ply, as generate writes it, or mesh.stl, a case's of before or of a CAD tool.
SurfaceMesh readCaseMesh(Case& c) {
  const std::filesystem::path ply = c.root / kPlyMeshFile, stl = c.root / kMeshFile;
  const bool hasPly = std::filesystem::exists(std::filesystem::symlink_status(ply));
  const bool hasStl = std::filesystem::exists(std::filesystem::symlink_status(stl));
  if (hasPly && hasStl)
    throw std::runtime_error(c.root.string() + ": holds two meshes, " + kPlyMeshFile + " and " + kMeshFile +
                             "; remove the one that is not the case's (fsi-host generate writes " +
                             kPlyMeshFile + ")");
  if (hasPly) {
    c.meshName = kPlyMeshFile;
    return readPly(ply);
  }
  c.meshName = kMeshFile;
  if (!hasStl)
    throw std::runtime_error(c.root.string() + ": holds no mesh: neither " + kPlyMeshFile +
                             " (binary PLY, as fsi-host generate writes it) nor " + kMeshFile + " (STL)");
  return readStl(stl);
}

}  // namespace

Case loadCase(const std::filesystem::path& root, bool withMesh) {
  Case c;
  c.root = std::filesystem::absolute(root).lexically_normal();
  if (!std::filesystem::is_directory(c.root))
    throw std::runtime_error(root.string() + ": no such case folder");
  if (std::filesystem::exists(std::filesystem::symlink_status(c.root / kIncompleteCase)))
    throw std::runtime_error(root.string() +
                             ": holds a case whose writing did not complete (fsi-host generate stopped while "
                             "putting its files in place); generate it again");
  c.settings = readSettings(c.root / kSettingsFile);
  if (withMesh) c.mesh = readCaseMesh(c);
  c.profile = readProfile(c.root / machine::kProfileFile);
  const Similarity& map = c.similarity();
  if (!map.identity()) {
    for (glm::dvec3& p : c.mesh.points) p = map.toPlugin(p);
    // A reflection turns a surface inside out: the corners swapped keep its normal facing as drawn.
    if (map.mirrored())
      for (auto& f : c.mesh.facets) std::swap(f[1], f[2]);
    c.profile = profileToPlugin(c.profile, map);
  }

  for (const std::string& pattern : c.settings.moving) {
    bool matched = false;
    for (Boundary& b : c.mesh.boundaries)
      if (fnmatch(pattern.c_str(), b.name.c_str(), 0) == 0) b.moving = matched = true;
    if (!matched) c.unmatchedMoving.push_back(pattern);
  }
  for (const std::string& pattern : c.settings.rotating) {
    bool matched = false;
    for (Boundary& b : c.mesh.boundaries)
      if (fnmatch(pattern.c_str(), b.name.c_str(), 0) == 0) b.rotating = matched = true;
    if (!matched) c.unmatchedRotating.push_back(pattern);
  }
  return c;
}

void writePluginProfile(const Case& c, const std::filesystem::path& path) {
  const auto temporary =
      path.parent_path() / (path.filename().string() + ".tmp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path.parent_path());
  // Whatever an earlier process of this ID left under the name, a link among them, goes first: the file is
  // written afresh, never through a link, and the rename replaces a link at path itself.
  std::filesystem::remove_all(temporary);
  if (c.similarity().identity()) {
    std::filesystem::copy_file(c.root / machine::kProfileFile, temporary);
  } else {
    writeProfile(temporary, c.profile);
  }
  std::filesystem::rename(temporary, path);
}
