// Stored state files on a real folder: damaged bytes copied aside under
// their dated name, the file read whole at start kept as the last good copy
// on save, a file that could not be read or whose damaged bytes could not
// be kept never written over; what saves cut short left removed at start.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "base_services/local_paths.h"
#include "base_services/state_file.h"
#include "core/area_list/config_files.h"
#include "core/device_manager/device_list_editor.h"
#include "core/device_tree/device_list_start.h"
#include "file_override.h"
#include "state_file_fixture.h"
#include "support/local_time.h"

namespace palomer {
namespace {

using palomer::test::ReadBytes;
using palomer::test::WriteBytes;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::time_t Moment() { return palomer::test::LocalTime(2024, 3, 5, 6, 7, 8); }

// Whole when the text is "good".
bool Good(std::string_view bytes) { return bytes == "good"; }

TEST(StateFile, DamagedNameIsDatedAndNeverTaken) {
  const std::string dir = palomer::test::ScratchDir("state_name");
  const std::string path = dir + "/list.dat";
  EXPECT_EQ(DamagedName(path, Moment()), path + ".damaged-20240305-060708");
  WriteBytes(path + ".damaged-20240305-060708", "x");
  EXPECT_EQ(DamagedName(path, Moment()), path + ".damaged-20240305-060708-2");
  WriteBytes(path + ".damaged-20240305-060708-2", "x");
  EXPECT_EQ(DamagedName(path, Moment()), path + ".damaged-20240305-060708-3");
}

TEST(StateFile, ReadCopiesOnlyWhatDoesNotReadWhole) {
  const std::string dir = palomer::test::ScratchDir("state_read");
  const std::string path = dir + "/grouplist.dat";
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"missing", false, "", true},
      {"whole", true, "good", true},
      {"damaged", true, std::string("g\0od\xFF", 5), false},
      {"empty, and the parser says damaged", true, "", false},
  };
  for (const auto& c : cases) {
    palomer::test::ScratchDir("state_read");
    if (c.exists) WriteBytes(path, c.bytes);
    StateFileRegistry files;
    int parsed = 0;
    const StateFileCheck check = files.Read(
        path,
        [&](std::string_view bytes) {
          ++parsed;
          EXPECT_EQ(bytes, c.bytes) << c.name;
          return Good(bytes);
        },
        Moment());
    EXPECT_EQ(check.exists, c.exists) << c.name;
    EXPECT_EQ(parsed, c.exists ? 1 : 0) << c.name;
    EXPECT_EQ(check.whole, c.whole) << c.name;
    const std::string copy = path + ".damaged-20240305-060708";
    if (c.whole) {
      EXPECT_TRUE(check.damaged_copy.empty()) << c.name;
      EXPECT_NE(access(copy.c_str(), F_OK), 0) << c.name;
    } else {
      EXPECT_EQ(check.damaged_copy, copy) << c.name;
      EXPECT_EQ(ReadBytes(copy), c.bytes) << c.name;
      EXPECT_EQ(ModeOf(copy), 0600u) << c.name;
      EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;  // the file itself is left as it was
    }
    EXPECT_FALSE(files.IsHeld(path)) << c.name;
  }
}

// Whole when the text begins with "good".
bool GoodOnes(std::string_view bytes) { return bytes.substr(0, 4) == "good"; }

TEST(StateFile, TheLastGoodCopyIsOnlyTheFileReadWholeAtStart) {
  using platform::files::ModePolicy;
  const struct {
    const char* name;
    const char* at_start;  // the file's bytes as the run starts; none when missing
    bool read;             // read at start (StateFileRegistry::Read)
    ModePolicy policy;
    const char* last_good;  // after two saves
    unsigned last_good_mode;
    const char* replaced = nullptr;  // what another hand wrote into the file after the start
  } cases[] = {
      {"read whole at start", "good-0", true, ModePolicy::kKeepExisting, "good-0", 0640},
      {"read whole at start, a file with secrets", "good-0", true, ModePolicy::kAlways, "good-0", 0600},
      {"read whole at start, replaced since", "good-0", true, ModePolicy::kKeepExisting, "good-0", 0640, "good-x"},
      {"damaged at start", "bad", true, ModePolicy::kKeepExisting, "older", 0644},
      {"missing at start", nullptr, true, ModePolicy::kKeepExisting, "older", 0644},
      {"not read at start", "good-0", false, ModePolicy::kKeepExisting, "older", 0644},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("state_save_" + std::to_string(n++));
    const std::string path = dir + "/config.dat", bak = path + ".bak";
    WriteBytes(bak, "older");
    chmod(bak.c_str(), 0644);
    if (c.at_start) {
      WriteBytes(path, c.at_start);
      chmod(path.c_str(), 0640);
    }
    StateFileRegistry files;
    if (c.read) files.Read(path, GoodOnes, Moment());
    if (c.replaced) WriteBytes(path, c.replaced);
    const unsigned mode = c.policy == ModePolicy::kAlways ? 0600 : 0644;
    ASSERT_TRUE(files.SaveKeepingLastGood(path, "good-1", mode, c.policy, GoodOnes)) << c.name;
    ASSERT_TRUE(files.SaveKeepingLastGood(path, "good-2", mode, c.policy, GoodOnes)) << c.name;
    EXPECT_EQ(ReadBytes(path), "good-2") << c.name;
    // The run's own saves never become the last good copy.
    EXPECT_EQ(ReadBytes(bak), c.last_good) << c.name;
    EXPECT_EQ(ModeOf(bak), c.last_good_mode) << c.name;
    EXPECT_NE(access((bak + ".tmp").c_str(), F_OK), 0) << c.name;
  }
}

// A stop on a slow drive writes only what changed: a save of what the file
// holds already leaves the file as it is (no new file, no flush), and the
// first save that changes it still keeps the start's file as the last good
// copy.
TEST(StateFile, ASaveOfWhatTheFileHoldsLeavesItAsItIs) {
  using platform::files::ModePolicy;
  const struct {
    const char* name;
    const char* saved;
    ModePolicy policy;
    bool left;  // the file left as it was
  } cases[] = {
      {"the same bytes", "good-0", ModePolicy::kKeepExisting, true},
      {"the same bytes, a file with secrets of its mode", "good-0", ModePolicy::kAlways, true},
      {"the same bytes, a file with secrets of another mode", "good-0", ModePolicy::kAlways, false},
      {"other bytes", "good-1", ModePolicy::kKeepExisting, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("state_same_" + std::to_string(n++));
    const std::string path = dir + "/list.dat", bak = path + ".bak";
    WriteBytes(path, "good-0");
    const bool other_mode = std::string(c.name).find("another mode") != std::string::npos;
    chmod(path.c_str(), other_mode ? 0644 : 0600);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    StateFileRegistry files;
    files.Read(path, GoodOnes, Moment());
    ASSERT_TRUE(files.SaveKeepingLastGood(path, c.saved, 0600, c.policy, GoodOnes)) << c.name;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(path), c.saved) << c.name;
    EXPECT_EQ(after.st_ino == before.st_ino, c.left) << c.name;
    EXPECT_EQ(ModeOf(path), 0600u) << c.name;
    EXPECT_EQ(access(bak.c_str(), F_OK) == 0, !c.left) << c.name;
    // A later save that changes it keeps the start's file as the last good copy.
    ASSERT_TRUE(files.SaveKeepingLastGood(path, "good-2", 0600, c.policy, GoodOnes)) << c.name;
    EXPECT_EQ(ReadBytes(bak), "good-0") << c.name;
  }
}

// The last good copy stays what the start read, whatever later happens to
// list.dat in its place (a hand or a fault that writes into it): also when
// the save that kept it could not replace the file, and the next start
// offers it.
TEST(StateFile, TheLastGoodCopyOutlivesASpoiledList) {
  const struct {
    const char* name;
    bool save_fails;
  } cases[] = {{"the save replaced the file", false}, {"the save could not replace the file", true}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("state_spoiled_" + std::to_string(n++));
    const std::string path = dir + "/list.dat";
    DeviceLists at_start;
    AddProject(at_start, "Site");
    ASSERT_TRUE(SaveDeviceList(path, at_start));
    DeviceLists lists;
    {
      StateFileRegistry files;
      ASSERT_TRUE(OpenDeviceList(files, path, &lists, Moment()).check.whole) << c.name;
      AddProject(lists, "Later");
      if (c.save_fails) ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
      EXPECT_EQ(SaveDeviceListKeepingLastGood(files, path, lists), !c.save_fails) << c.name;
    }
    WriteBytes(path, "spoiled");  // written into the file in its place
    StateFileRegistry next;
    DeviceLists read;
    const DeviceListStart start = OpenDeviceList(next, path, &read, Moment() + 60);
    EXPECT_FALSE(start.check.whole) << c.name;
    ASSERT_TRUE(start.last_good_whole) << c.name;
    ASSERT_EQ(start.last_good.areas.size(), at_start.areas.size()) << c.name;
  }
}

TEST(StateFile, AFileThatCannotBeReadIsToldAndNeitherItNorItsLastGoodCopyWritten) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    int error;
  } cases[] = {
      {"mode 000", [](const std::string& path) { WriteBytes(path, "good"); chmod(path.c_str(), 0); }, EACCES},
      {"a folder in its place", [](const std::string& path) { mkdir(path.c_str(), 0700); }, EISDIR},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("state_unreadable_" + std::to_string(n++));
    const std::string path = dir + "/list.dat";
    WriteBytes(path + ".bak", "good-0");
    c.make(path);
    StateFileRegistry files;
    int parsed = 0;
    StateFileCheck check;
    {
      palomer::test::WithoutFileOverride as_a_user;
      check = files.Read(path, [&](std::string_view) { return ++parsed, true; }, Moment());
    }
    EXPECT_TRUE(check.exists) << c.name;
    EXPECT_FALSE(check.whole) << c.name;
    EXPECT_EQ(check.read_error, std::strerror(c.error)) << c.name;
    EXPECT_EQ(parsed, 0) << c.name;
    EXPECT_TRUE(check.damaged_copy.empty()) << c.name;
    EXPECT_TRUE(files.IsHeld(path)) << c.name;
    // Saves are refused, with the reason; the file and its last good copy stay.
    std::string error;
    EXPECT_FALSE(files.SaveKeepingLastGood(path, "good-1", 0600, platform::files::ModePolicy::kAlways, Good, &error))
        << c.name;
    EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(path + ".bak"), "good-0") << c.name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
    if (c.error == EACCES) {
      EXPECT_EQ(st.st_mode & 07777, 0u) << c.name;
      EXPECT_EQ(ReadBytes(path), "good") << c.name;
    } else {
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    }
  }
}

TEST(StateFile, TheSameDamagedBytesAreKeptAsideOnce) {
  const std::string dir = palomer::test::ScratchDir("state_damaged_once");
  const std::string path = dir + "/list.dat";
  WriteBytes(path, "damaged");
  StateFileRegistry files;
  const std::string first = files.Read(path, Good, Moment()).damaged_copy;
  EXPECT_EQ(first, path + ".damaged-20240305-060708");
  // The next start finds the same bytes: the copy it names is the first one.
  EXPECT_EQ(files.Read(path, Good, Moment() + 3600).damaged_copy, first);
  // Other bytes get a copy of their own.
  WriteBytes(path, "damaged again");
  const std::string second = files.Read(path, Good, Moment() + 7200).damaged_copy;
  EXPECT_EQ(second, path + ".damaged-20240305-080708");
  EXPECT_EQ(ReadBytes(first), "damaged");
  EXPECT_EQ(ReadBytes(second), "damaged again");
}

TEST(StateFile, AFileWhoseDamageCouldNotBeKeptIsNeverWrittenOver) {
  const std::string dir = palomer::test::ScratchDir("state_held");
  const std::string path = dir + "/list.dat";
  WriteBytes(path, "damaged");
  // The copy's temporary file cannot be made.
  const std::string copy = DamagedName(path, Moment());
  ASSERT_EQ(mkdir((copy + ".tmp").c_str(), 0700), 0);
  StateFileRegistry files;
  const StateFileCheck check = files.Read(path, Good, Moment());
  EXPECT_FALSE(check.whole);
  EXPECT_TRUE(check.damaged_copy.empty());
  EXPECT_FALSE(check.copy_error.empty());
  EXPECT_TRUE(files.IsHeld(path));
  // The same file by another spelling of its path is held too.
  const std::string other = dir + "/./list.dat";
  EXPECT_TRUE(files.IsHeld(other));
  std::string error;
  EXPECT_FALSE(files.SaveKeepingLastGood(other, "new", 0600, platform::files::ModePolicy::kAlways, Good, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), "damaged");
  EXPECT_FALSE(files.IsHeld(dir + "/config.dat"));
}

// What one registry learned at its start reads is its own: a file it holds,
// or whose bytes it keeps for the last good copy, is neither held nor
// copied by another (the next run, or the next test in the same process).
TEST(StateFile, WhatAStartReadFoundStaysWithTheRegistryThatReadIt) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;  // the file as the first start finds it
    bool held;                                          // by the first registry
  } cases[] = {
      {"held: its damaged bytes could not be copied aside",
       [](const std::string& path) {
         WriteBytes(path, "damaged");
         ASSERT_EQ(mkdir((DamagedName(path, Moment()) + ".tmp").c_str(), 0700), 0);
       },
       true},
      {"read whole: its bytes wait to become the last good copy",
       [](const std::string& path) { WriteBytes(path, "good-0"); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = palomer::test::ScratchDir("state_owners_" + std::to_string(n++));
    const std::string path = dir + "/list.dat", bak = path + ".bak";
    WriteBytes(bak, "older");
    c.make(path);
    {
      StateFileRegistry first;
      first.Read(path, GoodOnes, Moment());
      EXPECT_EQ(first.IsHeld(path), c.held) << c.name;
    }
    StateFileRegistry second;
    EXPECT_FALSE(second.IsHeld(path)) << c.name;
    std::string error;
    EXPECT_TRUE(second.SaveKeepingLastGood(path, "good-1", 0600, platform::files::ModePolicy::kAlways, GoodOnes,
                                           &error))
        << c.name << ": " << error;
    EXPECT_EQ(ReadBytes(path), "good-1") << c.name;
    // The second read nothing at start: the last good copy stays as it was.
    EXPECT_EQ(ReadBytes(bak), "older") << c.name;
  }
}

// A save writes "<file>.tmp" and renames it over the file; one cut short
// (a crash, a power cut) leaves it behind. Reading the state files at start
// removes those of config.dat, list.dat, grouplist.dat, their last good
// copies and the saved configurations, and nothing else.
TEST(StateFile, TheStartRemovesWhatSavesCutShortLeftAndNothingElse) {
  namespace fs = std::filesystem;
  const std::string dir = palomer::test::ScratchDir("state_leftovers") + "/";
  const std::vector<std::string> leftovers = {
      "config.dat.tmp", "config.dat.bak.tmp", "list.dat.tmp",      "list.dat.bak.tmp",
      "grouplist.dat.tmp", "grouplist.dat.bak.tmp", "home.dat.tmp",
      "Lobby 2.dat.tmp",  // saved before the list held its entry
  };
  const std::vector<std::string> others = {
      "home.dat",     "notes.tmp",       "config.dat.tmp.1", "home.dat.tmpx", "config.tmp",
      "MapDB.dat.tmp",  // not a name a configuration can have
      ".hidden.dat.tmp", "list.dat.damaged-20240305-060708",
  };
  for (const std::string& name : leftovers) WriteBytes(dir + name, "cut short");
  for (const std::string& name : others) WriteBytes(dir + name, "not ours");
  WriteBytes(dir + "grouplist.dat", SerializeGroupList({{0, "home"}}));
  WriteBytes(dir + "elsewhere", "a link's target");
  fs::create_symlink(dir + "elsewhere", dir + "link.dat.tmp");
  fs::create_directory(dir + "folder.dat.tmp");

  const std::time_t now = Moment();
  StateFileRegistry files;
  StateFileCheck check;
  LoadLocalPaths(files, dir + "config.dat", dir, &check);
  EXPECT_FALSE(check.exists);
  DeviceLists lists;
  EXPECT_FALSE(OpenDeviceList(files, dir + "list.dat", &lists, now).check.exists);
  ASSERT_EQ(LoadGroupList(files, dir + "grouplist.dat", &check).size(), 1u);
  EXPECT_TRUE(check.whole);

  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(dir + name))) << name;
  for (const std::string& name : others) EXPECT_EQ(ReadBytes(dir + name), "not ours") << name;
  EXPECT_TRUE(fs::is_symlink(dir + "link.dat.tmp"));
  EXPECT_EQ(ReadBytes(dir + "elsewhere"), "a link's target");
  EXPECT_TRUE(fs::is_directory(dir + "folder.dat.tmp"));
}

}  // namespace
}  // namespace palomer
