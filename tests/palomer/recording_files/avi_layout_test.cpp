// The bytes of closed recordings at their fixed offsets: RIFF and list sizes,
// the JUNK chunk for each set of streams, the record at offset 400, the
// chunks and the index; the stream header's format, the stream writer's
// header and chunk rules on small generated streams; and the writers'
// argument and file checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "recording_files/avi_file.h"
#include "recording_files/avi_frame_writer.h"
#include "recording_files/avi_header.h"
#include "recording_files/avi_stream_writer.h"
#include "recording_files/drive_io.h"
#include "recording_files/h264_key_frame.h"
#include "base_services/le_bytes.h"
#include "recording_files/open_recording.h"
#include "recording_files/recording_path.h"
#include "recording_files/stream_header_format.h"
#include "avi_probe.h"
#include "finished_layout_check.h"
#include "refused_lock.h"
#include "mkstream.h"
#include "support/descriptors_taken.h"
#include "support/fixtures.h"

namespace palomer::recording_files {
namespace {

using Bytes = std::vector<uint8_t>;

bool Exists(const std::string& path) { return test::FileExists(path); }

std::string Tag(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at), 4) : "";
}
uint32_t U32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? le::Get32(b.data() + at) : 0xDEADBEEF; }
uint16_t U16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? le::Get16(b.data() + at) : 0xDEAD; }

// A video frame of `length` bytes: an SPS-led key frame or a P slice.
Bytes VideoFrame(size_t length, bool key) {
  Bytes f(length, 0xAB);
  const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
  std::memcpy(f.data(), head, std::min(length, sizeof head));
  return f;
}

// A camera audio frame: 4-byte head, then `samples` bytes.
Bytes AudioFrame(size_t samples) {
  Bytes f(4 + samples, 0xD5);
  f[0] = 0, f[1] = 1, f[2] = static_cast<uint8_t>(samples / 2), f[3] = 0;
  return f;
}

const int32_t kVideoWords[5] = {0, 576, 704, 0, 25};
const int32_t kAudioWords[9] = {kAudioG711ALaw, 8000, 8, 64000, 1, 1, 0, 0, 0};

struct Frame {
  int type;
  Bytes bytes;
};

struct LayoutCase {
  const char* name;
  std::vector<Frame> frames;
  size_t junk_at;           // S
  uint32_t streams;         // avih stream count
  bool video_list, audio_list;
};

std::vector<LayoutCase> LayoutCases() {
  return {
      {"video only (odd length 1001 padded)",
       {{1, VideoFrame(1001, true)}, {1, VideoFrame(200, false)}, {1, VideoFrame(57, false)}},
       212, 1, true, false},
      {"audio only (length field 164 stores 160)", {{2, AudioFrame(160)}, {2, AudioFrame(161)}}, 190, 1, false, true},
      {"video and audio",
       {{1, VideoFrame(300, true)}, {2, AudioFrame(320)}, {1, VideoFrame(101, false)}, {2, AudioFrame(320)}},
       314, 2, true, true},
  };
}

// Checks one closed file against the layout; `frames` are what was written.
void CheckLayout(const Bytes& f, const LayoutCase& c) {
  uint32_t movi = 0, entries = 0, video = 0, audio = 0, audio_bytes = 0;
  for (const auto& fr : c.frames) {
    const uint32_t len = static_cast<uint32_t>(fr.type == 1 ? fr.bytes.size() : fr.bytes.size() - 4);
    movi += 8 + len + (len & 1);
    ++entries;
    (fr.type == 1 ? video : audio) += 1;
    if (fr.type == 2) audio_bytes += len;
  }
  ASSERT_EQ(f.size(), 512 + movi + 8 + 16 * entries);
  EXPECT_EQ(Tag(f, 0), "RIFF");
  EXPECT_EQ(U32(f, 4), 512 + movi + 16 * entries);
  EXPECT_EQ(Tag(f, 8), "AVI ");
  EXPECT_EQ(Tag(f, 12), "LIST");
  EXPECT_EQ(U32(f, 16), 480u);
  EXPECT_EQ(Tag(f, 20), "hdrl");
  EXPECT_EQ(Tag(f, 24), "avih");
  EXPECT_EQ(U32(f, 28), 56u);
  EXPECT_EQ(U32(f, 32), 40000u);  // 25 frames per second
  EXPECT_EQ(U32(f, 36), 0xFFFFFFFFu);
  EXPECT_EQ(U32(f, 44), 0x910u);
  EXPECT_EQ(U32(f, 48), video);
  EXPECT_EQ(U32(f, 56), c.streams);
  EXPECT_EQ(U32(f, 60), 704u * 576u * 3u);
  EXPECT_EQ(U32(f, 64), 704u);
  EXPECT_EQ(U32(f, 68), 576u);
  size_t at = 88;
  if (c.video_list) {
    EXPECT_EQ(Tag(f, at), "LIST");
    EXPECT_EQ(U32(f, at + 4), 116u);
    EXPECT_EQ(Tag(f, at + 8), "strl");
    EXPECT_EQ(Tag(f, at + 12), "strh");
    EXPECT_EQ(Tag(f, at + 20), "vids");
    EXPECT_EQ(Tag(f, at + 24), "H264");
    EXPECT_EQ(U32(f, at + 40), 1000u);   // scale
    EXPECT_EQ(U32(f, at + 44), 25000u);  // rate
    EXPECT_EQ(U32(f, at + 52), video);   // length
    EXPECT_EQ(U16(f, at + 72), 704u);    // frame right
    EXPECT_EQ(U16(f, at + 74), 576u);    // frame bottom
    EXPECT_EQ(Tag(f, at + 76), "strf");
    EXPECT_EQ(U32(f, at + 80), 40u);
    EXPECT_EQ(U32(f, at + 84), 40u);
    EXPECT_EQ(U32(f, at + 88), 704u);
    EXPECT_EQ(U32(f, at + 92), 576u);
    EXPECT_EQ(U16(f, at + 98), 24u);
    EXPECT_EQ(Tag(f, at + 100), "H264");
    EXPECT_EQ(U32(f, at + 104), 704u * 576u);
    at += kVideoListSize;
  }
  if (c.audio_list) {
    EXPECT_EQ(Tag(f, at), "LIST");
    EXPECT_EQ(U32(f, at + 4), 94u);
    EXPECT_EQ(Tag(f, at + 20), "auds");
    EXPECT_EQ(Tag(f, at + 24), "G711");
    EXPECT_EQ(U32(f, at + 40), 1u);
    EXPECT_EQ(U32(f, at + 44), 8000u);
    EXPECT_EQ(U32(f, at + 52), audio_bytes);  // samples of 8-bit mono audio
    EXPECT_EQ(Tag(f, at + 76), "strf");
    EXPECT_EQ(U32(f, at + 80), 18u);
    EXPECT_EQ(U16(f, at + 84), 6u);  // A-law
    EXPECT_EQ(U16(f, at + 86), 1u);
    EXPECT_EQ(U32(f, at + 88), 8000u);
    EXPECT_EQ(U32(f, at + 92), 8000u);
    EXPECT_EQ(U16(f, at + 96), 1u);
    EXPECT_EQ(U16(f, at + 98), 8u);
    at += kAudioListSize;
  }
  EXPECT_EQ(at, c.junk_at);
  EXPECT_EQ(Tag(f, at), "JUNK");
  EXPECT_EQ(U32(f, at + 4), 492 - at);
  for (size_t i = at + 8; i < 500; ++i) {
    if (i >= 400 && i < 476) continue;
    ASSERT_EQ(f[i], 0) << "JUNK byte " << i;
  }
  const AviRecord r = AviRecord::Parse(f.data() + 400);
  EXPECT_EQ(r.height, 576);
  EXPECT_EQ(r.width, 704);
  EXPECT_EQ(r.frames_per_second, 25);
  EXPECT_EQ(r.audio_format, kAudioG711ALaw);
  EXPECT_EQ(r.audio_sample_rate, 8000);
  EXPECT_EQ(r.audio_bit_rate, 64000);
  EXPECT_EQ(r.index_entries, static_cast<int32_t>(entries));
  EXPECT_EQ(r.audio_chunks, static_cast<int32_t>(audio));
  EXPECT_EQ(r.video_frames, static_cast<int32_t>(video));
  EXPECT_EQ(r.movi_bytes, static_cast<int32_t>(movi));
  EXPECT_EQ(r.stream_bytes_consumed, 0);
  EXPECT_EQ(Tag(f, 500), "LIST");
  EXPECT_EQ(U32(f, 504), movi + 4);
  EXPECT_EQ(Tag(f, 508), "movi");
  // Chunks and index entries, in order.
  const std::string audio_tag = video == 0 ? "00wb" : "01wb";
  const size_t idx = 512 + movi;
  EXPECT_EQ(Tag(f, idx), "idx1");
  EXPECT_EQ(U32(f, idx + 4), 16 * entries);
  size_t chunk = 512;
  for (size_t i = 0; i < c.frames.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const auto& fr = c.frames[i];
    const bool is_video = fr.type == 1;
    const uint32_t len = static_cast<uint32_t>(is_video ? fr.bytes.size() : fr.bytes.size() - 4);
    const std::string tag = is_video ? "00dc" : audio_tag;
    EXPECT_EQ(Tag(f, chunk), tag);
    EXPECT_EQ(U32(f, chunk + 4), len);
    EXPECT_EQ(0, std::memcmp(f.data() + chunk + 8, fr.bytes.data() + (is_video ? 0 : 4), len));
    if (len & 1) {
      EXPECT_EQ(f[chunk + 8 + len], 0);
    }
    const size_t e = idx + 8 + 16 * i;
    EXPECT_EQ(Tag(f, e), tag);
    EXPECT_EQ(U32(f, e + 4), !is_video || IsH264KeyFrame(fr.bytes.data(), fr.bytes.size()) ? 0x10u : 0u);
    EXPECT_EQ(U32(f, e + 8), chunk - 508);
    EXPECT_EQ(U32(f, e + 12), len);
    chunk += 8 + len + (len & 1);
  }
}

TEST(AviLayout, ClosedFilesHaveTheFixedLayoutForEachSetOfStreams) {
  const std::string dir = palomer::test::ScratchDir("AviLayout");
  int n = 0;
  for (const auto& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/layout" + std::to_string(n++) + ".avi";
    AviFrameWriter w(path, 3);
    ASSERT_TRUE(w.IsOpen());
    EXPECT_TRUE(Exists(path + ".indx"));
    ASSERT_TRUE(w.SetFormat(kVideoWords, kAudioWords));
    for (const auto& fr : c.frames) ASSERT_TRUE(w.WriteFrame(fr.type, fr.bytes.data(), static_cast<int>(fr.bytes.size())));
    ASSERT_TRUE(w.Close());
    EXPECT_FALSE(Exists(path + ".indx"));
    CheckLayout(palomer::test::ReadFileBytes(path), c);
  }
}

// A file with neither stream would hold only the main header; a recording
// that got no chunk leaves no file at all, begun or not.
TEST(AviLayout, FileWithNeitherStreamHasOnlyTheMainHeaderAndIsNotKept) {
  AviRecord record;
  record.width = 352, record.height = 288, record.frames_per_second = 0;
  const auto built = BuildClosedHeader(record, 0);
  const Bytes f(built.begin(), built.end());
  EXPECT_EQ(U32(f, 4), 512u);
  EXPECT_EQ(U32(f, 32), 40000u);  // a rate of 0 plays at 25 frames per second
  EXPECT_EQ(U32(f, 56), 0u);
  EXPECT_EQ(Tag(f, 88), "JUNK");
  EXPECT_EQ(U32(f, 92), 404u);
  EXPECT_EQ(AviRecord::Parse(f.data() + 400).frames_per_second, 0);  // the record keeps the raw rate
  EXPECT_EQ(U32(f, 504), 4u);

  const std::string dir = palomer::test::ScratchDir("AviLayoutNeither");
  for (const bool begun : {false, true}) {
    SCOPED_TRACE(begun ? "begun" : "never begun");
    const std::string path = dir + "/neither.avi";
    AviFile file;
    ASSERT_TRUE(file.Open(path));
    file.record() = record;
    if (begun) {
      ASSERT_TRUE(file.StartData());
    }
    ASSERT_TRUE(file.Finish());
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".indx"));
  }
}

TEST(AviLayout, RecordFieldsSitAtTheirOffsets) {
  AviRecord r;
  const int32_t video[5] = {0, 2, 3, 0, 5};
  const int32_t audio[9] = {6, 7, 8, 9, 10, 11, 0, 0, 0};
  r.SetVideoWords(video);
  r.SetAudioWords(audio);
  r.index_entries = 15, r.audio_chunks = 16, r.video_frames = 17, r.movi_bytes = 18, r.stream_bytes_consumed = -1;
  const auto b = r.Serialize();
  const int32_t expect[19] = {0, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 15, 16, 17, 18, -1};
  for (int i = 0; i < 19; ++i) EXPECT_EQ(static_cast<int32_t>(le::Get32(b.data() + 4 * i)), expect[i]) << "word " << i;
  const AviRecord back = AviRecord::Parse(b.data());
  EXPECT_EQ(back.Serialize(), b);
}

TEST(AviFrameWriter, IgnoresWhatItCannotStoreAndLeavesNoFileWithoutFrames) {
  const std::string dir = palomer::test::ScratchDir("AviFrameWriterArgs");
  const std::string path = dir + "/empty.avi";
  AviFrameWriter w;
  EXPECT_FALSE(w.WriteFrame(1, "x", 1));  // not open
  ASSERT_TRUE(w.Open(path, 0));
  EXPECT_FALSE(w.Open(path, 0));  // already open
  EXPECT_FALSE(w.SetFormat(nullptr, kAudioWords));
  EXPECT_FALSE(w.SetFormat(kVideoWords, nullptr));
  EXPECT_FALSE(w.format_set());
  const Bytes frame = VideoFrame(10, true);
  const Bytes audio = AudioFrame(4);
  EXPECT_FALSE(w.WriteFrame(0, frame.data(), 10));
  EXPECT_FALSE(w.WriteFrame(3, frame.data(), 10));
  EXPECT_FALSE(w.WriteFrame(1, nullptr, 10));
  EXPECT_FALSE(w.WriteFrame(1, frame.data(), 0));
  EXPECT_FALSE(w.WriteFrame(1, frame.data(), -5));
  EXPECT_FALSE(w.WriteFrame(2, audio.data(), 4));  // a head without samples
  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".indx"));
}

TEST(AviFrameWriter, FirstFormatStaysAndReachesFramesWrittenBeforeIt) {
  const std::string path = palomer::test::ScratchDir("AviFrameWriterFormat") + "/format.avi";
  AviFrameWriter w(path, 1);
  const Bytes key = VideoFrame(50, true);
  ASSERT_TRUE(w.WriteFrame(1, key.data(), 50));
  ASSERT_TRUE(w.SetFormat(kVideoWords, kAudioWords));
  const int32_t other_video[5] = {0, 100, 200, 0, 10};
  EXPECT_TRUE(w.SetFormat(other_video, kAudioWords));  // accepted, changes nothing
  // The file on disk already carries the format while it is being written.
  const Bytes open = palomer::test::ReadFileBytes(path);
  ASSERT_GE(open.size(), 512u);
  EXPECT_EQ(U32(open, 64), 704u);
  EXPECT_EQ(U32(open, 4), 0u);  // sizes are unknown until closing
  ASSERT_TRUE(w.Close());
  const Bytes f = palomer::test::ReadFileBytes(path);
  EXPECT_EQ(U32(f, 64), 704u);
  EXPECT_EQ(U32(f, 68), 576u);
  EXPECT_EQ(AviRecord::Parse(f.data() + 400).width, 704);
}

TEST(AviFile, FilesThatCannotBeCreatedLeaveNothingBehind) {
  const std::string dir = palomer::test::ScratchDir("AviFileOpen");
  AviFrameWriter missing_folder(dir + "/no/such/folder/x.avi", 0);
  EXPECT_FALSE(missing_folder.IsOpen());
  EXPECT_FALSE(missing_folder.WriteFrame(1, "\0\0\0\1\x67", 5));
  // The index cannot be created: the AVI file is removed again.
  const std::string path = dir + "/blocked.avi";
  ASSERT_EQ(::mkdir((path + ".indx").c_str(), 0755), 0);
  AviFrameWriter blocked(path, 0);
  EXPECT_FALSE(blocked.IsOpen());
  EXPECT_FALSE(Exists(path));
}

// A file is locked while it is written, so that the start-up finishing of
// files a crash left open passes it over: one that cannot be locked is not
// written at all, and the caller learns why.
TEST(AviFile, AFileThatCannotBeLockedIsNotWritten) {
  const std::string dir = palomer::test::ScratchDir("AviFileLock");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"a file system that takes no locks", ENOLCK}, {"another holds the lock", EWOULDBLOCK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/unlocked.avi";
    bool opened = true;
    int told = 0;
    ASSERT_TRUE(test::RunWithLocksRefused(c.error, [&] {
      AviFile file;
      opened = file.Open(path);
      told = errno;
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(told, c.error);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".indx"));
  }
}

// A recording never empties a file that is there: two recordings of one
// name (two devices behind one address, or two starts in one second) both
// keep their pictures, the later one under a suffixed name.
TEST(AviFile, ARecordingNeverReplacesAFileThatIsThere) {
  struct Case {
    const char* name;
    std::vector<std::string> there;  // files present before the open ("dir" for a folder)
    const char* opened;              // the file the recording gets
  };
  const std::string rule = "ch00000000000001-240131-233000";
  const Case cases[] = {
      {"free name", {}, "ch00000000000001-240131-233000.avi"},
      {"name in use", {rule + ".avi"}, "ch00000000000001-240131-233000-2.avi"},
      {"first suffixes in use too", {rule + ".avi", rule + "-2.avi", rule + "-3.avi"},
       "ch00000000000001-240131-233000-4.avi"},
      {"a folder of that name", {"dir:" + rule + ".avi"}, "ch00000000000001-240131-233000-2.avi"},
      {"a stale index alone is replaced", {rule + ".avi.indx"}, "ch00000000000001-240131-233000.avi"},
  };
  for (const Case& c : cases) {
    const std::string dir = palomer::test::ScratchDir("AviFileExclusive");
    for (const std::string& f : c.there) {
      if (f.rfind("dir:", 0) == 0) {
        ASSERT_EQ(::mkdir((dir + "/" + f.substr(4)).c_str(), 0755), 0);
      } else {
        FILE* out = std::fopen((dir + "/" + f).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("kept", out);
        std::fclose(out);
      }
    }
    {
      AviFrameWriter writer(dir + "/" + rule + ".avi", 0);
      ASSERT_TRUE(writer.IsOpen()) << c.name;
      EXPECT_EQ(writer.path(), dir + "/" + c.opened) << c.name;
      EXPECT_TRUE(writer.WriteFrame(AviFrameWriter::kVideoFrame, "\0\0\0\1\x67", 5)) << c.name;
    }
    for (const std::string& f : c.there) {
      if (f.rfind("dir:", 0) == 0 || f.find(".indx") != std::string::npos) continue;
      std::ifstream in(dir + "/" + f);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "kept") << c.name << ": " << f;
    }
  }
  EXPECT_EQ(SuffixedPath("/r/a.AVI", 2), "/r/a-2.AVI");
  EXPECT_EQ(SuffixedPath("/r/clip", 3), "/r/clip-3");
}

// The drive itself, which notes every flush to the disk: of which file, and
// whether the recording's temporary index was still there then.
class SyncWatch : public DriveIo {
 public:
  SyncWatch(std::string avi, int result) : avi_(std::move(avi)), result_(result) {}
  ssize_t Write(int fd, const void* data, size_t length, off_t offset) override {
    return ::pwrite(fd, data, length, offset);
  }
  int Reserve(int fd, off_t length) override { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); }
  int Truncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int Sync(int fd) override {
    struct stat of_fd {}, of_avi {};
    const bool avi = ::fstat(fd, &of_fd) == 0 && ::stat(avi_.c_str(), &of_avi) == 0 && of_fd.st_ino == of_avi.st_ino &&
                     of_fd.st_dev == of_avi.st_dev;
    syncs.push_back({avi, Exists(avi_ + ".indx"), avi ? RiffSize(fd) : 0});
    if (result_ != 0) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  }
  struct Seen {
    bool avi;           // the flush was of the recording's file
    bool index_beside;  // its temporary index was there
    uint32_t riff;      // the file's RIFF size then (0 while it is open)
  };
  std::vector<Seen> syncs;

 private:
  static uint32_t RiffSize(int fd) {
    uint8_t head[8] = {};
    return ::pread(fd, head, sizeof head, 0) == 8 ? le::Get32(head + 4) : 0;
  }
  std::string avi_;
  int result_;
};

// A power cut right after a recording closes must not find its temporary
// index gone while the index and header written into the file are still
// only in memory: the finished file is flushed to the disk first, and a
// file that cannot be flushed keeps its temporary index, so that the start
// finishes it again.
TEST(AviFile, TheFinishedFileReachesTheDiskBeforeItsTemporaryIndexGoes) {
  const struct {
    const char* name;
    int sync_result;
    bool finished;
  } cases[] = {{"flushed", 0, true}, {"the flush fails", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = palomer::test::ScratchDir("AviFileSync") + "/ch00000000000001-240131-233000.avi";
    SyncWatch drive(path, c.sync_result);
    AviFile file;
    file.SetDriveIo(&drive);
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.StartData());
    const uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
    ASSERT_TRUE(file.WriteVideo(frame, sizeof frame, true));
    EXPECT_EQ(file.Finish(), c.finished);
    ASSERT_EQ(drive.syncs.size(), 1u);
    EXPECT_TRUE(drive.syncs[0].avi);
    EXPECT_TRUE(drive.syncs[0].index_beside);
    EXPECT_NE(drive.syncs[0].riff, 0u) << "flushed before it was finished";
    EXPECT_EQ(Exists(path + ".indx"), !c.finished);
    EXPECT_EQ(file.left_unfinished(), !c.finished);
    // What the start makes of it.
    EXPECT_EQ(FinishOpenRecording(path).status,
              c.finished ? FinishResult::Status::kNotOpen : FinishResult::Status::kFinished);
    EXPECT_FALSE(Exists(path + ".indx"));
  }
}

// A recording stopped while every descriptor the process may open is taken
// (the others' recordings and streams took the last of them) is finished
// all the same: the finish works on the descriptors the file already has.
TEST(AviFile, ARecordingStoppedAtTheOpenFileLimitIsFinishedWhole) {
  const std::string path = palomer::test::ScratchDir("AviFileAtTheLimit") + "/ch00000000000001-240131-233000.avi";
  AviFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(file.StartData());
  const uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.WriteVideo(frame, sizeof frame, i == 0));
  {
    palomer::test::DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    EXPECT_TRUE(file.Finish());
    EXPECT_FALSE(file.left_unfinished());
  }
  EXPECT_FALSE(Exists(path + ".indx"));
  test::FinishedCounts counts;
  EXPECT_EQ(test::CheckFinishedLayout(palomer::test::ReadFileBytes(path), &counts), "");
  EXPECT_EQ(counts.video, 3u);
}

TEST(H264KeyFrame, KeyFramesAreThoseLedByParameterSetsOrAnIdrSlice) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool key;
  };
  const Case cases[] = {
      {"SPS, PPS, IDR (4-byte start codes)", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88}, true},
      {"IDR with a 3-byte start code", {0, 0, 1, 0x65, 0x88, 0x84}, true},
      {"access unit delimiter, SEI, IDR", {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x06, 0x05, 0x01, 0, 0, 1, 0x25, 0xB8}, true},
      {"parameter sets only", {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE}, true},
      {"P slice", {0, 0, 0, 1, 0x41, 0x9A, 0x67, 0x67}, false},
      {"SEI then P slice", {0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x41, 0x9A}, false},
      {"P slice then stray SPS bytes", {0, 0, 1, 0x21, 0xE0, 0, 0, 1, 0x67}, false},
      {"no start code", {0x67, 0x42, 0x00, 0x1E}, false},
      {"start code without a NAL header", {0, 0, 0, 1}, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsH264KeyFrame(c.bytes.data(), c.bytes.size()), c.key) << c.name;
  EXPECT_FALSE(IsH264KeyFrame(nullptr, 10));
}

TEST(RecordingPath, ContinuationFollowsTheRecordNameRule) {
  const std::string dir = palomer::test::ScratchDir("RecordingPath");
  // 5 March 2014, 14:07:09 local time.
  struct tm t {};
  t.tm_year = 114, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9, t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const std::string first = dir + "/ch00000000000001-140305-120000.avi";
  EXPECT_EQ(ContinuationPath(first, 2, when), dir + "/ch00000000000001-140305-140709.avi");
  // A taken name moves on by a second.
  FILE* taken = std::fopen((dir + "/ch00000000000001-140305-140709.avi").c_str(), "wb");
  ASSERT_NE(taken, nullptr);
  std::fclose(taken);
  EXPECT_EQ(ContinuationPath(first, 2, when), dir + "/ch00000000000001-140305-140710.avi");
  // Other names get a part number.
  EXPECT_EQ(ContinuationPath(dir + "/download.avi", 2, when), dir + "/download-2.avi");
  EXPECT_EQ(ContinuationPath(dir + "/clip", 3, when), dir + "/clip-3.avi");
  EXPECT_EQ(ContinuationPath("plain.AVI", 2, when), "plain-2.avi");
}

// ------------------------------------------------------------ stream writer

mkstream::AccessUnit Unit(size_t length, bool key) {
  mkstream::AccessUnit u;
  u.bytes = VideoFrame(length, key);
  u.key = key;
  return u;
}

mkstream::HeaderOptions DvrHeader(uint8_t frame_rate, uint8_t resolution_code) {
  mkstream::HeaderOptions h;
  EXPECT_TRUE(mkstream::SetModel(h, 0x01000207, 0x02079602));
  h.channels = {mkstream::ChannelRecord{1, frame_rate, resolution_code}};
  return h;
}

std::vector<uint8_t> G711Block(size_t samples) {
  std::vector<int16_t> pcm(samples, 1000);
  return mkstream::CodeAudioBlock(pcm, mkstream::AudioCoding::kG711Mu);
}

Bytes Record(const mkstream::Stream& s, const std::string& path, size_t first_call = 0) {
  AviStreamWriter w(path, 0);
  EXPECT_TRUE(w.IsOpen());
  w.SetStreamType(0x02079602);
  const size_t first = std::min(first_call == 0 ? s.bytes.size() : first_call, s.bytes.size());
  EXPECT_TRUE(w.Write(s.bytes.data(), first));
  EXPECT_TRUE(w.Write(s.bytes.data() + first, s.bytes.size() - first));
  EXPECT_TRUE(w.Close());
  EXPECT_FALSE(Exists(path + ".indx"));
  return palomer::test::ReadFileBytes(path);
}

TEST(AviStreamLayout, KeyFrameFormatReplacesTheHeadersAndOnlyInterFramesLeaveNoFile) {
  const std::string dir = palomer::test::ScratchDir("AviStreamLayout");
  // The header says 12 frames per second at 720x576; the key frame's extra
  // head says 25 at 704x576.
  mkstream::StreamOptions o;
  o.frames_per_second = 25, o.width = 704, o.height = 576;
  mkstream::StreamWriter sw(o);
  sw.WriteHeader(DvrHeader(12, 0));
  sw.AddVideo(Unit(1001, true), 1000);
  sw.AddVideo(Unit(300, false), 41000);
  const Bytes f = Record(sw.Take(), dir + "/format.avi");
  EXPECT_EQ(U32(f, 32), 40000u);
  EXPECT_EQ(U32(f, 64), 704u);
  EXPECT_EQ(U32(f, 68), 576u);
  EXPECT_EQ(U32(f, 88 + 44), 25000u);
  EXPECT_EQ(Tag(f, 212), "JUNK");
  EXPECT_EQ(U32(f, 216), 280u);
  const AviRecord r = AviRecord::Parse(f.data() + 400);
  EXPECT_EQ(r.frames_per_second, 25);
  EXPECT_EQ(r.width, 704);
  EXPECT_EQ(r.audio_format, kAudioG711MuLaw);
  EXPECT_EQ(r.movi_bytes, 1010 + 308);
  EXPECT_EQ(U32(f, 512 + 4), 1001u);

  // Only frames between key frames: nothing is recorded, and no file is
  // left, though the stream was read.
  mkstream::StreamWriter inter(o);
  inter.WriteHeader(DvrHeader(25, 2));
  for (int i = 0; i < 3; ++i) inter.AddVideo(Unit(200, false), 1000 + 40000 * i);
  inter.AddAudio({G711Block(160)}, 2000);
  const mkstream::Stream s = inter.Take();
  const std::string neither = dir + "/neither.avi";
  AviStreamWriter w(neither, 0);
  w.SetStreamType(0x02079602);
  ASSERT_TRUE(w.Write(s.bytes.data(), s.bytes.size()));
  const AviRecord n = w.record();
  EXPECT_EQ(n.index_entries, 0);
  EXPECT_EQ(n.width, 352);
  // Everything up to the end of the last chunk; its padding is shorter than
  // a chunk identifier and waits for more bytes.
  const auto& last = s.chunks.back();
  EXPECT_EQ(n.stream_bytes_consumed, static_cast<int32_t>(last.payload_offset + last.payload_size));
  EXPECT_TRUE(w.Close());
  EXPECT_FALSE(Exists(neither));
  EXPECT_FALSE(Exists(neither + ".indx"));
}

TEST(AviStreamLayout, AudioBlocksLoseTheirHeadAndEachBecomesAChunk) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> blocks;
    bool total_zero;
    bool pad;
    std::vector<uint32_t> chunk_lengths;
  };
  const Case cases[] = {
      {"length field 164", {G711Block(160)}, false, true, {160}},
      {"total 0 means one block", {G711Block(160)}, true, true, {160}},
      {"odd samples, unpadded", {G711Block(161)}, false, false, {161}},
      {"two blocks in one chunk", {G711Block(160), G711Block(160)}, false, true, {160, 160}},
  };
  const std::string dir = palomer::test::ScratchDir("AviStreamAudio");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkstream::StreamOptions o;
    o.audio = mkstream::AudioCoding::kG711Mu;
    o.audio_total_zero = c.total_zero;
    o.pad_audio = o.pad_video = c.pad;
    mkstream::StreamWriter sw(o);
    sw.WriteHeader(DvrHeader(25, 2));
    sw.AddVideo(Unit(64, true), 1000);
    sw.AddAudio(c.blocks, 1000);
    sw.AddVideo(Unit(64, false), 41000);
    const Bytes f = Record(sw.Take(), dir + "/audio" + std::to_string(n++) + ".avi");
    const AviRecord r = AviRecord::Parse(f.data() + 400);
    ASSERT_EQ(r.audio_chunks, static_cast<int32_t>(c.chunk_lengths.size()));
    size_t at = 512 + 8 + 64;
    int32_t movi = 2 * (8 + 64);
    for (size_t i = 0; i < c.chunk_lengths.size(); ++i) {
      const uint32_t len = c.chunk_lengths[i];
      EXPECT_EQ(Tag(f, at), "01wb");
      EXPECT_EQ(U32(f, at + 4), len);
      EXPECT_EQ(0, std::memcmp(f.data() + at + 8, c.blocks[i].data() + 4, len));
      at += 8 + len + (len & 1);
      movi += static_cast<int32_t>(8 + len + (len & 1));
    }
    EXPECT_EQ(Tag(f, at), "00dc");
    EXPECT_EQ(r.movi_bytes, movi);
  }
}

TEST(AviStreamLayout, HeaderIsTakenOnlyOnceWhole) {
  const std::string dir = palomer::test::ScratchDir("AviStreamHeader");
  mkstream::StreamWriter sw;
  sw.WriteHeader(DvrHeader(25, 2));
  sw.AddVideo(Unit(100, true), 1000);
  sw.AddVideo(Unit(100, false), 41000);
  const mkstream::Stream s = sw.Take();
  // The header alone: no recording, no file.
  const std::string header_only = dir + "/header.avi";
  {
    AviStreamWriter w(header_only, 0);
    ASSERT_TRUE(w.Write(s.bytes.data(), 512));
    ASSERT_TRUE(w.Close());
  }
  EXPECT_FALSE(Exists(header_only));
  EXPECT_FALSE(Exists(header_only + ".indx"));
  // Two headers' worth in the first call: the first 512 bytes are the header,
  // the rest holds the first frames.
  ASSERT_LT(s.bytes.size(), 1024u);
  const Bytes f = Record(s, dir + "/first.avi", 1024);
  EXPECT_EQ(AviRecord::Parse(f.data() + 400).video_frames, 2);
  // One byte at a time.
  AviStreamWriter w(dir + "/bytes.avi", 0);
  for (uint8_t b : s.bytes) ASSERT_TRUE(w.Write(&b, 1));
  EXPECT_EQ(w.record().video_frames, 2);
  EXPECT_TRUE(w.Write(nullptr, 0));
  EXPECT_FALSE(w.Write(nullptr, 1));
  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(w.Write(s.bytes.data(), 1));
}

TEST(StreamHeaderFormat, PictureSizeAndAudioFollowTheStreamType) {
  struct Case {
    uint32_t stream_type;
    uint8_t code;
    int32_t width, height;
    int32_t audio;
  };
  const Case cases[] = {
      {0x02079602, 0, 720, 576, kAudioG711MuLaw},   {0x02079602, 1, 720, 288, kAudioG711MuLaw},
      {0x02079602, 2, 352, 288, kAudioG711MuLaw},   {0x02079602, 3, 176, 144, kAudioG711MuLaw},
      {0x02079602, 4, 0, 0, kAudioG711MuLaw},       {kStreamTypeMegapixel, 0, 1600, 1200, kAudioG711MuLaw},
      {kStreamTypeMegapixel, 1, 1280, 720, kAudioG711MuLaw}, {kStreamTypeMegapixel, 2, 640, 480, kAudioG711MuLaw},
      {kStreamTypeMegapixel, 3, 320, 240, kAudioG711MuLaw},  {kStreamTypeMegapixel, 4, 160, 120, kAudioG711MuLaw},
      {kStreamTypeMegapixel, 5, 0, 0, kAudioG711MuLaw},      {kStreamTypeHd, 0, 1280, 720, kAudioG711ALaw},
      {kStreamTypeHd, 3, 1280, 720, kAudioG711ALaw},         {kStreamTypeHd, 1, 1920, 1080, kAudioG711ALaw},
      {kStreamTypeHdAudioALaw, 2, 1920, 1080, kAudioG711ALaw}, {kStreamTypeHdAudioALaw, 9, 1920, 1080, kAudioG711ALaw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stream_type) + " code " + std::to_string(c.code));
    mkstream::HeaderOptions h = DvrHeader(0xE0 | 12, c.code);  // the high bits are not the rate
    const auto header = mkstream::MakeStreamHeader(h);
    AviRecord r;
    ReadStreamHeaderFormat(header.data(), 0, c.stream_type, r);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.frames_per_second, 12);
    EXPECT_EQ(r.audio_format, c.audio);
    EXPECT_EQ(r.audio_sample_rate, 8000);
    EXPECT_EQ(r.audio_bits_per_sample, 8);
    EXPECT_EQ(r.audio_bit_rate, 64000);
    EXPECT_EQ(r.audio_block_align, 1);
    EXPECT_EQ(r.audio_channels, 1);
  }
  // Channel k reads the record k modulo 4 of the old layout.
  mkstream::HeaderOptions h;
  h.layout = mkstream::HeaderLayout::kOld;
  ASSERT_TRUE(mkstream::SetModel(h, 0x01000207));
  h.channels = {{1, 5, 3}, {2, 6, 2}, {3, 7, 1}, {4, 8, 0}};
  const auto header = mkstream::MakeStreamHeader(h);
  const int32_t rates[] = {5, 6, 7, 8};
  for (int channel = 0; channel < 16; ++channel) {
    AviRecord r;
    ReadStreamHeaderFormat(header.data(), channel, 0x02079602, r);
    EXPECT_EQ(r.frames_per_second, rates[channel % 4]) << "channel " << channel;
  }
}

}  // namespace
}  // namespace palomer::recording_files
