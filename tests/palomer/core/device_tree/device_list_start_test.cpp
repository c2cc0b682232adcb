// list.dat spoiled on disk the way a tester spoils it (cut at several
// lengths, random bytes, emptied) and read as the program starts: what
// parsed is kept, the original bytes are copied aside under their dated
// name before anything writes the list again, and the last good copy is
// offered when it reads whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <random>

#include "base_services/lang_texts.h"
#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_start.h"
#include "../../base_services/file_override.h"
#include "../../base_services/state_file_fixture.h"
#include "support/local_time.h"

namespace palomer {
namespace {

using palomer::test::ReadBytes;
using palomer::test::WriteBytes;

// Two areas, two devices, eight channels (four a device; the second
// device's come first to go).
DeviceLists Site(int channels = 8) {
  DeviceLists l;
  for (int i = 0; i < 2; ++i) {
    auto a = std::make_unique<_GroupInfo>();
    a->id = i;
    le::SetText(a->name, "Area " + std::to_string(i));
    l.areas.push_back(std::move(a));
    auto d = std::make_unique<_devInfo>();
    d->id = i;
    d->area_id = i;
    le::SetText(d->name, "Dvr " + std::to_string(i));
    d->channel_count = static_cast<std::uint8_t>(std::clamp(channels - 4 * i, 0, 4));
    l.devices.push_back(std::move(d));
  }
  for (int i = 0; i < channels; ++i) {
    auto c = std::make_unique<_ChnlInfo>();
    c->id = i;
    c->device_id = i / 4;
    c->channel = static_cast<std::uint8_t>(i % 4);
    le::SetText(c->name, "Ch" + std::to_string(i));
    l.channels.push_back(std::move(c));
  }
  return l;
}

// Records of a saved list: channels (348 bytes with the header), areas
// (148), devices (212), then 64 window records (64).
constexpr std::size_t kChannel = 348, kArea = 148, kDevice = 212;

std::string Random(std::size_t n) {
  std::mt19937 rng(1234);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The copy's name is stamped with the time of the read, between `before` and `after`.
bool IsDamagedNameOf(const std::string& copy, const std::string& path, std::time_t before, std::time_t after) {
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    if (copy == path + ".damaged-" + stamp) return true;
  }
  return false;
}

TEST(ListDatStart, SpoiledFilesAreKeptAsideWhatParsedIsKeptAndTheLastGoodCopyOffered) {
  const std::string whole = SerializeDeviceList(Site());
  ASSERT_EQ(whole.size(), 8 * kChannel + 2 * kArea + 2 * kDevice + 64 * 64);
  const struct {
    const char* name;
    std::string bytes;
    bool last_good;  // a whole list.dat.bak lies beside it
    bool whole;
    ListCounts recovered;
  } cases[] = {
      {"whole", whole, true, true, {2, 2, 8}},
      // Channels without their device: the tree could not show them.
      {"cut to 30 %", whole.substr(0, whole.size() * 3 / 10), true, false, {0, 0, 0}},
      {"cut in half", whole.substr(0, whole.size() / 2), false, false, {2, 2, 8}},
      {"cut inside the first channel", whole.substr(0, 100), true, false, {0, 0, 0}},
      {"one byte short", whole.substr(0, whole.size() - 1), true, false, {2, 2, 8}},
      {"random bytes", Random(whole.size()), true, false, {0, 0, 0}},
      {"emptied", "", true, false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("list_start");
    const std::string path = dir + "/list.dat";
    WriteBytes(path, c.bytes);
    const std::string last_good = SerializeDeviceList(Site(4));
    if (c.last_good) WriteBytes(path + ".bak", last_good);
    // Other files of the folder stay as they are.
    WriteBytes(dir + "/config.dat", "paths");

    StateFileRegistry files;
    DeviceLists lists;
    const std::time_t before = std::time(nullptr);
    DeviceListStart start = OpenDeviceList(files, path, &lists, before);
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(start.check.exists) << c.name;
    EXPECT_EQ(start.check.whole, c.whole) << c.name;
    EXPECT_EQ(lists.areas.size(), c.recovered.areas) << c.name;
    EXPECT_EQ(lists.devices.size(), c.recovered.devices) << c.name;
    EXPECT_EQ(lists.channels.size(), c.recovered.channels) << c.name;
    EXPECT_EQ(start.recovered.channels, c.recovered.channels) << c.name;
    // What the run saves of it reads whole at the next start.
    EXPECT_TRUE(DeviceListReadsWhole(SerializeDeviceList(lists))) << c.name;
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
    EXPECT_EQ(ReadBytes(dir + "/config.dat"), "paths") << c.name;
    if (c.whole) {
      EXPECT_TRUE(start.check.damaged_copy.empty()) << c.name;
      EXPECT_FALSE(start.last_good_whole) << c.name;  // not even read
      continue;
    }
    // The original bytes, intact, under the dated name, for the user only.
    EXPECT_TRUE(IsDamagedNameOf(start.check.damaged_copy, path, before, after)) << start.check.damaged_copy;
    EXPECT_EQ(ReadBytes(start.check.damaged_copy), c.bytes) << c.name;
    struct stat st {};
    ASSERT_EQ(stat(start.check.damaged_copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    // The last good copy, when there is one, with what it holds.
    EXPECT_EQ(start.last_good_whole, c.last_good) << c.name;
    if (c.last_good) {
      EXPECT_EQ(start.last_good.channels.size(), 4u) << c.name;
      EXPECT_EQ(start.last_good.devices.size(), 2u) << c.name;
    }

    // The next save writes the list; the damaged file does not become the
    // last good copy, and its bytes stay in the copy.
    std::string error;
    ASSERT_TRUE(SaveDeviceListKeepingLastGood(files, path, lists, &error)) << error;
    EXPECT_EQ(ReadBytes(path), SerializeDeviceList(lists)) << c.name;
    EXPECT_EQ(ReadBytes(path + ".bak"), c.last_good ? last_good : std::string()) << c.name;
    EXPECT_EQ(ReadBytes(start.check.damaged_copy), c.bytes) << c.name;
  }
}

TEST(ListDatStart, ADamagedLastGoodCopyIsNotOffered) {
  const std::string dir = palomer::test::ScratchDir("list_start_bad_bak");
  const std::string path = dir + "/list.dat";
  const std::string whole = SerializeDeviceList(Site());
  WriteBytes(path, whole.substr(0, 1000));
  WriteBytes(path + ".bak", whole.substr(0, 2000));
  StateFileRegistry files;
  DeviceLists lists;
  const DeviceListStart start = OpenDeviceList(files, path, &lists, std::time(nullptr));
  EXPECT_FALSE(start.check.whole);
  EXPECT_FALSE(start.last_good_whole);
}

TEST(ListDatStart, TheListReadWholeAtStartBecomesTheLastGoodCopy) {
  const std::string dir = palomer::test::ScratchDir("list_start_save");
  const std::string path = dir + "/list.dat";
  StateFileRegistry files;
  ASSERT_TRUE(SaveDeviceListKeepingLastGood(files, path, Site(8)));
  EXPECT_NE(access((path + ".bak").c_str(), F_OK), 0);
  DeviceLists lists;
  ASSERT_TRUE(OpenDeviceList(files, path, &lists, std::time(nullptr)).check.whole);
  ASSERT_TRUE(SaveDeviceListKeepingLastGood(files, path, Site(4)));
  EXPECT_EQ(ReadBytes(path + ".bak"), SerializeDeviceList(Site(8)));
  EXPECT_EQ(ReadBytes(path), SerializeDeviceList(Site(4)));
  // Later saves of the run leave it: it holds the list the run started from.
  ASSERT_TRUE(SaveDeviceListKeepingLastGood(files, path, Site(2)));
  EXPECT_EQ(ReadBytes(path + ".bak"), SerializeDeviceList(Site(8)));
  struct stat st {};
  ASSERT_EQ(stat((path + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds device passwords
  // Saving configurations of the area page keeps no copy.
  ASSERT_TRUE(SaveDeviceList(dir + "/site1.dat", Site(4)));
  ASSERT_TRUE(SaveDeviceList(dir + "/site1.dat", Site(8)));
  EXPECT_NE(access((dir + "/site1.dat.bak").c_str(), F_OK), 0);
}

TEST(ListDatStart, TheOperatorIsToldWhatWasRecoveredAndWhereTheOriginalIs) {
  const std::string dir = palomer::test::ScratchDir("list_start_notice");
  const std::string path = dir + "/list.dat";
  const std::string whole = SerializeDeviceList(Site());
  WriteBytes(path, whole.substr(0, whole.size() - 100));
  WriteBytes(path + ".bak", SerializeDeviceList(Site(4)));
  const std::time_t saved_at = palomer::test::LocalTime(2024, 1, 2, 3, 4, 5);
  const timespec times[2] = {{saved_at, 0}, {saved_at, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (path + ".bak").c_str(), times, 0), 0);

  StateFileRegistry files;
  DeviceLists lists;
  const DeviceListStart start = OpenDeviceList(files, path, &lists, std::time(nullptr));
  const LangTexts english(PALOMER_LANG_DIR, kLangEnglish);
  const auto lines = DamagedListNotice(start, [&](std::string_view key) { return english.Get(key); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "The file list.dat could not be read whole: it is damaged.");
  EXPECT_EQ(lines[1], "Recovered from it, and kept for this run: areas 2, devices 2, channels 8.");
  EXPECT_EQ(lines[2], "Its original content is kept as " + FullPath(start.check.damaged_copy) + ".");
  EXPECT_EQ(lines[3],
            "The last good copy list.dat.bak, saved 2024-01-02 03:04:05, holds areas 2, devices 2, channels 4. "
            "Load the last good copy instead?");
  EXPECT_EQ(AsLogEvent(lines).find('\n'), std::string::npos);
  EXPECT_EQ(AsMessage(lines), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
}

TEST(ListDatStart, AListThatCannotBeReadIsToldWithTheSystemsReasonAndNoCopyIsOffered) {
  const std::string dir = palomer::test::ScratchDir("list_start_unreadable");
  const std::string path = dir + "/list.dat";
  WriteBytes(path, SerializeDeviceList(Site()));
  WriteBytes(path + ".bak", SerializeDeviceList(Site(4)));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  StateFileRegistry files;
  DeviceLists lists;
  DeviceListStart start;
  {
    palomer::test::WithoutFileOverride as_a_user;
    start = OpenDeviceList(files, path, &lists, std::time(nullptr));
  }
  EXPECT_TRUE(start.check.exists);
  EXPECT_FALSE(start.check.whole);
  EXPECT_TRUE(lists.channels.empty());
  EXPECT_FALSE(start.last_good_whole);
  EXPECT_TRUE(files.IsHeld(path));
  const LangTexts english(PALOMER_LANG_DIR, kLangEnglish);
  const auto lines = DamagedListNotice(start, [&](std::string_view key) { return english.Get(key); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "The file " + path + " could not be read: Permission denied.");
  EXPECT_EQ(lines[1], "The program goes on without what it holds, and during this run nothing is written over it or "
                      "over its last good copy list.dat.bak. Make the file readable and start Palomer again.");
  // No save reaches either file.
  std::string error;
  EXPECT_FALSE(SaveDeviceListKeepingLastGood(files, path, Site(2), &error));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), SerializeDeviceList(Site()));
  EXPECT_EQ(ReadBytes(path + ".bak"), SerializeDeviceList(Site(4)));
}

}  // namespace
}  // namespace palomer
