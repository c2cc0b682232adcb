// Recordings on a drive that fills up or a file that may grow no further:
// the writer stops at the first failed write and the file keeps exactly the
// chunks that reached the disk whole, finished and indexed (ffprobe reads
// it), or, when not even the index fits, stays in its unfinished form with
// the temporary index beside it, which the start-up finishing completes.
// Real failures: a small tmpfs (inside the test's own mount namespace) and
// the file size limit of the process; recordings that share one drive's
// room also run on a room the writers are given to share (DriveBudget),
// where no mount namespace can be made.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_header.h"
#include "recording_files/avi_index_spool.h"
#include "recording_files/avi_stream_writer.h"
#include "base_services/le_bytes.h"
#include "recording_files/open_recording.h"
#include "avi_probe.h"
#include "drive_budget.h"
#include "finished_layout_check.h"
#include "local_setup/tmpfs_mount.h"
#include "mkstream.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;
using palomer::test::DriveBudget;
using palomer::test::FileSizeLimit;
constexpr uint64_t kPage = 4096;

Bytes Read(const std::string& path) { return palomer::test::ReadFileBytes(path); }

// A D1 stream of the DVR simulator's kind with mu-law sound.
Bytes DvrStream() {
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, 0x01000207));
  h.channels = {mkstream::ChannelRecord{1, 25, 0}};
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  o.width = 704, o.height = 576;
  // The clip four times over: twice what the writer's buffer holds.
  const auto clip = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_704x576"));
  std::vector<mkstream::AccessUnit> units;
  for (int i = 0; i < 4; ++i) units.insert(units.end(), clip.begin(), clip.end());
  const auto pcm = mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  return mkstream::MakeRecordedFile(h, units, pcm, o).bytes;
}

constexpr uint32_t kStreamType = 0x02079602;

// Feeds `stream` in blocks of 8000 bytes until a write fails; true when one did.
bool FeedUntilFull(AviStreamWriter& w, const Bytes& stream) {
  for (size_t at = 0; at < stream.size(); at += 8000)
    if (!w.Write(stream.data() + at, std::min<size_t>(8000, stream.size() - at))) return true;
  return false;
}

// A D1 frame writer's format with A-law (or mu-law) sound.
bool SetD1Format(AviFrameWriter& w, int32_t audio_codec = kAudioG711ALaw) {
  const int32_t video[5] = {0, 576, 704, 0, 25};
  const int32_t audio[9] = {audio_codec, 8000, 8, 64000, 1, 1, 0, 0, 0};
  return w.SetFormat(video, audio);
}

// `length` bytes of `fill` that start like an H.264 key frame.
Bytes KeyFrame(size_t length, uint8_t fill) {
  Bytes frame(length, fill);
  const uint8_t key[] = {0, 0, 0, 1, 0x67};
  std::memcpy(frame.data(), key, sizeof key);
  return frame;
}

uint64_t FreeBytes(const std::string& folder) {
  struct statvfs st {};
  return ::statvfs(folder.c_str(), &st) == 0 ? uint64_t{st.f_bavail} * st.f_frsize : 0;
}

void Fill(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<char> block(kPage, 'x');
  for (uint64_t done = 0; done < bytes; done += kPage) out.write(block.data(), kPage);
  ASSERT_TRUE(out.good());
}

class FullDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("avi_full_drive_") + info->name();
    std::replace(name.begin(), name.end(), '/', '_');  // a parameter's name
    dir_ = palomer::test::ScratchDir(name);
  }
  // Mounts a tmpfs of `bytes` on dir_/drive; skips the test where no
  // private mount namespace can be had.
  std::string Drive(uint64_t bytes) {
    std::string why;
    const std::string drive = dir_ + "/drive";
    if (!tmpfs_.Mount(drive, bytes, &why)) return {};
    return drive;
  }
  std::string dir_;
  palomer::test::ScopedTmpfs tmpfs_;
};

// How the recording's writes come to fail: a small tmpfs that fills up,
// or the process's file size limit in the scratch folder (no mount needed),
// lifted before the recording is finished as the tmpfs gives the finished
// index the space its temporary index kept.
enum class Filling { kTmpfs, kFileSizeLimit };

class FillingDrive : public FullDrive, public ::testing::WithParamInterface<Filling> {};

// The recording that filled the drive is the same recording as on a roomy
// drive, cut after a whole chunk: its movi bytes and index are a prefix of
// the full recording's, and its header counts match.
TEST_P(FillingDrive, TheRecordingThatFillsTheDriveKeepsEveryWholeChunkInAFinishedFile) {
  const Bytes stream = DvrStream();
  const std::string full_path = dir_ + "/full.avi";
  {
    AviStreamWriter w(full_path, 0);
    w.SetStreamType(kStreamType);
    ASSERT_FALSE(FeedUntilFull(w, stream));
    ASSERT_TRUE(w.Close());
  }
  const Bytes full = Read(full_path);
  ASSERT_GT(full.size(), 2u * AviFile::kAviBuffer) << "the fixture stream is too short for this test";
  const uint64_t room = full.size() / 2 / kPage * kPage;
  std::string drive = dir_;
  std::unique_ptr<FileSizeLimit> limit;
  if (GetParam() == Filling::kTmpfs) {
    drive = Drive(room);
    if (drive.empty()) GTEST_SKIP() << "no private mount namespace for a tmpfs";
  } else {
    limit = std::make_unique<FileSizeLimit>(room);
    ASSERT_TRUE(limit->set());
  }

  const std::string path = drive + "/cut.avi";
  AviStreamWriter w(path, 0);
  w.SetStreamType(kStreamType);
  ASSERT_TRUE(FeedUntilFull(w, stream)) << "the drive never filled";
  EXPECT_TRUE(w.Failed());
  EXPECT_FALSE(w.Write(stream.data(), 100)) << "nothing more is taken after a failed write";
  if (limit) limit->Lift();
  EXPECT_FALSE(w.Close()) << "a recording cut short is reported";

  const Bytes cut = Read(path);
  test::FinishedCounts counts;
  EXPECT_EQ(test::CheckFinishedLayout(cut, &counts), "");
  EXPECT_FALSE(test::FileExists(path + ".indx"));
  ASSERT_GT(counts.video, 10u);
  const uint32_t movi = le::Get32(cut.data() + kRecordOffset + 68);
  const uint32_t entries = le::Get32(cut.data() + kRecordOffset + 56);
  ASSERT_LT(512 + uint64_t{movi}, full.size());
  EXPECT_TRUE(std::equal(cut.begin() + 512, cut.begin() + 512 + movi, full.begin() + 512)) << "movi bytes differ";
  const uint64_t full_index = 512 + uint64_t{le::Get32(full.data() + kRecordOffset + 68)} + 8;
  EXPECT_TRUE(std::equal(cut.begin() + 512 + movi + 8, cut.end(), full.begin() + static_cast<long>(full_index)))
      << "index entries differ";
  EXPECT_EQ(cut.size(), 512 + uint64_t{movi} + 8 + 16ull * entries);

  const auto streams = test::ProbeStreams(path);
  const auto* v = test::FindStream(streams, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Number("nb_read_packets"), static_cast<double>(counts.video));
  EXPECT_EQ(test::DecodeErrors(path), "");
}

// Where recordings share one drive's room: a small tmpfs, or the scratch
// folder with a room of the same size the writers are given to share.
enum class Room { kTmpfs, kBudget };

class SharedDrive : public FullDrive, public ::testing::WithParamInterface<Room> {
 protected:
  // A drive of `bytes`; empty where no tmpfs can be mounted.
  std::string MakeDrive(uint64_t bytes) {
    if (GetParam() == Room::kTmpfs) return Drive(bytes);
    budget_ = std::make_unique<DriveBudget>(bytes);
    return dir_;
  }
  uint64_t Free(const std::string& drive) { return budget_ ? budget_->Free() : FreeBytes(drive); }
  // Fills the drive until `bytes` are left.
  void Leave(const std::string& drive, uint64_t bytes) {
    if (budget_)
      budget_->SetFree(bytes);
    else
      Fill(drive + "/filler", FreeBytes(drive) - bytes);
  }
  // Opens `w` on the drive with the D1 format.
  bool Open(AviFrameWriter& w, const std::string& path, int32_t audio_codec = kAudioG711ALaw) {
    w.SetDriveIo(budget_.get());
    return w.Open(path, 0) && SetD1Format(w, audio_codec);
  }
  std::unique_ptr<DriveBudget> budget_;
};

// A drive with room for the chunks and the space the temporary index keeps
// reserved, but not for the finished index: the reserved space takes it.
TEST_P(SharedDrive, TheFinishedIndexTakesTheSpaceReservedForIt) {
  const std::string drive = MakeDrive(2048 * kPage);
  if (drive.empty()) GTEST_SKIP() << "no private mount namespace for a tmpfs";
  // 1000 chunks whose file ends on a page boundary; the temporary index
  // reserves 64 KiB at its first entry.
  constexpr int kSmall = 999;
  constexpr uint32_t kSmallLength = 100;
  const uint64_t file_pages = (512 + kSmall * (8 + kSmallLength) + kPage - 1) / kPage;
  const uint32_t last_length = static_cast<uint32_t>(file_pages * kPage - 512 - kSmall * (8 + kSmallLength) - 8);
  const uint64_t reserved_pages = AviIndexSpool::kBufferEntries * AviIndexSpool::kEntrySize / kPage;
  Leave(drive, (file_pages + reserved_pages) * kPage);
  ASSERT_EQ(Free(drive), (file_pages + reserved_pages) * kPage);

  const std::string path = drive + "/rec.avi";
  AviFrameWriter w;
  ASSERT_TRUE(Open(w, path, kAudioG711MuLaw));
  const Bytes frame = KeyFrame(kSmallLength, 0xAB);
  for (int i = 0; i < kSmall; ++i) ASSERT_TRUE(w.WriteFrame(AviFrameWriter::kVideoFrame, frame.data(), kSmallLength));
  Bytes last(last_length, 0xCD);
  ASSERT_TRUE(w.WriteFrame(AviFrameWriter::kVideoFrame, last.data(), static_cast<int>(last_length)));
  EXPECT_TRUE(w.Close()) << "nothing was lost";
  // The 16008-byte list took 4 of the reserved pages, the rest are free again.
  EXPECT_EQ(Free(drive), (reserved_pages - 4) * kPage);
  const Bytes file = Read(path);
  test::FinishedCounts counts;
  EXPECT_EQ(test::CheckFinishedLayout(file, &counts), "");
  EXPECT_EQ(counts.video, 1000u);
  EXPECT_FALSE(test::FileExists(path + ".indx"));
}

struct LimitCase {
  const char* name;
  int small_frames;    // of 100 bytes, before one of 20000 bytes
  uint64_t into_last;  // bytes of the last chunk within the limit
  bool finished;       // the index fits behind the whole chunks
};

class FileLimitTest : public FullDrive, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileLimitTest, WritesPastTheLimitEndTheRecordingWithTheWholeChunksKept) {
  const LimitCase& c = GetParam();
  const uint64_t whole = 512 + uint64_t(c.small_frames) * 108;
  const std::string path = dir_ + "/rec.avi";
  bool closed = true;
  {
    AviFrameWriter w(path, 0);
    ASSERT_TRUE(SetD1Format(w));
    const Bytes frame = KeyFrame(100, 0x11);
    for (int i = 0; i < c.small_frames; ++i) ASSERT_TRUE(w.WriteFrame(AviFrameWriter::kVideoFrame, frame.data(), 100));
    Bytes last(20000, 0x22);
    FileSizeLimit limit(whole + c.into_last);
    ASSERT_TRUE(limit.set());
    // The chunks wait in the writer's buffer: the limit strikes when it
    // is written out, at the latest on closing.
    w.WriteFrame(AviFrameWriter::kVideoFrame, last.data(), 20000);
    closed = w.Close();
    EXPECT_EQ(w.Failed(), true);
  }
  EXPECT_FALSE(closed);
  const Bytes file = Read(path);
  if (c.finished) {
    test::FinishedCounts counts;
    EXPECT_EQ(test::CheckFinishedLayout(file, &counts), "");
    EXPECT_EQ(counts.video, static_cast<uint32_t>(c.small_frames));
    EXPECT_FALSE(test::FileExists(path + ".indx"));
    return;
  }
  // Unfinished: the open header, the whole chunks and, beside them, the
  // temporary index of exactly those chunks.
  ASSERT_EQ(file.size(), whole);
  EXPECT_EQ(le::Get32(file.data() + 4), 0u) << "the open header stays";
  const Bytes index = Read(path + ".indx");
  ASSERT_EQ(index.size(), 16u * c.small_frames);
  EXPECT_EQ(le::Get32(index.data() + index.size() - 8), 4 + (c.small_frames - 1) * 108u);
  EXPECT_TRUE(IsOpenRecording(path));
  const FinishResult r = FinishOpenRecording(path);
  EXPECT_EQ(r.status, FinishResult::Status::kFinished) << r.reason;
  test::FinishedCounts counts;
  EXPECT_EQ(test::CheckFinishedLayout(Read(path), &counts), "");
  EXPECT_EQ(counts.video, static_cast<uint32_t>(c.small_frames));
}

// A header the drive did not take is no recording: the file goes, also
// when room came back before it is closed (the stream's buffer still held
// the header).
TEST_F(FullDrive, AHeaderTheDriveDidNotTakeLeavesNoFileThoughRoomCameBack) {
  const std::string path = dir_ + "/rec.avi";
  AviFrameWriter w(path, 0);
  ASSERT_TRUE(SetD1Format(w));
  const Bytes frame = KeyFrame(100, 0x11);
  {
    FileSizeLimit limit(100);
    ASSERT_TRUE(limit.set());
    EXPECT_FALSE(w.WriteFrame(AviFrameWriter::kVideoFrame, frame.data(), 100));
  }
  EXPECT_TRUE(w.Failed());
  EXPECT_FALSE(w.Close());
  EXPECT_FALSE(test::FileExists(path));
  EXPECT_FALSE(test::FileExists(path + ".indx"));
}

// Sixteen recordings fill one drive; each ends when its own write fails,
// while the others still write until theirs do. Every one is finished and
// indexed: the space each set aside for its index is not taken by the
// others' writes while it finishes.
TEST_P(SharedDrive, RecordingsThatEndOneByOneWhileTheOthersWriteAreAllFinished) {
  constexpr int kWriters = 16;
  const std::string drive = MakeDrive(12u << 20);
  if (drive.empty()) GTEST_SKIP() << "no private mount namespace for a tmpfs";
  // The drive fills several times over: which recording ends first, and
  // what the others are writing then, differs each time.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> paths;
    for (int i = 0; i < kWriters; ++i)
      paths.push_back(drive + "/r" + std::to_string(round) + "ch" + std::to_string(i) + ".avi");
    std::latch begun(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([this, &paths, &begun, i] {
        AviFrameWriter w;
        EXPECT_TRUE(Open(w, paths[static_cast<size_t>(i)]));
        // Frames of differing sizes, so that the writers' buffers fill at
        // different moments.
        const Bytes frame = KeyFrame(1500 + 97 * static_cast<size_t>(i), static_cast<uint8_t>(i));
        const int length = static_cast<int>(frame.size());
        // Each file has its header on the drive before any fills it.
        EXPECT_TRUE(w.WriteFrame(AviFrameWriter::kVideoFrame, frame.data(), length));
        begun.arrive_and_wait();
        for (int n = 0; n < 100000; ++n)
          if (!w.WriteFrame(AviFrameWriter::kVideoFrame, frame.data(), length)) break;
        w.Close();
      });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& path : paths) {
      const Bytes file = Read(path);
      test::FinishedCounts counts;
      EXPECT_EQ(test::CheckFinishedLayout(file, &counts), "") << path << " (" << file.size() << " bytes)";
      EXPECT_FALSE(test::FileExists(path + ".indx")) << path;
      std::remove(path.c_str());
      std::remove((path + ".indx").c_str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AviFullDrive, FillingDrive, ::testing::Values(Filling::kTmpfs, Filling::kFileSizeLimit),
                         [](const auto& info) {
                           return info.param == Filling::kTmpfs ? "Tmpfs" : "FileSizeLimit";
                         });

INSTANTIATE_TEST_SUITE_P(AviFullDrive, SharedDrive, ::testing::Values(Room::kTmpfs, Room::kBudget),
                         [](const auto& info) { return info.param == Room::kTmpfs ? "Tmpfs" : "Budget"; });

INSTANTIATE_TEST_SUITE_P(AviFullDrive, FileLimitTest,
                         ::testing::Values(LimitCase{"index fits", 100, 15000, true},
                                           LimitCase{"index does not fit", 2000, 100, false}),
                         [](const auto& info) { return info.param.finished ? "IndexFits" : "IndexDoesNotFit"; });

}  // namespace
}  // namespace palomer::recording_files
