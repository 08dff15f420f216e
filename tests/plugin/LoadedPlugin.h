// The built plug-in, loaded with dlopen and resolved by name the way a solver does it.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "fsi_user_defined_functions.h"

class Plugin {
  void* handle_;  // first: the entries below are resolved through it

 public:
  explicit Plugin(const char* path = FSI_PLUGIN_PATH) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  }
  ~Plugin() { dlclose(handle_); }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The address of an exported symbol, or null.
  void* find(const char* name) const { return dlsym(handle_, name); }

  template <typename T>
  T& global(const char* name) const {
    void* p = find(name);
    if (!p) throw std::runtime_error(std::string("missing symbol ") + name);
    return *static_cast<T*>(p);
  }

  template <typename F>
  F* entry(const char* name) const {
    void* p = find(name);
    if (!p) throw std::runtime_error(std::string("missing entry point ") + name);
    return reinterpret_cast<F*>(p);
  }

#define FSI_ENTRY(name) decltype(&::name) name = entry<decltype(::name)>(#name)
  FSI_ENTRY(zarno_udf_fsi_version);
  FSI_ENTRY(zarno_udf_fsi_initialize);
  FSI_ENTRY(zarno_udf_fsi_initialize_surface_mesh);
  FSI_ENTRY(zarno_udf_fsi_initialize_boundary);
  FSI_ENTRY(zarno_udf_fsi_set_load);
  FSI_ENTRY(zarno_udf_fsi_get_updated_vertices);
  FSI_ENTRY(zarno_udf_fsi_get_state_size);
  FSI_ENTRY(zarno_udf_fsi_save_state);
  FSI_ENTRY(zarno_udf_fsi_restore_state);
  FSI_ENTRY(zarno_udf_fsi_finalize);
#undef FSI_ENTRY
};
