// What reaches the sound device (SDL's disk driver writing to a file): an
// AVI's G.711 at 1x as ffmpeg decodes it, scaled by the volume; nothing
// while muted or away from 1x.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kvplayer_sdk.h"
#include "media_reference.h"
#include "player_files.h"
#include "player_fixture.h"
#include "support/fixtures.h"

namespace playersdk::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 320;  // the 40 ms of sound after each picture

std::vector<int16_t> Samples(const std::vector<unsigned char>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

// Blocks of `want` (not silent ones) missing from `got` in order.
std::size_t BlocksMissing(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  std::size_t missing = 0, from = 0;
  for (std::size_t b = 0; b + kBlock <= want.size(); b += kBlock) {
    const auto first = want.begin() + static_cast<std::ptrdiff_t>(b);
    const auto last = first + kBlock;
    if (std::all_of(first, last, [](int16_t s) { return s == 0; })) continue;
    const auto at = std::search(got.begin() + static_cast<std::ptrdiff_t>(from), got.end(), first, last);
    if (at == got.end()) {
      ++missing;
      continue;
    }
    from = static_cast<std::size_t>(at - got.begin()) + kBlock;
  }
  return missing;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = palomer::test::ScratchDir("playersdk_sound") + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override { setenv("SDL_DISKAUDIOFILE", "/dev/null", 1); }
  std::vector<int16_t> Output() const { return Samples(palomer::test::ReadFileBytes(path_)); }

  // Plays the camera AVI to its end with these settings.
  void PlayToTheEnd(uint32_t volume, bool mute, int fast) {
    Player p;
    ASSERT_EQ(p.Open(PlayableFile("frame_avi").path), 0);
    ASSERT_EQ(QZ_PLAYER_SetVolume(p.handle(), 0, volume, volume), 0);
    ASSERT_EQ(QZ_PLAYER_SetMute(p.handle(), 0, mute ? 1 : 0), 0);
    for (int i = 0; i < fast; ++i) ASSERT_EQ(QZ_PLAYER_Fast(p.handle()), 0);
    ASSERT_EQ(QZ_PLAYER_Play(p.handle(), 1), 0);
    ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED));
    if (!mute && fast == 0) {
      // What was queued at the end plays out.
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      while (BlocksMissing(Output(), expected_) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    }
  }

  std::string path_;
  std::vector<int16_t> expected_;
};

TEST_F(Sound, G711AtNormalSpeedAsFfmpegDecodesItScaledByTheVolume) {
  const auto reference = viruzudo::test::FfmpegPcm({}, PlayableFile("frame_avi").path);
  ASSERT_EQ(reference.size(), 100 * kBlock);
  for (const uint32_t volume : {0xFFFFu, 0x8000u}) {
    SCOPED_TRACE(volume);
    expected_ = reference;
    for (auto& s : expected_) s = static_cast<int16_t>(s * static_cast<int32_t>(volume) / 0xFFFF);
    PlayToTheEnd(volume, false, 0);
    EXPECT_EQ(BlocksMissing(Output(), expected_), 0u);
  }
}

TEST_F(Sound, SilentWhileMutedAndAwayFromNormalSpeed) {
  for (const auto& [mute, fast] : {std::pair{true, 0}, std::pair{false, 1}, std::pair{false, 3}}) {
    SCOPED_TRACE(std::to_string(mute) + " " + std::to_string(fast));
    PlayToTheEnd(0xFFFF, mute, fast);
    const auto out = Output();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  }
}

}  // namespace
}  // namespace playersdk::test
