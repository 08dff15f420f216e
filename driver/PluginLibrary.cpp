/*
 * Opens the plug-in at run time and binds its entry points by name, so that a missing one shows at
 * construction and not at its first call. The library stays open until the destructor, and the
 * bound pointers and the debug flag are valid only that long.
 */
#include "driver/PluginLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

template <typename F>
void resolve(void* handle, const std::filesystem::path& path, const char* name, F*& entry) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    // Closed here because the destructor does not run for an object whose constructor throws.
    dlclose(handle);
    throw std::runtime_error("the plug-in " + path.string() + " does not export the entry point " + name);
  }
  entry = reinterpret_cast<F*>(symbol);
}

}  // namespace

Plugin::Plugin(const std::filesystem::path& path) : path_(std::filesystem::absolute(path)) {
  // A path, never a bare name for the loader to search for. RTLD_LOCAL: the plug-in's symbols stay its own,
  // as in a solver that loads several plug-ins.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load the plug-in: " + std::string(dlerror()));
// One token gives both the symbol's name and the member to fill, so the two cannot differ; the
// member's declared type sets the cast.
#define FSI_HOST_RESOLVE(name) resolve(handle_, path_, #name, name)
  FSI_HOST_RESOLVE(zarno_udf_fsi_version);
  FSI_HOST_RESOLVE(zarno_udf_fsi_initialize);
  FSI_HOST_RESOLVE(zarno_udf_fsi_initialize_surface_mesh);
  FSI_HOST_RESOLVE(zarno_udf_fsi_initialize_boundary);
  FSI_HOST_RESOLVE(zarno_udf_fsi_set_load);
  FSI_HOST_RESOLVE(zarno_udf_fsi_get_updated_vertices);
  FSI_HOST_RESOLVE(zarno_udf_fsi_get_state_size);
  FSI_HOST_RESOLVE(zarno_udf_fsi_save_state);
  FSI_HOST_RESOLVE(zarno_udf_fsi_restore_state);
  FSI_HOST_RESOLVE(zarno_udf_fsi_finalize);
#undef FSI_HOST_RESOLVE
}

Plugin::~Plugin() {
  dlclose(handle_);
}

bool* Plugin::debugFlag() const {
  return static_cast<bool*>(dlsym(handle_, "debug"));
}

void requireSuccess(int status, const char* entry) {
  if (status != 0)
    throw std::runtime_error(std::string(entry) + " returned status " + std::to_string(status) +
                             (status == kUnwritten ? " (left unwritten)" : ""));
}
