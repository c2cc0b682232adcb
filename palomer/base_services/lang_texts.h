// Language texts: every caption, label and message is looked up by a key
// such as "IDS_SYSTEM" in section "Path" of one language file beside the
// program. The language is chosen once at start from the locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ini/ini_file.h"

namespace palomer {

// Language indexes and their files: 0 English.ini, 1 SimpleChinese.ini,
// 2 TraditionalChinese.ini, 3 (Polish) and 4 (Spanish) English.ini,
// 5 Russian.ini.
enum LanguageIndex { kLangEnglish = 0, kLangSimpleChinese = 1, kLangTraditionalChinese = 2,
                     kLangPolish = 3, kLangSpanish = 4, kLangRussian = 5 };

// The index for a Windows language identifier (exact match only: Chinese of
// Hong Kong or Singapore, for instance, give 0).
int LanguageIndexForLangId(std::uint16_t langid);
// The Windows language identifier of a POSIX locale name such as
// "zh_CN.UTF-8" or "es_MX"; 0x0409 for "C", "POSIX" and unknown languages.
std::uint16_t LangIdFromLocale(std::string_view locale);
// The index for this process: $PALOMER_LANGUAGE (an index 0..5 or a locale
// name) when set, else the locale of LC_ALL, LC_MESSAGES or LANG.
int LanguageIndexFromEnvironment();
// The language file of an index.
const char* LanguageFileName(int index);

class LangTexts {
 public:
  // Texts of `program_folder` + LanguageFileName(index).
  LangTexts(std::string program_folder, int index);

  // The text of `key` (letter case ignored), or "" when the key, the section
  // or the file is missing. Texts longer than 259 bytes are cut there,
  // never inside a character. Safe to call from any thread.
  std::string Get(std::string_view key) const;

  int index() const { return index_; }
  std::string file_path() const { return path_; }

 private:
  std::string path_;
  int index_;
  mutable std::once_flag loaded_;
  mutable std::optional<platform::ini::IniFile> file_;
};

// One argument of FillFormat.
using FormatArg = std::variant<long long, std::string>;

// Fills the printf-style conversions of a language text by position: each
// conversion (%d, %s, %02d, %x, ...) takes the next argument, formatted by
// its own type and the conversion's flags and width; "%%" is a percent
// sign; conversions beyond the arguments give nothing. The text is never
// handed to printf, so a translated text cannot do harm.
std::string FillFormat(std::string_view format, std::initializer_list<FormatArg> args);
std::string FillFormat(std::string_view format, const std::vector<FormatArg>& args);

}  // namespace palomer
