// The engine's controls on real files: pause and resume, speeds, single
// steps, seeks in timed and raw files, the position, stop and close; and
// snapshots of the picture shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvplayer_sdk.h"
#include "media_reference.h"
#include "player_files.h"
#include "player_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace playersdk::test {
namespace {

using palomer::test::RunCommand;
using palomer::test::ScratchDir;

// Byte positions of the pictures of a raw stream, as ffprobe finds them.
std::vector<int64_t> PacketPositions(const std::string& path) {
  std::string out;
  RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos", "-of", "csv=p=0",
              path},
             &out);
  std::vector<int64_t> positions;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) positions.push_back(std::stoll(line));
  return positions;
}

TEST(Controls, PauseStepSpeedsStopAndClose) {
  const PlayerFile& f = PlayableFile("frame_avi");
  const auto reference = viruzudo::test::FfmpegFrameMd5s(f.reference);
  Player p;
  const uint32_t h = p.handle();
  ASSERT_EQ(p.Open(f.path), 0);
  EXPECT_EQ(QZ_PLAYER_Slow(h), QZ_PLAYER_E_REFUSED) << "already at 1x";
  ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
  ASSERT_TRUE(p.WaitShown(5));
  // The position rises while playing (the file holds 100 pictures).
  uint32_t first = 0, later = 0;
  ASSERT_EQ(QZ_PLAYER_GetPlayPos(h, &first), 0);
  ASSERT_TRUE(p.WaitShown(30));
  ASSERT_EQ(QZ_PLAYER_GetPlayPos(h, &later), 0);
  EXPECT_GT(later, first);
  ASSERT_EQ(QZ_PLAYER_Pause(h), 0);
  ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_PAUSED));
  EXPECT_EQ(p.State(), 2u);

  // Single steps: one picture each, the next one of the file.
  for (int i = 0; i < 3; ++i) {
    const int before = p.Shown();
    ASSERT_EQ(QZ_PLAYER_OneByOne(h), 0);
    ASSERT_TRUE(p.WaitShown(before + 1));
    EXPECT_EQ(p.State(), 5u);
  }
  auto shown = p.Md5s();
  ASSERT_LE(shown.size(), reference.size());
  EXPECT_EQ(shown, std::vector<std::string>(reference.begin(), reference.begin() + shown.size()));

  // Three speeds up, the fourth refused; three down, the fourth refused
  // (the file may reach its end meanwhile).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QZ_PLAYER_Fast(h), 0);
  EXPECT_EQ(QZ_PLAYER_Fast(h), QZ_PLAYER_E_REFUSED);
  ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
  ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_PLAYING, 2));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QZ_PLAYER_Slow(h), 0);
  EXPECT_EQ(QZ_PLAYER_Slow(h), QZ_PLAYER_E_REFUSED);

  ASSERT_EQ(QZ_PLAYER_Stop(h), 0);
  EXPECT_EQ(p.State(), 4u);
  ASSERT_EQ(QZ_PLAYER_CloseFile(h), 0);
  EXPECT_EQ(p.State(), 0u);
  ASSERT_TRUE(p.log().WaitFor(0));
  EXPECT_EQ(p.log().states(), (std::vector<uint32_t>{1, 3, 2, 5, 3, 4, 0}));
  EXPECT_EQ(QZ_PLAYER_Play(h, 1), QZ_PLAYER_E_NO_FILE);
  // Every picture shown was decoded in order: the pictures of the file, or
  // some of them skipped at high speed, never out of order.
  shown = p.Md5s();
  int last = -1;
  for (const auto& m : shown) {
    const int i = IndexOf(reference, m);
    ASSERT_GT(i, last);
    last = i;
  }
}

struct SeekCase {
  const char* file;
  uint32_t position;
};

class Seeks : public ::testing::TestWithParam<SeekCase> {};

// A seek shows the first picture at or after the target, within a group of
// pictures (25) after it.
TEST_P(Seeks, LandWithinOneGroupAfterTheTarget) {
  const SeekCase c = GetParam();
  const PlayerFile& f = PlayableFile(c.file);
  const auto reference = viruzudo::test::FfmpegFrameMd5s(f.reference);
  ASSERT_GE(reference.size(), 90u);  // a cut file lost its last pictures
  // Timed files: the pictures spread evenly over the length.
  int target = static_cast<int>(c.position * reference.size() / 100);
  if (f.raw) {
    const auto positions = PacketPositions(f.path);
    ASSERT_EQ(positions.size(), reference.size());
    const int64_t byte = static_cast<int64_t>(std::filesystem::file_size(f.path)) * c.position / 100;
    target = static_cast<int>(std::lower_bound(positions.begin(), positions.end(), byte) - positions.begin());
  }
  Player p;
  const uint32_t h = p.handle();
  ASSERT_EQ(p.Open(f.path, f.raw), 0);
  ASSERT_EQ(QZ_PLAYER_Pause(h), 0);
  EXPECT_EQ(QZ_PLAYER_SetPlayPos(h, 101), QZ_PLAYER_E_BAD_ARGUMENT);
  ASSERT_EQ(QZ_PLAYER_SetPlayPos(h, c.position), 0);
  ASSERT_TRUE(p.WaitShown(1));
  const int shown = IndexOf(reference, p.Md5s().front());
  EXPECT_GE(shown, std::min(target, 99));
  EXPECT_LT(shown, target + 25);
  uint32_t position = 0;
  ASSERT_EQ(QZ_PLAYER_GetPlayPos(h, &position), 0);
  EXPECT_NEAR(position, c.position, 25);
  // Playing on from there reaches the end with the pictures in order.
  ASSERT_EQ(QZ_PLAYER_Play(h, 1), 0);
  ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED));
  const auto all = p.Md5s();
  EXPECT_EQ(all, std::vector<std::string>(reference.begin() + shown, reference.end()));
}

INSTANTIATE_TEST_SUITE_P(Files, Seeks,
                         ::testing::Values(SeekCase{"mp4", 0}, SeekCase{"mp4", 50}, SeekCase{"mp4", 99},
                                           SeekCase{"frame_avi_cut", 50}, SeekCase{"recording_new_g711", 50},
                                           SeekCase{"raw_264", 0}, SeekCase{"raw_264", 50},
                                           SeekCase{"raw_264", 99}));

TEST(Snapshot, EqualsThePictureShownAndFitsItsCapacity) {
  const PlayerFile& f = PlayableFile("mp4");
  Player p(0);  // a sink of 24-bit pixels, as a snapshot holds them
  const uint32_t h = p.handle();
  ASSERT_EQ(p.Open(f.path), 0);
  std::vector<unsigned char> buffer(7372854 + 16, 0xA5);
  uint32_t size = 7372854;
  EXPECT_EQ(QZ_PLAYER_SnapBMP(h, buffer.data(), &size), QZ_PLAYER_E_NO_PICTURE);
  ASSERT_EQ(QZ_PLAYER_OneByOne(h), 0);
  ASSERT_TRUE(p.WaitShown(1));
  ASSERT_EQ(QZ_PLAYER_OneByOne(h), 0);
  ASSERT_TRUE(p.WaitShown(2));
  ASSERT_EQ(QZ_PLAYER_SnapBMP(h, buffer.data(), &size), 0);
  const uint32_t row = 352 * 3;
  ASSERT_EQ(size, 54 + row * 288);
  EXPECT_EQ(buffer[0], 'B');
  EXPECT_EQ(buffer[1], 'M');
  EXPECT_EQ(buffer[10], 54);
  EXPECT_EQ(buffer[14], 40);
  EXPECT_EQ(buffer[28], 24);
  const auto last = p.sink().Recent().back();
  EXPECT_TRUE(std::equal(last.pixels.begin(), last.pixels.end(), buffer.begin() + 54));
  const std::string path = ScratchDir("snapshot") + "/shot.bmp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), size);
  EXPECT_EQ(viruzudo::test::IdentifySize(path), "352 288");

  // One byte short: refused with the size needed, nothing written past it.
  std::vector<unsigned char> small(size - 1 + 64, 0x5A);
  uint32_t capacity = size - 1;
  EXPECT_EQ(QZ_PLAYER_SnapBMP(h, small.data(), &capacity), QZ_PLAYER_E_BUFFER_SMALL);
  EXPECT_EQ(capacity, size);
  for (std::size_t i = size - 1; i < small.size(); ++i) ASSERT_EQ(small[i], 0x5A) << i;
}

TEST(Snapshot, LargePictureIsScaledToFit) {
  const std::string path = ScratchDir("snapshot_large") + "/large.mp4";
  ASSERT_EQ(RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=2560x1440:rate=25:duration=0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        path}),
            0);
  Player p;
  const uint32_t h = p.handle();
  ASSERT_EQ(p.Open(path), 0);
  ASSERT_EQ(QZ_PLAYER_OneByOne(h), 0);
  ASSERT_TRUE(p.WaitShown(1));
  std::vector<unsigned char> buffer(7372854);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(QZ_PLAYER_SnapBMP(h, buffer.data(), &size), 0);
  EXPECT_EQ(size, 54u + 1920u * 3u * 1080u);
  const std::string bmp = ScratchDir("snapshot_large_bmp") + "/shot.bmp";
  std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), size);
  EXPECT_EQ(viruzudo::test::IdentifySize(bmp), "1920 1080");
}

}  // namespace
}  // namespace playersdk::test
