// What the disk recycling never deletes (the file being written, the newest
// finished recording of each channel, anything written in the last hour),
// the reserve capped at half the drive, a reserve it cannot reach (it
// deletes what it may, then stops and says so), and the files it reports
// deleted. Each case runs on a small tmpfs of its own, filled to the case's
// free space and measured as the program measures its drives, where the
// machine lets the test mount one; elsewhere on the scratch folder's drive
// with a free space the test computes from the files left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>

#include "base_services/ado_interface.h"
#include "core/recycling/disk_recycler.h"
#include "local_setup/tmpfs_mount.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kKiB = 1024;
// Whole pages, so that a deletion frees as much on a tmpfs as it does in
// the computed free space.
constexpr std::uint64_t kSize = 12 * kKiB;

struct RuleCase {
  const char* name;
  std::int64_t reserved_gb;
  std::uint64_t drive_bytes;  // the drive's size the run is told
  // The free space at the start, against the reserve the run keeps.
  std::int64_t free_above_reserve;
  std::vector<std::string> deleted;  // in order
  bool needed;
  bool unreachable;
  // Files the recorders hold open besides "a_written".
  std::vector<std::string> written = {};
  // Files still in their open form (their index beside them), written a
  // minute ago, that the recorders did not name: begun after the run took
  // its list of the files in use.
  std::vector<std::string> open = {};
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class DiskRecyclerRules : public ::testing::TestWithParam<RuleCase> {
 protected:
  void SetUp() override {
    const RuleCase& c = GetParam();
    dir_ = ScratchDir(std::string("recycler_rules_") + std::to_string(counter_++)) + "/";
    ASSERT_TRUE(db_.Open(dir_ + "MapDB.db"));
    const std::uint64_t asked = static_cast<std::uint64_t>(c.reserved_gb) * kGiB;
    reserve_ = c.drive_bytes > 0 && asked > c.drive_bytes / 2 ? c.drive_bytes / 2 : asked;
    // A drive as large as the reserve and a little more: what is written
    // on it stays small.
    const std::string drive = dir_ + "drive/";
    std::string why;
    on_tmpfs_ = tmpfs_.Mount(drive, reserve_ + 1024 * kKiB, &why);
    if (!on_tmpfs_) RecordProperty("free_space", "computed: " + why);
    record_ = (on_tmpfs_ ? drive : dir_) + "record/";

    const std::time_t now = std::time(nullptr);
    const std::time_t old = now - 10 * 3600;
    // Made in this order, which is also the order of their names: oldest
    // first, channel 1 of device .5, then channel 1 of device .6.
    const struct {
      const char* key;
      std::string name;
      std::time_t mtime;
    } files[] = {
        {"a0", RecordingName("10.0.0.5", 0), old},
        {"a_recent", RecordingName("10.0.0.5", 1), now - 600},  // written ten minutes ago
        {"a_written", RecordingName("10.0.0.5", 2), old},       // a recorder holds it open
        {"a1", RecordingName("10.0.0.5", 3), old},
        {"a_newest", RecordingName("10.0.0.5", 4), old},
        {"b0", RecordingName("10.0.0.6", 5), old},
        {"b_newest", RecordingName("10.0.0.6", 6), old},
    };
    for (const auto& f : files) {
      paths_[f.key] = record_ + f.name;
      const bool open = std::count(c.open.begin(), c.open.end(), f.key) > 0;
      MakeFile(paths_[f.key], kSize, open ? now - 60 : f.mtime);
      if (open) MakeFile(paths_[f.key] + ".indx", 0, now - 60);
    }

    const std::uint64_t start = reserve_ + static_cast<std::uint64_t>(c.free_above_reserve);
    if (on_tmpfs_) {
      // Something else takes the rest of the drive.
      const std::uint64_t free = free_space_(record_);
      ASSERT_GE(free, start);
      MakeFile(drive + "other.bin", free - start);
      ASSERT_EQ(free_space_(record_), start);
      free_space_.Set(nullptr);  // the tmpfs itself
    } else {
      // The drive's free space grows by what is deleted.
      free_space_.Set([this, start](const std::string&) {
        std::uint64_t present = 0;
        for (const auto& [key, path] : paths_) present += std::filesystem::exists(path) ? kSize : 0;
        return start + (paths_.size() * kSize - present);
      });
    }
  }

  std::string dir_, record_;
  std::map<std::string, std::string> paths_;
  std::uint64_t reserve_ = 0;
  ScopedTmpfs tmpfs_;
  bool on_tmpfs_ = false;
  FreeSpaceDrive free_space_;
  CADOInterface db_;
  static inline int counter_ = 0;
};

TEST_P(DiskRecyclerRules, KeepsWhatItMustAndSaysWhenTheReserveIsOutOfReach) {
  const RuleCase& c = GetParam();
  DiskRecycler recycler(free_space_);
  DiskRecycler::Run run;
  run.record_folder = record_;
  run.reserved_gb = c.reserved_gb;
  run.drive_bytes = c.drive_bytes;
  run.database_path = dir_ + "MapDB.db";
  run.in_use = {paths_["a_written"]};
  for (const std::string& key : c.written) run.in_use.insert(paths_[key]);
  const DiskRecycler::Result r = recycler.RunNow(run);
  EXPECT_EQ(r.reserve, reserve_);
  EXPECT_EQ(r.needed, c.needed);
  EXPECT_EQ(r.reserve_unreachable, c.unreachable);
  std::vector<std::string> reported;
  std::uint64_t deleted_bytes = 0;
  for (const auto& d : r.deleted_files) {
    for (const auto& [key, path] : paths_)
      if (path == d.path) reported.push_back(key);
    EXPECT_EQ(d.size, kSize) << d.path;
    deleted_bytes += d.size;
  }
  EXPECT_EQ(reported, c.deleted);
  EXPECT_EQ(r.freed, deleted_bytes);
  EXPECT_EQ(r.free, free_space_(record_));
  for (const auto& [key, path] : paths_) {
    const bool gone = std::find(c.deleted.begin(), c.deleted.end(), key) != c.deleted.end();
    EXPECT_EQ(std::filesystem::exists(path), !gone) << key;
  }
}

constexpr std::int64_t Short(std::uint64_t bytes) { return -static_cast<std::int64_t>(bytes); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskRecyclerRules,
    ::testing::Values(
        RuleCase{"one file short", 1, 0, Short(4 * kKiB), {"a0"}, true, false},
        RuleCase{"two files short", 1, 0, Short(16 * kKiB), {"a0", "a1"}, true, false},
        RuleCase{"out of reach", 1, 0, Short(44 * kKiB), {"a0", "a1", "b0"}, true, true},
        RuleCase{"reserve of a whole small drive taken as half of it", 10, 2 * kGiB, 4 * kKiB, {}, false, false},
        RuleCase{"half the drive still short", 10, 2 * kGiB, Short(4 * kKiB), {"a0"}, true, false},
        // The channel records again: its last finished recording stays.
        RuleCase{"the file being written is its channel's newest", 1, 0, Short(44 * kKiB), {"a0", "a1"}, true, true,
                 {"b_newest"}},
        RuleCase{"a file begun since the files in use were listed is its channel's newest", 1, 0, Short(44 * kKiB),
                 {"a0", "a1"}, true, true, {}, {"b_newest"}}),
    [](const auto& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace palomer::test
