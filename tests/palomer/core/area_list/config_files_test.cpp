/*
 * Checks how text typed by an operator becomes a configuration name, and how a list of such names
 * is stored in fixed-size records. The name rules matter twice: they judge what was typed, and
 * they filter the records read back from disk. Loading also reports whether the file was read
 * whole, and that result decides whether a later save keeps the old bytes as the last good copy.
 */
#include <gtest/gtest.h>

#include "core/area_list/config_files.h"
#include "../../base_services/state_file_fixture.h"

namespace palomer {
namespace {

// One trailing .dat goes, in any letter case: "a.dat.dat" becomes "a.dat", while "a.datb" stays.
// Refused are empty names, path separators, a leading dot, control characters, bytes that are not
// UTF-8 and the program's own file names, also in any case ("LIST").
TEST(ConfigFiles, EntryNamesOfWhatTheOperatorTyped) {
  const struct {
    const char* entered;
    const char* name;
    bool accepted;
  } cases[] = {
      {"site1", "site1", true},       {"site1.dat", "site1", true},   {"site1.DAT", "site1", true},
      {"a.datb", "a.datb", true},     {"a.dat.dat", "a.dat", true},   {".dat", "", false},
      {"", "", false},                {"a/b", "a/b", false},          {"a\\b", "a\\b", false},
      {"..", "..", false},            {".x", ".x", false},            {"tab\tname", "tab\tname", false},
      {"list", "list", false},        {"LIST.dat", "LIST", false},    {"alarm", "alarm", false},
      {"MapDB", "MapDB", false},      {"Grouplist", "Grouplist", false}, {"config", "config", false},
      {"log", "log", true},           {"\xff\xfe", "\xff\xfe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigNameOf(c.entered), c.name) << c.entered;
    EXPECT_EQ(IsAcceptedConfigName(ConfigNameOf(c.entered)), c.accepted) << c.entered;
  }
  EXPECT_TRUE(IsAcceptedConfigName(std::string(64, 'a')));
  EXPECT_FALSE(IsAcceptedConfigName(std::string(65, 'a')));
  // 64 characters of three bytes each do not fit the record's field.
  std::string wide;
  for (int i = 0; i < 64; ++i) wide += "\xe5\x9c\xba";
  EXPECT_FALSE(IsAcceptedConfigName(wide));
  // 43 characters take 129 bytes and fit; the 64 above take 192. A record has 136 bytes and its
  // name starts at byte 4, which leaves at most 132.
  EXPECT_TRUE(IsAcceptedConfigName(wide.substr(0, 3 * 43)));
}

TEST(ConfigFiles, GroupListRecordsRoundTripAndBadNamesAreSkipped) {
  const std::vector<_FileInfo> entries{{0, "one"}, {1, "../list"}, {2, "two"}};
  // Writing does not filter: "../list" gets its record too, and only reading drops it.
  const std::string bytes = SerializeGroupList(entries);
  ASSERT_EQ(bytes.size(), 3 * kFileInfoSize);
  EXPECT_EQ(bytes[kFileInfoSize * 2], 2);
  // The explicit length 4 keeps the terminator in the expected string.
  EXPECT_EQ(bytes.substr(4, 4), std::string("one\0", 4));
  bool whole = true;
  const auto read = ParseGroupList(bytes + std::string(100, 'x'), &whole);
  EXPECT_FALSE(whole);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "one");
  EXPECT_EQ(read[1].name, "two");
  // The row comes from the record, so it stays 2 although the entry is now second in the list.
  EXPECT_EQ(read[1].row, 2);
  // A name field without a terminator is cut at the field's end, then tested.
  std::string full(kFileInfoSize, 'n');
  // What is left after the cut is still longer than 64 characters, so the name is refused.
  EXPECT_TRUE(ParseGroupList(full).empty());
  StateFileRegistry files;
  EXPECT_TRUE(LoadGroupList(files, "/nonexistent/grouplist.dat").empty());
}

TEST(ConfigFiles, GroupListThatDoesNotReadWholeIsKeptAsideAndSavesKeepTheLastGoodOne) {
  const std::string dir = palomer::test::ScratchDir("grouplist_damaged");
  const std::string path = dir + "/grouplist.dat";
  const std::string two = SerializeGroupList({{0, "one"}, {1, "two"}});
  const struct {
    const char* name;
    std::string bytes;
    bool whole;
    std::size_t entries;
  } cases[] = {
      {"whole", two, true, 2},
      {"emptied by deleting every entry", "", true, 0},
      {"300 bytes: a short tail", two + std::string(28, 'x'), false, 2},
      {"a name of the program's own files", SerializeGroupList({{0, "one"}, {1, "list"}}), false, 1},
      {"random bytes", std::string(272, '\x07'), false, 0},
  };
  // An empty file is a whole list of no entries. 300 bytes are two records of 136 and a tail of
  // 28, so both entries survive but the file is not whole. The 272 random bytes have the right
  // length for two records, yet their names are control characters.
  for (const auto& c : cases) {
    palomer::test::ScratchDir("grouplist_damaged");
    palomer::test::WriteBytes(path, c.bytes);
    // Load and save of one case share this registry; a new one for each case keeps the cases
    // independent.
    StateFileRegistry files;
    StateFileCheck check;
    EXPECT_EQ(LoadGroupList(files, path, &check).size(), c.entries) << c.name;
    EXPECT_EQ(check.whole, c.whole) << c.name;
    EXPECT_EQ(check.damaged_copy.empty(), c.whole) << c.name;
    if (!c.whole) {
      EXPECT_EQ(palomer::test::ReadBytes(check.damaged_copy), c.bytes) << c.name;
    }
    // A save replaces the file; only a whole one becomes the last good copy.
    ASSERT_TRUE(SaveGroupList(files, path, {{0, "three"}})) << c.name;
    EXPECT_EQ(palomer::test::ReadBytes(path + ".bak"), c.whole ? c.bytes : std::string()) << c.name;
  }
}

}  // namespace
}  // namespace palomer
