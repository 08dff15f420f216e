/*
 * Pins down how LookupTable reads a profile file and how it answers queries inside, outside and
 * far beyond its abscissas. The reading cases go through a real file in a temporary case folder,
 * while the query cases fill the table's vectors directly and choose the range mode themselves.
 * The last tests set the wrap against a plain loop of repeated shifts, bit for bit where that loop
 * is affordable, and by bounds alone where it is not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/TempCase.h"
#include "vanes/LookupTable.h"

namespace {

LookupTable tableOf(const std::vector<double>& x, const std::vector<double>& y, std::uint32_t mode) {
  LookupTable t;
  t.xValues = x;
  t.yValues = y;
  t.rangeMode = mode;
  return t;
}

// Reads text as a profile file through the file constructor.
LookupTable readText(const std::string& text) {
  // dir has to be a named local: its destructor deletes the file, which must not happen before the
  // constructor below has read it.
  TempCase dir(text);
  return LookupTable((dir.root() / "case_profile.csv").string());
}

// One file content and the two columns expected from it; x and y have equal length, one entry per
// accepted record.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<double> x, y;
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, GivesTheRecordsOfTheFile) {
  const LookupTable t = readText(GetParam().text);
  EXPECT_EQ(t.xValues, GetParam().x);
  EXPECT_EQ(t.yValues, GetParam().y);
  // A table read from a file is not periodic until the caller sets rangeMode to 2.
  EXPECT_EQ(t.rangeMode, 0u);
}

// The first line is dropped even when it is numeric. A record needs two fields: "1," counts as
// short and is skipped, while ",5" keeps its empty first field as 0 and a second field holding
// only a tab also reads as 0.
INSTANTIATE_TEST_SUITE_P(ProfileFile, Reading,
                         ::testing::Values(ReadCase{"HeaderOnly", "theta,r\n", {}, {}},
                                           ReadCase{"NumericHeaderIsSkipped", "1,2\n3,4\n", {3}, {4}},
                                           ReadCase{"SpacesAndCarriageReturns",
                                                    "h\n1.5  ,  2.25\r\n-3e-1,\t4\r\n",
                                                    {1.5, -0.3},
                                                    {2.25, 4}},
                                           ReadCase{"LastLineWithoutLineFeed", "h\n1,2\n3,4", {1, 3}, {2, 4}},
                                           ReadCase{"WordReadsAsZero", "h\nangle,7\n", {0}, {7}},
                                           ReadCase{"TrailingTextAfterNumber", "h\n1.5abc,2x\n", {1.5}, {2}},
                                           ReadCase{"EmptyFieldReadsAsZero", "h\n,5\n", {0}, {5}},
                                           ReadCase{"ShortRecordsSkipped", "h\n\n1\n1,\n2,3\n", {2}, {3}},
                                           ReadCase{"ExtraFieldsIgnored", "h\n1,2,3,4\n", {1}, {2}},
                                           ReadCase{"WhitespaceOnlyFields", "h\n \x0b\x0c,\t\n", {0}, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LookupTable, MissingFileGivesAnEmptyTableThatAnswersZero) {
  const LookupTable t("/nonexistent/dir/case_profile.csv");
  EXPECT_TRUE(t.xValues.empty());
  EXPECT_TRUE(t.yValues.empty());
  EXPECT_EQ(t.interpolate(0.3), 0.0);
  EXPECT_EQ(t.interpolate(-1e300), 0.0);
}

// The byte 0xa0, a no-break space in Latin-1, is not among the six and has to survive.
TEST(LookupTable, TrimRemovesExactlyTheSixWhitespaceCharacters) {
  struct {
    std::string in, out;
  } cases[] = {{"", ""},       {" \t\n\v\f\r", ""}, {"  a b  ", "a b"},
               {"\ra\n", "a"}, {"x", "x"},          {"\xa0x\xa0", "\xa0x\xa0"}};
  for (auto& c : cases) {
    std::string s = c.in;
    // trim edits its argument and returns a reference to that same string, not to a copy.
    EXPECT_EQ(&LookupTable::trim(s), &s);
    EXPECT_EQ(s, c.out);
  }
}

// The NaN query shows that the ordinate is returned without arithmetic on the query, which would
// carry the NaN into the result.
TEST(LookupTable, SingleRecordAnswersItsOrdinateEverywhere) {
  const LookupTable t = tableOf({1.0}, {4.5}, 2);
  for (double x : {-1e9, 0.0, 1.0, 7.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(t.interpolate(x), 4.5);
}

// y = 10 x on the abscissas 0, 1, 2 (except where a case says otherwise).
struct QueryCase {
  double query;
  std::uint32_t mode;
  double expected;
};

class Query : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Query, InterpolatesAndWraps) {
  const LookupTable t = tableOf({0, 1, 2}, {0, 10, 20}, GetParam().mode);
  EXPECT_DOUBLE_EQ(t.interpolate(GetParam().query), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(TenX, Query,
                         ::testing::Values(QueryCase{0.0, 2, 0.0}, QueryCase{1.0, 2, 10.0},
                                           QueryCase{0.25, 2, 2.5}, QueryCase{1.5, 0, 15.0},
                                           QueryCase{2.5, 2, 5.0}, QueryCase{-0.5, 2, 15.0},
                                           QueryCase{-0.5, 0, 15.0},  // below the range wraps in every mode
                                           QueryCase{2.5, 0, 25.0},   // above it extrapolates unless periodic
                                           QueryCase{9.25, 2, 12.5},  // several periods
                                           QueryCase{-7.75, 2, 2.5}));

// Compared with EXPECT_EQ on purpose: a query on an abscissa may not pick up any rounding from the
// interpolation.
TEST(LookupTable, AbscissasGiveTheirOrdinatesExactly) {
  const LookupTable t = tableOf({0.1, 0.7, 1.3}, {3.3, 1.1, 2.7}, 2);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.interpolate(t.xValues[i]), t.yValues[i]);
}

// At 1.0 the first of the two equal entries answers, 10. Beyond it the second one starts the
// segment: 1.5 lies halfway between (1, 30) and (2, 40), giving 35.
TEST(LookupTable, DuplicateAbscissaIsDecidedByTheFirstEntry) {
  const LookupTable t = tableOf({0, 1, 1, 2}, {0, 10, 30, 40}, 0);
  EXPECT_EQ(t.interpolate(1.0), 10.0);
  EXPECT_DOUBLE_EQ(t.interpolate(1.5), 35.0);
}

// Queries that no number of whole periods brings into range must still return.
TEST(LookupTable, UnwrappableQueriesReturn) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LookupTable periodic = tableOf({0, 1, 2}, {0, 10, 20}, 2);
  EXPECT_EQ(periodic.interpolate(inf), inf);    // extrapolated along the last segment
  EXPECT_EQ(periodic.interpolate(-inf), -inf);  // along the first
  EXPECT_TRUE(std::isnan(periodic.interpolate(nan)));

  // First and last abscissa are equal, so a shift by the period would leave the query where it is.
  // Only the return is tested, not the value.
  const LookupTable flat = tableOf({1, 1}, {5, 6}, 2);  // no period
  (void)flat.interpolate(3.0);
  (void)flat.interpolate(-3.0);

  // Last less first is -2 here, so adding or subtracting a period would carry the query further
  // away from the range.
  const LookupTable descending = tableOf({2, 1, 0}, {20, 10, 0}, 2);
  (void)descending.interpolate(5.0);
  (void)descending.interpolate(-5.0);
}

// Whole periods added or subtracted one at a time, each sum rounded: the wrap that defines the table's
// answer. An exact remainder (fmod) differs from it in the last bits after many periods, and so would
// every vane position.
double wrappedByLoop(double x, double a, double b) {
  // Needs a positive period large enough to change x when added; otherwise the loops below never
  // end.
  const double p = b - a;
  // Both ends count as inside, so x equal to b stays b instead of becoming a. The outer loop
  // repeats because a rounded step can land just past the opposite end.
  while (x < a || x > b) {
    while (x < a) x += p;
    while (x > b) x -= p;
  }
  return x;
}

// w is already in range, so its lookup needs no wrapping and the comparison isolates the wrap of
// x. The largest query, 6.0e6, takes the loop about 955,000 steps.
TEST(LookupTable, LongRunsWrapExactlyAsRepeatedSubtraction) {
  const double twoPi = 6.283185307179586;
  const LookupTable t = tableOf({0.0, 2.0, twoPi}, {1.0, 3.0, 1.0}, 2);
  for (double x : {7.0, 314.1592653589793, 31415.9, -12345.678, 1.0e6, 6.0e6}) {
    const double w = wrappedByLoop(x, 0.0, twoPi);
    EXPECT_EQ(t.interpolate(x), t.interpolate(w)) << x;
  }
}

TEST(LookupTable, HugeQueriesReturnAValueInsideTheProfile) {
  const double twoPi = 6.283185307179586;
  const LookupTable t = tableOf({0.0, 2.0, twoPi}, {1.0, 3.0, 1.0}, 2);
  // Too far out for the loop: 1e12 would need some 1.6e11 steps, and just below 1e17 doubles are
  // 16 apart, so subtracting 6.28 rounds back to the same value. Any result between the smallest
  // and largest ordinate, 1 and 3, is accepted.
  for (double x : {1e12, -1e15, 1e300, -1e300, std::nextafter(1e17, 0.0)}) {
    const double r = t.interpolate(x);
    EXPECT_GE(r, 1.0) << x;
    EXPECT_LE(r, 3.0) << x;
  }
}

}  // namespace
