#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "core/base/le_bytes.h"
#include "core/base/local_paths.h"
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
  const struct {
    const char* name;
    std::string bytes;  // null-free marker "-" means no file
    bool exists;
    const char* record;
    std::int32_t reserved;
  } cases[] = {
      {"no file", "", false, nullptr, 10},
      {"4 bytes", std::string("\1\2\3\4", 4), true, nullptr, 10},
      {"record folder only", std::string(4, '\0') + dir + "/rec/", true, "/rec/", 10},
      {"reserved 0 reads as 10", std::string(788, '\0'), true, nullptr, 10},
      {"reserved kept", std::string(784, '\0') + std::string("\x05\0\0\0", 4), true, nullptr, 5},
      {"longer file: first 788 bytes", std::string(784, '\0') + std::string("\x07\0\0\0", 4) + "tail", true,
       nullptr, 7},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/config.dat";
    std::remove(path.c_str());
    if (c.exists) std::ofstream(path, std::ios::binary) << c.bytes;
    const LocalPathConfig p = LoadLocalPaths(path, data);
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
}

}  // namespace
}  // namespace palomer
