// settings.json: what a user writes, and the messages for what a user gets wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "model/JsonKeys.h"
#include "model/Settings.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The optional values here differ from the defaults that the next test checks (an empty list, 1,
// "p", a field of 0), so a key that was skipped in reading would show up as its default.
TEST(Settings, ReadsEveryKey) {
  const Settings s = parseSettings(R"({"time_step": 1e-4, "steps": 12, "moving": ["vane*", "flap"],
      "frame_every": 3, "field": {"name": "pressure", "reference": 5, "gradient": [1, -2, 0.5]}})",
                                   "settings.json");
  // EXPECT_EQ on doubles is exact: the JSON text and the C++ literal must round to the same
  // double.
  EXPECT_EQ(s.timeStep, 1e-4);
  EXPECT_EQ(s.steps, 12);
  EXPECT_THAT(s.moving, ElementsAre("vane*", "flap"));
  EXPECT_EQ(s.frameEvery, 3);
  EXPECT_EQ(s.field.name, "pressure");
  // The field is linear: reference plus gradient dot position. At (2, 1, 4) that is 5 + 1*2 - 2*1
  // + 0.5*4 = 7. The terms have exact binary forms, so exact equality holds. The three gradient
  // parts and coordinates differ, so swapped axes would give another sum.
  EXPECT_EQ(s.field.at({2, 1, 4}), 5 + 2 - 2 + 2);
}

TEST(Settings, DefaultsAndTheWrittenFormReadBack) {
  // Only the two keys without a default are given. A step count of 0 is the lowest accepted value;
  // the table below refuses -1.
  const Settings d = parseSettings(R"({"time_step": 0.5, "steps": 0})", "settings.json");
  EXPECT_TRUE(d.moving.empty());
  EXPECT_EQ(d.field.name, "p");
  // Taken away from the origin, so a nonzero default gradient would show as well as a nonzero
  // reference.
  EXPECT_EQ(d.field.at({7, 8, 9}), 0.0);
  EXPECT_EQ(d.frameEvery, 1);

  // Filled in directly rather than parsed, so what the writer puts out is checked against values
  // that never came from JSON text.
  Settings s;
  // This quotient has no short decimal form, so the writer must print enough digits for the parser
  // to land on the same double. Rounding to, say, six digits would fail the exact comparison
  // below.
  s.timeStep = 0.02 / 360;
  s.steps = 360;
  s.moving = {"vane*"};
  s.field.reference = 101325;
  s.field.gradient = {2000, -1000, 0};
  const Settings back = parseSettings(settingsText(s), "settings.json");
  EXPECT_EQ(back.timeStep, s.timeStep);  // exactly: the time of every step follows from it
  EXPECT_EQ(back.steps, 360);
  EXPECT_THAT(back.moving, ElementsAre("vane*"));
  EXPECT_EQ(back.field.gradient, s.field.gradient);
}

// No frames is a run like any other, whichever way it is asked for.
TEST(Settings, OutputChoices) {
  // With only the required keys, the checks that follow pin the default of each output choice.
  // Changing a default changes what existing settings files mean.
  const Settings d = parseSettings(R"({"time_step": 1, "steps": 2})", "settings.json");
  EXPECT_EQ(d.frames, Settings::Frames::Moving);
  EXPECT_TRUE(d.writesFrames());
  EXPECT_FALSE(d.asciiFrames);
  EXPECT_TRUE(d.pictures && d.tables);
  EXPECT_FALSE(d.pluginConsole);
  // Either switch alone is enough to stop the frames. Here the interval is 0 while the kind of
  // frames keeps its default; on the next line the kind is "none" while the interval keeps its
  // default of 1.
  EXPECT_FALSE(parseSettings(R"({"time_step": 1, "steps": 2, "frame_every": 0})", "s").writesFrames());
  EXPECT_FALSE(parseSettings(R"({"time_step": 1, "steps": 2, "frames": "none"})", "s").writesFrames());

  // Each output choice is set to something other than its default. If the writer dropped one, it
  // would read back as the default and the loop would catch it. Asking for "all" frames with an
  // interval of 0 also shows that the two are stored separately, neither altering the other.
  const Settings s = parseSettings(R"({"time_step": 1, "steps": 2, "frames": "all", "frame_format": "ascii",
      "pictures": false, "tables": false, "plugin_console": true, "frame_every": 0})",
                                   "settings.json");
  const Settings back = parseSettings(settingsText(s), "settings.json");
  // The same checks run on the first reading and on the one that went through the writer. A
  // failure for both points to the parser; a failure for the second alone points to settingsText
  // or to text it wrote that reads differently.
  for (const Settings* x : {&s, &back}) {
    EXPECT_EQ(x->frames, Settings::Frames::All);
    EXPECT_EQ(x->frameEvery, 0);
    EXPECT_TRUE(x->asciiFrames);
    EXPECT_FALSE(x->pictures || x->tables);
    EXPECT_TRUE(x->pluginConsole);
  }
}

// The chamber field's discharge port, in degrees as written, and read back as written; without one the
// chambers follow their volumes.
TEST(Settings, DischargePortArc) {
  // A bare key with its object, to be spliced into a larger text: the callers supply the comma
  // before it and the outer closing brace after it.
  const std::string machine = R"("machine": {"rotor_radius": 1.64, "vane_thickness": 0.04, "tip_radius": 0.1,
      "axial_length": 0.5, "vane_root": 1.17, "slot_bottom": 1.2, "slot_half_width": 0.021})";
  EXPECT_FALSE(
      parseSettings(R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers"}, )" + machine + "}",
                    "settings.json")
          .field.dischargePort);
  // The start may be negative and the end fractional. The arc spans 160.5 - (-20) = 180.5 degrees,
  // less than a full turn; the table below has [10, 370], which spans 360 and is refused.
  const Settings s = parseSettings(
      R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers", "discharge_port": [-20, 160.5]}, )" +
          machine + "}",
      "settings.json");
  const Settings back = parseSettings(settingsText(s), "settings.json");
  for (const Settings* x : {&s, &back}) {
    // ASSERT rather than EXPECT, because the next lines dereference the port: a missing one has to
    // end the test here.
    ASSERT_TRUE(x->field.dischargePort);
    // Exact equality holds as long as the degrees are kept as given. Storing radians and
    // converting back could change the last bits.
    EXPECT_EQ(x->field.dischargePort->fromDegrees, -20.0);
    EXPECT_EQ(x->field.dischargePort->toDegrees, 160.5);
  }
}

// The vanes' body and contact figures: steel and dry-ish contacts unless told, the pressure under them named
// or given in Pa, and read back as written.
TEST(Settings, VaneBodies) {
  const Settings d = parseSettings(R"({"time_step": 1, "steps": 2})", "settings.json");
  EXPECT_EQ(d.vanes.density, 7850.0);
  EXPECT_EQ(d.vanes.tipFriction, 0.1);
  EXPECT_EQ(d.vanes.slotFriction, 0.1);
  EXPECT_EQ(d.vanes.back, VaneSettings::Back::Discharge);
  // The text is pasted in as a raw JSON value, so the two names carry their own quotes and the
  // pressure is a bare number. The value is what backValue must hold, which is 0 when the pressure
  // is named.
  struct Case {
    std::string text;
    VaneSettings::Back back;
    double value;
  };
  for (const Case& c : {Case{R"("suction")", VaneSettings::Back::Suction, 0.0},
                        Case{R"("discharge")", VaneSettings::Back::Discharge, 0.0},
                        Case{"2.5e5", VaneSettings::Back::Value, 2.5e5}}) {
    // The density and both friction figures differ from the defaults above, so losing one in
    // either direction is noticed. A tip friction of 0 is the lowest allowed value and must not be
    // taken for a missing key.
    const Settings s = parseSettings(R"({"time_step": 1, "steps": 2, "vanes": {"density": 2700,
        "tip_friction": 0, "slot_friction": 0.25, "back_pressure": )" +
                                         c.text + "}}",
                                     "settings.json");
    const Settings back = parseSettings(settingsText(s), "settings.json");
    for (const Settings* x : {&s, &back}) {
      EXPECT_EQ(x->vanes.density, 2700.0);
      EXPECT_EQ(x->vanes.tipFriction, 0.0);
      EXPECT_EQ(x->vanes.slotFriction, 0.25);
      EXPECT_EQ(x->vanes.back, c.back);
      EXPECT_EQ(x->vanes.backValue, c.value);
    }
  }
}

TEST(Settings, TakesTheLargestStepCount) {
  // The limit is inclusive: 1000000000 passes and equals kMostSteps, while the table below refuses
  // 1000000001. The messages there spell the number out, so changing the constant means changing
  // those rows too.
  EXPECT_EQ(parseSettings(R"({"time_step": 1e-9, "steps": 1000000000})", "settings.json").steps, kMostSteps);
}

// A settings text that must be refused, and a part of the message it must give. Since only a part
// is matched, a row may stop before the end of the wording.
struct Bad {
  std::string text;
  std::string message;
};
class BadSettings : public ::testing::TestWithParam<Bad> {};

// Each row must make parseSettings throw a std::runtime_error; another exception type would escape
// the catch and fail the test. FAIL returns from the test body when a text is accepted.
TEST_P(BadSettings, SayWhatIsWrong) {
  try {
    parseSettings(GetParam().text, "case/settings.json");
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    // The message must carry the name passed in, path included, so that a user with several cases
    // knows which file to open.
    EXPECT_THAT(e.what(), HasSubstr("case/settings.json: "));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    // At most a short excerpt of the file, however long the text at fault.
    EXPECT_LT(std::strlen(e.what()), 300u) << e.what();
  }
}

// Used below once as an unknown key and once as a string value that is never closed. These are the
// rows where the length limit above matters, since echoing the word whole would give a message of
// over 100000 characters.
const std::string kLongWord(100000, 'x');

// The large step counts cover different number forms: 1e10 is a floating-point literal,
// 18446744073709551615 is the largest unsigned 64-bit value and would become -1 if cast to signed,
// and the 23-digit one fits no 64-bit integer. All must reach the "at most" message instead of
// wrapping round. The "time_stpe" row also lacks "time_step", yet expects the unknown key to be
// named, so unknown keys have to be reported before missing ones.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    ::testing::Values(
        Bad{"{\"time_step\": 1", "not valid JSON"}, Bad{"[1, 2]", "must hold a JSON object"},
        Bad{R"({"steps": 3})", "\"time_step\" is missing"},
        Bad{R"({"time_step": 0, "steps": 3})", "\"time_step\" must be greater than 0"},
        Bad{R"({"time_step": "1e-4", "steps": 3})", "\"time_step\" must be a number"},
        Bad{R"({"time_step": 1, "steps": -1})", "\"steps\" must be a whole number of at least 0"},
        Bad{R"({"time_step": 1, "steps": 2.5})", "\"steps\" must be a whole number"},
        Bad{R"({"time_step": 1, "steps": 1000000001})", "\"steps\" must be at most 1000000000"},
        Bad{R"({"time_step": 1, "steps": 1e10})", "\"steps\" must be at most 1000000000"},
        Bad{R"({"time_step": 1, "steps": 18446744073709551615})", "\"steps\" must be at most 1000000000"},
        Bad{R"({"time_step": 1, "steps": 99999999999999999999999})", "\"steps\" must be at most 1000000000"},
        Bad{R"({"time_step": 1, "steps": 2, "frame_every": 18446744073709551615})",
            "\"frame_every\" must be at most"},
        Bad{R"({"time_step": 1, "steps": 2, "frame_every": -1})", "\"frame_every\" must be"},
        Bad{R"({"time_step": 1, "steps": 2, "frames": "vanes"})", "\"frames\" must be \"moving\", \"all\""},
        Bad{R"({"time_step": 1, "steps": 2, "frame_format": "xml"})", "\"frame_format\" must be"},
        Bad{R"({"time_step": 1, "steps": 2, "tables": 1})", "\"tables\" must be true or false"},
        Bad{R"({"time_step": 1, "steps": 2, "plugin_console": "yes"})", "\"plugin_console\" must be"},
        Bad{R"({"time_stpe": 1, "steps": 2})", "unknown setting \"time_stpe\""},
        // A key given twice is refused at its second appearance, also when escapes spell it differently.
        Bad{"{\"time_step\": 1,\n \"steps\": 2,\n \"time_step\": 3}", "line 3: \"time_step\" is given twice"},
        Bad{"{\"time_step\": 1, \"steps\": 2, \"field\": {\"suction\": 1,\n\"suction\": 2}}",
            "line 2: \"field.suction\" is given twice"},
        Bad{"{\"time_step\": 1, \"steps\": 2, \"st\\u0065ps\": 3}", "line 1: \"steps\" is given twice"},
        Bad{R"({"time_step": 1, "steps": 2, "moving": "vane0"})", "\"moving\" must be a list"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"nmae": "p"}})", "unknown setting \"field.nmae\""},
        // A misspelt key is named with the key it was most likely meant to be, in its own section.
        Bad{R"({"time_stp": 1, "steps": 2})", "unknown setting \"time_stp\" (did you mean \"time_step\"?)"},
        Bad{R"({"time_step": 1, "steps": 2, "frame_evry": 3})",
            "unknown setting \"frame_evry\" (did you mean \"frame_every\"?)"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"sucton": 1}})",
            "unknown setting \"field.sucton\" (did you mean \"field.suction\"?)"},
        Bad{R"({"time_step": 1, "steps": 2, "machine": {"rotor_raduis": 1}})",
            "unknown setting \"machine.rotor_raduis\" (did you mean \"machine.rotor_radius\"?)"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": {"densty": 1}})",
            "unknown setting \"vanes.densty\" (did you mean \"vanes.density\"?)"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": 3})", "\"vanes\" must be an object"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": {"density": 0}})", "\"vanes.density\" must be greater"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": {"tip_friction": -0.1}})",
            "\"vanes.tip_friction\" must be at least 0"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": {"slot_friction": "low"}})",
            "\"vanes.slot_friction\" must be a number"},
        Bad{R"({"time_step": 1, "steps": 2, "vanes": {"back_pressure": "outlet"}})",
            "\"vanes.back_pressure\" must be \"discharge\", \"suction\" or a pressure in Pa"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"gradient": [1, 2]}})",
            "\"field.gradient\" must be a list of three numbers"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"name": ""}})", "\"field.name\" must be"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers", "discharge_port": 30}})",
            "\"field.discharge_port\" must be a list of two angles in degrees"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers", "discharge_port": [0, 90, 180]}})",
            "\"field.discharge_port\" must be a list of two angles"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers", "discharge_port": [0, "90"]}})",
            "\"field.discharge_port\" must be a number"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"kind": "chambers", "discharge_port": [10, 370]}})",
            "\"field.discharge_port\" must span part of a turn"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"discharge_port": [0, 180]}})",
            "\"field.discharge_port\" is for the \"chambers\" field only"},
        // Names that no XML file can hold, or that would read back changed.
        Bad{R"({"time_step": 1, "steps": 2, "field": {"name": "p\u0001"}})",
            "\"field.name\" must not hold control characters"},
        Bad{R"({"time_step": 1, "steps": 2, "field": {"name": "p\nq"}})",
            "\"field.name\" must not hold control characters"},
        Bad{"{\"time_step\": 1, \"steps\": 2, \"field\": {\"name\": \"p\xff\"}}", "not valid JSON"},
        Bad{"{\"time_step\": 1, \"steps\": 2, \"" + kLongWord + "\": 1}",
            "unknown setting \"" + kLongWord.substr(0, 40) + "...\""},
        Bad{"{\"time_step\": \"" + kLongWord, "not valid JSON: [json.exception.parse_error.101]"}));

}  // namespace

// Keys are compared per object, and the result gives the dotted path of the repeated key with the
// line of its second appearance, counted from 1.
TEST(RepeatedKey, OnlyWithinOneObject) {
  // The same key in sibling objects, in the objects of a list, or as a string value is no repeat.
  EXPECT_FALSE(firstRepeatedKey(R"({"a": {"x": 1}, "b": {"x": 2}, "c": [{"x": 1}, {"x": 2}], "d": "a"})"));
  const auto repeated = firstRepeatedKey("{\"a\": [1, {\"x\": 1}],\n \"b\": {\"y\": {}, \"y\": 2}}");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->key, "b.y");
  EXPECT_EQ(repeated->line, 2);
}
