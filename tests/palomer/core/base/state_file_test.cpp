// Stored state files on a real folder: damaged bytes copied aside under
// their dated name, the last good copy kept on save, a file whose damaged
// bytes could not be kept never written over.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/base/state_file.h"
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
    int parsed = 0;
    const StateFileCheck check = ReadStateFile(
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
    EXPECT_FALSE(IsHeldStateFile(path)) << c.name;
  }
}

TEST(StateFile, SaveKeepsTheReplacedFileOnlyWhenItReadsWhole) {
  const std::string dir = palomer::test::ScratchDir("state_save");
  const std::string path = dir + "/config.dat", bak = path + ".bak";
  using platform::files::ModePolicy;
  // No file yet: nothing to keep.
  ASSERT_TRUE(SaveKeepingLastGood(path, "good", 0644, ModePolicy::kKeepExisting, Good));
  EXPECT_NE(access(bak.c_str(), F_OK), 0);
  // A whole file becomes the last good copy, with its own permissions.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(SaveKeepingLastGood(path, "next", 0644, ModePolicy::kKeepExisting, Good));
  EXPECT_EQ(ReadBytes(bak), "good");
  EXPECT_EQ(ModeOf(bak), 0640u);
  EXPECT_EQ(ReadBytes(path), "next");
  // A file that does not read whole leaves the last good copy as it was.
  ASSERT_TRUE(SaveKeepingLastGood(path, "good", 0644, ModePolicy::kKeepExisting, Good));
  EXPECT_EQ(ReadBytes(bak), "good");
  EXPECT_EQ(ReadBytes(path), "good");
  // Files with secrets: the copy is the caller's mode too.
  ASSERT_TRUE(SaveKeepingLastGood(path, "good", 0600, ModePolicy::kAlways, Good));
  EXPECT_EQ(ModeOf(bak), 0600u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_NE(access((bak + ".tmp").c_str(), F_OK), 0);
}

TEST(StateFile, AFileWhoseDamageCouldNotBeKeptIsNeverWrittenOver) {
  const std::string dir = palomer::test::ScratchDir("state_held");
  const std::string path = dir + "/list.dat";
  WriteBytes(path, "damaged");
  // The copy's temporary file cannot be made.
  const std::string copy = DamagedName(path, Moment());
  ASSERT_EQ(mkdir((copy + ".tmp").c_str(), 0700), 0);
  const StateFileCheck check = ReadStateFile(path, Good, Moment());
  EXPECT_FALSE(check.whole);
  EXPECT_TRUE(check.damaged_copy.empty());
  EXPECT_FALSE(check.copy_error.empty());
  EXPECT_TRUE(IsHeldStateFile(path));
  // The same file by another spelling of its path is held too.
  const std::string other = dir + "/./list.dat";
  EXPECT_TRUE(IsHeldStateFile(other));
  std::string error;
  EXPECT_FALSE(SaveKeepingLastGood(other, "new", 0600, platform::files::ModePolicy::kAlways, Good, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), "damaged");
  EXPECT_FALSE(IsHeldStateFile(dir + "/config.dat"));
}

}  // namespace
}  // namespace palomer
