#include "model/Case.h"

#include <fnmatch.h>

#include <stdexcept>

#include "model/CaseFolder.h"
#include "model/Sectors.h"

Case loadCase(const std::filesystem::path& root) {
  Case c;
  c.root = std::filesystem::absolute(root).lexically_normal();
  if (!std::filesystem::is_directory(c.root))
    throw std::runtime_error(root.string() + ": no such case folder");
  if (std::filesystem::exists(std::filesystem::symlink_status(c.root / kIncompleteCase)))
    throw std::runtime_error(root.string() +
                             ": holds a case whose writing did not complete (fsi-host generate stopped while "
                             "putting its files in place); generate it again");
  c.settings = readSettings(c.root / kSettingsFile);
  c.mesh = readStl(c.root / kMeshFile);
  c.profile = readProfile(c.root / machine::kProfileFile);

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
