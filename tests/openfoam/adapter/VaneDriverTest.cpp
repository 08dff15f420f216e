// The OpenFOAM adapter's driver against the real plug-in, on one vane face built either at the plug-in's
// reference position or where the plug-in puts it at time 0: it tells the two apart, reads the push back
// from the plug-in's positions, and keeps the face on the contour less the clearance in both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "driver/PluginOutput.h"
#include "model/Profile.h"
#include "model/Sectors.h"
#include "openfoam/adapter/VaneDriver.h"

namespace {

struct StartCase {
  const char* name;
  fsiFoam::StartPosition start;
};

class FoamDriverTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("fsi-foam-driver-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    std::filesystem::copy_file(FSI_SAMPLE_PROFILE, root_ / machine::kProfileFile,
                               std::filesystem::copy_options::overwrite_existing);
    profile_ = readProfile(FSI_SAMPLE_PROFILE);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // What the plug-in adds to the reference radius for vane 0 at rotor angle alpha.
  double push(double alpha) const {
    return profile_.radius(alpha) - machine::kClearance - machine::kReferenceRadius;
  }

  // A quad of vane 0's tip, one cell thick, its outer edge on the vane's axis level; registered with IDs
  // 11..14 so that a driver that numbers points itself shows.
  fsiFoam::DriverSetup setup(double tip) const {
    fsiFoam::DriverSetup s;
    s.plugin = FSI_PLUGIN_PATH;
    s.caseRoot = root_.string();
    s.timeStep = 1e-5;
    s.steps = 10;
    s.points = {{tip, -0.05, 0.0}, {tip, 0.05, 0.0}, {tip, 0.05, 0.01}, {tip, -0.05, 0.01}};
    s.ids = {11, 12, 13, 14};
    fsiFoam::DriverPatch vane;
    vane.name = "vane0";
    vane.motion = "vanes";
    vane.faces = {{0, 1, 2, 3}};
    s.patches = {vane};
    return s;
  }

  std::filesystem::path root_;
  Profile profile_;
};

TEST_P(FoamDriverTest, FindsTheStartAndKeepsTheTipOnTheContourLessTheClearance) {
  const bool timeZero = GetParam().start == fsiFoam::StartPosition::TimeZero;
  const double tip = machine::kReferenceRadius + (timeZero ? push(0.0) : 0.0);
  const auto before = std::filesystem::current_path();
  fsiFoam::VaneDriver driver(setup(tip));
  // The profile is read from the case with the working directory moved for that call only.
  EXPECT_EQ(std::filesystem::current_path(), before);

  EXPECT_NEAR(driver.startPush()[0], push(0.0), 1e-12);
  EXPECT_EQ(fsiFoam::VaneDriver::startOf(driver.reach(), driver.startPush()), GetParam().start);
  driver.setStart(GetParam().start);

  const fsiFoam::StillMotion still(setup(tip).points);
  for (int step : {1, 7}) {
    const double time = step * 1e-5;
    const double alpha = machine::kRotorSpeed * time;
    driver.setLoads(std::vector<double>(4, 1e5));
    const std::array<fsiFoam::PushCandidate, fsiFoam::kVanes> c = driver.move(time);
    EXPECT_EQ(c[0].id, 11u);
    EXPECT_NEAR(c[0].push, push(alpha), 1e-12);
    EXPECT_EQ(c[1].id, 0u);
    std::array<double, fsiFoam::kVanes> pushes{};
    pushes[0] = c[0].push;
    const std::vector<fsiFoam::Point> p = driver.positions(time, pushes, still);
    ASSERT_EQ(p.size(), 4u);
    for (const fsiFoam::Point& q : p) {
      // Turned back into the rotor frame, every tip point lies at the reference radius plus the push.
      const double along = std::cos(alpha) * q[0] + std::sin(alpha) * q[1];
      EXPECT_NEAR(along, machine::kReferenceRadius + push(alpha), 1e-12) << "step " << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, FoamDriverTest,
                         ::testing::Values(StartCase{"reference", fsiFoam::StartPosition::Reference},
                                           StartCase{"timeZero", fsiFoam::StartPosition::TimeZero}),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                           return std::string(i.param.name);
                         });

// The plug-in's integral comes back per boundary on every processor, not only on processor 0, and its
// report line never reaches the console. The field is linear along the quad (p = 1e5 + 6000 y), so the
// integral is the centroid's value times the quad's area vector: 1e5 (0.1 x 0.01, 0, 0).
TEST(FoamDriverLoads, EveryProcessorGetsItsIntegralAndPrintsNoReport) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("fsi-foam-loads-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::filesystem::copy_file(FSI_SAMPLE_PROFILE, root / machine::kProfileFile,
                             std::filesystem::copy_options::overwrite_existing);
  const double tip = machine::kReferenceRadius;
  for (int rank : {0, 1}) {
    fsiFoam::DriverSetup s;
    s.plugin = FSI_PLUGIN_PATH;
    s.caseRoot = root.string();
    s.rank = rank;
    s.timeStep = 1e-5;
    s.steps = 10;
    s.points = {{tip, -0.05, 0.0}, {tip, 0.05, 0.0}, {tip, 0.05, 0.01}, {tip, -0.05, 0.01}};
    s.ids = {11, 12, 13, 14};
    s.patches = {{"vane0", "vanes", {{0, 1, 2, 3}}}};
    std::vector<fsiFoam::PatchIntegral> integrals;
    OutputCapture console;
    const std::string shown = console.capture([&] {
      fsiFoam::VaneDriver driver(s);
      integrals = driver.setLoads({1e5 - 300.0, 1e5 + 300.0, 1e5 + 300.0, 1e5 - 300.0});
    });
    EXPECT_EQ(shown, "") << "rank " << rank;
    ASSERT_EQ(integrals.size(), 1u) << "rank " << rank;
    EXPECT_EQ(integrals[0].name, "vane0");
    EXPECT_TRUE(integrals[0].reported) << "rank " << rank;
    // Printed with six decimals.
    EXPECT_NEAR(integrals[0].value[0], 100.0, 0.5e-6);
    EXPECT_NEAR(integrals[0].value[1], 0.0, 0.5e-6);
    EXPECT_NEAR(integrals[0].value[2], 0.0, 0.5e-6);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
