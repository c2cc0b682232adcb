// Finishing recordings left open, on real files: a recording closed by the
// writer is turned back into the form it had on the disk while it was being
// written (the open header, the chunks, the temporary index beside it) and
// then spoiled as a crash or a bad disk leaves it; the finished file must
// pass the layout check, play in ffprobe with its duration, and hold exactly
// the chunks that lay whole in the file. Files that are not open, or whose
// header is not a recording's, keep every byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "avi/avi_frame_writer.h"
#include "avi/avi_header.h"
#include "avi/le_bytes.h"
#include "avi/open_recording.h"
#include "avi_probe.h"
#include "finished_layout_check.h"
#include "mkstream.h"
#include "support/fixtures.h"

namespace palomer::core::avi {
namespace {

using Bytes = std::vector<uint8_t>;
using Status = FinishResult::Status;

const int32_t kVideoFormat[5] = {0, 288, 352, 0, 25};
const int32_t kAudioFormat[9] = {kAudioG711MuLaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) { return palomer::test::ReadFileBytes(path); }

bool Exists(const std::string& path) { return test::FileExists(path); }

enum class Streams { kVideoAndAudio, kVideo, kAudio };

// A recording of 50 pictures of the 352x288 clip (two key frames) and/or
// 40 ms of mu-law audio a picture, closed by the writer.
Bytes ClosedRecording(const std::string& dir, Streams streams) {
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  static const Bytes audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
  EXPECT_GE(units.size(), 50u);
  const std::string path = dir + "/closed.avi";
  std::remove(path.c_str());
  {
    AviFrameWriter w(path, 0);
    EXPECT_TRUE(w.SetFormat(kVideoFormat, kAudioFormat));
    for (size_t i = 0; i < 50 && i < units.size(); ++i) {
      if (streams != Streams::kAudio) {
        const Bytes& u = units[i].bytes;
        EXPECT_TRUE(w.WriteFrame(1, u.data(), static_cast<int>(u.size())));
      }
      if (streams != Streams::kVideo) {
        Bytes frame = {0, 1, 160, 0};
        // An odd length now and then: the chunk takes a pad byte.
        const size_t samples = i % 7 == 3 ? 319 : 320;
        for (size_t s = 0; s < samples; ++s) frame.push_back(audio[(i * 320 + s) % audio.size()]);
        EXPECT_TRUE(w.WriteFrame(2, frame.data(), static_cast<int>(frame.size())));
      }
    }
    EXPECT_TRUE(w.Close());
  }
  return ReadBytes(path);
}

// The file as it stood on the disk before closing: the open header with
// the format and no counts, the chunks (audio still as "01wb"), and the
// temporary index.
struct OpenForm {
  Bytes avi;
  Bytes index;
  bool index_beside = true;
};

OpenForm OpenFormOf(const Bytes& closed) {
  AviRecord record = AviRecord::Parse(closed.data() + kRecordOffset);
  const uint32_t movi = static_cast<uint32_t>(record.movi_bytes);
  const uint32_t entries = static_cast<uint32_t>(record.index_entries);
  record.index_entries = record.audio_chunks = record.video_frames = record.movi_bytes = 0;
  const auto header = BuildOpenHeader(record);
  OpenForm open;
  open.avi.assign(header.begin(), header.end());
  open.avi.insert(open.avi.end(), closed.begin() + kHeaderSize, closed.begin() + kHeaderSize + movi);
  open.index.assign(closed.begin() + kHeaderSize + movi + 8, closed.begin() + kHeaderSize + movi + 8 + 16 * entries);
  for (size_t e = 0; e < open.index.size(); e += 16) {
    if (std::string(reinterpret_cast<const char*>(open.index.data() + e), 4) != "00wb") continue;
    PutTag(open.index.data() + e, "01wb");
    PutTag(open.avi.data() + kMoviIdOffset + GetU32(open.index.data() + e + 8), "01wb");
  }
  return open;
}

// Where chunk `n` (0-based) begins in a file.
size_t ChunkAt(const Bytes& closed, size_t n) {
  const uint32_t movi = GetU32(closed.data() + 504) - 4;
  return kMoviIdOffset + GetU32(closed.data() + kHeaderSize + movi + 8 + 16 * n + 8);
}

struct SpoilCase {
  const char* name;
  Streams streams;
  // Spoils the open form; `closed` is the same recording closed.
  std::function<void(OpenForm& open, const Bytes& closed)> spoil;
  Status status;
  // Chunks of the finished file (its first ones): -1 for all of them.
  int chunks;
  bool from_index;
};

std::vector<SpoilCase> SpoilCases() {
  const auto cut_avi = [](size_t chunk, size_t into) {
    return [chunk, into](OpenForm& open, const Bytes& closed) { open.avi.resize(ChunkAt(closed, chunk) + into); };
  };
  return {
      {"whole index", Streams::kVideoAndAudio, [](OpenForm&, const Bytes&) {}, Status::kFinished, -1, true},
      {"whole index, video only", Streams::kVideo, [](OpenForm&, const Bytes&) {}, Status::kFinished, -1, true},
      {"whole index, audio only (retagged as stream 0)", Streams::kAudio, [](OpenForm&, const Bytes&) {},
       Status::kFinished, -1, true},
      {"index cut short inside an entry: the rest is read from the chunks", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.index.resize(16 * 37 + 9); }, Status::kFinished, -1, true},
      {"index ahead of the data: the chunks are read", Streams::kVideoAndAudio, cut_avi(60, 0), Status::kFinished,
       60, false},
      {"index missing", Streams::kVideoAndAudio, [](OpenForm& open, const Bytes&) { open.index_beside = false; },
       Status::kFinished, -1, false},
      {"index entry of the wrong size", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { PutU32(open.index.data() + 16 * 5 + 12, 12345); }, Status::kFinished, -1,
       false},
      {"chunk cut in its data", Streams::kVideoAndAudio, cut_avi(71, 100), Status::kFinished, 71, false},
      {"chunk cut in its head", Streams::kVideoAndAudio, cut_avi(71, 5), Status::kFinished, 71, false},
      {"odd chunk whose pad byte never came", Streams::kAudio,
       [](OpenForm& open, const Bytes& closed) {
         open.avi.resize(ChunkAt(closed, 4) - 1);  // chunk 3 holds 319 samples
       },
       Status::kFinished, 4, false},
      {"malformed chunk: the file ends before it", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) { PutTag(open.avi.data() + ChunkAt(closed, 33), "x1wb"); },
       Status::kFinished, 33, false},
      {"audio-only file half retagged by a finishing cut short", Streams::kAudio,
       [](OpenForm& open, const Bytes& closed) {
         for (size_t n = 0; n < 20; ++n) PutTag(open.avi.data() + ChunkAt(closed, n), "00wb");
       },
       Status::kFinished, -1, false},
      {"closed by the writer but its index left beside it", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) { open.avi = closed; }, Status::kFinished, -1, true},
      {"only the header reached the disk", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.avi.resize(kHeaderSize); }, Status::kFinished, 0, false},
      {"header spoiled", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { std::fill(open.avi.begin(), open.avi.begin() + 512, 0); },
       Status::kUnreadable, 0, false},
      {"header cut short", Streams::kVideoAndAudio, [](OpenForm& open, const Bytes&) { open.avi.resize(300); },
       Status::kUnreadable, 0, false},
      {"empty file with its index: nothing was recorded", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.avi.clear(); }, Status::kFinished, 0, false},
      {"closed file", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) {
         open.avi = closed;
         open.index_beside = false;
       },
       Status::kNotOpen, -1, false},
  };
}

// The finished file holds the first `chunks` chunks of `closed` and its
// counts; with all of them it is the closed file byte for byte.
void ExpectHoldsChunks(const Bytes& finished, const Bytes& closed, uint32_t chunks) {
  if (chunks == GetU32(closed.data() + kRecordOffset + 56)) {
    EXPECT_TRUE(finished == closed) << "differs from the file the writer closed";
    return;
  }
  const size_t end = ChunkAt(closed, chunks);
  ASSERT_GE(finished.size(), end);
  EXPECT_TRUE(std::equal(closed.begin() + kHeaderSize, closed.begin() + static_cast<std::ptrdiff_t>(end),
                         finished.begin() + kHeaderSize))
      << "the chunks kept differ from the ones written";
  EXPECT_EQ(GetU32(finished.data() + kRecordOffset + 56), chunks);
}

TEST(OpenRecording, SpoiledFilesAreFinishedOrLeftAsTheyAre) {
  const std::string dir = palomer::test::ScratchDir("OpenRecording");
  for (const SpoilCase& c : SpoilCases()) {
    SCOPED_TRACE(c.name);
    const Bytes closed = ClosedRecording(dir, c.streams);
    ASSERT_EQ(test::CheckFinishedLayout(closed), "");
    OpenForm open = OpenFormOf(closed);
    c.spoil(open, closed);
    const std::string path = dir + "/ch00000000000001-240101-000000.avi";
    const std::string index = path + ".indx";
    WriteBytes(path, open.avi);
    std::remove(index.c_str());
    if (open.index_beside) WriteBytes(index, open.index);
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const bool open_before = IsOpenRecording(path);
    EXPECT_EQ(open_before, c.status != Status::kNotOpen);

    const FinishResult r = FinishOpenRecording(path);
    EXPECT_EQ(r.status, c.status) << r.reason;
    const Bytes after = ReadBytes(path);
    if (c.status != Status::kFinished) {
      EXPECT_TRUE(after == open.avi) << "a file left as it is was changed";
      EXPECT_EQ(Exists(index), c.status == Status::kUnreadable);
      continue;
    }
    EXPECT_FALSE(Exists(index));
    EXPECT_FALSE(IsOpenRecording(path));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the recording's time changed";
    if (open.avi.empty()) {
      EXPECT_TRUE(after.empty());
      continue;
    }
    EXPECT_EQ(r.from_index, c.from_index);
    test::FinishedCounts counts;
    EXPECT_EQ(test::CheckFinishedLayout(after, &counts), "");
    const uint32_t all = GetU32(closed.data() + kRecordOffset + 56);
    const uint32_t want = c.chunks < 0 ? all : static_cast<uint32_t>(c.chunks);
    EXPECT_EQ(r.chunks, want);
    ExpectHoldsChunks(after, closed, want);
    if (want == 0) continue;
    // ffprobe gives the duration the counts make: 25 pictures or 8000 samples a second.
    const double expected = counts.video > 0 ? counts.video / 25.0 : static_cast<double>(counts.audio_bytes) / 8000;
    const double duration = test::ProbeDuration(path);
    EXPECT_NEAR(duration, expected, 0.081) << "ffprobe's duration";
    if (counts.video > 0) {
      EXPECT_GE(counts.key_frames, 1u);
    }
  }
}

TEST(OpenRecording, ArgumentsAndFilesThatAreNoRecordings) {
  const std::string dir = palomer::test::ScratchDir("OpenRecordingArgs");
  EXPECT_EQ(FinishOpenRecording("").status, Status::kUnreadable);
  EXPECT_FALSE(IsOpenRecording(""));
  EXPECT_EQ(FinishOpenRecording(dir + "/missing.avi").status, Status::kNotOpen);
  EXPECT_FALSE(IsOpenRecording(dir + "/missing.avi"));
  EXPECT_EQ(FinishOpenRecording(dir).status, Status::kUnreadable);  // a folder
  // A link is never followed.
  const Bytes closed = ClosedRecording(dir, Streams::kVideo);
  const OpenForm open = OpenFormOf(closed);
  WriteBytes(dir + "/target.avi", open.avi);
  ASSERT_EQ(::symlink((dir + "/target.avi").c_str(), (dir + "/link.avi").c_str()), 0);
  EXPECT_EQ(FinishOpenRecording(dir + "/link.avi").status, Status::kUnreadable);
  EXPECT_TRUE(ReadBytes(dir + "/target.avi") == open.avi);
  // A header of a recording followed by bytes that are no chunk: the
  // file keeps its header and an empty index.
  Bytes noise = open.avi;
  noise.resize(kHeaderSize);
  noise.insert(noise.end(), 5000, 0x5A);
  WriteBytes(dir + "/noise.avi", noise);
  const FinishResult r = FinishOpenRecording(dir + "/noise.avi");
  EXPECT_EQ(r.status, Status::kFinished);
  EXPECT_EQ(r.chunks, 0u);
  EXPECT_EQ(r.cut_bytes, 5000u);
  EXPECT_EQ(test::CheckFinishedLayout(ReadBytes(dir + "/noise.avi")), "");
}

TEST(OpenRecording, FileAWriterHoldsIsLeftAlone) {
  const std::string dir = palomer::test::ScratchDir("OpenRecordingInUse");
  const std::string path = dir + "/live.avi";
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  ASSERT_FALSE(units.empty());
  AviFrameWriter w(path, 0);
  ASSERT_TRUE(w.SetFormat(kVideoFormat, kAudioFormat));
  ASSERT_TRUE(w.WriteFrame(1, units[0].bytes.data(), static_cast<int>(units[0].bytes.size())));
  ASSERT_TRUE(IsOpenRecording(path));
  const Bytes before = ReadBytes(path);
  EXPECT_EQ(FinishOpenRecording(path).status, Status::kInUse);
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_TRUE(Exists(path + ".indx"));
  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(IsOpenRecording(path));
  EXPECT_EQ(FinishOpenRecording(path).status, Status::kNotOpen);
}

}  // namespace
}  // namespace palomer::core::avi
