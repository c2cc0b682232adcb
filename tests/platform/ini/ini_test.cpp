/*
 * Checks reading and writing of INI files through the profile calls, and the UTF-8 and GBK text
 * helpers. Each profile test puts exact bytes into a scratch file or lets a write call create it,
 * then compares returned text and length, or the whole file byte for byte. Whole-file comparison
 * also catches changes to lines the call had no business with. The codec tests work on byte
 * strings alone, with characters given as hex escapes so that the encoding under test is explicit.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "ini/ini_file.h"
#include "ini/ini_profile.h"
#include "ini/text_codec.h"
#include "support/fixtures.h"

namespace platform::ini {
namespace {

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned. An existing file is replaced, which lets a loop
  // reuse one name.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Read(const std::string& path) {
  const auto b = palomer::test::ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// The odd spellings matter: IDS_AlARM and IDS_REFlEST contain a small L, so the lookups in
// capitals or small letters succeed only if case is ignored. The section name and several values
// carry blanks that have to be trimmed.
const char* kLanguageFile =
    "; language texts\r\n"
    "[String]\r\n"
    "IDS_AlARM = Alarm \r\n"
    "IDS_REFlEST=\"  Refresh  \"\r\n"
    "IDS_QUOTE='single'\r\n"
    "IDS_HALF=\"unclosed\r\n"
    "IDS_EMPTY=\r\n"
    "IDS_DUP=first\r\n"
    "IDS_DUP=second\r\n"
    "IDS_EQ=a=b\r\n"
    "IDS_INLINE=text ; not a comment\r\n"
    "  [ Other ]  \r\n"
    "Number= 42abc\r\n"
    "Neg=-7\r\n"
    "Word=abc\r\n"
    "Chinese=\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\r\n";

struct GetCase {
  const char* section;
  const char* key;
  const char* def;
  std::size_t size;
  const char* expect;
};

TEST(PrivateProfile, GetStringTable) {
  const std::string dir = palomer::test::ScratchDir("ini_get");
  const std::string file = WriteFile(dir, "English.ini", kLanguageFile);
  const GetCase cases[] = {
      {"String", "IDS_ALARM", "", 64, "Alarm"},            // key case ignored, value trimmed
      {"string", "ids_reflest", "", 64, "  Refresh  "},    // section case ignored, quotes keep inner blanks
      {"String", "IDS_QUOTE", "", 64, "single"},
      {"String", "IDS_HALF", "", 64, "\"unclosed"},        // unmatched quote stays
      {"String", "IDS_EMPTY", "dflt", 64, ""},             // present but empty: no default
      {"String", "IDS_DUP", "", 64, "first"},              // first duplicate wins
      {"String", "IDS_EQ", "", 64, "a=b"},
      {"String", "IDS_INLINE", "", 64, "text ; not a comment"},
      {"Other", "Number", "", 64, "42abc"},                // section name trimmed
      {"String", "IDS_MISSING", "fallback  ", 64, "fallback"},
      {"Missing", "IDS_ALARM", "none", 64, "none"},
      {"String", "IDS_ALARM", "", 4, "Ala"},               // cut to size minus one
      {"String", "IDS_ALARM", "", 1, ""},
      {"Other", "Chinese", "", 7, "\xE4\xB8\xAD\xE6\x96\x87"},  // 6 of 9 bytes fit, whole characters only
      {"Other", "Chinese", "", 6, "\xE4\xB8\xAD"},            // 5 bytes: the second character would split
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    char buf[64];
    // Filled with a non-zero byte so that a missing terminator shows up as trailing X characters
    // instead of passing by luck.
    std::memset(buf, 'X', sizeof buf);
    // The size comes from the case, not from the buffer, and may be at most 64. The result counts
    // the bytes stored without the terminator: size 4 stores "Ala" and returns 3.
    const std::size_t n = GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, file);
    EXPECT_STREQ(buf, c.expect);
    EXPECT_EQ(n, std::strlen(c.expect));
  }
  // Size zero leaves no room even for a terminator, so the buffer must stay as it was. A file that
  // does not exist reads like a missing key and gives the default.
  char buf[16] = "untouched";
  EXPECT_EQ(GetPrivateProfileString("String", "IDS_ALARM", "", buf, 0, file), 0u);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(GetPrivateProfileString("String", "IDS_ALARM", "gone", buf, sizeof buf, dir + "/none.ini"), 4u);
  EXPECT_STREQ(buf, "gone");
}

TEST(PrivateProfile, GetIntTable) {
  const std::string dir = palomer::test::ScratchDir("ini_int");
  const std::string file = WriteFile(dir, "p.ini", kLanguageFile);
  // Leading digits count and the rest is ignored, so "42abc" gives 42. The default 5 stands in
  // only for a missing key: "abc" is present but has no digits, and gives 0.
  struct {
    const char* key;
    int def;
    int expect;
  } cases[] = {{"Number", 5, 42}, {"Neg", 5, -7}, {"Word", 5, 0}, {"Missing", 5, 5}};
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("Other", c.key, c.def, file), c.expect) << c.key;
}

TEST(PrivateProfile, ListsSectionsAndKeys) {
  const std::string dir = palomer::test::ScratchDir("ini_list");
  const std::string file = WriteFile(dir, "p.ini", "[A]\nx=1\ny=2\n[B]\n");
  char buf[32];
  std::size_t n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  // A null section lists section names and a null key lists a section's keys, each name ending in
  // a null and one more null closing the list. The result leaves out that last null: "A\0B\0\0" is
  // 5 bytes and n is 4, hence n + 1 here.
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
  n = GetPrivateProfileString("a", nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0\0", 5));
  n = GetPrivateProfileString("B", nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(n, 0u);
  // An empty list still gets both closing nulls, so a caller that walks the names stops at once.
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST(PrivateProfile, GbkFileIsDecoded) {
  const std::string dir = palomer::test::ScratchDir("ini_gbk");
  // "中文" in GBK is D6 D0 CE C4.
  const std::string file = WriteFile(dir, "SimpleChinese.ini", "[String]\r\nIDS_SYSTEM=\xD6\xD0\xCE\xC4\r\n");
  char buf[32];
  // D6 D0 is not valid UTF-8, so the text has to be taken as GBK; the caller gets UTF-8 whatever
  // the file holds.
  GetPrivateProfileString("String", "IDS_SYSTEM", "", buf, sizeof buf, file);
  EXPECT_STREQ(buf, "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(PrivateProfile, WriteCreatesFileSectionAndKey) {
  const std::string dir = palomer::test::ScratchDir("ini_write");
  const std::string file = dir + "/palomer.ini";
  ASSERT_TRUE(WritePrivateProfileString("CMSSECTION", "LASTUSER", "admin", file, 0600));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Read(file), "[CMSSECTION]\nLASTUSER=admin\n");

  // Names differing only in case must hit the existing entry. The value changes, but section and
  // key keep the spelling already in the file.
  ASSERT_TRUE(WritePrivateProfileString("cmssection", "lastuser", "operator", file));
  ASSERT_TRUE(WritePrivateProfileString("CMSSECTION", "Other", "1", file));
  ASSERT_TRUE(WritePrivateProfileString("Second", "K", "v", file));
  EXPECT_EQ(Read(file), "[CMSSECTION]\nLASTUSER=operator\nOther=1\n[Second]\nK=v\n");

  // A null value removes the key; a null key removes the section together with its header line.
  ASSERT_TRUE(WritePrivateProfileString("CMSSECTION", "Other", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileString("Second", nullptr, nullptr, file));
  EXPECT_EQ(Read(file), "[CMSSECTION]\nLASTUSER=operator\n");
  EXPECT_EQ(GetPrivateProfileInt("CMSSECTION", "Missing", 3, file), 3);
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", dir + "/no/such/dir/x.ini"));
}

TEST(PrivateProfile, WriteKeepsCommentsBlankLinesAndLineEnds) {
  const std::string dir = palomer::test::ScratchDir("ini_keep");
  const std::string file = WriteFile(dir, "p.ini", "; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", file));
  // The new key goes right after the section's last key, before the blank line that separates it
  // from [B], and takes the file's CRLF ending.
  EXPECT_EQ(Read(file), "; top\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST(PrivateProfile, WriteKeepsTheByteOrderMark) {
  const std::string dir = palomer::test::ScratchDir("ini_bom");
  // A plain file gets none; a marked one keeps its one mark; text after the
  // mark that only looks like one is kept as it was and still reads the same.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"[A]\nx=1\n", "[A]\nx=1\nz=3\n"},
      {"\xEF\xBB\xBF[A]\nx=1\n", "\xEF\xBB\xBF[A]\nx=1\nz=3\n"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[A]\n[A]\nx=1\n", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\n[A]\nx=1\nz=3\n"},
  };
  for (const auto& c : cases) {
    const std::string file = WriteFile(dir, "p.ini", c.before);
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", file));
    EXPECT_EQ(Read(file), c.after) << c.before;
    // In the third case the first [A] stands behind a second mark and the plain [A] follows. Both
    // z=3 and the lookup of x have to land in the plain one.
    EXPECT_EQ(IniFile::Load(file).Get("A", "x"), std::optional<std::string>("1")) << c.before;
  }
}

TEST(TextCodec, Utf8ValidityAndCut) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD"));
  EXPECT_FALSE(IsValidUtf8("\xD6\xD0"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));      // truncated
  // The literal is split because a hex escape takes in every hex digit after it, and "a" is one.
  // Two bytes would cut the three-byte character, so nothing is kept.
  EXPECT_EQ(Utf8CutLength("\xE4\xB8\xAD" "a", 2), 0u);
  EXPECT_EQ(Utf8CutLength("a\xE4\xB8\xAD", 3), 1u);
  EXPECT_EQ(Utf8CutLength("abc", 9), 3u);
  // The bytes are not UTF-8, so they are read as GBK: D6 D0 becomes U+4E2D, and FF, which starts
  // no GBK character, becomes the replacement character U+FFFD.
  EXPECT_EQ(DecodeText("\xD6\xD0\xFF"), "\xE4\xB8\xAD\xEF\xBF\xBD");
}

TEST(TextCodec, WritesGbkAndCutsItBetweenCharacters) {
  // ASCII unchanged, U+4E2D as D6 D0, a character GBK lacks (U+1F600) as one '?'.
  EXPECT_EQ(Utf8ToGbk("ab"), "ab");
  EXPECT_EQ(Utf8ToGbk("a\xE4\xB8\xAD" "b"), "a\xD6\xD0" "b");
  EXPECT_EQ(Utf8ToGbk("\xF0\x9F\x98\x80" "x"), "?x");
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87")), "\xE4\xB8\xAD\xE6\x96\x87");
  struct Case {
    const char* gbk;
    std::size_t max;
    std::size_t cut;
  } cases[] = {{"a\xD6\xD0", 2, 1}, {"a\xD6\xD0", 3, 3}, {"\xD6\xD0\xD6\xD0", 3, 2}, {"abc", 9, 3}, {"\xD6", 5, 0}};
  // A limit of 3 on two double-byte characters keeps 2 bytes. The lone D6 fits its limit of 5 but
  // lacks its second byte, so it is cut as well.
  for (const Case& c : cases) EXPECT_EQ(GbkCutLength(c.gbk, c.max), c.cut) << c.gbk << " " << c.max;
}

}  // namespace
}  // namespace platform::ini
