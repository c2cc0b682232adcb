// The sound of recordings played back, as the sound device gets it (SDL's
// disk driver writing to a file of the test's own): a recording of any
// channel of a 16-channel DVR is heard, and a sound the file player cannot
// open is said on the pane with the sound button off.
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "mkstream_source.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "playback_fixture.h"
#include "support/fixtures.h"
#include "ui/anger_btn.h"

namespace palomer::playback::test {
namespace {

// Samples the sound device wrote that are clearly not silence.
std::size_t LoudSamples(const std::string& raw) {
  const auto bytes = palomer::test::ReadFileBytes(raw);
  std::size_t loud = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (v > 500 || v < -500) ++loud;
  }
  return loud;
}

class PlaybackSound : public PlaybackWindowTest {
 protected:
  void TearDown() override {
    PlaybackWindowTest::TearDown();
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  }
};

TEST_F(PlaybackSound, ARecordingOfAnyChannelIsHeard) {
  StartDvr({.channels = 16});
  const int channels[] = {5, 0, 1, 4, 15};  // 0-based
  for (int i = 0; i < 5; ++i) AddRecording(channels[i], 6, {10, static_cast<std::uint8_t>(i), 0}, 120);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("channel " + std::to_string(channels[i] + 1));
    ASSERT_EQ(Files()->Rows()[static_cast<std::size_t>(i)].channel_mask, 1u << channels[i]);
    // The sound device of this recording writes into a file of its own.
    const std::string raw = data_ + "sound-" + std::to_string(channels[i] + 1) + ".raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ASSERT_TRUE(PlayRow(i));
    PlayPane& pane = CurrentPane();
    ASSERT_TRUE(WaitFor([&] { return pane.sound_open; })) << "sound held " << pane.sound;
    EXPECT_EQ(Control()->SoundButton()->ToggleState(), 1);
    EXPECT_EQ(window_->Panes()->Pane(0)->Notice(), "");
    // Half a second of the recording's tone, however slowly it starts.
    EXPECT_TRUE(WaitFor([&] { return LoudSamples(raw) >= 4000; }, std::chrono::seconds(60))) << LoudSamples(raw);
    Control()->StopAll();
    Settle();
  }
}

TEST_F(PlaybackSound, ASoundTheFilePlayerCannotOpenIsSaidOnThePane) {
  StartDvr();
  // A single-channel encoder's file that names its second stream: the file
  // player shows it on its one channel, and no player of that stream is
  // there to open the sound of.
  media_->model_code = 0x01000205;
  media_->stream_type_code = 0x02056702;
  AddRecording(1, 6, {10, 0, 0}, 120);
  UseEnglishTexts();
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_TRUE(PlayRow(0));
  ASSERT_TRUE(WaitForPictures(0));
  PlayPane& pane = CurrentPane();
  CDlgVideo* shown = window_->Panes()->Pane(0);
  ASSERT_TRUE(WaitFor([&] { return !shown->Notice().isEmpty(); }));
  const QString notice = "No sound: the sound of this recording could not be opened.";
  EXPECT_EQ(shown->Notice(), notice);
  EXPECT_FALSE(pane.sound);
  EXPECT_FALSE(pane.sound_open);
  EXPECT_EQ(Control()->SoundButton()->ToggleState(), 0) << "the button does not say the sound is on";
  EXPECT_FALSE(Shoot(window_.get(), "window_no_sound").isNull());
  // The operator asks again: the same answer. Stopping clears the notice.
  QTest::mouseClick(Control()->SoundButton(), Qt::LeftButton);
  EXPECT_EQ(Control()->SoundButton()->ToggleState(), 0);
  EXPECT_EQ(shown->Notice(), notice);
  Control()->OnStop();
  EXPECT_EQ(shown->Notice(), "");
}

}  // namespace
}  // namespace palomer::playback::test
