// The four language files beside the program: the same keys in each, a text
// for every key the program names, and the same fill-in conversions in
// every translation of a text that is used as a format.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string_view>

#include "ini/ini_file.h"
#include "support/fixtures.h"

namespace {

// Both tests walk this list; English is also the reference that the others are compared with.
const char* const kFiles[] = {"English.ini", "SimpleChinese.ini", "TraditionalChinese.ini", "Russian.ini"};

std::string Upper(std::string s) {
  // toupper is undefined for a negative char, which a byte above 127 can be, hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Keys are folded to upper case so that files can be compared whatever their spelling. The map
// would silently merge two keys that differ only in case, so repeats have to be looked for in the
// raw key list.
std::map<std::string, std::string> Texts(const std::string& file) {
  const auto ini = platform::ini::IniFile::Load(std::string(PALOMER_LANG_DIR) + file);
  EXPECT_TRUE(ini.loaded()) << file;
  std::map<std::string, std::string> out;
  for (const auto& k : ini.Keys("Path")) out[Upper(k)] = ini.Get("Path", k).value_or("");
  return out;
}

// The conversions of a text, in order ("%d", "%s", "%02d" ...).
std::vector<std::string> Conversions(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // "%%" prints a percent sign and takes no value; both characters are skipped so that the
    // second can't start a conversion.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    // For "%02d", j passes the 0 and the 2 and stops at the d, and the four characters from i are
    // kept.
    std::size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0123456789.").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) out.push_back(text.substr(i, j + 1 - i));
    i = j;
  }
  return out;
}

// The "IDS_..." string literals of a source text.
std::vector<std::string> KeyLiterals(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = text.find("\"IDS_"); at != std::string::npos; at = text.find("\"IDS_", at + 1)) {
    // For the literal "IDS_OK" with its opening quote at 0, end stops at the closing quote, 7, and
    // the six characters between are the key.
    std::size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    // A literal that goes on with anything but letters, digits or underscores is not taken as a
    // key.
    if (end < text.size() && text[end] == '"') out.push_back(text.substr(at + 1, end - at - 1));
  }
  return out;
}

TEST(LanguageFiles, SameKeysEverywhereAndNoEmptyText) {
  const auto english = Texts("English.ini");
  // A floor on the count, since files that were all empty would otherwise agree with each other
  // and pass.
  EXPECT_GE(english.size(), 697u);
  for (const char* f : kFiles) {
    const auto ini = platform::ini::IniFile::Load(std::string(PALOMER_LANG_DIR) + f);
    std::set<std::string> seen;
    for (const auto& k : ini.Keys("Path")) EXPECT_TRUE(seen.insert(Upper(k)).second) << f << ": " << k << " twice";
    const auto texts = Texts(f);
    std::set<std::string> keys, english_keys;
    for (const auto& [k, v] : texts) {
      keys.insert(k);
      EXPECT_FALSE(v.empty()) << f << ": " << k << " has no text";
    }
    for (const auto& [k, v] : english) english_keys.insert(k);
    EXPECT_EQ(keys, english_keys) << f;
    for (const auto& [k, v] : texts) {
      // The guard keeps at() from throwing on a key English lacks; the set comparison above has
      // already reported it.
      if (english.count(k)) {
        EXPECT_EQ(Conversions(v), Conversions(english.at(k))) << f << ": " << k;
      }
    }
  }
}

TEST(LanguageFiles, EveryKeyTheProgramNamesHasATextInEveryLanguage) {
  std::set<std::string> wanted;
  std::ifstream list(palomer::test::SourceDir() + "/tests/palomer/base_services/language_keys.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') wanted.insert(line);
  // If the list can't be opened the loop adds nothing, and this is what fails.
  EXPECT_GE(wanted.size(), 697u);
  // And every key a source file of the program looks up.
  for (const auto& e : std::filesystem::recursive_directory_iterator(palomer::test::SourceDir() + "/palomer")) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& k : KeyLiterals(text)) wanted.insert(k);
  }
  for (const char* f : kFiles) {
    const auto texts = Texts(f);
    // The map's keys are upper case, so the wanted key is folded the same way before the search.
    for (const auto& k : wanted) EXPECT_TRUE(texts.count(Upper(k))) << f << " lacks " << k;
  }
}

}  // namespace
