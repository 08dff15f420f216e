/*
 * Finds the plug-in and the sample profile by trying a path relative to the running executable's
 * folder first, then falling back to a path fixed when the program was compiled.
 */
#include "host/Installation.h"

#include <system_error>

namespace {

std::filesystem::path executableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link yields an empty path, which makes installedOrBuilt go straight to the built
  // path.
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path installedOrBuilt(const char* installedRelative, const char* built) {
  const auto dir = executableDir();
  if (!dir.empty()) {
    const auto installed = (dir / installedRelative).lexically_normal();
    if (std::filesystem::exists(installed)) return installed;
  }
  return built;
}

}  // namespace

std::filesystem::path defaultPluginPath() {
  return installedOrBuilt(FSI_INSTALLED_PLUGIN, FSI_BUILD_PLUGIN);
}

std::filesystem::path sampleProfilePath() {
  return installedOrBuilt(FSI_INSTALLED_PROFILE, FSI_SOURCE_PROFILE);
}
