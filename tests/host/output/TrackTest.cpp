// A run's track keeps a bounded number of samples however many steps are added, spread evenly over the
// whole run from its first step to its latest.
#include <gtest/gtest.h>

#include "host/output/Track.h"

namespace {

class Track : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Track, StaysWithinItsRoomAndSpansTheRunEvenly) {
  const std::size_t most = GetParam();
  BoundedTrack<long> track(most);
  for (long step = 0; step < 1'000'000; ++step) {
    track.add(step);
    const std::vector<long>& kept = track.samples();
    ASSERT_LE(kept.size(), most + 1) << "after step " << step;
    ASSERT_EQ(kept.front(), 0);
    ASSERT_EQ(kept.back(), step);
    if (step > static_cast<long>(most)) {
      ASSERT_GE(kept.size(), most / 2);
    }
  }
  const std::vector<long>& kept = track.samples();
  const long stride = static_cast<long>(track.stride());
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) EXPECT_EQ(kept[i], static_cast<long>(i) * stride);
  EXPECT_EQ(track.added(), 1'000'000u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, Track, ::testing::Values(2, 3, 1999, 2000));

TEST(Track, KeepsEveryStepWhileThereIsRoom) {
  BoundedTrack<int> track(5);
  for (int i = 0; i < 5; ++i) track.add(i);
  EXPECT_EQ(track.samples(), (std::vector<int>{0, 1, 2, 3, 4}));
  track.add(5);
  EXPECT_EQ(track.samples(), (std::vector<int>{0, 2, 4, 5}));
  track.add(6);
  EXPECT_EQ(track.samples(), (std::vector<int>{0, 2, 4, 6}));
}

}  // namespace
