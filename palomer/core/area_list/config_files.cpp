#include "core/area_list/config_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base_services/le_bytes.h"

namespace palomer {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The number of characters of valid UTF-8 text; -1 when it is not.
long Utf8Characters(std::string_view s) {
  long count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return -1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
    i += n;
  }
  return count;
}

// Removes the temporary files that saves of the saved configurations cut
// short left in the folder of `group_list` (a configuration's first save
// comes before its entry in the list, so the folder is read, not the list).
void RemoveCutShortConfigSaves(const std::string& group_list) {
  const std::string::size_type slash = group_list.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : group_list.substr(0, slash + 1);
  const std::string suffix = platform::files::TemporaryNameOf(ConfigFileOf(""));
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string entry = name.substr(0, name.size() - suffix.size());
    if (IsAcceptedConfigName(entry))
      platform::files::RemoveLeftTemporary((it->path().parent_path() / ConfigFileOf(entry)).string());
  }
}

}  // namespace

std::string ConfigNameOf(std::string_view entered) {
  if (entered.size() >= 4 && EqualsIgnoringCase(entered.substr(entered.size() - 4), ".dat"))
    entered.remove_suffix(4);
  return std::string(entered);
}

bool IsAcceptedConfigName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() >= kFileInfoNameSize) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  const long chars = Utf8Characters(name);
  if (chars < 0 || chars > static_cast<long>(kConfigNameMaxChars)) return false;
  for (const char* own : {"list", "config", "grouplist", "Alarm", "MapDB"})
    if (EqualsIgnoringCase(name, own)) return false;
  return true;
}

std::string ConfigFileOf(std::string_view name) { return std::string(name) + ".dat"; }

std::vector<_FileInfo> ParseGroupList(std::string_view bytes, bool* whole) {
  std::vector<_FileInfo> entries;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool all = bytes.size() % kFileInfoSize == 0;
  for (std::size_t at = 0; bytes.size() - at >= kFileInfoSize; at += kFileInfoSize) {
    _FileInfo e;
    e.row = static_cast<std::int32_t>(le::Get32(data + at));
    const char* field = bytes.data() + at + 4;
    e.name.assign(field, strnlen(field, kFileInfoNameSize));
    if (IsAcceptedConfigName(e.name))
      entries.push_back(std::move(e));
    else
      all = false;
  }
  if (whole) *whole = all;
  return entries;
}

std::string SerializeGroupList(const std::vector<_FileInfo>& entries) {
  std::string out(entries.size() * kFileInfoSize, '\0');
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    unsigned char* r = data + i * kFileInfoSize;
    le::Put32(r, static_cast<std::uint32_t>(entries[i].row));
    std::memcpy(r + 4, entries[i].name.data(), std::min(entries[i].name.size(), kFileInfoNameSize - 1));
  }
  return out;
}

std::vector<_FileInfo> LoadGroupList(StateFileRegistry& files, const std::string& path, StateFileCheck* check) {
  RemoveCutShortConfigSaves(path);
  std::vector<_FileInfo> entries;
  const StateFileCheck read = files.Read(
      path,
      [&entries](std::string_view bytes) {
        bool whole = false;
        entries = ParseGroupList(bytes, &whole);
        return whole;
      },
      std::time(nullptr));
  if (check) *check = read;
  return entries;
}

bool SaveGroupList(StateFileRegistry& files, const std::string& path, const std::vector<_FileInfo>& entries,
                   std::string* error, const platform::files::ReplaceTurn* turn) {
  const auto reads_whole = [](std::string_view bytes) {
    bool whole = false;
    ParseGroupList(bytes, &whole);
    return whole;
  };
  return files.SaveKeepingLastGood(path, SerializeGroupList(entries), 0644,
                                   platform::files::ModePolicy::kKeepExisting, reads_whole, error, turn);
}

}  // namespace palomer
