// "Did you mean": which known name a mistyped one is taken for, and when none is near enough to name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/Suggest.h"

namespace {

const std::vector<std::string> kSettingKeys = {"time_step", "steps",  "moving",         "rotating",
                                               "field",     "frames", "frame_every",    "frame_format",
                                               "pictures",  "tables", "plugin_console", "machine"};
const std::vector<std::string> kOptions = {"--profile",   "--stator-radius", "--eccentricity", "--seal-gap",
                                           "--thickness", "--tip-radius",    "--length",       "--vertices",
                                           "--steps",     "--field",         "--suction",      "--discharge",
                                           "--overwrite"};
const std::vector<std::string> kCommands = {"demo", "generate", "openfoam", "check", "run"};

struct Typed {
  const char* name;
  std::string word;
  const std::vector<std::string>* known;
  std::optional<std::string> meant;
};

class Suggestion : public ::testing::TestWithParam<Typed> {};

TEST_P(Suggestion, NamesTheNearestKnownNameOrNone) {
  EXPECT_EQ(closestName(GetParam().word, *GetParam().known), GetParam().meant);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Suggestion,
    ::testing::Values(
        Typed{"letter_missing", "time_stp", &kSettingKeys, "time_step"},
        Typed{"letter_missing_inside", "frame_evry", &kSettingKeys, "frame_every"},
        Typed{"neighbours_swapped", "time_stpe", &kSettingKeys, "time_step"},
        Typed{"letter_added", "stepz", &kSettingKeys, "steps"},
        Typed{"other_case", "Time_Step", &kSettingKeys, "time_step"},
        Typed{"two_slips_in_a_long_word", "plugn_consle", &kSettingKeys, "plugin_console"},
        // Nearer to one name than to another that is also within reach: the nearer wins.
        Typed{"nearest_of_two", "frame_formt", &kSettingKeys, "frame_format"},
        Typed{"option", "--thicknes", &kOptions, "--thickness"},
        Typed{"option_with_a_slip_and_a_swap", "--ecentircity", &kOptions, "--eccentricity"},
        Typed{"command", "genrate", &kCommands, "generate"},
        Typed{"command_swapped", "chekc", &kCommands, "check"},
        // A word that is known is no mistake; one far from every name has no suggestion.
        Typed{"known", "steps", &kSettingKeys, std::nullopt},
        Typed{"unrelated", "colour", &kSettingKeys, std::nullopt},
        Typed{"unrelated_option", "--verbose", &kOptions, std::nullopt},
        // Two edits would turn any two-letter word into "run": too short to be taken for anything.
        Typed{"too_short", "xy", &kCommands, std::nullopt}, Typed{"empty", "", &kCommands, std::nullopt},
        Typed{"very_long", std::string(100000, 'x'), &kSettingKeys, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
  EXPECT_EQ(editDistance("", ""), 0u);
  EXPECT_EQ(editDistance("abc", ""), 3u);
  EXPECT_EQ(editDistance("", "abc"), 3u);
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(editDistance("ab", "ba"), 1u);
  EXPECT_EQ(editDistance("abcd", "acbd"), 1u);
  EXPECT_EQ(editDistance("ca", "abc"), 3u);  // no edit of a swapped pair: the restricted distance
  EXPECT_EQ(editDistance("Steps", "sTEPS"), 0u);
}

}  // namespace
