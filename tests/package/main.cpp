// Calls the installed library through its installed header, as a program linked against it does: the
// version entry must answer 0.
#include <zarno_udf_fsi/fsi_user_defined_functions.h>

#include <cstdio>

int main() {
  int version = -1;
  zarno_udf_fsi_version(version);
  std::printf("zarno_udf_fsi_version: %d\n", version);
  return version == 0 ? 0 : 1;
}
