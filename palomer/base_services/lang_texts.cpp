/*
 * Chooses the operator's language, reads that language's texts and fills values into them. A
 * locale name becomes a language id, the id an index, and the index a file name, which LangTexts
 * loads at its first Get. FillFormat then puts arguments into a text in the manner of printf, but
 * takes their types from the arguments, since the format comes from a file.
 */
#include "base_services/lang_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "ini/text_codec.h"

namespace palomer {
namespace {

constexpr std::size_t kTextBuffer = 260;  // texts come back cut to 259 bytes

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Territory {
  const char* code;
  std::uint16_t langid;
};

const Territory kSpanish[] = {
    {"mx", 0x080A}, {"es", 0x0C0A}, {"gt", 0x100A}, {"cr", 0x140A}, {"pa", 0x180A}, {"do", 0x1C0A},
    {"ve", 0x200A}, {"co", 0x240A}, {"pe", 0x280A}, {"ar", 0x2C0A}, {"ec", 0x300A}, {"cl", 0x340A},
    {"uy", 0x380A}, {"py", 0x3C0A}, {"bo", 0x400A}, {"sv", 0x440A}, {"hn", 0x480A}, {"ni", 0x4C0A},
    {"pr", 0x500A}, {"us", 0x540A}, {"cu", 0x5C0A}};
const Territory kChinese[] = {{"cn", 0x0804}, {"tw", 0x0404}, {"hk", 0x0C04}, {"sg", 0x1004}, {"mo", 0x1404}};

// The codes are compared exactly, so `territory` must already be in lower case; an unknown or
// empty one gives `dflt`.
std::uint16_t Lookup(const Territory* table, std::size_t n, const std::string& territory, std::uint16_t dflt) {
  for (std::size_t i = 0; i < n; ++i)
    if (territory == table[i].code) return table[i].langid;
  return dflt;
}

}  // namespace

int LanguageIndexForLangId(std::uint16_t langid) {
  switch (langid) {
    case 0x0804: return kLangSimpleChinese;
    case 0x0404: return kLangTraditionalChinese;
    case 0x0415: return kLangPolish;
    case 0x0419: return kLangRussian;
    case 0x080A: case 0x0C0A: case 0x100A: case 0x140A: case 0x180A: case 0x1C0A: case 0x200A:
    case 0x240A: case 0x280A: case 0x2C0A: case 0x300A: case 0x340A: case 0x380A: case 0x3C0A:
    case 0x400A: case 0x440A: case 0x480A: case 0x4C0A: case 0x500A:
      return kLangSpanish;
    default: return kLangEnglish;
  }
}

std::uint16_t LangIdFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view s = locale.substr(0, locale.find_first_of(".@"));
  // "es_MX.UTF-8" is cut to "es_MX", then split into "es" and "mx", which gives 0x080A; "es" alone
  // gives 0x0C0A.
  const auto sep = s.find_first_of("_-");
  const std::string lang = Lower(s.substr(0, sep));
  const std::string territory = sep == std::string_view::npos ? std::string() : Lower(s.substr(sep + 1));
  if (lang == "zh") return Lookup(kChinese, std::size(kChinese), territory, 0x0804);
  if (lang == "es") return Lookup(kSpanish, std::size(kSpanish), territory, 0x0C0A);
  if (lang == "pl") return 0x0415;
  if (lang == "ru") return 0x0419;
  // Any other language, "C" and "POSIX" included, ends here and becomes the English index.
  return 0x0409;
}

int LanguageIndexFromEnvironment() {
  // A variable that is set but empty counts as not set, here and below.
  if (const char* o = std::getenv("PALOMER_LANGUAGE"); o && *o) {
    const std::string v(o);
    // One to three digits are taken as the index itself, without a range check here; "1234" is
    // read as a locale name instead.
    if (v.find_first_not_of("0123456789") == std::string::npos && v.size() < 4) return std::atoi(o);
    return LanguageIndexForLangId(LangIdFromLocale(v));
  }
  // The first one with a value decides, even when its language is not known and gives English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v && *v) return LanguageIndexForLangId(LangIdFromLocale(v));
  }
  return kLangEnglish;
}

const char* LanguageFileName(int index) {
  switch (index) {
    case kLangSimpleChinese: return "SimpleChinese.ini";
    case kLangTraditionalChinese: return "TraditionalChinese.ini";
    case kLangRussian: return "Russian.ini";
    default: return "English.ini";
  }
}

// The two parts are joined as they are, so `program_folder` must end with its separator.
LangTexts::LangTexts(std::string program_folder, int index)
    : path_(std::move(program_folder) + LanguageFileName(index)), index_(index) {}

std::string LangTexts::Get(std::string_view key) const {
  // The file is read once, even when several threads ask first at the same time; later changes to
  // it are not seen.
  std::call_once(loaded_, [this] { file_ = platform::ini::IniFile::Load(path_); });
  const auto v = file_->Get("Path", key);
  // A missing key gives an empty text, the same as a key with an empty value.
  if (!v) return std::string();
  return v->substr(0, platform::ini::Utf8CutLength(*v, kTextBuffer - 1));
}

std::string FillFormat(std::string_view format, std::initializer_list<FormatArg> args) {
  return FillFormat(format, std::vector<FormatArg>(args));
}

std::string FillFormat(std::string_view f, const std::vector<FormatArg>& args) {
  std::string out;
  auto next = args.begin();
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    std::size_t j = i + 1;
    std::string flags;
    while (j < f.size() && std::string_view("-+ #0").find(f[j]) != std::string_view::npos) flags += f[j++];
    int width = 0;
    // The caps at 256 for width and precision keep a formatted number within the 600-byte buffer
    // below.
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
      width = std::min(width * 10 + (f[j++] - '0'), 256);
    int precision = -1;
    if (j < f.size() && f[j] == '.') {
      precision = 0;
      ++j;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
        precision = std::min(precision * 10 + (f[j++] - '0'), 256);
    }
    while (j < f.size() && std::string_view("hlLqjzt").find(f[j]) != std::string_view::npos) ++j;
    // Length letters were passed over, since a number is always printed as long long. In "50%)"
    // the lone "%" is kept and reading goes on at ")".
    if (j >= f.size() || !std::isalpha(static_cast<unsigned char>(f[j]))) {
      out.append(f.substr(i, j - i));  // not a conversion: keep the text
      i = j;
      continue;
    }
    const char conv = f[j];
    i = j + 1;
    // A conversion with no argument left writes nothing; `i` is already behind it, so the loop
    // goes on.
    if (next == args.end()) continue;
    const FormatArg& arg = *next++;
    // Uses up its argument but never reaches snprintf, where it would write to memory.
    if (conv == 'n') continue;
    std::string spec(1, '%');
    spec.append(flags);
    if (width) spec.append(std::to_string(width));
    if (precision >= 0) spec.append(1, '.').append(std::to_string(precision));
    std::vector<char> buf(600);
    if (const auto* n = std::get_if<long long>(&arg)) {
      // A letter that does not suit an integer becomes 'd', so "%s" with the number 5 gives "5".
      char kind = std::string_view("diouxXc").find(conv) != std::string_view::npos ? conv : 'd';
      if (kind == 'c') {
        std::snprintf(buf.data(), buf.size(), spec.append(1, 'c').c_str(), static_cast<int>(*n & 0xFF));
      } else if (kind == 'd' || kind == 'i') {
        std::snprintf(buf.data(), buf.size(), spec.append("lld").c_str(), *n);
      } else {
        // Printed as unsigned, so -1 with "%x" gives sixteen f's.
        std::snprintf(buf.data(), buf.size(), spec.append("ll").append(1, kind).c_str(), static_cast<unsigned long long>(*n));
      }
      out += buf.data();
    } else {
      const std::string& s = std::get<std::string>(arg);
      // Precision and width count bytes, not characters. "%5s" with "ab" puts three spaces before
      // it, "%-5s" three after; the conversion letter is not looked at for a string.
      std::string text = precision >= 0 ? s.substr(0, platform::ini::Utf8CutLength(s, precision)) : s;
      if (static_cast<int>(text.size()) < width) {
        const std::string pad(width - text.size(), ' ');
        text = flags.find('-') != std::string::npos ? text + pad : pad + text;
      }
      out += text;
    }
  }
  return out;
}

}  // namespace palomer
