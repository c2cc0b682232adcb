// The start-up pass over the record folder: the recordings of a process
// killed with SIGKILL while it recorded 16 channels are all finished (and
// play, and decode), a spoiled one is named and left as it is, files that
// are no open recording of ours are not touched, and the recycling does
// not run before the pass has ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>

#include "recording_files/open_recording.h"
#include "core/recycling/disk_recycler.h"
#include "core/recycling/recordings_below.h"
#include "killed_recording.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using Status = recording_files::FinishResult::Status;
namespace fs = std::filesystem;

std::vector<std::string> RecordingsBelow(const std::string& root) {
  const std::atomic<bool> stop{false};
  std::vector<std::string> paths;
  for (const RecordingFile& f : FindRecordings(root, stop)) paths.push_back(f.path);
  return paths;
}

// The start-up pass on `record`, waited for; every report by path.
struct Pass {
  OpenRecordingsSummary summary;
  std::map<std::string, recording_files::FinishResult> reports;
};

Pass RunPass(DiskRecycler& recycler, const std::string& record, const std::set<std::string>& in_use = {},
             std::function<void()> on_first_report = {}) {
  auto reports = std::make_shared<std::map<std::string, recording_files::FinishResult>>();
  std::promise<OpenRecordingsSummary> done;
  auto finished = done.get_future();
  DiskRecycler::FinishingRun run;
  run.record_folder = record;
  run.in_use = in_use;
  run.report = [reports, on_first_report](const std::string& path, const recording_files::FinishResult& r) {
    if (reports->empty() && on_first_report) on_first_report();
    (*reports)[path] = r;
  };
  run.done = [&done](const OpenRecordingsSummary& s) { done.set_value(s); };
  Pass pass;
  EXPECT_TRUE(recycler.StartFinishing(std::move(run)));
  EXPECT_EQ(finished.wait_for(300s), std::future_status::ready);
  recycler.Wait();
  pass.summary = finished.get();
  pass.reports = *reports;
  return pass;
}

TEST(OpenRecordings, SixteenChannelsKilledWhileRecordingAreFinishedAtTheNextStart) {
  const std::string record = ScratchDir("open_recordings_killed") + "/record/";
  ASSERT_TRUE(recording_files::test::RecordAndKill(RECORDING_CHILD_BIN, record, 16));
  const std::vector<std::string> files = RecordingsBelow(record);
  ASSERT_EQ(files.size(), 16u);
  for (const auto& f : files) {
    EXPECT_TRUE(recording_files::IsOpenRecording(f)) << f;
    EXPECT_TRUE(fs::exists(f + ".indx")) << f;
  }

  FreeSpaceDrive drive([](const std::string&) { return std::uint64_t{1} << 50; });
  DiskRecycler recycler(drive);
  const Pass pass = RunPass(recycler, record);
  EXPECT_EQ(pass.summary.found, 16);
  EXPECT_EQ(pass.summary.finished, 16);
  EXPECT_EQ(pass.summary.left, 0);
  for (const auto& f : files) {
    ASSERT_EQ(pass.reports.count(f), 1u) << f;
    EXPECT_EQ(pass.reports.at(f).status, Status::kFinished) << f << ": " << pass.reports.at(f).reason;
    recording_files::test::ExpectFinishedRecording(f);
  }
  // Nothing else was left or made in the folders.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(record, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) {
      EXPECT_EQ(it->path().extension(), ".avi") << it->path();
    }

  // A second start finds nothing open.
  const Pass again = RunPass(recycler, record);
  EXPECT_EQ(again.summary.found, 0);
}

TEST(OpenRecordings, OnlyOpenRecordingsOfTheFolderAreTouchedAndTheRecyclingWaits) {
  const std::string dir = ScratchDir("open_recordings_mixed");
  const std::string record = dir + "/record/";
  ASSERT_TRUE(recording_files::test::RecordAndKill(RECORDING_CHILD_BIN, record, 4));
  const std::vector<std::string> killed = RecordingsBelow(record);
  ASSERT_EQ(killed.size(), 4u);
  const std::string folder = fs::path(killed[0]).parent_path().string() + "/";

  // Beside the killed recordings: one whose header was spoiled, one a
  // recorder holds (named in-use), the same open bytes under a name that
  // is no recording and behind a link, and outside the record folder.
  const std::string spoiled = folder + "ch00000000000001-240101-010000.avi";
  const std::string held = folder + "ch00000000000001-240101-020000.avi";
  const std::string outside = dir + "/outside/" + fs::path(killed[0]).filename().string();
  for (const auto& copy : {spoiled, held, folder + "notes.avi", outside}) {
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(killed[0], copy);
    fs::copy_file(killed[0] + ".indx", copy + ".indx");
  }
  {
    std::vector<uint8_t> bytes = ReadFileBytes(spoiled);
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    std::FILE* f = std::fopen(spoiled.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, 512, f);
    std::fclose(f);
  }
  fs::create_symlink(outside, folder + "ch00000000000001-240101-030000.avi");
  std::map<std::string, std::vector<uint8_t>> untouched;
  for (const auto& path : {spoiled, held, folder + "notes.avi", outside}) untouched[path] = ReadFileBytes(path);

  // The first report holds the pass until a recycling run was asked for:
  // it is refused while the pass goes on.
  FreeSpaceDrive drive([](const std::string&) { return std::uint64_t{1} << 50; });
  DiskRecycler recycler(drive);
  bool refused = false;
  const Pass pass = RunPass(recycler, record, {held}, [&] {
    DiskRecycler::Run run;
    run.record_folder = record;
    run.reserved_gb = 1;
    refused = !recycler.Start(run);
  });
  EXPECT_TRUE(refused) << "the recycling ran during the finishing";

  EXPECT_EQ(pass.summary.found, 5);
  EXPECT_EQ(pass.summary.finished, 4);
  EXPECT_EQ(pass.summary.left, 1);
  for (const auto& f : killed) recording_files::test::ExpectFinishedRecording(f);
  ASSERT_EQ(pass.reports.count(spoiled), 1u);
  EXPECT_EQ(pass.reports.at(spoiled).status, Status::kUnreadable);
  EXPECT_EQ(pass.reports.at(spoiled).reason, "no valid recording header");
  for (const auto& [path, bytes] : untouched) {
    EXPECT_TRUE(ReadFileBytes(path) == bytes) << path << " was changed";
    EXPECT_TRUE(fs::exists(path + ".indx")) << path;
    EXPECT_EQ(pass.reports.count(path), 0u + (path == spoiled)) << path;
  }
  DiskRecycler::Run run;
  run.record_folder = record;
  run.reserved_gb = 1;
  EXPECT_TRUE(recycler.Start(run));
  recycler.Wait();
}

}  // namespace
}  // namespace palomer::test
