// The engine against real files: each kind plays to its end with every
// picture ffmpeg decodes shown once and in order, its file record agreeing
// with ffprobe; files it cannot play are refused with their codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>

#include "kvplayer_sdk.h"
#include "media_reference.h"
#include "player_files.h"
#include "player_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"

namespace playersdk::test {
namespace {

using palomer::test::Fixture;
using palomer::test::ReadFileBytes;
using palomer::test::ScratchDir;

class PlaysToTheEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(PlaysToTheEnd, EveryPictureOnceWithTheRightRecord) {
  const PlayerFile& f = PlayableFile(GetParam());
  ASSERT_FALSE(f.path.empty());
  const auto reference = viruzudo::test::FfmpegFrameMd5s(f.reference);
  ASSERT_FALSE(reference.empty());

  Player p;
  ASSERT_EQ(p.Open(f.path, f.raw), 0);
  PLAYER_FILE_ATTR attr;
  std::memset(&attr, 0xCC, sizeof attr);
  ASSERT_EQ(QZ_PLAYER_GetFileAttr(p.handle(), &attr), 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&attr);
  for (std::size_t i = 0; i < sizeof attr; ++i) {
    if (i >= 768 && i < 780) continue;
    if (i >= 792) continue;
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  if (f.raw) {
    EXPECT_EQ(attr.hours, 0u);
    EXPECT_EQ(attr.minutes, 0u);
    EXPECT_EQ(attr.seconds, std::filesystem::file_size(f.path));
  } else {
    const double seconds = attr.hours * 3600.0 + attr.minutes * 60.0 + attr.seconds;
    EXPECT_NEAR(seconds, f.duration_seconds, 1.0);
  }
  EXPECT_EQ(attr.seekable, 1u);

  ASSERT_EQ(QZ_PLAYER_Play(p.handle(), 1), 0);
  // Every picture is decoded and shown: on a loaded machine, under the
  // sanitizers, the D1 file took over a minute to play.
  ASSERT_TRUE(p.log().WaitFor(QZ_PLAYER_STATE_STOPPED, 1, std::chrono::minutes(6)));
  EXPECT_EQ(p.log().states(), (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_EQ(p.Md5s(), reference);
  uint32_t position = 0;
  EXPECT_EQ(QZ_PLAYER_GetPlayPos(p.handle(), &position), 0);
  EXPECT_GE(position, 95u);
}

INSTANTIATE_TEST_SUITE_P(Files, PlaysToTheEnd,
                         ::testing::Values("frame_avi", "frame_avi_cut", "stream_avi", "recording_new_g711",
                                           "recording_old_adpcm", "mp4", "asf", "raw_264", "raw_h264",
                                           "raw_264_by_content", "raw_h264x_by_content"));

struct Refused {
  const char* name;
  int32_t code;
  bool raw;
};

// Makes the file a case names; returns its path.
std::string MakeRefused(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  if (name == "missing.avi") return path;
  if (name == "folder.avi") {
    std::filesystem::create_directory(path);
  } else if (name.rfind("fifo.", 0) == 0) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (name == "empty.avi") {
    write({});
  } else if (name == "text.avi") {
    const std::string text = "This is not a video file, only some words.\n";
    write(std::vector<uint8_t>(text.begin(), text.end()));
  } else if (name == "audio_only.mp4") {
    palomer::test::RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "mulaw", "-ar", "8000", "-ac",
                               "1", "-i", Fixture("g711u_8k"), "-c:a", "aac", path});
  } else if (name == "cut_header.dat") {
    auto bytes = ReadFileBytes(PlayableFile("recording_new_g711").path);
    bytes.resize(300);
    write(bytes);
  } else if (name == "slices_only.264") {
    // A stream without its parameter sets: nothing in it can be decoded.
    const auto bytes = ReadFileBytes(PlayableFile("raw_264").path);
    std::vector<std::size_t> codes;  // every "00 00 01"
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) codes.push_back(i);
    std::vector<uint8_t> slices;
    for (std::size_t n = 0; n < codes.size(); ++n) {
      const std::size_t end = n + 1 < codes.size() ? codes[n + 1] : bytes.size();
      const int type = bytes[codes[n] + 3] & 0x1F;
      if (type != 1 && type != 5) continue;
      slices.push_back(0);
      slices.insert(slices.end(), bytes.begin() + static_cast<std::ptrdiff_t>(codes[n]),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    EXPECT_FALSE(slices.empty()) << "no slices";
    write(slices);
  } else if (name == "random.264") {
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(200000);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    write(bytes);
  }
  return path;
}

// Opens with a deadline: an open still waiting after it (on a named pipe
// without a writer) fails the test, and a writer opened then releases it.
int OpenWithin(Player& p, const std::string& path, bool raw) {
  auto open = std::async(std::launch::async, [&] { return p.Open(path, raw); });
  if (open.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return open.get();
  ADD_FAILURE() << "the open of " << path << " waits";
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  const int code = open.get();
  if (writer >= 0) ::close(writer);
  return code;
}

TEST(OpenRefused, EachWithItsCodeAndTheNextOpenSucceeds) {
  const Refused cases[] = {
      {"missing.avi", QZ_PLAYER_E_FILE_OPEN, false},    {"folder.avi", QZ_PLAYER_E_FILE_OPEN, false},
      {"fifo.avi", QZ_PLAYER_E_FILE_OPEN, false},       {"fifo.264", QZ_PLAYER_E_FILE_OPEN, true},
      {"empty.avi", QZ_PLAYER_E_NOT_SUPPORTED, false},  {"text.avi", QZ_PLAYER_E_NOT_SUPPORTED, false},
      {"audio_only.mp4", QZ_PLAYER_E_NOT_SUPPORTED, false}, {"cut_header.dat", QZ_PLAYER_E_NOT_SUPPORTED, false},
      {"random.264", QZ_PLAYER_E_NOT_SUPPORTED, true},  {"slices_only.264", QZ_PLAYER_E_NOT_SUPPORTED, false},
      {"slices_only.264", QZ_PLAYER_E_NOT_SUPPORTED, true},
  };
  const std::string dir = ScratchDir("refused");
  const PlayerFile& good = PlayableFile("frame_avi");
  Player p;
  for (const Refused& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.raw ? " as raw" : ""));
    EXPECT_EQ(OpenWithin(p, MakeRefused(dir, c.name), c.raw), c.code);
    EXPECT_EQ(p.State(), 0u);
    EXPECT_EQ(QZ_PLAYER_Play(p.handle(), 1), QZ_PLAYER_E_NO_FILE);
    PLAYER_FILE_ATTR attr{};
    EXPECT_EQ(QZ_PLAYER_GetFileAttr(p.handle(), &attr), QZ_PLAYER_E_NO_FILE);
    ASSERT_EQ(p.Open(good.path), 0);
    EXPECT_EQ(p.State(), 1u);
    ASSERT_EQ(QZ_PLAYER_CloseFile(p.handle()), 0);
  }
  EXPECT_TRUE(p.log().WaitFor(0, static_cast<int>(std::size(cases))));
}

TEST(Handles, StaleAndForeignHandlesAndNullArgumentsAreRefused) {
  uint32_t h = 0;
  ASSERT_EQ(QZ_PLAYER_Initialize(&h), 0);
  EXPECT_NE(h, 0u);
  uint32_t state = 7;
  EXPECT_EQ(QZ_PLAYER_GetState(h, 0, nullptr), QZ_PLAYER_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_PLAYER_GetState(h, 0, &state), 0);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(QZ_PLAYER_OpenFile(h, nullptr), QZ_PLAYER_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_PLAYER_SetDrawWnd(h, reinterpret_cast<void*>(0x1234)), QZ_PLAYER_E_NO_WINDOW);
  EXPECT_EQ(QZ_PLAYER_SetVolume(h, 0, 0x10000, 0), QZ_PLAYER_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_PLAYER_Stop(h), QZ_PLAYER_E_NO_FILE);
  EXPECT_EQ(QZ_PLAYER_Uninitialize(h), 0);
  EXPECT_EQ(QZ_PLAYER_GetState(h, 0, &state), QZ_PLAYER_E_BAD_HANDLE);
  EXPECT_EQ(QZ_PLAYER_Uninitialize(h), QZ_PLAYER_E_BAD_HANDLE);
  EXPECT_EQ(QZ_PLAYER_Initialize(nullptr), QZ_PLAYER_E_BAD_ARGUMENT);
}

}  // namespace
}  // namespace playersdk::test
