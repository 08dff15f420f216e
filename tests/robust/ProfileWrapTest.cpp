// Periodic wrapping where a period is too small to move the query: x + p rounds back to x when p is at
// most half the spacing of doubles at x. Shifting period by period never ends there.
#include <gtest/gtest.h>

#include <cmath>

#include "vanes/LookupTable.h"

namespace {

struct StallCase {
  const char* name;
  double first, query;  // a table of abscissas first, first + 1 with ordinates 0 and 1
};

class StalledWrap : public ::testing::TestWithParam<StallCase> {};

// The query lies a whole number of periods from the first abscissa, so its periodic value is y0 = 0.
TEST_P(StalledWrap, ReturnsThePeriodicValue) {
  LookupTable t;
  t.xValues = {GetParam().first, GetParam().first + 1};
  t.yValues = {0.0, 1.0};
  t.rangeMode = 2;
  ASSERT_EQ(GetParam().query + 1.0, GetParam().query) << "the case must stall a step of one period";
  EXPECT_EQ(t.interpolate(GetParam().query), 0.0);
}

constexpr double k2To53 = 9007199254740992.0;  // doubles from here on are 2 apart

INSTANTIATE_TEST_SUITE_P(LookupTable, StalledWrap,
                         ::testing::Values(StallCase{"BelowTheFirstAbscissa", -k2To53, -k2To53 - 4},
                                           StallCase{"AboveTheLastAbscissa", k2To53 - 2, k2To53 + 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
