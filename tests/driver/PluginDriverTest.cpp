// The driver against a plug-in that fails one status at a time: every status it leaves unwritten, or sets to
// anything but 0, must stop the host with the entry point's name, wherever in the calling sequence it is.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/PluginDriver.h"

namespace {

using ::testing::HasSubstr;

// The whole calling sequence on one triangle, one boundary.
void driveOnce(PluginDriver& driver) {
  std::vector<char> project(8, 0), fsi(8, 0);
  driver.configure(0, project, fsi);
  const std::vector<unsigned long> ids{1, 2, 3};
  const std::vector<double> x{0.0, 1.0, 0.0}, y{0.0, 0.0, 1.0}, z(3, 0.0);
  driver.registerMesh(ids, x, y, z, std::vector<int>{0, 1, 2});
  driver.registerBoundary(1, "vane0", 0, 1);
  VertexArrays positions;
  driver.update(1, 0.0, ids, positions);
  driver.setLoad(1, "p", ids, x);
  driver.finish();
}

template <typename T>
T& exported(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (!symbol) throw std::runtime_error(std::string("the status plug-in does not export ") + name);
  return *static_cast<T*>(symbol);
}

TEST(PluginDriver, StopsAtAStatusLeftUnwrittenOrNotZeroAndNamesTheEntryPoint) {
  PluginDriver driver(FSI_STATUS_PLUGIN);
  // The driver's own copy of the library, which the loader hands out again without loading it twice.
  void* handle = dlopen(FSI_STATUS_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const char*& entry = exported<const char*>(handle, "fault_entry");
  int& which = exported<int>(handle, "fault_which");
  int& status = exported<int>(handle, "fault_status");

  EXPECT_NO_THROW(driveOnce(driver));
  const struct {
    const char* entry;
    int which;
  } faults[] = {{"zarno_udf_fsi_initialize", 1},
                {"zarno_udf_fsi_initialize_boundary", 1},
                {"zarno_udf_fsi_get_updated_vertices", 1},
                {"zarno_udf_fsi_get_updated_vertices", 2},
                {"zarno_udf_fsi_set_load", 1},
                {"zarno_udf_fsi_get_state_size", 1},
                {"zarno_udf_fsi_save_state", 1},
                {"zarno_udf_fsi_restore_state", 1},
                {"zarno_udf_fsi_finalize", 1}};
  for (const auto& fault : faults)
    for (int written : {kUnwritten, 3}) {
      entry = fault.entry;
      which = fault.which;
      status = written;
      const std::string expected = std::string(fault.entry) + " returned status " + std::to_string(written);
      try {
        driveOnce(driver);
        ADD_FAILURE() << "driven on past " << expected;
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(expected));
      }
    }
  entry = nullptr;
  dlclose(handle);
}

}  // namespace
