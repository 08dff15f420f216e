/*
 * Drives a loaded plug-in through one fixed scenario: initialize, register the mesh, register the
 * boundary, pass one load, move the vertices. The calls build on each other, so their order
 * matters. Because the inputs are constants, two runs can be compared bit by bit, and a difference
 * comes from the host's surroundings or the plug-in's settings. Standard output is captured
 * separately around the last two calls.
 */
#include "HostRun.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "support/TempCase.h"

namespace {

// to_chars ignores the global locale, so the profile keeps its decimal points under a comma
// locale. It writes no terminating null, hence the string is built from the two pointers.
std::string fixed(double v, int decimals) {
  char text[64];
  return {text, std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr};
}

constexpr int kBoundary = 4;

}  // namespace

// Corners of a hexagon of radius 1.7: 1.7 cos 60° = 0.85.
const std::vector<double> kRingX{1.7, 0.85, -0.85, -1.7, -0.85, 0.85};

std::string halfDegreeProfile() {
  std::string text = "theta,r\n";
  for (int k = 0; k <= 720; ++k) {
    // Step 90 gives the line "0.7853940,1.6502", where the cosine is nearly zero; step 0 gives
    // "0.0000000,1.6902".
    const double theta = 0.0087266 * k;
    text +=
        fixed(theta, 7) + "," + fixed(1.6502 + 0.04 * std::cos(2 * theta) * std::cos(2 * theta), 4) + "\n";
  }
  return text;
}

Step runOneStep(const Plugin& plugin) {
  // Not passed on, but the named object lives until the function returns and so spans every
  // plug-in call.
  const TempCase dir(halfDegreeProfile());
  std::vector<char> emptyTree(40, 0);  // a root with no variables and no children
  int status = -1;
  plugin.zarno_udf_fsi_initialize(0, emptyTree.data(), emptyTree.size(), emptyTree.data(), emptyTree.size(),
                                  status);

  std::vector<unsigned long> ids{21, 22, 23, 24, 25, 26};
  // A copy, because the entry point takes a pointer to non-const.
  std::vector<double> x = kRingX;
  std::vector<double> y{0.0, 1.472, 1.472, 0.0, -1.472, -1.472};
  std::vector<double> z{0.0, 0.05, 0.1, 0.15, 0.2, 0.25};
  // Positions in the arrays, not IDs: the last facet 4, 5, 0 joins the vertices 25, 26 and 21.
  std::vector<int> facets{0, 1, 2, 2, 3, 4, 4, 5, 0};
  plugin.zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(), 3,
                                               facets.data());
  char name[] = "vanes";
  plugin.zarno_udf_fsi_initialize_boundary(kBoundary, name, 0, 3, status);

  Step step;
  std::vector<double> p{0.0125, 0.5, 1.25, 2.0625, 3.5, 4.75};
  char field[] = "p";
  ::testing::internal::CaptureStdout();
  plugin.zarno_udf_fsi_set_load(kBoundary, field, ids.size(), ids.data(), p.data(), status);
  step.loadOutput = ::testing::internal::GetCapturedStdout();

  step.x = step.y = step.z = std::vector<double>(ids.size());
  // One buffer serves all three remaining outputs, as their values are not looked at.
  std::vector<double> unused(ids.size());
  int status2 = -1;
  ::testing::internal::CaptureStdout();
  plugin.zarno_udf_fsi_get_updated_vertices(kBoundary, 0.0013, ids.data(), step.x.data(), step.y.data(),
                                            step.z.data(), unused.data(), unused.data(), unused.data(),
                                            status, status2);
  step.stepOutput = ::testing::internal::GetCapturedStdout();
  return step;
}
