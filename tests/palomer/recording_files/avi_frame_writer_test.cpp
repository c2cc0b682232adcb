// Camera recordings through AviFrameWriter, read back by ffprobe and ffmpeg:
// streams, key frames, the video bytes, files cut before closing and
// recordings that continue in a new file at the size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "recording_files/avi_frame_writer.h"
#include "avi_probe.h"
#include "recording_check.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RawAccessUnit;

const int32_t kAudioALaw[9] = {kAudioG711ALaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

// Frames of a camera: each picture, then the 40 ms of A-law audio after it
// as a frame with its 4-byte head.
struct CameraFeed {
  std::vector<RawAccessUnit> video;
  Bytes audio;
  int repeat = 1;

  Bytes Concatenated() const {
    Bytes all;
    for (int r = 0; r < repeat; ++r) {
      for (const auto& u : video) all.insert(all.end(), u.bytes.begin(), u.bytes.end());
    }
    return all;
  }

  void Play(AviFrameWriter& w) const {
    size_t a = 0;
    for (int r = 0; r < repeat; ++r) {
      for (const auto& u : video) {
        ASSERT_TRUE(w.WriteFrame(1, u.bytes.data(), static_cast<int>(u.bytes.size())));
        if (audio.empty()) continue;
        Bytes frame = {0, 1, 160, 0};
        for (int i = 0; i < 320; ++i) frame.push_back(audio[a++ % audio.size()]);
        ASSERT_TRUE(w.WriteFrame(2, frame.data(), static_cast<int>(frame.size())));
      }
    }
  }
};

CameraFeed Feed(const char* video_fixture, bool with_audio, int repeat = 1) {
  CameraFeed f;
  f.video = test::SplitWithFfprobe(palomer::test::Fixture(video_fixture));
  if (with_audio) f.audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711a_8k"));
  f.repeat = repeat;
  return f;
}

bool Exists(const std::string& path) { return test::FileExists(path); }

TEST(AviFrameWriterPeer, CameraRecordingPlaysWithExactlyItsKeyFrames) {
  const std::string dir = palomer::test::ScratchDir("AviFramePeer");
  const CameraFeed feed = Feed("h264_704x576", true);
  ASSERT_EQ(feed.video.size(), 100u);
  const std::string path = dir + "/camera.avi";
  AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 576, 704, 0, 25};
  ASSERT_TRUE(w.SetFormat(video, kAudioALaw));
  feed.Play(w);
  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(Exists(path + ".indx"));

  const auto streams = test::ProbeStreams(path);
  const auto* v = test::FindStream(streams, "video");
  const auto* a = test::FindStream(streams, "audio");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(v->Text("codec_name"), "h264");
  EXPECT_EQ(v->Text("width"), "704");
  EXPECT_EQ(v->Text("height"), "576");
  EXPECT_EQ(v->Text("r_frame_rate"), "25/1");
  EXPECT_EQ(v->Number("nb_read_packets"), 100);
  EXPECT_EQ(a->Text("codec_name"), "pcm_alaw");
  EXPECT_EQ(a->Text("sample_rate"), "8000");
  EXPECT_EQ(a->Text("channels"), "1");
  EXPECT_NEAR(a->Number("duration"), v->Number("duration"), 0.040);
  EXPECT_EQ(test::DecodeErrors(path), "");

  // Key frames of the file are exactly those of the camera's stream.
  std::vector<bool> keys;
  for (const auto& p : test::ProbePackets(path)) {
    if (p.stream == 0) keys.push_back(p.key);
  }
  ASSERT_EQ(keys.size(), feed.video.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], feed.video[i].key) << "frame " << i;
  EXPECT_EQ(test::CopyVideoOut(path, dir), feed.Concatenated());
}

TEST(AviFrameWriterPeer, RecordingCutBeforeClosingStillPlays) {
  const std::string dir = palomer::test::ScratchDir("AviFrameCut");
  const CameraFeed feed = Feed("h264_1920x1080", true);
  const std::string path = dir + "/camera.avi";
  AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 1080, 1920, 0, 25};
  ASSERT_TRUE(w.SetFormat(video, kAudioALaw));
  feed.Play(w);
  // What the disk holds when power fails now.
  const Bytes unfinished = palomer::test::ReadFileBytes(path);
  ASSERT_TRUE(w.Close());
  test::ExpectCutCopiesPlay(unfinished, palomer::test::ReadFileBytes(path), dir, 6, 13);
}

// A recording at a low rate still reaches the disk within about a second,
// however much of the writer's buffer it fills: what a crash or a power cut
// finds on the disk is at most that second behind.
TEST(AviFrameWriter, ChunksHeldForASecondGoToTheDisk) {
  const std::string path = palomer::test::ScratchDir("AviFrameFlush") + "/camera.avi";
  AviFrameWriter w(path, 0);
  const int32_t video[5] = {0, 288, 352, 0, 25};
  ASSERT_TRUE(w.SetFormat(video, kAudioALaw));
  Bytes frame(2000, 0x5A);
  const uint8_t key[] = {0, 0, 0, 1, 0x67};
  std::copy(std::begin(key), std::end(key), frame.begin());
  const auto on_disk = [&] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.WriteFrame(1, frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(on_disk(), 512u) << "a fraction of a second stays in the buffer";
  std::this_thread::sleep_for(AviFile::kMostBufferedTime + std::chrono::milliseconds(100));
  ASSERT_TRUE(w.WriteFrame(1, frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(on_disk(), 512u + 11 * (8 + frame.size()));
  EXPECT_TRUE(w.Close());
}

struct LimitCase {
  const char* name;
  uint64_t limit;
  uint64_t margin;
  bool every_file_starts_with_a_key_frame;
};

// Three rounds of the 352x288 fixture are about 640 KB, a group of 25
// pictures about 55 KB: a margin of 150 KB always meets a key frame before
// the limit; without a margin files end at the limit itself.
const LimitCase kLimitCases[] = {{"at key frames", 300000, 150000, true}, {"at the limit", 300000, 0, false}};

class SizeLimit : public testing::TestWithParam<size_t> {};

TEST_P(SizeLimit, RecordingContinuesInNewFiles) {
  const LimitCase& c = kLimitCases[GetParam()];
  SCOPED_TRACE(c.name);
  const CameraFeed feed = Feed("h264_352x288", true, 3);
  const std::string dir = palomer::test::ScratchDir("AviFrameLimit" + std::to_string(GetParam()));
  AviFrameWriter w(dir + "/cam.avi", 0);
  w.SetSizeLimit(c.limit, c.margin);
  const int32_t video[5] = {0, 288, 352, 0, 25};
  ASSERT_TRUE(w.SetFormat(video, kAudioALaw));
  feed.Play(w);
  EXPECT_NE(w.path(), dir + "/cam.avi");
  ASSERT_TRUE(w.Close());
  std::vector<std::string> files = {dir + "/cam.avi"};
  for (int part = 2; Exists(dir + "/cam-" + std::to_string(part) + ".avi"); ++part) {
    files.push_back(dir + "/cam-" + std::to_string(part) + ".avi");
  }
  EXPECT_GE(files.size(), 3u);
  double frames = 0;
  double audio = 0;
  Bytes copied;
  std::vector<std::vector<test::ProbedPacket>> packets;
  for (const auto& f : files) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(Exists(f + ".indx"));
    EXPECT_LE(palomer::test::ReadFileBytes(f).size(), c.limit);
    // ffprobe reads every packet of both streams.
    const auto streams = test::ProbeStreams(f);
    const auto* v = test::FindStream(streams, "video");
    const auto* a = test::FindStream(streams, "audio");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    frames += v->Number("nb_read_packets");
    audio += a->Number("nb_read_packets");
    EXPECT_GT(a->Number("nb_read_packets"), 0);
    packets.push_back(test::ProbePackets(f));
    ASSERT_FALSE(packets.back().empty());
    if (c.every_file_starts_with_a_key_frame) {
      EXPECT_TRUE(packets.back().front().key && packets.back().front().stream == 0);
      EXPECT_EQ(test::DecodeErrors(f), "");
    }
    const Bytes part = test::CopyVideoOut(f, dir);
    copied.insert(copied.end(), part.begin(), part.end());
  }
  // A file ends where the next file's first chunk would no longer fit: a key
  // frame within the margin of the limit, any chunk beyond the limit itself.
  // The chunk costs its 8-byte head, its bytes (even) and a 16-byte index entry.
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const uint64_t size = palomer::test::ReadFileBytes(files[i]).size();
    const test::ProbedPacket& next = packets[i + 1].front();
    const uint64_t grown = size + 8 + static_cast<uint64_t>(next.size + (next.size & 1)) + 16;
    const bool key = next.stream == 0 && next.key;
    EXPECT_GT(grown, key ? c.limit - c.margin : c.limit) << "the file ended early, at " << size;
  }
  EXPECT_EQ(frames, 300);
  EXPECT_EQ(audio, 300);
  EXPECT_EQ(copied, feed.Concatenated());
}

INSTANTIATE_TEST_SUITE_P(AviFrameWriterPeer, SizeLimit, testing::Range<size_t>(0, 2));

// Sound frames with the device's 4-byte head and bare RTP packets both keep
// every sample.
TEST(AviFrameWriterPeer, AudioOnlyRecordingPlaysAsItsOnlyStream) {
  const Bytes alaw = palomer::test::ReadFileBytes(palomer::test::Fixture("g711a_8k"));
  ASSERT_EQ(alaw.size(), 32000u);
  for (const bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "bare packets" : "frames with a head");
    const std::string dir = palomer::test::ScratchDir(bare ? "AviFrameAudioOnlyBare" : "AviFrameAudioOnly");
    const std::string path = dir + "/talk.avi";
    AviFrameWriter w(path, 2);
    const int32_t video[5] = {0, 0, 0, 0, 25};
    ASSERT_TRUE(w.SetFormat(video, kAudioALaw));
    for (size_t at = 0; at < alaw.size(); at += 320) {
      Bytes frame = bare ? Bytes{} : Bytes{0, 1, 160, 0};
      frame.insert(frame.end(), alaw.begin() + static_cast<long>(at), alaw.begin() + static_cast<long>(at + 320));
      ASSERT_TRUE(bare ? w.WriteSoundSamples(frame.data(), static_cast<int>(frame.size()))
                       : w.WriteFrame(2, frame.data(), static_cast<int>(frame.size())));
    }
    EXPECT_FALSE(w.WriteSoundSamples(nullptr, 10));
    EXPECT_FALSE(w.WriteSoundSamples(alaw.data(), 0));
    ASSERT_TRUE(w.Close());
    const auto streams = test::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].Text("codec_name"), "pcm_alaw");
    EXPECT_EQ(streams[0].Number("nb_read_packets"), 100);
    EXPECT_NEAR(streams[0].Number("duration"), 4.0, 0.001);
    EXPECT_EQ(test::DecodeErrors(path), "");
    EXPECT_EQ(test::CopyAudioOut(path, "alaw", dir), alaw);
  }
}

}  // namespace
}  // namespace palomer::recording_files
