// The picture of a run stays small and is written in bounded time whatever the time step and the number
// of steps: rotor angles that are huge, subnormal or beyond the resolution of their own spacing. Its value
// axes have round ticks with labels free of spurious digits, every axis names its unit, and no text is
// drawn over another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <regex>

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

// A text of the picture as drawn: the box it covers, as a sans-serif font of its size would draw it.
struct TextBox {
  std::string text;
  double left, right, top, bottom;
};

std::string unescaped(std::string s) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  }
  return s;
}

std::vector<TextBox> textBoxes(const std::string& svg) {
  std::vector<TextBox> boxes;
  const std::regex text(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)"([^>]*)>([^<]*)</text>)re");
  const std::regex size(R"re(font-size="([0-9.]+)")re"), anchor(R"re(text-anchor="(\w+)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string attributes = m[3], content = unescaped(m[4]);
    // The boxes are those of horizontal text: a rotated one would need its own.
    EXPECT_EQ(attributes.find("transform"), std::string::npos) << content;
    std::smatch found;
    const double fontSize = std::regex_search(attributes, found, size) ? std::stod(found[1]) : 16;
    const std::string align = std::regex_search(attributes, found, anchor) ? found[1].str() : "start";
    const double characters = static_cast<double>(std::count_if(content.begin(), content.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    // DejaVu Sans, the usual sans-serif, averages about 0.55 em a character over these texts.
    const double width = 0.55 * fontSize * characters, x = std::stod(m[1]), y = std::stod(m[2]);
    const double left = align == "middle" ? x - width / 2 : align == "end" ? x - width : x;
    boxes.push_back({content, left, left + width, y - 0.75 * fontSize, y + 0.25 * fontSize});
  }
  return boxes;
}

// Every text inside the picture and clear of every other.
void expectTextsApart(const std::string& svg, double width, double height) {
  const std::vector<TextBox> boxes = textBoxes(svg);
  EXPECT_GT(boxes.size(), 10u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TextBox& a = boxes[i];
    EXPECT_TRUE(a.left >= 0 && a.right <= width && a.top >= 0 && a.bottom <= height) << "outside: " << a.text;
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& b = boxes[j];
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << "\"" << a.text << "\" over \"" << b.text << "\"";
    }
  }
}

// A revolution of a machine sized like the demo's, and a torque like a pump's.
Revolution revolution() {
  Revolution r;
  for (int i = 0; i <= 3600; ++i) {
    MachineState m;
    m.angle = machine::kFullTurn * i / 3600;
    for (int k = 0; k < machine::kVaneCount; ++k)
      m.chambers[k].volume = 0.2 + 0.18 * std::cos(m.angle + k * machine::kVanePitch);
    m.deliveryFlow = 100 + 14 * std::abs(std::sin(3 * m.angle));
    r.samples.push_back(m);
  }
  r.displacement = 2.16, r.meanFlow = 108.9, r.leastFlow = 100, r.mostFlow = 114;
  return r;
}

std::vector<TorqueSample> torque() {
  std::vector<TorqueSample> t;
  for (long s = 0; s <= 360; ++s)
    t.push_back({s, machine::kFullTurn * static_cast<double>(s) / 360, -70000 + 3000 * std::sin(6.0 * s)});
  return t;
}

PictureUnits userUnits() {
  return {"mm", 1e3, "cm\u00b3", 1e6, "L/min", 6e4, "N\u00b7m", 1.0};
}

std::string chamberPicture(const PictureUnits& units) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "chamber-picture.svg";
  writeChamberPicture(path, revolution(), torque(), units);
  std::string svg = readFile(path);
  std::filesystem::remove(path);
  return svg;
}

std::string vanePicture(std::optional<double> rotorRadius, const PictureUnits& units) {
  std::array<VaneTip, machine::kVaneCount> tips;
  for (VaneTip& t : tips) t = {true, 0, machine::kReferenceRadius, 1.0};
  std::vector<RunSample> samples;
  for (int s = 0; s <= 360; ++s) {
    RunSample sample{machine::kFullTurn * s / 360, {}};
    for (int k = 0; k < machine::kVaneCount; ++k) {
      VaneSample& v = sample.vanes[k];
      const double theta = sample.angle + k * machine::kVanePitch;
      v.offset = 0.24 + 0.2 * std::cos(theta);
      v.tipRadius = machine::kReferenceRadius + v.offset;
      v.tip = {v.tipRadius * std::cos(theta), v.tipRadius * std::sin(theta)};
    }
    samples.push_back(sample);
  }
  const auto path = std::filesystem::path(::testing::TempDir()) / "vane-picture.svg";
  writePicture(path, readProfile(FSI_SAMPLE_PROFILE), tips, samples, {0.04, 0.44, 0.0014, 0.002}, rotorRadius,
               units);
  std::string svg = readFile(path);
  std::filesystem::remove(path);
  return svg;
}

// Whether a picture holds a text, naming the text, not the whole picture, when it does not.
::testing::AssertionResult holds(const std::string& svg, const std::string& text) {
  if (svg.find(text) != std::string::npos) return ::testing::AssertionSuccess() << "holds " << text;
  return ::testing::AssertionFailure() << "no " << text;
}

TEST(ChamberPicture, NamesEveryAxisWithItsUnitAndDrawsNoTextOverAnother) {
  const std::string defaults = chamberPicture({});
  expectTextsApart(defaults, 1180, 920);
  EXPECT_TRUE(holds(defaults, ">chamber volume [mesh unit\u00b3]<"));
  EXPECT_TRUE(holds(defaults, ">delivery flow [mesh unit\u00b3 per time unit]<"));
  EXPECT_TRUE(holds(defaults, "about +z [field unit \u00d7 mesh unit\u00b3]<"));
  EXPECT_TRUE(holds(defaults, ">rotor angle [deg]<"));
  EXPECT_TRUE(holds(defaults, ">\u221270\u2009000<"));

  // The user's units: each quantity scaled by its factor, so the volumes run to 380 000 cm³.
  const std::string user = chamberPicture(userUnits());
  expectTextsApart(user, 1180, 920);
  EXPECT_TRUE(holds(user, ">chamber volume [cm\u00b3]<"));
  EXPECT_TRUE(holds(user, ">400\u2009000<"));
  // 100 per time unit is 6 million L/min: counted in millions, which the title says.
  EXPECT_TRUE(holds(user, ">delivery flow [\u00d710\u2076 L/min]<"));
  EXPECT_TRUE(holds(user, "about +z [N\u00b7m]<"));
}

TEST(VanePicture, HasItsUnitsAScaleBarAndTheRotorWhenKnownAndNoTextOverAnother) {
  const std::string defaults = vanePicture(std::nullopt, {});
  expectTextsApart(defaults, 1180, 640);
  EXPECT_TRUE(holds(defaults, "[mesh unit]<"));
  EXPECT_TRUE(holds(defaults, ">0.5 mesh unit<"));  // a quarter of the stator's 2.05, rounded down
  EXPECT_FALSE(holds(defaults, "<circle"));

  const std::string user = vanePicture(1.64, userUnits());
  expectTextsApart(user, 1180, 640);
  EXPECT_TRUE(holds(user, "[mm]<"));
  EXPECT_TRUE(holds(user, ">500 mm<"));
  EXPECT_TRUE(holds(user, "rotor, radius 1640 mm"));
  EXPECT_TRUE(holds(user, "<circle"));
}

}  // namespace
