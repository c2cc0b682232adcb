/*
 * Checks how the 788-byte config.dat block is encoded, decoded, loaded and saved. The load tests
 * write raw bytes to a scratch file, load them through a new StateFileRegistry for each case, and
 * compare the folders, the reserve and the verdict in StateFileCheck. A field that cannot be used
 * takes its default while its neighbours keep their values, and the damaged bytes must turn up
 * unchanged in the copy kept aside. The last test needs its order of save, load and save.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <gtest/gtest.h>

#include "base_services/le_bytes.h"
#include "base_services/local_paths.h"
#include "state_file_fixture.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

// A failed stat counts as no, so a missing path and a plain file give the same answer.
bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Pins the offsets: 4 reserved bytes, three folder fields of 260 bytes at 4, 264 and 524, then the
// reserve at 784, which makes 4 + 3 * 260 + 4 = 788.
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
  // Four bytes are compared for a three-character text, so the zero that ends it is checked too.
  EXPECT_EQ(b.substr(4, 4), std::string("/r/\0", 4));
  EXPECT_EQ(b.substr(264, 4), std::string("/c/\0", 4));
  EXPECT_EQ(b.substr(524, 4), std::string("/d/\0", 4));
  // 25 is 0x19, stored with its lowest byte first.
  EXPECT_EQ(b.substr(784), std::string("\x19\0\0\0", 4));
  // Encoding the decoded block again must give the same bytes, so decoding has to carry the
  // reserved bytes along as well.
  const LocalPathConfig back = DecodeLocalPaths(b);
  EXPECT_EQ(EncodeLocalPaths(back), b);
}

TEST(ConfigDat, ShortFilesAndDefaults) {
  const std::string dir = palomer::test::ScratchDir("config_dat");
  // Ends with a separator because the names of the default folders are appended to it directly.
  const std::string data = dir + "/data/";
  // A folder that fills its field to the last byte: what it names is not
  // known, so it takes its default.
  const std::string unended = std::string(4, '\0') + std::string(260, 'r') + std::string(524, '\0');
  // An all-zero block is whole: empty folders and a reserve of 0 stand for the defaults and are
  // not damage. A file of another length is never whole here, yet what it holds is still used: the
  // record folder survives in a file that stops right after its text, and the 792-byte file gives
  // its reserve of 7.
  const struct {
    const char* name;
    std::string bytes;  // null-free marker "-" means no file
    bool exists;
    // Appended to the scratch folder when set; null expects the default below the data folder.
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
    StateFileRegistry files;
    StateFileCheck check;
    const LocalPathConfig p = LoadLocalPaths(files, path, data, &check);
    EXPECT_EQ(check.whole, c.whole) << c.name;
    if (!c.whole) {
      EXPECT_EQ(palomer::test::ReadBytes(check.damaged_copy), c.bytes) << c.name;
      std::remove(check.damaged_copy.c_str());
    }
    if (c.record)
      EXPECT_EQ(std::string(p.record), dir + c.record) << c.name;
    else
      EXPECT_EQ(std::string(p.record), data + "record/") << c.name;
    EXPECT_EQ(std::string(p.capture), data + "capture/") << c.name;
    EXPECT_EQ(std::string(p.download), data + "download/") << c.name;
    EXPECT_EQ(p.reserved_gb, c.reserved) << c.name;
    // The test makes none of these folders itself, so finding them shows that loading did.
    EXPECT_TRUE(IsDir(p.record)) << c.name;
    EXPECT_TRUE(IsDir(p.capture)) << c.name;
    EXPECT_TRUE(IsDir(p.download)) << c.name;
  }
  // Loading never writes the file.
  EXPECT_EQ(palomer::test::ReadFileBytes(dir + "/config.dat").size(), 792u);
}

// A whole block of the given folder bytes (each up to 259 bytes, as
// stored) and reserved space.
std::string Block(const std::string& record, const std::string& capture, const std::string& download,
                  std::int32_t reserved) {
  // Each replace puts in as many bytes as it takes out, so the block keeps its size, and the zeros
  // left behind a text end it within its field.
  std::string b(kLocalPathConfigSize, '\0');
  b.replace(4, record.size(), record);
  b.replace(264, capture.size(), capture);
  b.replace(524, download.size(), download);
  auto* p = reinterpret_cast<unsigned char*>(b.data());
  // A negative reserve is stored as its two's complement: -5 becomes FB FF FF FF.
  le::PutS32(p + 784, reserved);
  return b;
}

TEST(ConfigDat, AGarbledBlockIsDamagedAndOnlyWhatIsWrongTakesItsDefault) {
  const std::string dir = palomer::test::ScratchDir("config_garbled");
  const std::string data = dir + "/data/";
  const std::string r = dir + "/rec/", c = dir + "/cap/", d = dir + "/down/";
  // Rows marked as not whole spoil one field each, except the last, which spoils all four. The
  // bytes C2 85 are valid UTF-8 for U+0085, so that row is refused for the control character and
  // not for its encoding; E5 BD lacks the third byte of its character. The two rows around
  // kMaxReservedGb pin the limit as inclusive.
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
    std::string record, capture, download;  // empty: the default below the data folder
    std::int32_t reserved;
  } cases[] = {
      {"all kept", Block(r, c, d, 20), true, r, c, d, 20},
      {"folders of other scripts", Block(dir + "/录像/", dir + "/Снимки/", d, 10), true, dir + "/录像/",
       dir + "/Снимки/", d, 10},
      {"largest reserve", Block(r, c, d, kMaxReservedGb), true, r, c, d, kMaxReservedGb},
      {"relative record folder", Block("rec/", c, d, 20), false, "", c, d, 20},
      {"windows capture folder", Block(r, "D:\\capture\\", d, 20), false, r, "", d, 20},
      {"control character in a folder", Block(r, c, dir + "/do\x01wn/", 20), false, r, c, "", 20},
      {"DEL in a folder", Block(dir + "/r\x7f/", c, d, 20), false, "", c, d, 20},
      {"C1 control in a folder", Block(r, dir + "/c\xc2\x85/", d, 20), false, r, "", d, 20},
      {"not UTF-8", Block(r, c, dir + "/d\xff\xfe/", 20), false, r, c, "", 20},
      {"cut UTF-8 character", Block(dir + "/\xe5\xbd", c, d, 20), false, "", c, d, 20},
      {"reserve beyond any drive", Block(r, c, d, 1'600'000'000), false, r, c, d, 10},
      {"reserve one past the largest", Block(r, c, d, kMaxReservedGb + 1), false, r, c, d, 10},
      {"negative reserve", Block(r, c, d, -5), false, r, c, d, 10},
      {"everything wrong", Block("x", "\x80", "a/b", -1), false, "", "", "", 10},
  };
  for (const auto& k : cases) {
    const std::string path = dir + "/config.dat";
    palomer::test::WriteBytes(path, k.bytes);
    StateFileRegistry files;
    StateFileCheck check;
    const LocalPathConfig p = LoadLocalPaths(files, path, data, &check);
    EXPECT_EQ(check.whole, k.whole) << k.name;
    // The check on the bare bytes must agree with the verdict of the load.
    EXPECT_EQ(LocalPathsReadWhole(k.bytes), k.whole) << k.name;
    if (!k.whole) {
      EXPECT_EQ(palomer::test::ReadBytes(check.damaged_copy), k.bytes) << k.name;
      std::remove(check.damaged_copy.c_str());
    } else {
      EXPECT_TRUE(check.damaged_copy.empty()) << k.name;
    }
    EXPECT_EQ(std::string(p.record), k.record.empty() ? data + "record/" : k.record) << k.name;
    EXPECT_EQ(std::string(p.capture), k.capture.empty() ? data + "capture/" : k.capture) << k.name;
    EXPECT_EQ(std::string(p.download), k.download.empty() ? data + "download/" : k.download) << k.name;
    EXPECT_EQ(p.reserved_gb, k.reserved) << k.name;
    // Loading never writes the file.
    EXPECT_EQ(palomer::test::ReadBytes(path), k.bytes) << k.name;
  }
}

TEST(ConfigDat, RandomBytesNeverGiveAFolderOrReserveTheProgramCouldNotHaveStored) {
  const std::string dir = palomer::test::ScratchDir("config_random");
  const std::string data = dir + "/data/";
  const std::string path = dir + "/config.dat";
  int ended_everywhere = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    // Seeding with the loop counter makes every run try the same 400 blocks, so a failure can be
    // repeated from the seed it prints.
    std::mt19937 random(seed);
    std::string bytes(kLocalPathConfigSize, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Each search starts at its field's first byte, and a result at or past the field's end, npos
    // included, means no zero in it. A random field of 260 bytes holds a zero with a chance of
    // about 0.64, and 0.64 cubed is about 0.26, or some 100 of the 400 blocks. Without this count
    // the test could pass on unended folders alone and never reach the checks on their text.
    if (bytes.find('\0', 4) < 264 && bytes.find('\0', 264) < 524 && bytes.find('\0', 524) < 784)
      ++ended_everywhere;
    palomer::test::WriteBytes(path, bytes);
    StateFileRegistry files;
    StateFileCheck check;
    const LocalPathConfig p = LoadLocalPaths(files, path, data, &check);
    EXPECT_FALSE(check.whole) << seed;
    EXPECT_EQ(palomer::test::ReadBytes(check.damaged_copy), bytes) << seed;
    std::remove(check.damaged_copy.c_str());
    // rfind from position 0 can match only at the start, so this asks whether the folder begins
    // with the data folder.
    for (const char* folder : {p.record, p.capture, p.download})
      EXPECT_EQ(std::string(folder).rfind(data, 0), 0u) << seed << ": " << folder;
    EXPECT_EQ(p.reserved_gb, 10) << seed;
  }
  // About one file in four ends every folder inside its field.
  EXPECT_GT(ended_everywhere, 50);
}

TEST(ConfigDat, SaveThenLoadRoundTrip) {
  const std::string dir = palomer::test::ScratchDir("config_save");
  LocalPathConfig c;
  le::SetText(c.record, dir + "/r/");
  le::SetText(c.capture, dir + "/c/");
  le::SetText(c.download, dir + "/d/");
  c.reserved_gb = 3;
  StateFileRegistry files;
  ASSERT_TRUE(SaveLocalPaths(files, dir + "/config.dat", c));
  // Loads through the registry that saved: its own saves do not become the last good copy, only a
  // file it has read whole does. A refused folder would come back as a default below dir and fail
  // the comparison.
  const LocalPathConfig back = LoadLocalPaths(files, dir + "/config.dat", dir);
  EXPECT_EQ(EncodeLocalPaths(back), EncodeLocalPaths(c));
  // The next save keeps this one as the last good copy.
  LocalPathConfig next = c;
  next.reserved_gb = 4;
  ASSERT_TRUE(SaveLocalPaths(files, dir + "/config.dat", next));
  // The backup holds the reserve of 3 from the first save, not the 4 just written.
  EXPECT_EQ(palomer::test::ReadBytes(dir + "/config.dat.bak"), EncodeLocalPaths(c));
}

}  // namespace
}  // namespace palomer
