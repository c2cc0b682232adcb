#include <gtest/gtest.h>

#include "core/area_list/config_files.h"

namespace palomer {
namespace {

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
  EXPECT_TRUE(IsAcceptedConfigName(wide.substr(0, 3 * 43)));
}

TEST(ConfigFiles, GroupListRecordsRoundTripAndBadNamesAreSkipped) {
  const std::vector<_FileInfo> entries{{0, "one"}, {1, "../list"}, {2, "two"}};
  const std::string bytes = SerializeGroupList(entries);
  ASSERT_EQ(bytes.size(), 3 * kFileInfoSize);
  EXPECT_EQ(bytes[kFileInfoSize * 2], 2);
  EXPECT_EQ(bytes.substr(4, 4), std::string("one\0", 4));
  const auto read = ParseGroupList(bytes + std::string(100, 'x'));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "one");
  EXPECT_EQ(read[1].name, "two");
  EXPECT_EQ(read[1].row, 2);
  // A name field without a terminator is cut at the field's end, then tested.
  std::string full(kFileInfoSize, 'n');
  EXPECT_TRUE(ParseGroupList(full).empty());
  EXPECT_TRUE(LoadGroupList("/nonexistent/grouplist.dat").empty());
}

}  // namespace
}  // namespace palomer
