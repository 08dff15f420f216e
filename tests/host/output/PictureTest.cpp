// The picture of a run stays small and is written in bounded time whatever the time step and the number
// of steps: rotor angles that are huge, subnormal or beyond the resolution of their own spacing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "host/output/Picture.h"
#include "host/output/Track.h"
#include "support/TempCase.h"

namespace {

using ::testing::ElementsAre;

struct Span {
  const char* name;
  double first, last;  // degrees
  bool ticked;         // at least two ticks
};
class AngleTicks : public ::testing::TestWithParam<Span> {};

TEST_P(AngleTicks, AreFewAscendingAndInsideTheRange) {
  const auto [name, first, last, ticked] = GetParam();
  const std::vector<double> ticks = angleTicks(first, last);
  EXPECT_LE(ticks.size(), kMostAngleTicks);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_GE(ticks[i], first);
    EXPECT_LE(ticks[i], last);
    if (i > 0) {
      EXPECT_GT(ticks[i], ticks[i - 1]);
    }
  }
  if (ticked) {
    EXPECT_GE(ticks.size(), 2u);
  }
}

// Time steps of 1000 and 5.5e5 turn the rotor by billions of degrees over a few hundred steps; 5e-324 by
// a subnormal fraction of one.
constexpr double kDegreesPerTime = machine::kRotorSpeed * 180 / std::numbers::pi;
INSTANTIATE_TEST_SUITE_P(
    Table, AngleTicks,
    ::testing::Values(Span{"OneTurn", 0, 360, true}, Span{"TwoTurns", 0, 720.0000001, true},
                      Span{"TimeStep1000", 0, 360 * 1000 * kDegreesPerTime, true},
                      Span{"TimeStep550000", 0, 360 * 5.5e5 * kDegreesPerTime, true},
                      Span{"TimeStepSubnormal", 0, 360 * 5e-324 * kDegreesPerTime, true},
                      Span{"SmallestSubnormal", 0, 5e-324, false},
                      Span{"FarFromZero", 1e17, 1e17 + 1e5, true},
                      Span{"SpacingNearTheResolution", 1e20, 1e20 + 1e5, false},
                      Span{"Huge", -1e307, 1e307, true}, Span{"Overflowing", -1e308, 1e308, false},
                      Span{"Empty", 5, 5, false}, Span{"Reversed", 5, 1, false},
                      Span{"Infinite", 0, INFINITY, false}, Span{"NotANumber", 0, NAN, false}),
    [](const auto& info) { return info.param.name; });

TEST(AngleTicks, OneTurnEverySixtyDegreesAndAShortRunFiner) {
  EXPECT_THAT(angleTicks(0, 360), ElementsAre(0, 60, 120, 180, 240, 300, 360));
  EXPECT_THAT(angleTicks(0, 7200), ElementsAre(0, 720, 1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200));
  EXPECT_THAT(angleTicks(0, 1), ElementsAre(0, 0.5, 1));
}

struct Run {
  const char* name;
  double timeStep;
  long steps;
};
class RunPicture : public ::testing::TestWithParam<Run> {};

TEST_P(RunPicture, IsWholeAndOfBoundedSize) {
  const auto [name, timeStep, steps] = GetParam();
  std::array<VaneTip, machine::kVaneCount> tips;
  for (VaneTip& t : tips) t = {true, 0, machine::kReferenceRadius, 1.0};
  BoundedTrack<RunSample> track(kPictureLinePoints - 1);
  RunRanges ranges{-0.1, 0.1, 0.002, 0.002};
  for (long s = 0; s <= steps; ++s) {
    RunSample sample{machine::kRotorSpeed * static_cast<double>(s) * timeStep, {}};
    for (int k = 0; k < machine::kVaneCount; ++k) {
      VaneSample& v = sample.vanes[k];
      const double theta = sample.angle + k * machine::kVanePitch;
      v.offset = 0.1 * std::sin(theta);
      v.tipRadius = machine::kReferenceRadius + v.offset;
      v.tip = {v.tipRadius * std::cos(theta), v.tipRadius * std::sin(theta)};
    }
    track.add(sample);
  }
  const auto path = std::filesystem::path(::testing::TempDir()) / (std::string("picture-") + name + ".svg");
  writePicture(path, readProfile(FSI_SAMPLE_PROFILE), tips, track.samples(), ranges);
  const std::string svg = readFile(path);
  std::filesystem::remove(path);
  EXPECT_LT(svg.size(), 512u * 1024);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, RunPicture,
                         ::testing::Values(Run{"TimeStep1000", 1000, 360}, Run{"TimeStep550000", 5.5e5, 360},
                                           Run{"TimeStepSubnormal", 5e-324, 360},
                                           Run{"TimeStepHuge", 1e300, 360},
                                           Run{"MillionSteps", 0.02 / 360, 1'000'000}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
