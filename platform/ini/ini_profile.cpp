/*
 * Serves each call by loading the file again, so no state is kept between calls and a change on
 * disk shows at the next one. Reads pass from IniFile through CopyCut or CopyList into the
 * caller's buffer. A write loads, edits and saves the whole file, so writers of the same file must
 * take turns.
 */
#include "ini/ini_profile.h"

#include <cstring>

#include "ini/ini_file.h"
#include "ini/text_codec.h"

namespace platform::ini {

std::size_t CopyCut(const std::string& text, char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return 0;
  // One byte is reserved for the NUL. Two letters and a three-byte character in a buffer of 5 give
  // 2, as the character would need bytes 2 to 4.
  const std::size_t n = Utf8CutLength(text, size - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return n;
}

namespace {

// Copies names as a list of NUL-terminated strings ending in an extra NUL,
// as far as they fit in the buffer.
std::size_t CopyList(const std::vector<std::string>& names, char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  for (const auto& name : names) {
    if (pos + 1 >= size - 1) break;
    // With size 8, "ab" and "cde" fill the buffer exactly and 7 is returned; with size 7 the
    // second name is cut to "cd" and the result is 6.
    const std::size_t room = size - 1 - pos - 1;  // keep the list's final NUL
    const std::size_t n = Utf8CutLength(name, room);
    std::memcpy(buf + pos, name.data(), n);
    pos += n;
    buf[pos++] = '\0';
    if (n < name.size()) break;
  }
  buf[pos] = '\0';
  // An empty list still ends in two NULs; the size is at least 2 here.
  if (pos == 0) buf[1] = '\0';
  return pos;  // every byte before the list's final NUL
}

}  // namespace

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                    std::size_t size, const std::string& file) {
  const IniFile ini = IniFile::Load(file);
  // Tested before the key, so a null section lists sections whatever the key is.
  if (section == nullptr) return CopyList(ini.Sections(), buf, size);
  if (key == nullptr) return CopyList(ini.Keys(section), buf, size);
  const auto value = ini.Get(section, key);
  if (value) return CopyCut(*value, buf, size);
  // Windows trims trailing blanks of the default too.
  std::string d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return CopyCut(d, buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& file) {
  if (section == nullptr || key == nullptr) return def;
  const auto value = IniFile::Load(file).Get(section, key);
  if (!value) return def;
  const std::string& v = *value;
  std::size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Capping at each digit keeps n from overflowing on long input. The result is then reduced to
    // 32 bits, so 4294967295 comes out as -1.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
  }
  return static_cast<int>(static_cast<unsigned>(neg ? -n : n));
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file, unsigned mode) {
  if (section == nullptr) return false;
  IniFile ini = IniFile::Load(file);
  if (key == nullptr)
    ini.RemoveSection(section);
  else if (value == nullptr)
    ini.RemoveKey(section, key);
  else
    ini.Set(section, key, value);
  // Saves even when a removal found nothing to remove.
  return ini.Save(file, mode);
}

}  // namespace platform::ini
