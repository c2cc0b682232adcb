// What the disk recycling never deletes (the file being written, the newest
// recording of each channel, anything written in the last hour), the
// reserve capped at half the drive, a reserve it cannot reach (it deletes
// what it may, then stops and says so), and the files it reports deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>

#include "core/base/ado_interface.h"
#include "core/recycling/disk_recycler.h"
#include "recycling_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kSize = 10 * kKiB;

struct RuleCase {
  const char* name;
  std::int64_t reserved_gb;
  std::uint64_t drive_bytes;
  // The free space at the start, against the reserve the run keeps.
  std::int64_t free_above_reserve;
  std::vector<std::string> deleted;  // in order
  bool needed;
  bool unreachable;
};

class DiskRecyclerRules : public ::testing::TestWithParam<RuleCase> {
 protected:
  void SetUp() override {
    dir_ = ScratchDir(std::string("recycler_rules_") + std::to_string(counter_++)) + "/";
    record_ = dir_ + "record/";
    ASSERT_TRUE(db_.Open(dir_ + "MapDB.db"));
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
      MakeFile(paths_[f.key], kSize, f.mtime);
    }
  }
  std::string dir_, record_;
  std::map<std::string, std::string> paths_;
  CADOInterface db_;
  static inline int counter_ = 0;
};

TEST_P(DiskRecyclerRules, KeepsWhatItMustAndSaysWhenTheReserveIsOutOfReach) {
  const RuleCase& c = GetParam();
  const std::uint64_t asked = static_cast<std::uint64_t>(c.reserved_gb) * kGiB;
  const std::uint64_t reserve = c.drive_bytes > 0 && asked > c.drive_bytes / 2 ? c.drive_bytes / 2 : asked;
  // The drive's free space grows by what is deleted.
  std::uint64_t deleted_bytes = 0;
  const std::uint64_t start = reserve + static_cast<std::uint64_t>(c.free_above_reserve);
  DiskRecycler recycler([&](const std::string&) {
    std::uint64_t present = 0;
    for (const auto& [key, path] : paths_) present += std::filesystem::exists(path) ? kSize : 0;
    return start + (7 * kSize - present);
  });
  DiskRecycler::Run run;
  run.record_folder = record_;
  run.reserved_gb = c.reserved_gb;
  run.drive_bytes = c.drive_bytes;
  run.database_path = dir_ + "MapDB.db";
  run.in_use = {paths_["a_written"]};
  const DiskRecycler::Result r = recycler.RunNow(run);
  EXPECT_EQ(r.reserve, reserve);
  EXPECT_EQ(r.needed, c.needed);
  EXPECT_EQ(r.reserve_unreachable, c.unreachable);
  std::vector<std::string> reported;
  for (const auto& d : r.deleted_files) {
    for (const auto& [key, path] : paths_)
      if (path == d.path) reported.push_back(key);
    EXPECT_EQ(d.size, kSize) << d.path;
    deleted_bytes += d.size;
  }
  EXPECT_EQ(reported, c.deleted);
  EXPECT_EQ(r.freed, deleted_bytes);
  for (const auto& [key, path] : paths_) {
    const bool gone = std::find(c.deleted.begin(), c.deleted.end(), key) != c.deleted.end();
    EXPECT_EQ(std::filesystem::exists(path), !gone) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskRecyclerRules,
    ::testing::Values(
        RuleCase{"one file short", 1, 0, -static_cast<std::int64_t>(5 * kKiB), {"a0"}, true, false},
        RuleCase{"two files short", 1, 0, -static_cast<std::int64_t>(15 * kKiB), {"a0", "a1"}, true, false},
        RuleCase{"out of reach", 1, 0, -static_cast<std::int64_t>(45 * kKiB), {"a0", "a1", "b0"}, true, true},
        RuleCase{"reserve of a whole small drive taken as half of it", 10, 2 * kGiB, static_cast<std::int64_t>(kKiB),
                 {}, false, false},
        RuleCase{"half the drive still short", 10, 2 * kGiB, -static_cast<std::int64_t>(5 * kKiB), {"a0"}, true,
                 false}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace palomer::test
