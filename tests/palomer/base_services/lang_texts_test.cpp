/*
 * Checks how a language is chosen, how its texts are read and how values are put into them. A
 * locale name becomes a Windows language identifier, the identifier an index, and the index a file
 * name; the environment is only another source for that index. The lookup tests write their own
 * small file in a scratch folder, so they don't depend on the real translations. Index 0, English,
 * is the answer wherever nothing else matches.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base_services/lang_texts.h"
#include "support/fixtures.h"

namespace palomer {
namespace {

TEST(Language, WindowsIdentifierTable) {
  const struct {
    std::uint16_t langid;
    int index;
  } cases[] = {
      {0x0804, 1}, {0x0404, 2}, {0x0415, 3}, {0x0419, 5}, {0x0409, 0}, {0x0407, 0},
      {0x0C04, 0},  // Chinese (Hong Kong): no sub-language fallback
      {0x1004, 0},  // Chinese (Singapore)
      {0x080A, 4}, {0x0C0A, 4}, {0x100A, 4}, {0x500A, 4},
      {0x040A, 0},  // Spanish (Spain, traditional sort)
      {0x540A, 0},  // Spanish (United States)
      {0x0000, 0}, {0xFFFF, 0},
  };
  // The identifier is printed in hex on a failure so that it can be found in the table above.
  for (const auto& c : cases) EXPECT_EQ(LanguageIndexForLangId(c.langid), c.index) << std::hex << c.langid;
}

// Each row is checked in two steps, because a language can be recognised and still have no texts:
// zh_HK gives 0x0C04, which then maps to index 0. An unlisted language such as de_DE falls to
// 0x0409 at the first step.
TEST(Language, LocaleNamesMapToWindowsIdentifiers) {
  const struct {
    const char* locale;
    std::uint16_t langid;
    int index;
  } cases[] = {
      {"zh_CN.UTF-8", 0x0804, 1}, {"zh_TW.UTF-8", 0x0404, 2}, {"zh_HK.UTF-8", 0x0C04, 0},
      {"zh_SG", 0x1004, 0},       {"zh", 0x0804, 1},          {"pl_PL.UTF-8", 0x0415, 3},
      {"ru_RU.UTF-8", 0x0419, 5}, {"ru", 0x0419, 5},          {"es_MX.UTF-8", 0x080A, 4},
      {"es_ES.UTF-8", 0x0C0A, 4}, {"es_AR", 0x2C0A, 4},       {"es_PR", 0x500A, 4},
      {"es_US.UTF-8", 0x540A, 0}, {"en_US.UTF-8", 0x0409, 0}, {"de_DE@euro", 0x0409, 0},
      {"C", 0x0409, 0},           {"POSIX", 0x0409, 0},       {"", 0x0409, 0},
      {"zh-TW", 0x0404, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LangIdFromLocale(c.locale), c.langid) << c.locale;
    EXPECT_EQ(LanguageIndexForLangId(LangIdFromLocale(c.locale)), c.index) << c.locale;
  }
}

// Indexes 3 and 4 have no file of their own and share the English one, as do indexes outside the
// range on both sides.
TEST(Language, FileNamesByIndex) {
  const char* files[] = {"English.ini", "SimpleChinese.ini", "TraditionalChinese.ini",
                         "English.ini", "English.ini",       "Russian.ini"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(LanguageFileName(i), files[i]);
  EXPECT_STREQ(LanguageFileName(-1), "English.ini");
  EXPECT_STREQ(LanguageFileName(9), "English.ini");
}

// Variables are added from the weakest to the strongest and the weaker ones stay set, so each new
// answer proves that the added one wins: LANG, LC_MESSAGES, LC_ALL, then PALOMER_LANGUAGE.
TEST(Language, EnvironmentOverrideAndLocale) {
  // The flag tells a variable that was unset from one that was set but empty, since the two are
  // put back differently.
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"PALOMER_LANGUAGE", "", false}, {"LC_ALL", "", false}, {"LC_MESSAGES", "", false},
               {"LANG", "", false}};
  // The value is copied into a string because the pointer from getenv may not survive the setenv
  // calls below.
  for (auto& s : saved)
    if (const char* v = getenv(s.name)) s.value = v, s.set = true;
  // Any of these three inherited from the shell would outrank LANG and spoil the first check.
  unsetenv("PALOMER_LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(LanguageIndexFromEnvironment(), 5);
  setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
  EXPECT_EQ(LanguageIndexFromEnvironment(), 2);
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(LanguageIndexFromEnvironment(), 1);
  setenv("PALOMER_LANGUAGE", "es_MX", 1);
  EXPECT_EQ(LanguageIndexFromEnvironment(), 4);
  // The override also takes a plain index in place of a locale name.
  setenv("PALOMER_LANGUAGE", "5", 1);
  EXPECT_EQ(LanguageIndexFromEnvironment(), 5);
  // The checks above are EXPECT, not ASSERT, so a failure still reaches this line and later tests
  // see the old environment.
  for (auto& s : saved) s.set ? (void)setenv(s.name, s.value.c_str(), 1) : (void)unsetenv(s.name);
}

TEST(LangTexts, LookupIgnoresKeyCaseAndMissingThingsGiveEmpty) {
  const std::string dir = palomer::test::ScratchDir("lang") + "/";
  // The stream is a temporary that closes at the end of this statement, so the whole file is on
  // disk before LangTexts reads it.
  std::ofstream(dir + "English.ini") << "[Path]\r\nIDS_SYSTEM=System\r\nIDS_EMPTY=\r\nIDS_AlARM=Alarm\r\n"
                                     << "IDS_LONG=" << std::string(300, 'x') << "\r\n"
                                     << "IDS_LONGZH=" << std::string(86, 'x') << [] {
                                          std::string s;
                                          // Each character is three bytes in UTF-8, so the value
                                          // is 86 + 180 = 266 bytes and the limit falls inside a
                                          // character.
                                          for (int i = 0; i < 60; ++i) s += "中";
                                          return s;
                                        }() << "\r\n"
                                     << "[Other]\r\nIDS_ONLYOTHER=nope\r\n";
  LangTexts en(dir, kLangEnglish);
  EXPECT_EQ(en.Get("IDS_SYSTEM"), "System");
  EXPECT_EQ(en.Get("ids_system"), "System");
  EXPECT_EQ(en.Get("IDS_ALARM"), "Alarm");
  EXPECT_EQ(en.Get("IDS_EMPTY"), "");
  EXPECT_EQ(en.Get("IDS_MISSING"), "");
  EXPECT_EQ(en.Get("IDS_ONLYOTHER"), "");  // another section does not count
  // A value is cut to 259 bytes, here from 300.
  EXPECT_EQ(en.Get("IDS_LONG"), std::string(259, 'x'));
  // 86 + 3 x 57 = 257 bytes fit; the 58th character would pass 259.
  EXPECT_EQ(en.Get("IDS_LONGZH").size(), 86u + 3 * 57);
  // Polish and Spanish read the English file.
  EXPECT_EQ(LangTexts(dir, kLangPolish).Get("IDS_SYSTEM"), "System");
  EXPECT_EQ(LangTexts(dir, kLangSpanish).Get("IDS_SYSTEM"), "System");
  // No Russian file here: every text is empty.
  LangTexts ru(dir, kLangRussian);
  EXPECT_EQ(ru.Get("IDS_SYSTEM"), "");
  EXPECT_EQ(ru.file_path(), dir + "Russian.ini");
}

TEST(FillFormat, FillsByPositionWithoutPrintf) {
  const struct {
    const char* format;
    std::vector<FormatArg> args;
    const char* expect;
  } cases[] = {
      {"User %s already exists", {std::string("bob")}, "User bob already exists"},
      {"Window %02d", {7LL}, "Window 07"},
      {"%d-%d-%d %d:%d:%d", {2024LL, 3LL, 5LL, 9LL, 7LL, 0LL}, "2024-3-5 9:7:0"},
      {"100%% done", {}, "100% done"},
      {"%s and %s", {std::string("one")}, "one and "},          // missing arguments give nothing
      {"%n%s", {std::string("x"), std::string("y")}, "y"},       // %n writes nothing anywhere
      {"%s%s%s%s%s%s%s%s", {}, ""},                               // no crash on a hostile text
      {"%x/%X/%o", {255LL, 255LL, 8LL}, "ff/FF/10"},
      {"[%5s][%-5s]", {std::string("ab"), std::string("ab")}, "[   ab][ab   ]"},
      {"%.2s", {std::string("abcdef")}, "ab"},
      {"%d", {std::string("text")}, "text"},                     // a text in a number's place is shown
      {"%s", {42LL}, "42"},
      {"100%", {}, "100%"},                                      // a lone percent stays
      {"%ld and %lld", {1LL, 2LL}, "1 and 2"},
      {"%99999999d", {1LL}, nullptr},                             // width is capped, no huge output
  };
  for (const auto& c : cases) {
    const std::string out = FillFormat(c.format, c.args);
    // A null expectation means that only the length is checked, as the exact width cap is not
    // pinned here.
    if (c.expect)
      EXPECT_EQ(out, c.expect) << c.format;
    else
      EXPECT_LE(out.size(), 300u) << c.format;
  }
}

}  // namespace
}  // namespace palomer
