// A download's file on a drive whose flush to the disk waits while the test
// wants (WatchedDrive): however the download ends (a stop, the whole file,
// the device's early end), the call that ends it returns while the flush
// waits, and the file stays under its temporary name until it is finished;
// only then does it get its final or partial name, whole (the AVI layout
// check, ffprobe and ffmpeg), and the result comes. A second download of
// the same recording meanwhile takes a temporary name of its own. A
// stopped download whose flush fails is told to the program, and its file
// keeps its temporary name. A finished file never replaces a longer file
// of its recording (it takes the next free name beside it, which the result
// tells), and one whose rename fails keeps its temporary name and is told.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dvr_sim.h"
#include "killed_recording.h"
#include "mkstream_source.h"
#include "playback/download_writer.h"
#include "recording_files/finishing_files.h"
#include "support/fixtures.h"
#include "watched_drive.h"

namespace palomer::playback {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = DownloadWriter::Result;
using Outcome = DownloadWriter::Outcome;

// A recording of eight seconds as the simulated DVR sends it.
const std::vector<std::uint8_t>& RecordingBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    auto media = dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k"));
    if (!media) return std::vector<std::uint8_t>{};
    return dvrsim::MakeRecording(*media, 0, 24, 5, 6, {10, 0, 0}, 8).bytes;
  }();
  return bytes;
}

// One download: its writer on the test's drive and the result it reports.
class Download {
 public:
  Download() : writer_([this](const Result& r) { Done(r); }, nullptr) {}

  bool Open(const std::string& final_path, recording_files::DriveIo& drive) {
    return writer_.Open(final_path, 0, 0, &drive);
  }
  // Sends the first `length` bytes of the recording in blocks of 64 KiB,
  // announcing `total`.
  void Send(std::size_t length, std::uint64_t total) {
    const auto& bytes = RecordingBytes();
    for (std::size_t at = 0; at < length;) {
      const std::size_t n = std::min<std::size_t>(64 * 1024, length - at);
      writer_.OnFileData(static_cast<int>(n), total, reinterpret_cast<const char*>(bytes.data() + at));
      at += n;
    }
  }
  DownloadWriter& writer() { return writer_; }
  std::optional<Result> result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
  }
  std::optional<Result> WaitForResult() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, 60s, [this] { return result_.has_value(); });
    return result_;
  }

 private:
  void Done(const Result& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_FALSE(result_.has_value()) << "a second result";
    result_ = r;
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Result> result_;
  DownloadWriter writer_;
};

class DownloadWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(RecordingBytes().empty());
    dir_ = palomer::test::ScratchDir("download_writer");
    final_ = dir_ + "/R240506_100000_0.avi";
    partial_ = PartialFileName(final_);
    recording_files::FinishingFiles::SetFailureListener([this](const recording_files::FileFault& fault) {
      std::lock_guard<std::mutex> lock(mutex_);
      told_.push_back(fault);
    });
  }
  void TearDown() override {
    drive_.ReleaseSyncs();
    EXPECT_TRUE(recording_files::FinishingFiles::WaitAll(60s));
    recording_files::FinishingFiles::SetFailureListener({});
  }
  std::vector<recording_files::FileFault> Told() {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

  palomer::test::WatchedDrive drive_;
  std::string dir_, final_, partial_;
  std::mutex mutex_;
  std::vector<recording_files::FileFault> told_;
};

struct EndCase {
  const char* what;
  // Ends the download (the bytes sent) on the test's thread.
  void (*end)(Download& d, std::size_t size);
  Outcome outcome;
  bool whole;  // the final name, else the partial one
  DownloadEnd::Cause cause;
};

const EndCase kEnds[] = {
    {"the operator stops it",
     [](Download& d, std::size_t size) {
       d.Send(size / 2, size);
       d.writer().Stop();
     },
     Outcome::kPartial, false, DownloadEnd::Cause::kStopped},
    {"the whole file arrives", [](Download& d, std::size_t size) { d.Send(size, size); }, Outcome::kComplete, true,
     DownloadEnd::Cause::kDevice},
    {"the device ends it early",
     [](Download& d, std::size_t size) {
       d.Send(size / 2, size);
       d.writer().OnFileEnd({DownloadEnd::Cause::kDevice, 0});
     },
     Outcome::kPartial, false, DownloadEnd::Cause::kDevice},
};

TEST_F(DownloadWriterTest, TheEndReturnsWhileTheFlushWaitsAndTheFileIsNamedOnlyOnceWhole) {
  const std::size_t size = RecordingBytes().size();
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.what);
    Download d;
    ASSERT_TRUE(d.Open(final_, drive_));
    const std::string temp = d.writer().temporary_path();
    drive_.HoldSyncs();
    c.end(d, size);
    // The call that ended the download returned; the finish waits on the
    // drive, the file still under its temporary name.
    ASSERT_TRUE(drive_.WaitForWaitingSync()) << "the file was never flushed";
    EXPECT_EQ(drive_.SyncsWaiting(), 1u) << "the call that ended the download waited for the flush";
    EXPECT_EQ(Files(), (std::vector<std::string>{Name(temp), Name(temp) + ".indx"}));
    EXPECT_FALSE(d.result().has_value()) << "a result before the file was finished";

    // A second download of the same recording meanwhile has a file of its
    // own, and leaves none when nothing arrived.
    Download again;
    ASSERT_TRUE(again.Open(final_, drive_));
    EXPECT_NE(again.writer().temporary_path(), temp);
    again.writer().Stop();

    drive_.ReleaseSyncs();
    const auto result = d.WaitForResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->end.cause, c.cause);
    const std::string kept = c.whole ? final_ : partial_;
    EXPECT_EQ(result->path, kept);
    ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(60s));
    EXPECT_EQ(Files(), std::vector<std::string>{Name(kept)});
    recording_files::test::ExpectFinishedRecording(kept);
    const auto second = again.WaitForResult();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->path, "");
    fs::remove(kept);
  }
  EXPECT_TRUE(Told().empty());
}

TEST_F(DownloadWriterTest, AStoppedDownloadWhoseFlushFailsIsToldToTheProgram) {
  Download d;
  ASSERT_TRUE(d.Open(final_, drive_));
  const std::string temp = d.writer().temporary_path();
  drive_.FailSyncs(EIO);
  d.Send(RecordingBytes().size() / 2, RecordingBytes().size());
  d.writer().Stop();
  const auto result = d.WaitForResult();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->outcome, Outcome::kPartial);
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(60s));
  const auto told = Told();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, temp);
  EXPECT_EQ(told[0].error, EIO);
  EXPECT_TRUE(told[0].left_open);
  // Not known to be on the disk: it keeps its temporary name and index.
  EXPECT_EQ(result->path, "");
  EXPECT_EQ(Files(), (std::vector<std::string>{Name(temp), Name(temp) + ".indx"}));
}

// How a finished download is named beside what lies there: an earlier
// download's partial file of the same recording, longer or shorter, or a
// rename the drive refuses.
struct NameCase {
  const char* what;
  double earlier;     // share of the recording an earlier download kept under the partial name (0: none)
  double share;       // share this download gets before it is stopped (1: all of it, whole)
  int rename_error;   // the drive refuses renames with it (0: it does not)
  const char* named;  // the name it gets: "partial", "partial-2", "final" or "temporary"
  Outcome outcome;
  bool told;  // told to the program (else the outcome tells)
};

const NameCase kNames[] = {
    {"no earlier file", 0, 0.5, 0, "partial", Outcome::kPartial, false},
    {"a longer earlier partial file stays; the newer goes beside it", 0.75, 0.35, 0, "partial-2", Outcome::kPartial,
     false},
    {"a shorter earlier partial file is replaced", 0.35, 0.75, 0, "partial", Outcome::kPartial, false},
    {"the whole recording beside a longer earlier partial file", 0.75, 1, 0, "final", Outcome::kComplete, false},
    {"a stopped download whose rename fails", 0, 0.5, EACCES, "temporary", Outcome::kPartial, true},
    {"a whole download whose rename fails", 0, 1, EACCES, "temporary", Outcome::kFailed, false},
};

TEST_F(DownloadWriterTest, TheFileNeverReplacesALongerOneAndAFailedRenameKeepsItTold) {
  const std::size_t size = RecordingBytes().size();
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    std::vector<std::uint8_t> earlier;
    if (c.earlier > 0) {
      Download first;
      ASSERT_TRUE(first.Open(final_, drive_));
      first.Send(static_cast<std::size_t>(static_cast<double>(size) * c.earlier), size);
      first.writer().Stop();
      const auto result = first.WaitForResult();
      ASSERT_TRUE(result.has_value());
      ASSERT_EQ(result->path, partial_);
      earlier = palomer::test::ReadFileBytes(partial_);
    }

    Download d;
    ASSERT_TRUE(d.Open(final_, drive_));
    const std::string temp = d.writer().temporary_path();
    drive_.FailRenames(c.rename_error);
    d.Send(static_cast<std::size_t>(static_cast<double>(size) * c.share), size);
    if (c.share < 1) d.writer().Stop();
    const auto result = d.WaitForResult();
    ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(60s));
    drive_.FailRenames(0);
    ASSERT_TRUE(result.has_value());
    const std::string named = std::string(c.named) == "partial"     ? partial_
                              : std::string(c.named) == "partial-2" ? dir_ + "/R240506_100000_0.partial-2.avi"
                              : std::string(c.named) == "final"     ? final_
                                                                    : temp;
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->path, named) << "the result does not tell the file kept";
    std::vector<std::string> files{Name(named)};
    if (!earlier.empty() && named != partial_) files.push_back(Name(partial_));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files(), files);
    recording_files::test::ExpectFinishedRecording(named);
    if (!earlier.empty() && named != partial_) {
      EXPECT_TRUE(palomer::test::ReadFileBytes(partial_) == earlier) << "the longer file was changed";
    } else if (!earlier.empty()) {
      EXPECT_GT(fs::file_size(partial_), earlier.size());
    }

    const auto told = Told();
    if (c.told) {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].path, temp);
      EXPECT_EQ(told[0].error, c.rename_error);
    } else {
      EXPECT_TRUE(told.empty());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    told_.clear();
  }
}

}  // namespace
}  // namespace palomer::playback
