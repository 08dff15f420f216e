// Exports nine of the ten entry points: zarno_udf_fsi_finalize is missing. fsi-host must refuse it by name.
#include "fsi/fsi_user_defined_functions.h"

extern "C" {
// The C linkage keeps the names unmangled, so a lookup by plain name finds these nine.
void zarno_udf_fsi_version(int& value) {
  value = 0;
}
void zarno_udf_fsi_initialize(int, char*, unsigned long, char*, unsigned long, int& status) {
  status = 0;
}
void zarno_udf_fsi_initialize_surface_mesh(unsigned long, unsigned long*, double*, double*, double*,
                                           unsigned long, int*) {}
void zarno_udf_fsi_initialize_boundary(int, char*, unsigned long, unsigned long, int& status) {
  status = 0;
}
void zarno_udf_fsi_set_load(int, char*, unsigned long, unsigned long*, double*, int& status) {
  status = 0;
}
void zarno_udf_fsi_get_updated_vertices(unsigned long, double, unsigned long*, double*, double*, double*,
                                        double*, double*, double*, int& status1, int& status2) {
  // This entry point has two statuses, and a host that starts them as unwritten needs both set.
  status1 = status2 = 0;
}
// Only the status is written; the size keeps whatever the caller put there.
void zarno_udf_fsi_get_state_size(unsigned long&, int& status) {
  status = 0;
}
void zarno_udf_fsi_save_state(char*, int& status) {
  status = 0;
}
// Adding the finalize entry after this one would defeat the test that expects its name in the
// error.
void zarno_udf_fsi_restore_state(char*, unsigned long, int& status) {
  status = 0;
}
}
