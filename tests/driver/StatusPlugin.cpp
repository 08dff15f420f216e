// The plug-in's ten entry points, doing nothing but writing their statuses: 0, unless the test has picked
// one status of one entry point to be left unwritten or to report a failure. A host must stop there.
#include <cstring>

#include "driver/PluginLibrary.h"
#include "fsi/fsi_user_defined_functions.h"

extern "C" {

// Set by the test through dlsym: the entry point by name (null: none), which of its statuses (1 or 2), and
// what it writes there (kUnwritten: nothing).
const char* fault_entry = nullptr;
int fault_which = 1;
int fault_status = 0;

}  // extern "C"

namespace {

void report(const char* entry, int& status, int which = 1) {
  if (fault_entry == nullptr || std::strcmp(fault_entry, entry) != 0 || fault_which != which) {
    status = 0;
  } else if (fault_status != kUnwritten) {
    status = fault_status;
  }
}

}  // namespace

extern "C" {

void zarno_udf_fsi_version(int& value) {
  value = 0;
}
void zarno_udf_fsi_initialize(int, char*, unsigned long, char*, unsigned long, int& status) {
  report("zarno_udf_fsi_initialize", status);
}
void zarno_udf_fsi_initialize_surface_mesh(unsigned long, unsigned long*, double*, double*, double*,
                                           unsigned long, int*) {}
void zarno_udf_fsi_initialize_boundary(int, char*, unsigned long, unsigned long, int& status) {
  report("zarno_udf_fsi_initialize_boundary", status);
}
void zarno_udf_fsi_set_load(int, char*, unsigned long, unsigned long*, double*, int& status) {
  report("zarno_udf_fsi_set_load", status);
}
void zarno_udf_fsi_get_updated_vertices(unsigned long, double, unsigned long*, double*, double*, double*,
                                        double*, double*, double*, int& status1, int& status2) {
  report("zarno_udf_fsi_get_updated_vertices", status1, 1);
  report("zarno_udf_fsi_get_updated_vertices", status2, 2);
}
void zarno_udf_fsi_get_state_size(unsigned long& size, int& status) {
  size = 16;
  report("zarno_udf_fsi_get_state_size", status);
}
void zarno_udf_fsi_save_state(char*, int& status) {
  report("zarno_udf_fsi_save_state", status);
}
void zarno_udf_fsi_restore_state(char*, unsigned long, int& status) {
  report("zarno_udf_fsi_restore_state", status);
}
void zarno_udf_fsi_finalize(int& status) {
  report("zarno_udf_fsi_finalize", status);
}

}  // extern "C"
