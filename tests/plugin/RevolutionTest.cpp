#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fsi_user_defined_functions.h"
#include "support/TempCase.h"

namespace {

using std::numbers::pi;

constexpr double kR = 1.60258433;  // the vanes' reference radius
constexpr double kClearance = 0.002;
constexpr double kOmega = 314.1592653589793;
constexpr int kBoundary = 3;

// The built plug-in, loaded once and driven by name, as a solver drives it.
class Plugin {
  // First, so that the entries below are resolved from an open library.
  void* handle_ = open();

  static void* open() {
    void* handle = dlopen(FSI_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) ADD_FAILURE() << dlerror();
    return handle;
  }
  Plugin() = default;

 public:
  static Plugin& get() {
    static Plugin plugin;
    return plugin;
  }

  template <typename F>
  F* resolve(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (!symbol) ADD_FAILURE() << "missing symbol " << name;
    return reinterpret_cast<F*>(symbol);
  }

  decltype(zarno_udf_fsi_initialize_surface_mesh)* initializeSurfaceMesh =
      resolve<decltype(zarno_udf_fsi_initialize_surface_mesh)>("zarno_udf_fsi_initialize_surface_mesh");
  decltype(zarno_udf_fsi_initialize_boundary)* initializeBoundary =
      resolve<decltype(zarno_udf_fsi_initialize_boundary)>("zarno_udf_fsi_initialize_boundary");
  decltype(zarno_udf_fsi_get_updated_vertices)* getUpdatedVertices =
      resolve<decltype(zarno_udf_fsi_get_updated_vertices)>("zarno_udf_fsi_get_updated_vertices");
  // Other tests of this process may have registered facets before; ours follow theirs.
  std::vector<std::vector<int>>* triangles = resolve<std::vector<std::vector<int>>>("triangles");
  bool* debug = resolve<bool>("debug");
};

// The stator contour r(theta) of a profile file, linear between its samples and periodic over its range.
class Contour {
 public:
  explicit Contour(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    char comma;
    for (double t, r; in >> t >> comma >> r;) {
      theta_.push_back(t);
      radius_.push_back(r);
    }
  }

  double at(double theta) const {
    const double first = theta_.front(), period = theta_.back() - first;
    double t = first + std::fmod(theta - first, period);
    if (t < first) t += period;
    const std::size_t i = std::max<std::size_t>(
        1, std::min<std::size_t>(std::upper_bound(theta_.begin(), theta_.end(), t) - theta_.begin(),
                                 theta_.size() - 1));
    const double s = (t - theta_[i - 1]) / (theta_[i] - theta_[i - 1]);
    return radius_[i - 1] + s * (radius_[i] - radius_[i - 1]);
  }

  std::size_t size() const { return theta_.size(); }

 private:
  std::vector<double> theta_, radius_;
};

// A small rotor: on each vane a slab from radius 1 to the reference radius, 0.05 wide and 0.1 high, with
// its tip points on the vane's axis at the reference radius; ten vertices and four facets per vane.
struct Rotor {
  static constexpr int kPerVane = 10;
  static constexpr int kTip = 8;  // the tip on the axis at z = 0; kTip + 1 is the one at z = 0.1

  Rotor() {
    for (int k = 0; k < 6; ++k) {
      const double c = std::cos(k * pi / 3), s = std::sin(k * pi / 3);
      auto add = [&](double along, double across, double height) {
        ids.push_back((7ul << 32) | (5000 + ids.size()));
        x.push_back(c * along - s * across);
        y.push_back(s * along + c * across);
        z.push_back(height);
      };
      for (const double along : {1.0, kR})
        for (const double across : {-0.025, 0.025})
          for (const double height : {0.0, 0.1}) add(along, across, height);
      add(kR, 0.0, 0.0);
      add(kR, 0.0, 0.1);
      const int b = k * kPerVane;
      for (const int corner : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}) connectivity.push_back(b + corner);
    }
  }

  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  std::vector<int> connectivity;
};

TEST(Revolution, KeepsEveryVaneTipTheClearanceInsideTheStator) {
  TempCase folder(readFile(FSI_SAMPLE_PROFILE));
  const Contour contour(readFile(FSI_SAMPLE_PROFILE));
  ASSERT_GT(contour.size(), 2u);
  Plugin& plugin = Plugin::get();
  ASSERT_NE(plugin.getUpdatedVertices, nullptr);

  Rotor rotor;
  const unsigned long firstFacet = plugin.triangles->size();
  plugin.initializeSurfaceMesh(rotor.ids.size(), rotor.ids.data(), rotor.x.data(), rotor.y.data(),
                               rotor.z.data(), rotor.connectivity.size() / 3, rotor.connectivity.data());
  int status = -1;
  plugin.initializeBoundary(kBoundary, const_cast<char*>("vanes"), firstFacet, rotor.connectivity.size() / 3,
                            status);
  ASSERT_EQ(status, 0);

  // The host lists the boundary's vertices in an order of its own.
  std::vector<unsigned long> order(rotor.ids.rbegin(), rotor.ids.rend());
  const std::size_t n = order.size();
  auto reference = [&](std::size_t i) { return (order[i] & 0xffffffff) - 5000; };

  std::vector<double> x(n), y(n), z(n), start;
  const double period = 2 * pi / kOmega;
  constexpr int kSteps = 720;
  for (int step = 0; step <= kSteps; ++step) {
    const double time = period * step / kSteps;
    int status1 = -1, status2 = -1;
    plugin.getUpdatedVertices(kBoundary, time, order.data(), x.data(), y.data(), z.data(), nullptr, nullptr,
                              nullptr, status1, status2);
    ASSERT_EQ(status1, 0);
    ASSERT_EQ(status2, 0);

    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t v = reference(i);
      ASSERT_NEAR(z[i], rotor.z[v], 1e-14);
      if (v % Rotor::kPerVane < Rotor::kTip) continue;
      const int k = static_cast<int>(v / Rotor::kPerVane);
      const double axis = k * pi / 3 + kOmega * time;
      const double tip = contour.at(axis) - kClearance;
      ASSERT_NEAR(x[i], tip * std::cos(axis), 1e-9) << "vane " << k << " at step " << step;
      ASSERT_NEAR(y[i], tip * std::sin(axis), 1e-9) << "vane " << k << " at step " << step;
    }
    // Each vane moves as a rigid body: its far corners keep their distance in the plane.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const std::size_t v = reference(i), w = reference(i + 1);
      if (v / Rotor::kPerVane != w / Rotor::kPerVane) continue;
      const double moved = std::hypot(x[i] - x[i + 1], y[i] - y[i + 1]);
      EXPECT_NEAR(moved, std::hypot(rotor.x[v] - rotor.x[w], rotor.y[v] - rotor.y[w]), 1e-12);
    }
    if (step == 0) start = x;
  }
  // A whole turn brings every vertex back to where it started.
  for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], start[i], 1e-9);
}

TEST(Revolution, PrintsTheVaneDiagnosticsWhileTheHostSetsDebug) {
  TempCase folder(readFile(FSI_SAMPLE_PROFILE));
  Plugin& plugin = Plugin::get();
  ASSERT_NE(plugin.debug, nullptr);

  auto linesOfOneCall = [&] {
    int status1 = -1, status2 = -1;
    ::testing::internal::CaptureStdout();
    plugin.getUpdatedVertices(99, 0.001, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              status1, status2);
    const std::string text = ::testing::internal::GetCapturedStdout();
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(linesOfOneCall(), 0);
  *plugin.debug = true;
  // The heading, then six lines per vane: each contact solve starts on its root and tests one residual.
  EXPECT_EQ(linesOfOneCall(), 1 + 6 * 6);
  *plugin.debug = false;
  EXPECT_EQ(linesOfOneCall(), 0);
}

}  // namespace
