// The built plug-in loaded by a host that has set a comma-decimal global locale first: it reads its
// profile, prints its report line and its diagnostics exactly as under the classic locale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "HostRun.h"
#include "oracle/Bitwise.h"

namespace {

using ::testing::HasSubstr;

// One step in debug mode with the plug-in loaded under the classic locale, and one with it loaded after
// the host has set the comma locale.
class PluginUnderCommaLocale : public ::testing::TestWithParam<LocaleCall> {
 protected:
  static Step run() {
    Plugin plugin;
    plugin.global<bool>("debug") = true;
    return runOneStep(plugin);
  }

  void SetUp() override {
    classic = run();
    const CommaLocale locale(GetParam());
    underLocale = run();
  }

  Step classic, underLocale;
};

TEST_P(PluginUnderCommaLocale, MovesTheVerticesToTheBit) {
  EXPECT_EQ(bits(underLocale.x), bits(classic.x));
  EXPECT_EQ(bits(underLocale.y), bits(classic.y));
  EXPECT_EQ(bits(underLocale.z), bits(classic.z));
}

TEST_P(PluginUnderCommaLocale, PrintsTheReportLine) {
  EXPECT_EQ(classic.loadOutput, "Area integral of p = -0.079733, 0.727812, 7.022360\n");
  EXPECT_EQ(underLocale.loadOutput, classic.loadOutput);
}

TEST_P(PluginUnderCommaLocale, PrintsTheDiagnosticLines) {
  EXPECT_THAT(classic.stepOutput, HasSubstr("\n    Po dvec4(1.470779, 0.636463, 0.000000, 1.000000)\n"));
  EXPECT_EQ(underLocale.stepOutput, classic.stepOutput);
}

INSTANTIATE_TEST_SUITE_P(HostLocale, PluginUnderCommaLocale,
                         ::testing::Values(LocaleCall::C, LocaleCall::Cxx),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
