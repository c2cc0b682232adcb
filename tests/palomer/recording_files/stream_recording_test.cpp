// A DVR stream recording that goes on in next files, read back by ffprobe
// and ffmpeg: wherever in the stream the next file is given (between two
// key frames, at a key frame's first byte, inside its chunk, right after
// it, before the stream's first key frame, twice within one group, with no
// key frame to come), the files together hold every picture and sound from
// the first key frame on, each file that is left begins with a key frame,
// and a file that would hold nothing is not left. A file that reaches its
// size limit is flushed off the thread that writes the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "avi_probe.h"
#include "mkstream.h"
#include "recording_files/avi_stream_writer.h"
#include "recording_files/open_recording.h"
#include "recording_files/finishing_files.h"
#include "recording_files/stream_recording.h"
#include "support/fixtures.h"
#include "watched_drive.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStreamType = 0x02079602;

// Where, relative to a video chunk, the recording is told to go on.
enum class At { kChunkStart, kInsideChunk, kChunkEnd };

struct SplitPoint {
  size_t picture;  // index among the stream's video chunks
  At at;
};

struct SplitCase {
  const char* name;
  size_t join_at_picture;  // the stream as a device sends it from this picture on
  std::vector<SplitPoint> splits;
  bool split_before_any_byte;
};

// The clip has 100 pictures with a key frame every 25.
const SplitCase kSplitCases[] = {
    {"between two key frames", 0, {{37, At::kInsideChunk}}, false},
    {"at a key frame's first byte", 0, {{50, At::kChunkStart}}, false},
    {"inside a key frame's chunk", 0, {{50, At::kInsideChunk}}, false},
    {"right after a key frame", 0, {{50, At::kChunkEnd}}, false},
    {"before the first key frame of a stream joined between groups", 10, {{5, At::kInsideChunk}}, false},
    {"before any byte", 0, {}, true},
    {"twice within one group", 0, {{30, At::kChunkStart}, {40, At::kInsideChunk}}, false},
    {"with no key frame to come", 0, {{80, At::kInsideChunk}}, false},
};

mkstream::Stream MakeStream(size_t join_at_picture) {
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  EXPECT_EQ(units.size(), 100u);
  const std::vector<mkstream::AccessUnit> sent(units.begin() + static_cast<long>(join_at_picture), units.end());
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, 0x01000207));
  h.channels = {mkstream::ChannelRecord{1, 25, 2}};
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  const auto pcm = mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  return mkstream::MakeRecordedFile(h, sent, pcm, o);
}

// The stream offset of a split point.
size_t OffsetOf(const mkstream::Stream& s, const SplitPoint& p) {
  const mkstream::WrittenChunk& c = *s.Video().at(p.picture);
  switch (p.at) {
    case At::kChunkStart:
      return c.offset;
    case At::kInsideChunk:
      return c.offset + 30;
    case At::kChunkEnd:
      return c.payload_offset + c.payload_size;  // its end without padding
  }
  return c.offset;
}

// What each file must hold: a file ends before the first key frame whose
// chunk is not yet whole at the next split; nothing is kept before the
// stream's first key frame.
struct ExpectedFile {
  size_t pictures = 0;
  Bytes video;
  Bytes audio;
};

std::vector<ExpectedFile> ExpectedFiles(const mkstream::Stream& s, const std::vector<size_t>& split_offsets) {
  std::vector<ExpectedFile> files(split_offsets.size() + 1);
  size_t file = 0;
  size_t next_split = 0;  // the split the current file waits for
  bool ending = false;
  bool started = false;
  for (const auto& c : s.chunks) {
    const bool key = c.kind == mkstream::WrittenChunk::Kind::kKeyVideo;
    const size_t whole_at = c.payload_offset + c.payload_size;
    // Splits given before this chunk was whole: the last of them names the
    // file that begins at the next key frame; an earlier one is dropped.
    while (next_split < split_offsets.size() && split_offsets[next_split] < whole_at) {
      ++next_split;
      ending = true;
    }
    if (key && ending) {
      file = next_split;
      ending = false;
    }
    if (key) started = true;
    if (!started) continue;
    ExpectedFile& f = files[file];
    if (c.kind == mkstream::WrittenChunk::Kind::kAudio) {
      for (const auto& b : c.blocks) f.audio.insert(f.audio.end(), b.begin() + 4, b.end());
    } else {
      const auto p = s.Picture(c);
      f.video.insert(f.video.end(), p.begin(), p.end());
      ++f.pictures;
    }
  }
  return files;
}

std::unique_ptr<AviStreamWriter> NewFile(const std::string& path, const Bytes& header) {
  auto w = std::make_unique<AviStreamWriter>(path, 0);
  EXPECT_TRUE(w->IsOpen());
  w->SetStreamType(kStreamType);
  if (!header.empty()) {
    EXPECT_TRUE(w->Write(header.data(), header.size()));
  }
  return w;
}

void Feed(StreamRecording& r, const Bytes& bytes, size_t from, size_t to, std::mt19937& rng) {
  std::uniform_int_distribution<size_t> size(1, 3000);
  for (size_t at = from; at < to;) {
    const size_t n = std::min(size(rng), to - at);
    ASSERT_TRUE(r.Write(bytes.data() + at, n)) << "at " << at;
    at += n;
  }
}

class StreamRecordingSplit : public testing::TestWithParam<size_t> {};

TEST_P(StreamRecordingSplit, FilesTogetherHoldEveryPictureAndEachBeginsWithAKeyFrame) {
  const SplitCase& c = kSplitCases[GetParam()];
  SCOPED_TRACE(c.name);
  const std::string dir = palomer::test::ScratchDir("StreamRecordingSplit" + std::to_string(GetParam()));
  const mkstream::Stream s = MakeStream(c.join_at_picture);
  const Bytes header(s.bytes.begin(), s.bytes.begin() + mkstream::kStreamHeaderSize);
  std::vector<size_t> offsets;
  if (c.split_before_any_byte) offsets.push_back(0);
  for (const SplitPoint& p : c.splits) offsets.push_back(OffsetOf(s, p));

  std::vector<std::string> paths = {dir + "/part1.avi"};
  StreamRecording recording(NewFile(paths[0], {}));
  ASSERT_TRUE(recording.IsOpen());
  std::mt19937 rng(static_cast<unsigned>(GetParam()) + 3);
  size_t fed = 0;
  for (const size_t offset : offsets) {
    Feed(recording, s.bytes, fed, offset, rng);
    fed = offset;
    paths.push_back(dir + "/part" + std::to_string(paths.size() + 1) + ".avi");
    // Before any byte the stream has sent no header yet.
    ASSERT_TRUE(recording.Continue(NewFile(paths.back(), offset == 0 ? Bytes{} : header)));
    EXPECT_EQ(recording.path(), paths.back());
  }
  Feed(recording, s.bytes, fed, s.bytes.size(), rng);
  EXPECT_FALSE(recording.Failed());
  ASSERT_TRUE(recording.Close());
  ASSERT_TRUE(FinishingFiles::WaitAll(std::chrono::minutes(1)));

  const std::vector<ExpectedFile> expected = ExpectedFiles(s, offsets);
  ASSERT_EQ(expected.size(), paths.size());
  size_t pictures = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    pictures += expected[i].pictures;
    EXPECT_FALSE(test::FileExists(paths[i] + ".indx"));
    if (expected[i].pictures == 0) {
      EXPECT_FALSE(test::FileExists(paths[i]));
      continue;
    }
    const auto streams = test::ProbeStreams(paths[i]);
    const auto* v = test::FindStream(streams, "video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Number("nb_read_packets"), static_cast<double>(expected[i].pictures));
    const int video_index = static_cast<int>(v->Number("index"));
    for (const auto& p : test::ProbePackets(paths[i])) {
      if (p.stream != video_index) continue;
      EXPECT_TRUE(p.key) << "the file's first picture";
      break;
    }
    EXPECT_EQ(test::DecodeErrors(paths[i]), "");
    EXPECT_EQ(test::CopyVideoOut(paths[i], dir), expected[i].video);
    EXPECT_EQ(test::CopyAudioOut(paths[i], "mulaw", dir), expected[i].audio);
  }
  // Every picture from the stream's first key frame on.
  EXPECT_EQ(pictures, c.join_at_picture == 0 ? 100u : 75u);
}

INSTANTIATE_TEST_SUITE_P(StreamRecordingPeer, StreamRecordingSplit,
                         testing::Range<size_t>(0, sizeof kSplitCases / sizeof kSplitCases[0]));

// A file that reaches its size limit goes on in a next one at once, and is
// flushed to the disk off the thread that writes the stream: on a drive
// that holds the flush, the whole stream goes into the next files
// meanwhile. Every file is finished in the end, and together they hold
// every picture.
TEST(StreamRecordingSizeLimit, TheStreamGoesOnIntoTheNextFileWhileTheFullOneIsFlushed) {
  const std::string dir = palomer::test::ScratchDir("StreamRecordingSizeLimit");
  const mkstream::Stream s = MakeStream(0);
  palomer::test::WatchedDrive drive;
  drive.HoldSyncs();
  const std::string first = dir + "/cam.avi";
  auto writer = std::make_unique<AviStreamWriter>(first, 0, &drive);
  writer->SetStreamType(kStreamType);
  // A group of 25 pictures is about 55 KB: files end at key frames.
  writer->SetSizeLimit(120000, 60000);
  StreamRecording recording(std::move(writer));
  std::mt19937 rng(11);
  Feed(recording, s.bytes, 0, s.bytes.size(), rng);
  EXPECT_NE(recording.path(), first);
  ASSERT_TRUE(drive.WaitForWaitingSync()) << "the full file was never flushed";
  EXPECT_TRUE(test::FileExists(first + ".indx")) << "the stream went on only once the full file was finished";

  drive.ReleaseSyncs();
  ASSERT_TRUE(recording.Close());
  ASSERT_TRUE(FinishingFiles::WaitAll(std::chrono::minutes(1)));
  std::vector<std::string> files = {first};
  for (int part = 2; test::FileExists(dir + "/cam-" + std::to_string(part) + ".avi"); ++part)
    files.push_back(dir + "/cam-" + std::to_string(part) + ".avi");
  EXPECT_GE(files.size(), 2u);
  double pictures = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(test::FileExists(f + ".indx"));
    const auto streams = test::ProbeStreams(f);
    const auto* v = test::FindStream(streams, "video");
    ASSERT_NE(v, nullptr);
    pictures += v->Number("nb_read_packets");
    EXPECT_EQ(test::DecodeErrors(f), "");
  }
  EXPECT_EQ(pictures, 100);
}

// A full file whose flush fails is the recording's fault: once it is
// known, the next write fails and names that file, left open (its
// temporary index beside it) for the start-up finishing, which finishes it.
TEST(StreamRecordingSizeLimit, AFullFileWhoseFlushFailsFailsTheRecordingWithItsFault) {
  const std::string dir = palomer::test::ScratchDir("StreamRecordingFlushFails");
  const mkstream::Stream s = MakeStream(0);
  palomer::test::WatchedDrive drive;
  drive.FailSyncs(EIO);
  const std::string first = dir + "/cam.avi";
  auto writer = std::make_unique<AviStreamWriter>(first, 0, &drive);
  writer->SetStreamType(kStreamType);
  writer->SetSizeLimit(120000, 60000);
  StreamRecording recording(std::move(writer));
  size_t at = 0;
  // The write that goes on into the next file may already hear of the
  // failed flush: the full file is finished beside it.
  for (; at < s.bytes.size() && recording.path() == first; at += 1000)
    ASSERT_TRUE(recording.Write(s.bytes.data() + at, std::min<size_t>(1000, s.bytes.size() - at)) ||
                recording.path() != first);
  ASSERT_NE(recording.path(), first) << "the file never reached its limit";
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20); !recording.Failed();) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the failed flush was never told";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_LT(at, s.bytes.size());
  EXPECT_FALSE(recording.Write(s.bytes.data() + at, std::min<size_t>(1000, s.bytes.size() - at)));
  const FileFault fault = recording.Fault();
  EXPECT_EQ(fault.path, first);
  EXPECT_EQ(fault.error, EIO);
  EXPECT_TRUE(fault.left_open);
  drive.FailSyncs(0);
  EXPECT_FALSE(recording.Close()) << "Close tells the failed flush of the file that ended";
  EXPECT_EQ(recording.Fault().path, first) << "kept after Close";
  ASSERT_TRUE(test::FileExists(first + ".indx"));
  EXPECT_EQ(FinishOpenRecording(first).status, FinishResult::Status::kFinished);
  EXPECT_EQ(test::DecodeErrors(first), "");
}

}  // namespace
}  // namespace palomer::recording_files
