// Controls that come while decoded pictures wait in the engine's queue
// ahead of the one shown (the play thread decodes several ahead while
// playing): a seek, a stop and play again, and a seek then single steps
// while paused. The pictures shown run in file order up to the control and
// then start again where the control says; none of the pictures queued
// before it shows up after it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kvplayer_sdk.h"
#include "media_reference.h"
#include "player_files.h"
#include "player_fixture.h"

namespace playersdk::test {
namespace {

// The pictures shown as runs of pictures that follow each other in the
// file: each run's first and last index in `reference` (-1 for a picture
// the file does not hold).
std::vector<std::pair<int, int>> Runs(const std::vector<std::string>& reference,
                                      const std::vector<std::string>& shown) {
  std::vector<std::pair<int, int>> runs;
  for (const auto& md5 : shown) {
    const int i = IndexOf(reference, md5);
    if (!runs.empty() && i >= 0 && runs.back().second == i - 1)
      runs.back().second = i;
    else
      runs.emplace_back(i, i);
  }
  return runs;
}

// Waits, picture by picture, until `done` holds; false when no further
// picture comes.
bool WaitUntil(Player& p, const std::function<bool()>& done) {
  while (!done())
    if (!p.WaitShown(p.Shown() + 1)) return false;
  return true;
}

enum class Control { kSeekAhead, kSeekToStart, kStopThenPlay, kPausedSeekThenSteps };

struct QueuedCase {
  const char* name;
  Control control;
  int shown_before;  // pictures shown while playing before the control
  // Where the second run of pictures starts: from `first_min` to before
  // `first_end` (a seek lands on the key picture before its target and
  // shows from the target on; the file has a key picture every 25).
  int first_min;
  int first_end;
};

void PrintTo(const QueuedCase& c, std::ostream* out) { *out << c.name; }

class QueuedPictures : public ::testing::TestWithParam<QueuedCase> {};

TEST_P(QueuedPictures, ControlDropsThemAndShowsItsOwnPicture) {
  const QueuedCase c = GetParam();
  const PlayerFile& f = PlayableFile("mp4");
  const auto reference = viruzudo::test::FfmpegFrameMd5s(f.reference);
  ASSERT_EQ(reference.size(), 100u);
  const int last = static_cast<int>(reference.size()) - 1;
  Player p;
  const uint32_t h = p.handle();
  ASSERT_EQ(p.Open(f.path), 0);
  ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
  ASSERT_TRUE(p.WaitShown(c.shown_before));

  auto second_run = [&]() -> std::pair<int, int> {
    const auto runs = Runs(reference, p.Md5s());
    return runs.size() == 2 ? runs[1] : std::pair<int, int>{-1, -1};
  };
  int steps_shown = 0;  // pictures after the seek's own, for the paused case
  // Shown before the control; one more may be on its way as it comes.
  const int before = p.Shown();
  switch (c.control) {
    case Control::kSeekAhead:
      ASSERT_EQ(QZ_PLAYER_SetPlayPos(h, 50), 0);
      ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED));
      break;
    case Control::kSeekToStart:
      ASSERT_EQ(QZ_PLAYER_SetPlayPos(h, 0), 0);
      ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED));
      break;
    case Control::kStopThenPlay:
      ASSERT_EQ(QZ_PLAYER_Stop(h), 0);
      ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
      ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED, 2));
      break;
    case Control::kPausedSeekThenSteps:
      ASSERT_EQ(QZ_PLAYER_Pause(h), 0);
      ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_PAUSED));
      ASSERT_EQ(QZ_PLAYER_SetPlayPos(h, 50), 0);
      // The seek's picture first (a picture still on its way when the
      // pause came may arrive before it), then a step at a time.
      ASSERT_TRUE(WaitUntil(p, [&] { return second_run().first >= 0; }));
      for (steps_shown = 1; steps_shown <= 2; ++steps_shown) {
        ASSERT_EQ(QZ_PLAYER_OneByOne(h), 0);
        ASSERT_TRUE(WaitUntil(p, [&] { return second_run().second == second_run().first + steps_shown; }));
      }
      --steps_shown;
      break;
  }

  const auto runs = Runs(reference, p.Md5s());
  ASSERT_EQ(runs.size(), 2u) << "pictures shown out of order or twice";
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_GE(runs[0].second, before - 1);
  EXPECT_LE(runs[0].second, before) << "a queued picture was shown after the control";
  EXPECT_GE(runs[1].first, c.first_min);
  EXPECT_LT(runs[1].first, c.first_end);
  if (c.control == Control::kPausedSeekThenSteps)
    EXPECT_EQ(runs[1].second, runs[1].first + steps_shown);
  else
    EXPECT_EQ(runs[1].second, last) << "played on to the end";
  ASSERT_EQ(QZ_PLAYER_CloseFile(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Controls, QueuedPictures,
                         ::testing::Values(QueuedCase{"SeekAhead", Control::kSeekAhead, 10, 50, 75},
                                           QueuedCase{"SeekToStart", Control::kSeekToStart, 30, 0, 1},
                                           QueuedCase{"StopThenPlay", Control::kStopThenPlay, 30, 0, 1},
                                           QueuedCase{"PausedSeekThenSteps", Control::kPausedSeekThenSteps, 10,
                                                      50, 75}),
                         [](const ::testing::TestParamInfo<QueuedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace playersdk::test
