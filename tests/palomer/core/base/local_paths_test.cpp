#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "core/base/le_bytes.h"
#include "core/base/local_paths.h"
#include "state_file_fixture.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ConfigDat, LayoutOfTheBlock) {
  LocalPathConfig c;
  c.reserved0[0] = 0xDE;
  c.reserved0[3] = 0xAD;
  le::SetText(c.record, "/r/");
  le::SetText(c.capture, "/c/");
  le::SetText(c.download, "/d/");
  c.reserved_gb = 25;
  const std::string b = EncodeLocalPaths(c);
  ASSERT_EQ(b.size(), 788u);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0xDE);
  EXPECT_EQ(static_cast<unsigned char>(b[3]), 0xAD);
  EXPECT_EQ(b.substr(4, 4), std::string("/r/\0", 4));
  EXPECT_EQ(b.substr(264, 4), std::string("/c/\0", 4));
  EXPECT_EQ(b.substr(524, 4), std::string("/d/\0", 4));
  EXPECT_EQ(b.substr(784), std::string("\x19\0\0\0", 4));
  const LocalPathConfig back = DecodeLocalPaths(b);
  EXPECT_EQ(EncodeLocalPaths(back), b);
}

TEST(ConfigDat, ShortFilesAndDefaults) {
  const std::string dir = palomer::test::ScratchDir("config_dat");
  const std::string data = dir + "/data/";
  // A folder that fills its field to the last byte: cut there when read.
  const std::string unended = std::string(4, '\0') + std::string(260, 'r') + std::string(524, '\0');
  const struct {
    const char* name;
    std::string bytes;  // null-free marker "-" means no file
    bool exists;
    const char* record;
    std::int32_t reserved;
    bool whole;  // else its bytes are kept aside
  } cases[] = {
      {"no file", "", false, nullptr, 10, true},
      {"4 bytes", std::string("\1\2\3\4", 4), true, nullptr, 10, false},
      {"record folder only", std::string(4, '\0') + dir + "/rec/", true, "/rec/", 10, false},
      {"reserved 0 reads as 10", std::string(788, '\0'), true, nullptr, 10, true},
      {"reserved kept", std::string(784, '\0') + std::string("\x05\0\0\0", 4), true, nullptr, 5, true},
      {"folder without its end", unended, true, nullptr, 10, false},
      {"longer file: first 788 bytes", std::string(784, '\0') + std::string("\x07\0\0\0", 4) + "tail", true,
       nullptr, 7, false},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/config.dat";
    std::remove(path.c_str());
    if (c.exists) std::ofstream(path, std::ios::binary) << c.bytes;
    StateFileCheck check;
    const LocalPathConfig p = LoadLocalPaths(path, data, &check);
    EXPECT_EQ(check.whole, c.whole) << c.name;
    if (!c.whole) {
      EXPECT_EQ(palomer::test::ReadBytes(check.damaged_copy), c.bytes) << c.name;
      std::remove(check.damaged_copy.c_str());
    }
    if (c.bytes == unended) {
      EXPECT_EQ(std::string(p.record), std::string(259, 'r'));
      continue;
    }
    if (c.record)
      EXPECT_EQ(std::string(p.record), dir + c.record) << c.name;
    else
      EXPECT_EQ(std::string(p.record), data + "record/") << c.name;
    EXPECT_EQ(std::string(p.capture), data + "capture/") << c.name;
    EXPECT_EQ(std::string(p.download), data + "download/") << c.name;
    EXPECT_EQ(p.reserved_gb, c.reserved) << c.name;
    EXPECT_TRUE(IsDir(p.record)) << c.name;
    EXPECT_TRUE(IsDir(p.capture)) << c.name;
    EXPECT_TRUE(IsDir(p.download)) << c.name;
  }
  // Loading never writes the file.
  EXPECT_EQ(palomer::test::ReadFileBytes(dir + "/config.dat").size(), 792u);
}

TEST(ConfigDat, SaveThenLoadRoundTrip) {
  const std::string dir = palomer::test::ScratchDir("config_save");
  LocalPathConfig c;
  le::SetText(c.record, dir + "/r/");
  le::SetText(c.capture, dir + "/c/");
  le::SetText(c.download, dir + "/d/");
  c.reserved_gb = 3;
  ASSERT_TRUE(SaveLocalPaths(dir + "/config.dat", c));
  const LocalPathConfig back = LoadLocalPaths(dir + "/config.dat", dir);
  EXPECT_EQ(EncodeLocalPaths(back), EncodeLocalPaths(c));
  // The next save keeps this one as the last good copy.
  LocalPathConfig next = c;
  next.reserved_gb = 4;
  ASSERT_TRUE(SaveLocalPaths(dir + "/config.dat", next));
  EXPECT_EQ(palomer::test::ReadBytes(dir + "/config.dat.bak"), EncodeLocalPaths(c));
}

}  // namespace
}  // namespace palomer
