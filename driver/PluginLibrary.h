// The plug-in as a solver sees it: a shared library opened with dlopen and its ten entry points resolved by
// name. The host never links the plug-in, so it runs against whichever build it is pointed at.
#pragma once

#include <filesystem>
#include <string>

#include "fsi/fsi_user_defined_functions.h"

class Plugin {
 public:
  // Opens the library and resolves all ten entry points. Throws std::runtime_error naming the library and
  // what is wrong: the loader's message, or the first entry point it does not export.
  explicit Plugin(const std::filesystem::path& path);
  ~Plugin();  // unloads it: the plug-in's globals are destroyed here
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The plug-in's own debug switch (its vane and solver diagnostics); null if it does not export one.
  bool* debugFlag() const;

#define FSI_HOST_ENTRY(name) decltype(&::name) name = nullptr
  FSI_HOST_ENTRY(zarno_udf_fsi_version);
  FSI_HOST_ENTRY(zarno_udf_fsi_initialize);
  FSI_HOST_ENTRY(zarno_udf_fsi_initialize_surface_mesh);
  FSI_HOST_ENTRY(zarno_udf_fsi_initialize_boundary);
  FSI_HOST_ENTRY(zarno_udf_fsi_set_load);
  FSI_HOST_ENTRY(zarno_udf_fsi_get_updated_vertices);
  FSI_HOST_ENTRY(zarno_udf_fsi_get_state_size);
  FSI_HOST_ENTRY(zarno_udf_fsi_save_state);
  FSI_HOST_ENTRY(zarno_udf_fsi_restore_state);
  FSI_HOST_ENTRY(zarno_udf_fsi_finalize);
#undef FSI_HOST_ENTRY

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
};

// A status an entry point leaves as the host set it, before the call: the plug-in always writes 0.
inline constexpr int kUnwritten = -1;

// The plug-in always reports 0; anything else, or a status it left unwritten, is a plug-in fault. Throws
// std::runtime_error naming the entry point and the status.
void requireSuccess(int status, const char* entry);
