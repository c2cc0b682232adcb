// Finishing recordings left open, on real files: a recording closed by the
// writer is turned back into the form it had on the disk while it was being
// written (the open header, the chunks, the temporary index beside it) and
// then spoiled as a crash or a bad disk leaves it; the finished file must
// pass the layout check, play in ffprobe with its duration, and hold exactly
// the chunks that lay whole in the file. Files that are not open, or whose
// header is not a recording's, keep every byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_header.h"
#include "base_services/le_bytes.h"
#include "recording_files/open_recording.h"
#include "avi_probe.h"
#include "finished_layout_check.h"
#include "mkstream.h"
#include "open_form.h"
#include "refused_lock.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;
using Status = FinishResult::Status;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadBytes(const std::string& path) { return palomer::test::ReadFileBytes(path); }

bool Exists(const std::string& path) { return test::FileExists(path); }

using test::ClosedRecording;
using test::Streams;
using test::OpenForm;
using test::OpenFormOf;

// Where chunk `n` (0-based) begins in a file.
size_t ChunkAt(const Bytes& closed, size_t n) {
  // The size at 504 includes the four-byte "movi" tag, hence the 4 taken off; the index list's
  // 8-byte head follows the chunks.
  const uint32_t movi = le::Get32(closed.data() + 504) - 4;
  // `n` must be below the number of entries. Entry n is 16 bytes long with its offset at byte 8;
  // entry 0 holds 4, the first byte after the "movi" tag.
  return kMoviIdOffset + le::Get32(closed.data() + kHeaderSize + movi + 8 + 16 * n + 8);
}

// One way a recording is spoiled and what finishing it must give. `spoil` edits only the open
// copy, and `closed` supplies the chunk offsets, which are the same in both forms.
struct SpoilCase {
  const char* name;
  Streams streams;
  // Spoils the open form; `closed` is the same recording closed.
  std::function<void(OpenForm& open, const Bytes& closed)> spoil;
  Status status;
  // Chunks of the finished file (its first ones): -1 for all of them.
  int chunks;
  // Of them taken from the temporary index: -1 for all of them.
  int indexed;
  // The file holds nothing to play and goes, with its index.
  bool removed = false;
};

// Recordings with both streams alternate picture and sound, so of their 100 chunks the even ones
// are pictures and the odd ones audio; a recording of one stream has 50. `chunks` and `indexed`
// differ where the index fails before the data does: an index cut to 37 entries and 9 bytes gives
// 37 indexed and 100 chunks.
std::vector<SpoilCase> SpoilCases() {
  // Keeps the chunks before `chunk` and `into` bytes of it, and leaves the index longer than the
  // data. A chunk's head is 8 bytes, so 5 cuts the head and 100 leaves 92 bytes of data.
  const auto cut_avi = [](size_t chunk, size_t into) {
    return [chunk, into](OpenForm& open, const Bytes& closed) { open.avi.resize(ChunkAt(closed, chunk) + into); };
  };
  const auto no_index = [](OpenForm& open, const Bytes&) { open.index_beside = false; };
  return {
      {"whole index", Streams::kVideoAndAudio, [](OpenForm&, const Bytes&) {}, Status::kFinished, -1, -1},
      {"whole index, video only", Streams::kVideo, [](OpenForm&, const Bytes&) {}, Status::kFinished, -1, -1},
      {"whole index, audio only (retagged as stream 0)", Streams::kAudio, [](OpenForm&, const Bytes&) {},
       Status::kFinished, -1, -1},
      {"index cut short inside an entry: the rest is read from the chunks", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.index.resize(16 * 37 + 9); }, Status::kFinished, -1, 37},
      {"index ahead of the data: its entries of whole chunks are taken", Streams::kVideoAndAudio, cut_avi(60, 0),
       Status::kFinished, 60, 60},
      {"index one chunk ahead of the data", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) {
         // The record's entry count is 100 here, so the file is cut where chunk 99, the last,
         // begins and 99 whole chunks remain.
         open.avi.resize(ChunkAt(closed, le::Get32(closed.data() + kRecordOffset + 56) - 1));
       },
       Status::kFinished, 99, 99},
      {"index missing", Streams::kVideoAndAudio, no_index, Status::kFinished, -1, 0},
      {"index entry of the wrong size: the entries before it are taken", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { le::Put32(open.index.data() + 16 * 5 + 12, 12345); }, Status::kFinished, -1,
       5},
      {"index whose first entry names another chunk: the chunks are read", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { le::PutTag(open.index.data(), "01wb"); }, Status::kFinished, -1, 0},
      {"chunk cut in its data", Streams::kVideoAndAudio, cut_avi(71, 100), Status::kFinished, 71, 71},
      {"chunk cut in its head", Streams::kVideoAndAudio, cut_avi(71, 5), Status::kFinished, 71, 71},
      {"odd chunk whose pad byte never came", Streams::kAudio,
       [](OpenForm& open, const Bytes& closed) {
         // Only the pad byte is lost, so chunk 3 still counts as whole. The comparison with the
         // closed file runs up to chunk 4, so the finish has to put the pad back.
         open.avi.resize(ChunkAt(closed, 4) - 1);  // chunk 3 holds 319 samples
       },
       Status::kFinished, 4, 4},
      {"malformed chunk: the file ends before it", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) { le::PutTag(open.avi.data() + ChunkAt(closed, 33), "x1wb"); },
       Status::kFinished, 33, 33},
      {"audio-only file half retagged by a finishing cut short", Streams::kAudio,
       [](OpenForm& open, const Bytes& closed) {
         // The first 20 of 50 chunks already say "00wb" while the index still says "01wb", so its
         // first entry does not match its chunk and no entry is taken; the finished file must
         // still equal the closed one.
         for (size_t n = 0; n < 20; ++n) le::PutTag(open.avi.data() + ChunkAt(closed, n), "00wb");
       },
       Status::kFinished, -1, 0},
      {"a finish cut short in its index list: the list is written again", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) {
         // The open form is the header and the chunks, so its length is where "idx1" begins in the
         // closed file.
         const auto end = static_cast<std::ptrdiff_t>(open.avi.size());
         // The 8-byte head and 10 of the 100 entries, so the list announces more than it holds.
         open.avi.insert(open.avi.end(), closed.begin() + end, closed.begin() + end + 8 + 16 * 10);
       },
       Status::kFinished, -1, -1},
      {"closed by the writer but its index left beside it", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) { open.avi = closed; }, Status::kFinished, -1, -1},
      {"only the header reached the disk", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.avi.resize(kHeaderSize); }, Status::kFinished, 0, 0, true},
      {"the first picture cut short: no whole picture", Streams::kVideoAndAudio, cut_avi(0, 100),
       Status::kFinished, 0, 0, true},
      {"the first picture cut short, without an index", Streams::kVideo,
       [](OpenForm& open, const Bytes& closed) {
         open.avi.resize(ChunkAt(closed, 0) + 8);
         open.index_beside = false;
       },
       Status::kFinished, 0, 0, true},
      {"header spoiled", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { std::fill(open.avi.begin(), open.avi.begin() + 512, 0); },
       Status::kUnreadable, 0, 0},
      {"header cut short", Streams::kVideoAndAudio, [](OpenForm& open, const Bytes&) { open.avi.resize(300); },
       Status::kUnreadable, 0, 0},
      {"empty file with its index: nothing was recorded", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) { open.avi.clear(); }, Status::kFinished, 0, 0, true},
      {"empty file without an index: a recording that never began", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes&) {
         // No bytes and no index still counts as open, and finishing it means removing the file.
         open.avi.clear();
         open.index_beside = false;
       },
       Status::kFinished, 0, 0, true},
      {"closed file", Streams::kVideoAndAudio,
       [](OpenForm& open, const Bytes& closed) {
         // Without an index beside it a closed file is not open; the same bytes with the index
         // left there, in a case above, are.
         open.avi = closed;
         open.index_beside = false;
       },
       Status::kNotOpen, -1, 0},
  };
}

// The finished file holds the first `chunks` chunks of `closed` and its
// counts; with all of them it is the closed file byte for byte.
void ExpectHoldsChunks(const Bytes& finished, const Bytes& closed, uint32_t chunks) {
  // The full count also must not reach ChunkAt, which would look for an entry past the last one.
  if (chunks == le::Get32(closed.data() + kRecordOffset + 56)) {
    EXPECT_TRUE(finished == closed) << "differs from the file the writer closed";
    return;
  }
  // The first chunk dropped begins where the kept ones end, pad byte included.
  const size_t end = ChunkAt(closed, chunks);
  ASSERT_GE(finished.size(), end);
  // The header is left out, since its counts differ from the closed file's when chunks are
  // missing.
  EXPECT_TRUE(std::equal(closed.begin() + kHeaderSize, closed.begin() + static_cast<std::ptrdiff_t>(end),
                         finished.begin() + kHeaderSize))
      << "the chunks kept differ from the ones written";
  EXPECT_EQ(le::Get32(finished.data() + kRecordOffset + 56), chunks);
}

// Writes each spoiled form, asks whether it is open, finishes it and judges the outcome by the
// status expected. Files not finished must keep their bytes; finished ones are either gone or
// checked for layout, chunks and duration.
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
    // Each case uses the same path, and one that ends as unreadable leaves its index behind for
    // the next.
    std::remove(index.c_str());
    if (open.index_beside) WriteBytes(index, open.index);
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const bool open_before = IsOpenRecording(path);
    // Unreadable files count as open too; only the closed file without an index does not.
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
    EXPECT_EQ(r.removed, c.removed) << r.reason;
    EXPECT_EQ(Exists(path), !c.removed);
    if (c.removed) continue;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the recording's time changed";
    test::FinishedCounts counts;
    EXPECT_EQ(test::CheckFinishedLayout(after, &counts), "");
    const uint32_t all = le::Get32(closed.data() + kRecordOffset + 56);
    const uint32_t want = c.chunks < 0 ? all : static_cast<uint32_t>(c.chunks);
    EXPECT_EQ(r.chunks, want);
    EXPECT_EQ(r.indexed, c.indexed < 0 ? all : static_cast<uint32_t>(c.indexed));
    ExpectHoldsChunks(after, closed, want);
    if (want == 0) continue;
    // ffprobe gives the duration the counts make: 25 pictures or 8000 samples a second.
    const double expected = counts.video > 0 ? counts.video / 25.0 : static_cast<double>(counts.audio_bytes) / 8000;
    const double duration = test::ProbeDuration(path);
    EXPECT_NEAR(duration, expected, 0.081) << "ffprobe's duration";
    if (counts.video > 0) {
      // A chunk's head carries only id and length, so where the index is missing the finish has to
      // find the key flag by other means.
      EXPECT_GE(counts.key_frames, 1u);
    }
  }
}

// A missing file is simply not open, while an empty path, a folder or a link is unreadable.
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
  // A header of a recording of pictures followed by bytes that are no
  // chunk: nothing to play, the file goes.
  Bytes noise = open.avi;
  noise.resize(kHeaderSize);
  noise.insert(noise.end(), 5000, 0x5A);
  WriteBytes(dir + "/noise.avi", noise);
  const FinishResult r = FinishOpenRecording(dir + "/noise.avi");
  EXPECT_EQ(r.status, Status::kFinished);
  EXPECT_TRUE(r.removed);
  EXPECT_FALSE(Exists(dir + "/noise.avi"));
}

// An index goes only when it is a regular file named ".avi.indx" with no recording beside it, at
// the top of the record folder or in a channel folder like ch01; the cases that stay each break
// one of these conditions.
TEST(OpenRecording, IndexesWhoseRecordingIsGoneAreRemoved) {
  const std::string root = palomer::test::ScratchDir("OpenRecordingLoneIndexes");
  const std::string ch = root + "/IP_10.0.0.1/202401/ch01/";
  std::filesystem::create_directories(ch + "deeper");
  struct Case {
    const char* name;
    std::string path;
    bool with_recording;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"recording gone", ch + "ch00000000000001-240101-000000.avi.indx", false, true},
      {"recording gone, at the record folder's top", root + "/a.avi.indx", false, true},
      {"recording beside it", ch + "ch00000000000001-240101-010000.avi.indx", true, false},
      {"below where recordings lie", ch + "deeper/b.avi.indx", false, false},
      {"no index of a recording", ch + "notes.indx", false, false},
  };
  for (const Case& c : cases) {
    WriteBytes(c.path, Bytes(32, 1));
    // Cutting the five characters of ".indx" gives the recording's path; an empty file there is
    // enough to keep the index.
    if (c.with_recording) WriteBytes(c.path.substr(0, c.path.size() - 5), Bytes());
  }
  // A link named like an index is no index of ours.
  ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (ch + "link.avi.indx").c_str()), 0);
  const std::atomic<bool> stop{false};
  const std::vector<std::string> removed = RemoveLoneIndexes(root + "/", stop);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exists(c.path), !c.removed);
    // The returned list must name each removed path once, spelled as the case spells it, so the
    // trailing slash of the root is not doubled.
    EXPECT_EQ(std::count(removed.begin(), removed.end(), c.path), c.removed ? 1 : 0);
  }
  // Two in all, so nothing outside the table was taken, the link included.
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_symlink(ch + "link.avi.indx"));
  EXPECT_TRUE(RemoveLoneIndexes(root + "/missing", stop).empty());
}

// A file that cannot be locked may be one a writer holds: it is left as
// it is.
TEST(OpenRecording, FileThatCannotBeLockedIsLeftAlone) {
  const std::string dir = palomer::test::ScratchDir("OpenRecordingUnlocked");
  const OpenForm open = OpenFormOf(ClosedRecording(dir, Streams::kVideo));
  const std::string path = dir + "/ch00000000000001-240101-000000.avi";
  WriteBytes(path, open.avi);
  WriteBytes(path + ".indx", open.index);
  FinishResult r;
  ASSERT_TRUE(test::RunWithLocksRefused(ENOLCK, [&] { r = FinishOpenRecording(path); }));
  // Not kInUse: ENOLCK says the lock could not be had, not that another holds it.
  EXPECT_EQ(r.status, Status::kUnreadable) << r.reason;
  EXPECT_TRUE(ReadBytes(path) == open.avi);
  EXPECT_TRUE(ReadBytes(path + ".indx") == open.index);
}

// The writer and the finish run in one process here, so the writer's hold has to be noticed within
// a process, which POSIX record locks, owned by the process, would not do.
TEST(OpenRecording, FileAWriterHoldsIsLeftAlone) {
  const std::string dir = palomer::test::ScratchDir("OpenRecordingInUse");
  const std::string path = dir + "/live.avi";
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  ASSERT_FALSE(units.empty());
  AviFrameWriter w(path, 0);
  ASSERT_TRUE(w.SetFormat(test::kRecordingVideoFormat, test::kRecordingAudioFormat));
  ASSERT_TRUE(w.WriteFrame(1, units[0].bytes.data(), static_cast<int>(units[0].bytes.size())));
  // A live recording looks open just as a crashed one does; here it is the finish that tells them
  // apart.
  ASSERT_TRUE(IsOpenRecording(path));
  const Bytes before = ReadBytes(path);
  EXPECT_EQ(FinishOpenRecording(path).status, Status::kInUse);
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_TRUE(Exists(path + ".indx"));
  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(IsOpenRecording(path));
  // Closing completes the header and leaves no index, so the same file is no longer open.
  EXPECT_EQ(FinishOpenRecording(path).status, Status::kNotOpen);
}

}  // namespace
}  // namespace palomer::recording_files
