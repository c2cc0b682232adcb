// The INI reader on arbitrary file bytes: every section and key read back,
// the values cut to small buffers as the profile calls do, a change and a
// second reading of what was written. The text handed out is always UTF-8,
// a cut never splits a character, and what was written reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_file.h"
#include "ini/ini_profile.h"
#include "ini/text_codec.h"

using namespace platform::ini;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Cuts `text` into buffers of a few sizes; each result is a terminated
// prefix that ends on a character boundary.
void CutEverySize(const std::string& text) {
  char buf[9];
  for (std::size_t size = 0; size <= 8; ++size) {
    std::memset(buf, 'x', sizeof buf);
    const std::size_t n = CopyCut(text, buf, size);
    if (size == 0) {
      Check(n == 0 && buf[0] == 'x');
      continue;
    }
    Check(n < size && buf[n] == '\0' && text.compare(0, n, buf, n) == 0);
    Check(IsValidUtf8(std::string_view(buf, n)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(IsValidUtf8(DecodeText(bytes)));

  IniFile ini = IniFile::Parse(bytes);
  const auto sections = ini.Sections();
  for (const auto& s : sections) {
    Check(IsValidUtf8(s));
    for (const auto& k : ini.Keys(s)) {
      const auto value = ini.Get(s, k);
      Check(value.has_value() && IsValidUtf8(*value));
      CutEverySize(*value);
    }
  }

  // A change, then what was written read again: every value the same.
  if (sections.size() > 1) ini.RemoveSection(sections.back());
  const std::string section = sections.empty() ? std::string("Fuzz") : sections.front();
  ini.Set(section, "FuzzKey", "value ; with = signs");
  const std::string written = ini.Serialize();
  const IniFile again = IniFile::Parse(written);
  for (const auto& s : ini.Sections())
    for (const auto& k : ini.Keys(s)) Check(ini.Get(s, k) == again.Get(s, k));
  Check(again.Get(section, "fuzzkey") == std::optional<std::string>("value ; with = signs"));
  return 0;
}
