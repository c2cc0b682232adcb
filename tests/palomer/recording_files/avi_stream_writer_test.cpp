// DVR stream recordings through AviStreamWriter, read back by ffprobe and
// ffmpeg: streams made by the stream generator (D1 and 1080p, with and
// without audio, padded and unpadded) fed in random blocks, streams joined
// between key frames with noise and false tags, blocks larger than the scan
// buffer, and files cut before closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recording_files/avi_stream_writer.h"
#include "avi_probe.h"
#include "mkstream.h"
#include "recording_check.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `bytes` in blocks of 1 to `max_block` bytes.
void FeedInBlocks(AviStreamWriter& w, const Bytes& bytes, unsigned seed, size_t max_block) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> size(1, max_block);
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = std::min(size(rng), bytes.size() - at);
    ASSERT_TRUE(w.Write(bytes.data() + at, n)) << "at " << at;
    at += n;
  }
}

// What a recording of `s` must hold: the pictures from the first key frame
// on, and the samples of the audio chunks after it.
struct Expected {
  Bytes video;
  size_t frames = 0;
  Bytes audio;
};

Expected ExpectedRecording(const mkstream::Stream& s) {
  Expected e;
  bool started = false;
  for (const auto& c : s.chunks) {
    if (c.kind == mkstream::WrittenChunk::Kind::kKeyVideo) started = true;
    if (!started) continue;
    if (c.kind == mkstream::WrittenChunk::Kind::kAudio) {
      for (const auto& b : c.blocks) e.audio.insert(e.audio.end(), b.begin() + 4, b.end());
    } else {
      const auto p = s.Picture(c);
      e.video.insert(e.video.end(), p.begin(), p.end());
      ++e.frames;
    }
  }
  return e;
}

std::vector<int16_t> Pcm(bool a_law) {
  return mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture(a_law ? "g711a_8k" : "g711u_8k")),
                              a_law);
}

struct DvrCase {
  const char* name;
  const char* fixture;
  uint32_t model, stream_type;
  uint8_t resolution_code;
  mkstream::AudioCoding audio;
  bool pad;
  bool key_frame_info;
  int width, height;        // what the recording must report
  const char* audio_codec;  // ffprobe's name, "" without audio
  const char* raw_format;   // ffmpeg's raw format of the audio
};

const DvrCase kDvrCases[] = {
    // D1 header (720x576); the key frames' extra head gives the picture's 704x576.
    {"D1, mu-law audio, padded", "h264_704x576", 0x01000207, 0x02079602, 0, mkstream::AudioCoding::kG711Mu, true, true,
     704, 576, "pcm_mulaw", "mulaw"},
    {"D1, no audio, unpadded", "h264_704x576", 0x01000207, 0x02079602, 0, mkstream::AudioCoding::kNone, false, true,
     704, 576, "", ""},
    // 1080p stream type: the header alone gives 1920x1080 and A-law.
    {"1080p, A-law audio, padded, header format only", "h264_1920x1080", 0x01000608, 0x0501961C, 1,
     mkstream::AudioCoding::kG711A, true, false, 1920, 1080, "pcm_alaw", "alaw"},
    {"1080p, A-law audio, unpadded", "h264_1920x1080", 0x01000608, 0x0501961C, 2, mkstream::AudioCoding::kG711A,
     false, true, 1920, 1080, "pcm_alaw", "alaw"},
    {"1080p, no audio, padded", "h264_1920x1080", 0x01000608, 0x0501961B, 1, mkstream::AudioCoding::kNone, true, true,
     1920, 1080, "", ""},
};

mkstream::HeaderOptions HeaderFor(const DvrCase& c) {
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, c.model));
  h.channels = {mkstream::ChannelRecord{1, 25, c.resolution_code}};
  return h;
}

mkstream::StreamOptions OptionsFor(const DvrCase& c) {
  mkstream::StreamOptions o;
  o.audio = c.audio;
  o.pad_video = o.pad_audio = c.pad;
  o.key_frame_info = c.key_frame_info;
  o.width = static_cast<int16_t>(c.width);
  o.height = static_cast<int16_t>(c.height);
  return o;
}

mkstream::Stream MakeDvrStream(const DvrCase& c, const std::vector<mkstream::AccessUnit>& units) {
  std::vector<int16_t> pcm;
  if (c.audio != mkstream::AudioCoding::kNone) pcm = Pcm(c.audio == mkstream::AudioCoding::kG711A);
  return mkstream::MakeRecordedFile(HeaderFor(c), units, pcm, OptionsFor(c));
}

// Records `bytes` as a device of case `c` would deliver them; all but the
// last `unconsumed` bytes at most must be taken in.
std::string RecordStream(const DvrCase& c, const Bytes& bytes, const std::string& dir, unsigned seed,
                         size_t max_block, size_t unconsumed = 7) {
  const std::string path = dir + "/ch.avi";
  AviStreamWriter w(path, 0);
  EXPECT_TRUE(w.IsOpen());
  w.SetStreamType(c.stream_type);
  FeedInBlocks(w, bytes, seed, max_block);
  EXPECT_GE(static_cast<uint32_t>(w.record().stream_bytes_consumed) + unconsumed, bytes.size());
  EXPECT_TRUE(w.Close());
  return path;
}

void CheckRecording(const std::string& path, const DvrCase& c, const Expected& e, const std::string& dir) {
  EXPECT_FALSE(test::FileExists(path + ".indx"));
  const auto streams = test::ProbeStreams(path);
  const auto* v = test::FindStream(streams, "video");
  const auto* a = test::FindStream(streams, "audio");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Text("codec_name"), "h264");
  EXPECT_EQ(v->Text("width"), std::to_string(c.width));
  EXPECT_EQ(v->Text("height"), std::to_string(c.height));
  EXPECT_EQ(v->Text("r_frame_rate"), "25/1");
  EXPECT_EQ(v->Number("nb_read_packets"), static_cast<double>(e.frames));
  if (*c.audio_codec == 0) {
    EXPECT_EQ(a, nullptr);
  } else {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Text("codec_name"), c.audio_codec);
    EXPECT_EQ(a->Text("sample_rate"), "8000");
    EXPECT_EQ(a->Text("channels"), "1");
    EXPECT_NEAR(a->Number("duration"), v->Number("duration"), 0.040);
    EXPECT_EQ(test::CopyAudioOut(path, c.raw_format, dir), e.audio);
  }
  EXPECT_EQ(test::DecodeErrors(path), "");
  EXPECT_EQ(test::CopyVideoOut(path, dir), e.video);
}

class DvrStreamRecording : public testing::TestWithParam<size_t> {};

TEST_P(DvrStreamRecording, InRandomBlocksRecordsEveryFrameFromTheFirstKeyFrame) {
  const DvrCase& c = kDvrCases[GetParam()];
  SCOPED_TRACE(c.name);
  const unsigned seed = static_cast<unsigned>(GetParam()) + 1;
  const std::string dir = palomer::test::ScratchDir("AviStreamPeer" + std::to_string(seed));
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture(c.fixture));
  ASSERT_EQ(units.size(), 100u);
  const mkstream::Stream s = MakeDvrStream(c, units);
  // Everything but trailing padding shorter than a chunk identifier.
  const std::string path = RecordStream(c, s.bytes, dir, seed, 8000);
  CheckRecording(path, c, ExpectedRecording(s), dir);
}

INSTANTIATE_TEST_SUITE_P(AviStreamWriterPeer, DvrStreamRecording,
                         testing::Range<size_t>(0, sizeof kDvrCases / sizeof kDvrCases[0]));

TEST(AviStreamWriterPeer, StreamJoinedBetweenKeyFramesSkipsNoiseAndFalseChunks) {
  const DvrCase& c = kDvrCases[0];
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture(c.fixture));
  const auto pcm = Pcm(false);
  const mkstream::StreamOptions o = OptionsFor(c);
  mkstream::StreamWriter sw(o);
  sw.WriteHeader(HeaderFor(c));
  // A video tag whose length cannot fit the scan buffer, an audio tag too
  // short for its own head, and bytes that are no chunk at all.
  const Bytes false_video = {'0', '0', 'd', 'c', 'H', '2', '6', '4', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0,
                             0,   0,   0,   0,   0,   0,   0,   0};
  const Bytes short_audio = {'0', '5', 'w', 'b', 2, 0, 2, 0, 0xAA, 0xBB};
  const Bytes noise = {'0', '1', 'd', 'c', 'H', '2', '6', 0x11, 0x22, 'w', 'b', 0xEE, 0xEE};
  size_t sample = 0;
  for (size_t i = 10; i < units.size(); ++i) {  // joins 15 frames before a key frame
    const uint64_t ts = o.first_time_stamp + 40000 * i;
    sw.AddVideo(units[i], ts, i);
    std::vector<int16_t> block(pcm.begin() + static_cast<long>(sample), pcm.begin() + static_cast<long>(sample + 320));
    sample += 320;
    sw.AddAudio({mkstream::CodeAudioBlock(block, o.audio)}, ts);
    if (i % 7 == 0) sw.AddRaw(false_video);
    if (i % 5 == 0) sw.AddRaw(short_audio);
    if (i % 3 == 0) sw.AddRaw(noise);
  }
  // A chunk cut off at the end is not recorded.
  const mkstream::Stream full = sw.Take();
  mkstream::StreamWriter tail(o);
  tail.AddVideo(units[0], 0, 0);
  const mkstream::Stream cut_chunk = tail.Take();
  Bytes bytes = full.bytes;
  bytes.insert(bytes.end(), cut_chunk.bytes.begin(), cut_chunk.bytes.begin() + 100);

  const std::string dir = palomer::test::ScratchDir("AviStreamJoined");
  const std::string path = RecordStream(c, bytes, dir, 99, 3000, 100);
  const Expected e = ExpectedRecording(full);
  EXPECT_EQ(e.frames, 75u);
  CheckRecording(path, c, e, dir);
}

TEST(AviStreamWriterPeer, BlockLargerThanTheScanBufferIsRecordedWhole) {
  const DvrCase& c = kDvrCases[4];
  auto units = mkstream::ReadAccessUnits(palomer::test::Fixture(c.fixture));
  const auto once = units;
  units.insert(units.end(), once.begin(), once.end());
  const mkstream::Stream s = MakeDvrStream(c, units);
  ASSERT_GT(s.bytes.size(), AviStreamWriter::kScanBufferSize);
  const std::string dir = palomer::test::ScratchDir("AviStreamLarge");
  const std::string path = dir + "/ch.avi";
  AviStreamWriter w(path, 4);
  w.SetStreamType(c.stream_type);
  ASSERT_TRUE(w.Write(s.bytes.data(), s.bytes.size()));
  ASSERT_TRUE(w.Close());
  const Expected e = ExpectedRecording(s);
  EXPECT_EQ(e.frames, 200u);
  CheckRecording(path, c, e, dir);
}

TEST(AviStreamWriterPeer, RecordingCutBeforeClosingStillPlays) {
  const DvrCase& c = kDvrCases[2];
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture(c.fixture));
  const mkstream::Stream s = MakeDvrStream(c, units);
  const std::string dir = palomer::test::ScratchDir("AviStreamCut");
  const std::string path = dir + "/ch.avi";
  AviStreamWriter w(path, 0);
  w.SetStreamType(c.stream_type);
  FeedInBlocks(w, s.bytes, 5, 8000);
  const Bytes unfinished = palomer::test::ReadFileBytes(path);
  ASSERT_TRUE(w.Close());
  test::ExpectCutCopiesPlay(unfinished, palomer::test::ReadFileBytes(path), dir, 6, 21);
}

}  // namespace
}  // namespace palomer::recording_files
