// The map of a user's machine onto the plug-in's: the identity exactly, scale and mirror there and back, the
// times at the plug-in's and other speeds, SI answers, the settings' keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "model/Settings.h"
#include "model/Similarity.h"

namespace {

using ::testing::HasSubstr;

// A 50 mm pump: its rotor of 22.8 mm drawn as the plug-in's 1.64.
Similarity pump(Direction direction = Direction::CounterClockwise) {
  Similarity m;
  m.unit = LengthUnit::Millimetre;
  m.rpm = 1500;
  m.direction = direction;
  m.scale = 22.8 / 1.64;
  return m;
}

TEST(Similarity, TheDefaultIsTheIdentityBitForBit) {
  const Similarity m;
  EXPECT_TRUE(m.identity());
  const glm::dvec3 p{1.60258433, -0.1234567890123, 0.3};
  EXPECT_EQ(m.toPlugin(p), p);
  EXPECT_EQ(m.toUser(p), p);
  EXPECT_EQ(m.pluginTime(0.02 / 360 * 7), 0.02 / 360 * 7);
  EXPECT_EQ(m.seconds(1.0 / 3.0), 1.0 / 3.0);
  EXPECT_EQ(m.newtons(p), p);
  EXPECT_EQ(m.newtonMetres(-70058.25), -70058.25);
  EXPECT_EQ(m.clearance(), 0.002);
  EXPECT_EQ(m.angularSpeed(), 100 * std::numbers::pi);
}

TEST(Similarity, ScalesAndMirrorsThereAndBack) {
  const Similarity m = pump(Direction::Clockwise);
  const double s = 22.8 / 1.64;
  const glm::dvec3 user{22.8, 5.0, 30.0};
  const glm::dvec3 plugin = m.toPlugin(user);
  EXPECT_DOUBLE_EQ(plugin.x, 22.8 / s);
  EXPECT_DOUBLE_EQ(plugin.y, -5.0 / s);  // mirrored: the clockwise machine turns counter-clockwise there
  EXPECT_DOUBLE_EQ(plugin.z, 30.0 / s);
  const glm::dvec3 back = m.toUser(plugin);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], user[i], 1e-14 * 30);
  // The clearance, 0.002 of a plug-in length: 27.8 micrometres of this pump.
  EXPECT_NEAR(m.clearance(), 0.002 * 22.8 / 1.64, 1e-15);
  EXPECT_NEAR(m.metres(0.002), 27.8049e-6, 1e-10);
  EXPECT_DOUBLE_EQ(m.lengthScaleMetres(), 0.0228 / 1.64);
  EXPECT_EQ(m.angleToUser(0.5), -0.5);
}

TEST(Similarity, TimesFollowTheRotorsTurn) {
  const Similarity m = pump();
  // One revolution: 0.02 of the plug-in's time, 60 / 1500 s of the pump's.
  EXPECT_DOUBLE_EQ(m.seconds(0.02), 60.0 / 1500);
  EXPECT_DOUBLE_EQ(m.pluginTime(0.04), 0.02);
  EXPECT_DOUBLE_EQ(m.angularSpeed(), 1500 * 2 * std::numbers::pi / 60);
  EXPECT_DOUBLE_EQ(pump(Direction::Clockwise).angularSpeed(), -1500 * 2 * std::numbers::pi / 60);
}

TEST(Similarity, AnswersInSI) {
  const Similarity cw = pump(Direction::Clockwise);
  const double l = 0.0228 / 1.64;
  // A force of the field in Pa times plug-in length squared, mirrored; a torque about +z changes sign.
  const glm::dvec3 f = cw.newtons({1.0, 2.0, 3.0});
  EXPECT_DOUBLE_EQ(f.x, l * l);
  EXPECT_DOUBLE_EQ(f.y, -2 * l * l);
  EXPECT_DOUBLE_EQ(f.z, 3 * l * l);
  EXPECT_DOUBLE_EQ(cw.newtonMetres(2.0), -2 * l * l * l);
  EXPECT_DOUBLE_EQ(pump().newtonMetres(2.0), 2 * l * l * l);
  EXPECT_DOUBLE_EQ(cw.cubicMetres(1.0), l * l * l);
  // A rate per plug-in time unit to one per second: at 1500 rpm the plug-in's time runs half as fast.
  EXPECT_DOUBLE_EQ(cw.perSecond(1.0), 0.5);
  // A field's gradient per mm of the user's frame as one per plug-in length: g . x the same in both.
  const glm::dvec3 g{2000.0, -1000.0, 5.0}, x{3.0, 4.0, 5.0};
  EXPECT_NEAR(glm::dot(cw.gradientToPlugin(g), cw.toPlugin(x)), glm::dot(g, x), 1e-9);
}

TEST(Similarity, MirroredProfileIsSortedAndComesBackExactly) {
  Profile p;
  p.found = true;
  p.ascending = true;
  for (int i = 0; i <= 4; ++i) {
    p.theta.push_back(std::numbers::pi / 2 * i);
    p.r.push_back(20.0 + i);
    p.line.push_back(i + 2);
  }
  const Similarity m = pump(Direction::Clockwise);
  const Profile q = profileToPlugin(p, m);
  ASSERT_EQ(q.theta.size(), 5u);
  EXPECT_EQ(q.theta.front(), -2 * std::numbers::pi);
  EXPECT_EQ(q.theta.back(), -0.0);
  EXPECT_TRUE(std::is_sorted(q.theta.begin(), q.theta.end()));
  // The row at user angle pi/2, r 21, lies at -pi/2 in the plug-in's frame, with its file line.
  EXPECT_EQ(q.theta[3], -std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(q.r[3], 21.0 / m.scale);
  EXPECT_EQ(q.line[3], 3u);
  // The contour at a plug-in angle is the user's at the mirrored angle.
  EXPECT_DOUBLE_EQ(q.radius(-1.0) * m.scale, p.radius(1.0));
  const Profile back = profileToUser(q, m);
  EXPECT_EQ(back.theta, p.theta);
  for (std::size_t i = 0; i < p.r.size(); ++i) EXPECT_NEAR(back.r[i], p.r[i], 1e-13);
}

TEST(Similarity, UnitsAndDirectionsByName) {
  EXPECT_EQ(unitNamed("mm"), LengthUnit::Millimetre);
  EXPECT_EQ(unitNamed("in"), LengthUnit::Inch);
  EXPECT_EQ(unitNamed("ft"), std::nullopt);
  EXPECT_DOUBLE_EQ(metresPer(LengthUnit::Inch), 0.0254);
  EXPECT_DOUBLE_EQ(metresPer(LengthUnit::Centimetre), 0.01);
  EXPECT_EQ(directionNamed("clockwise"), Direction::Clockwise);
  EXPECT_EQ(directionNamed("cw"), std::nullopt);
  EXPECT_STREQ(directionName(Direction::CounterClockwise), "counter-clockwise");
}

TEST(SimilaritySettings, ReadWrittenAndDefaulted) {
  const Settings d = parseSettings(R"({"time_step": 1e-4, "steps": 2})", "settings.json");
  EXPECT_TRUE(d.similarity.identity());
  Settings s = parseSettings(
      R"({"time_step": 1e-4, "steps": 2, "unit": "in", "rpm": 1750, "direction": "clockwise", "scale": 0.5})",
      "settings.json");
  EXPECT_EQ(s.similarity.unit, LengthUnit::Inch);
  EXPECT_EQ(s.similarity.rpm, 1750);
  EXPECT_EQ(s.similarity.direction, Direction::Clockwise);
  EXPECT_EQ(s.similarity.scale, 0.5);
  const Settings back = parseSettings(settingsText(s), "again");
  EXPECT_EQ(back.similarity.unit, LengthUnit::Inch);
  EXPECT_EQ(back.similarity.rpm, 1750);
  EXPECT_EQ(back.similarity.direction, Direction::Clockwise);
  EXPECT_EQ(back.similarity.scale, 0.5);
}

struct BadValue {
  const char* json;
  const char* message;
};

class SimilaritySettingsRefused : public ::testing::TestWithParam<BadValue> {};

TEST_P(SimilaritySettingsRefused, NamesTheKey) {
  const std::string text = std::string(R"({"time_step": 1e-4, "steps": 2, )") + GetParam().json + "}";
  try {
    parseSettings(text, "settings.json");
    FAIL() << "accepted " << GetParam().json;
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SimilaritySettingsRefused,
    ::testing::Values(BadValue{R"("unit": "ft")", R"("unit" must be "m", "cm", "mm" or "in")"},
                      BadValue{R"("unit": 1)", R"("unit" must be "m", "cm", "mm" or "in")"},
                      BadValue{R"("rpm": 0)", R"("rpm" must be greater than 0)"},
                      BadValue{R"("rpm": -1500)", R"("rpm" must be greater than 0)"},
                      BadValue{R"("rpm": "fast")", R"("rpm" must be a number)"},
                      BadValue{R"("direction": "cw")", R"("direction" must be "counter-clockwise" or)"},
                      BadValue{R"("scale": 0)", R"("scale" must be greater than 0)"},
                      BadValue{R"("scale": 1e400)", "not valid JSON"},
                      BadValue{R"("units": "mm")", R"(unknown setting "units")"}));

}  // namespace
