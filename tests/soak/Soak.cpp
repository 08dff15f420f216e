// A long run through the built plug-in, loaded with dlopen: tens of thousands of time steps on a mid-sized
// case, each a load intake and the vertex update of every boundary, as a solver calls them. Passes when the
// process's resident memory after the last step is within a small tolerance of what it was after the
// first, and when the positions at a time are the same at the end of the run as at its start.
//   fsi_soak [steps]
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "plugin/LoadedPlugin.h"
#include "support/TempCase.h"

namespace {

constexpr int kColumns = 720;  // around the axis, half a degree apart
constexpr int kLevels = 8;     // along the axis
constexpr int kSectors = 6;    // one boundary per 60 degrees, and one for the whole band
constexpr int kWhole = kSectors;
constexpr long kToleranceKiB = 256;

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

unsigned long vertexID(int column, int level) {
  return 1000 + 3ul * static_cast<unsigned long>((column % kColumns) * kLevels + level);
}

// A cylindrical band of radius 1.5 around the rotor axis: two facets per cell, ordered column by column,
// so that each sector is a contiguous facet range.
struct Band {
  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  std::vector<int> connectivity;
  std::vector<unsigned long> sectorIDs[kSectors + 1];  // each boundary's vertices, as the host passes them

  Band() {
    for (int c = 0; c < kColumns; ++c)
      for (int l = 0; l < kLevels; ++l) {
        const double angle = (c + 0.5) * (2 * 3.141592653589793 / kColumns);
        ids.push_back(vertexID(c, l));
        x.push_back(1.5 * std::cos(angle));
        y.push_back(1.5 * std::sin(angle));
        z.push_back(0.05 * l);
      }
    for (int c = 0; c < kColumns; ++c)
      for (int l = 0; l + 1 < kLevels; ++l) {
        const int a = c * kLevels + l, b = ((c + 1) % kColumns) * kLevels + l;
        connectivity.insert(connectivity.end(), {a, b, b + 1, a, b + 1, a + 1});
      }
    for (int s = 0; s <= kSectors; ++s) {
      const int first = s == kWhole ? 0 : s * kColumns / kSectors;
      const int last = s == kWhole ? kColumns : (s + 1) * kColumns / kSectors;
      std::set<unsigned long> set;
      for (int c = first; c <= last; ++c)
        for (int l = 0; l < kLevels; ++l) set.insert(vertexID(c, l));
      // The host's own order: descending, so that it is not the library's.
      sectorIDs[s].assign(set.rbegin(), set.rend());
    }
  }
  unsigned long facetsPerColumn() const { return 2 * (kLevels - 1); }
};

}  // namespace

int main(int argc, char** argv) {
  const long steps = argc > 1 ? std::atol(argv[1]) : 20000;
  TempCase dir(readFile(FSI_SAMPLE_PROFILE));
  Plugin plugin(FSI_PLUGIN_PATH);
  Band band;

  std::vector<char> configuration(40, 0);
  int status = 1;
  plugin.zarno_udf_fsi_initialize(0, configuration.data(), configuration.size(), configuration.data(),
                                  configuration.size(), status);
  plugin.zarno_udf_fsi_initialize_surface_mesh(band.ids.size(), band.ids.data(), band.x.data(), band.y.data(),
                                               band.z.data(), band.connectivity.size() / 3,
                                               band.connectivity.data());
  char name[] = "sector";
  for (int s = 0; s < kSectors; ++s)
    plugin.zarno_udf_fsi_initialize_boundary(s, name, s * (kColumns / kSectors) * band.facetsPerColumn(),
                                             (kColumns / kSectors) * band.facetsPerColumn(), status);
  char whole[] = "band";
  plugin.zarno_udf_fsi_initialize_boundary(kWhole, whole, 0, band.connectivity.size() / 3, status);

  // The report lines of every load intake go nowhere; the summary below goes to the real output.
  std::fflush(stdout);
  const int console = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);

  char pressure[] = "p", shear[] = "wall_shear";
  std::vector<double> values(band.sectorIDs[kWhole].size());
  std::vector<double> px[kSectors + 1], py[kSectors + 1], pz[kSectors + 1], first[kSectors];
  for (int s = 0; s <= kSectors; ++s) {
    px[s].resize(band.sectorIDs[s].size());
    py[s].resize(band.sectorIDs[s].size());
    pz[s].resize(band.sectorIDs[s].size());
  }
  int status1 = 1, status2 = 1;
  auto update = [&](int s, double time) {
    plugin.zarno_udf_fsi_get_updated_vertices(s, time, band.sectorIDs[s].data(), px[s].data(), py[s].data(),
                                              pz[s].data(), nullptr, nullptr, nullptr, status1, status2);
  };

  long afterFirst = 0, highest = 0;
  for (long step = 1; step <= steps; ++step) {
    const double time = 1e-5 * static_cast<double>(step);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1e5 + std::sin(time * 300 + 0.001 * i);
    plugin.zarno_udf_fsi_set_load(kWhole, pressure, values.size(), band.sectorIDs[kWhole].data(),
                                  values.data(), status);
    // A second field, every seventh step, the first included: its entries are made at the first step.
    if (step % 7 == 1)
      plugin.zarno_udf_fsi_set_load(0, shear, 0, band.sectorIDs[0].data(), values.data(), status);
    for (int s = 0; s < kSectors; ++s) {
      update(s, time);
      if (step == 1) first[s] = px[s];
    }
    if (step == 1) afterFirst = highest = residentKiB();
    if (step % 500 == 0) highest = std::max(highest, residentKiB());
  }
  const long last = residentKiB();
  highest = std::max(highest, last);

  // Positions come from the reference each time: the first step's time gives the first step's positions.
  bool same = true;
  for (int s = 0; s < kSectors; ++s) {
    update(s, 1e-5);
    same = same && px[s] == first[s];
  }
  plugin.zarno_udf_fsi_finalize(status);

  std::fflush(stdout);
  dup2(console, STDOUT_FILENO);
  close(null);
  const long growth = highest - afterFirst;
  std::printf("%ld steps, %zu vertices, %zu facets, %d boundaries\n", steps, band.ids.size(),
              band.connectivity.size() / 3, kSectors + 1);
  std::printf(
      "VmRSS after the first step %ld KiB, highest %ld KiB, after the last %ld KiB: growth %ld KiB "
      "(tolerance %ld KiB)\n",
      afterFirst, highest, last, growth, kToleranceKiB);
  std::printf("positions at the first step's time %s at the end\n", same ? "reproduced" : "NOT reproduced");
  const bool ok =
      afterFirst > 0 && growth <= kToleranceKiB && same && status == 0 && status1 == 0 && status2 == 0;
  std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
  return ok ? 0 : 1;
}
