// The picture of a run stays small and is written in bounded time whatever the time step and the number
// of steps: rotor angles that are huge, subnormal or beyond the resolution of their own spacing. Its value
// axes have round ticks with labels free of spurious digits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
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

struct Range {
  const char* name;
  double least, most;
};
class RoundTicks : public ::testing::TestWithParam<Range> {};

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// 1, 2 or 5 times a power of ten.
bool isRoundStep(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (std::abs(step / power - m) < 1e-9 * m) return true;
  return false;
}

TEST_P(RoundTicks, AreWholeRoundStepsCoveringTheRange) {
  const auto [name, least, most] = GetParam();
  const TickAxis axis = roundTicks(least, most);
  ASSERT_GE(axis.ticks.size(), 2u);
  EXPECT_LE(axis.ticks.size(), 10u);
  EXPECT_TRUE(isRoundStep(axis.step)) << axis.step;
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    // Whole steps, to the resolution of the values themselves.
    const double t = axis.ticks[i], resolution = 1e-9 * axis.step + 4 * kEpsilon * std::abs(t);
    EXPECT_NEAR(t, std::round(t / axis.step) * axis.step, resolution) << t;
    if (i > 0) {
      EXPECT_NEAR(t - axis.ticks[i - 1], axis.step, 2 * resolution) << t;
    }
  }
  // The ticks cover the range, and the axis's limits are its end ticks.
  const double slack = 1e-9 * std::max(std::abs(least), std::abs(most));
  EXPECT_LE(axis.ticks.front(), least + slack);
  EXPECT_GE(axis.ticks.back(), most - slack);
  EXPECT_DOUBLE_EQ(axis.lo, axis.ticks.front());
  EXPECT_DOUBLE_EQ(axis.hi, axis.ticks.back());
  // Never a step so coarse that the range takes up less than a fifth of the axis.
  if (most > least) {
    EXPECT_GE(most - least, 0.2 * (axis.hi - axis.lo));
  }
  if (least >= 0) {
    EXPECT_GE(axis.lo, 0);
  }
}

// The ranges of a demo run's pictures, and ranges far from them.
INSTANTIATE_TEST_SUITE_P(Table, RoundTicks,
                         ::testing::Values(Range{"ChamberVolumes", 0.0146, 0.378},
                                           Range{"VolumesFromZero", 0, 0.396}, Range{"Flow", 97.86, 114.8},
                                           Range{"Torque", -73520, -66710}, Range{"Offsets", 0.02542, 0.4654},
                                           Range{"AcrossZero", -0.3, 7.2}, Range{"WholeSteps", 0, 1},
                                           Range{"Tiny", 1.2e-9, 3.4e-9}, Range{"Large", 1.23e6, 9.87e8},
                                           Range{"FarFromZero", 1e12, 1e12 + 1}, Range{"Huge", -1e307, 1e307},
                                           Range{"Flat", 5, 5}, Range{"FlatNegative", -2e-4, -2e-4},
                                           Range{"FlatZero", 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(RoundTicks, NoneForARangeThatCannotBeTicked) {
  for (const auto& [least, most] : std::vector<std::pair<double, double>>{
           {0, NAN}, {-INFINITY, 1}, {2, 1}, {-1e308, 1e308}, {1e20, 1e20 + 4e4}}) {
    const TickAxis axis = roundTicks(least, most);
    EXPECT_TRUE(axis.ticks.empty()) << least << " to " << most;
    EXPECT_EQ(axis.step, 0) << least << " to " << most;
  }
}

std::vector<std::string> labels(const TickAxis& axis) {
  std::vector<std::string> out;
  for (double v : axis.ticks) out.push_back(tickLabel(v, axis));
  return out;
}

TEST(TickLabels, HaveTheStepsDecimalsAMinusSignAndGroupedThousands) {
  EXPECT_THAT(labels(roundTicks(0.0146, 0.378)), ElementsAre("0.0", "0.1", "0.2", "0.3", "0.4"));
  EXPECT_THAT(labels(roundTicks(97.86, 114.8)), ElementsAre("95", "100", "105", "110", "115"));
  EXPECT_THAT(labels(roundTicks(-0.3, 0.3)), ElementsAre("\u22120.4", "\u22120.2", "0.0", "0.2", "0.4"));
  EXPECT_THAT(labels(roundTicks(-73520, -66710)),
              ElementsAre("\u221274\u2009000", "\u221272\u2009000", "\u221270\u2009000", "\u221268\u2009000",
                          "\u221266\u2009000"));
  // Too small or too large to read as plain numbers: counted in a power of ten that the axis title names.
  const TickAxis small = roundTicks(0, 2.4e-5), large = roundTicks(0, 3e7);
  EXPECT_EQ(small.exponent, -6);
  EXPECT_THAT(labels(small), ElementsAre("0", "5", "10", "15", "20", "25"));
  EXPECT_EQ(large.exponent, 6);
  EXPECT_THAT(labels(large), ElementsAre("0", "10", "20", "30"));
}

}  // namespace
