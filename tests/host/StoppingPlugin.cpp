// The plug-in itself, loaded behind a thin layer that hands it a vertex ID it never registered once the run
// is past its first turn and a half: the plug-in's own contract check then stops the process in the middle
// of a run, after fsi-host's prediction of one turn has passed.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "fsi/fsi_user_defined_functions.h"

namespace {

constexpr double kStopAfter = 0.03;  // time units: one and a half turns

void* plugin() {
  static void* handle = [] {
    void* h = dlopen(FSI_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "stopping plug-in: %s\n", dlerror());
      std::abort();
    }
    return h;
  }();
  return handle;
}

template <class F>
F* real(const char* name) {
  return reinterpret_cast<F*>(dlsym(plugin(), name));
}

}  // namespace

extern "C" {
void zarno_udf_fsi_version(int& value) {
  real<decltype(zarno_udf_fsi_version)>("zarno_udf_fsi_version")(value);
}
void zarno_udf_fsi_initialize(int a, char* b, unsigned long c, char* d, unsigned long e, int& status) {
  real<decltype(zarno_udf_fsi_initialize)>("zarno_udf_fsi_initialize")(a, b, c, d, e, status);
}
void zarno_udf_fsi_initialize_surface_mesh(unsigned long n, unsigned long* ids, double* x, double* y,
                                           double* z, unsigned long faces, int* connectivity) {
  real<decltype(zarno_udf_fsi_initialize_surface_mesh)>("zarno_udf_fsi_initialize_surface_mesh")(
      n, ids, x, y, z, faces, connectivity);
}
void zarno_udf_fsi_initialize_boundary(int a, char* b, unsigned long c, unsigned long d, int& status) {
  real<decltype(zarno_udf_fsi_initialize_boundary)>("zarno_udf_fsi_initialize_boundary")(a, b, c, d, status);
}
void zarno_udf_fsi_set_load(int a, char* b, unsigned long c, unsigned long* d, double* e, int& status) {
  real<decltype(zarno_udf_fsi_set_load)>("zarno_udf_fsi_set_load")(a, b, c, d, e, status);
}
void zarno_udf_fsi_get_updated_vertices(unsigned long boundary, double time, unsigned long* ids, double* x,
                                        double* y, double* z, double* dx, double* dy, double* dz,
                                        int& status1, int& status2) {
  // Written over the host's own array: the process does not outlive this call.
  if (time > kStopAfter) ids[0] = ULONG_MAX;
  real<decltype(zarno_udf_fsi_get_updated_vertices)>("zarno_udf_fsi_get_updated_vertices")(
      boundary, time, ids, x, y, z, dx, dy, dz, status1, status2);
}
void zarno_udf_fsi_get_state_size(unsigned long& size, int& status) {
  real<decltype(zarno_udf_fsi_get_state_size)>("zarno_udf_fsi_get_state_size")(size, status);
}
void zarno_udf_fsi_save_state(char* state, int& status) {
  real<decltype(zarno_udf_fsi_save_state)>("zarno_udf_fsi_save_state")(state, status);
}
void zarno_udf_fsi_restore_state(char* state, unsigned long size, int& status) {
  real<decltype(zarno_udf_fsi_restore_state)>("zarno_udf_fsi_restore_state")(state, size, status);
}
void zarno_udf_fsi_finalize(int& status) {
  real<decltype(zarno_udf_fsi_finalize)>("zarno_udf_fsi_finalize")(status);
}
}
