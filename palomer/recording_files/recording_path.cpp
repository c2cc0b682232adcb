/*
 * Builds and recognises the dated names of recordings, and picks a free name for the file that
 * takes over from another. Both forms of RecordFileName end in one formatter, so a name made from
 * a channel number and one made from digits cut out of an older name come out alike.
 * ContinuationPath asks IsRecordFileName which rule the old name follows, then tries names in turn
 * against the disk until one is free; it creates nothing itself.
 */
#include "recording_files/recording_path.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace palomer::recording_files {
namespace {

std::string FormatRecordFileName(const char* channel_digits, const std::tm& t) {
  char name[64];
  // The remainder is taken twice so that years before 2000 also land in 0 to 99: tm_year 99 gives
  // -1, then 99.
  std::snprintf(name, sizeof name, "ch%s-%02d%02d%02d-%02d%02d%02d.avi", channel_digits,
                ((t.tm_year + 1900 - 2000) % 100 + 100) % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
  return name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool Digits(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool EndsWithAvi(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".avi";
}

std::string RecordFileName(const std::string& channel_digits, std::time_t t) {
  struct tm tm_local {};
  localtime_r(&t, &tm_local);
  return FormatRecordFileName(channel_digits.c_str(), tm_local);
}

}  // namespace

// "ch" + 14 digits + "-" + 6 digits + "-" + 6 digits, then "-" + 1 to 3
// digits or nothing, then ".avi"
bool IsRecordFileName(const std::string& name) {
  // 2 + 14 + 1 + 6 + 1 + 6 + 4 characters.
  constexpr size_t kPlain = 34;
  if (name.size() < kPlain || name.size() > kPlain + 4) return false;
  if (!(name.compare(0, 2, "ch") == 0 && Digits(name, 2, 14) && name[16] == '-' && Digits(name, 17, 6) &&
        name[23] == '-' && Digits(name, 24, 6) && name.compare(name.size() - 4, 4, ".avi") == 0))
    return false;
  if (name.size() == kPlain) return true;
  // A length of 35 would be a dash without digits; 36 to 38 leave 1 to 3 digits from position 31.
  return name.size() >= kPlain + 2 && name[30] == '-' && Digits(name, 31, name.size() - kPlain - 1);
}

std::string SuffixedPath(const std::string& path, int n) {
  const std::string suffix = "-" + std::to_string(n);
  if (!EndsWithAvi(path)) return path + suffix;
  return path.substr(0, path.size() - 4) + suffix + path.substr(path.size() - 4);
}

std::string RecordFileName(int channel_number, const std::tm& local_time) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%014d", channel_number);
  return FormatRecordFileName(digits, local_time);
}

std::string ContinuationPath(const std::string& first_path, int part, std::time_t now) {
  const size_t slash = first_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : first_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? first_path : first_path.substr(slash + 1);
  if (IsRecordFileName(name)) {
    const std::string channel = name.substr(2, 14);
    // The old path is ruled out by name as well, so it is not handed back even when no such file
    // is on the disk.
    for (std::time_t t = now;; ++t) {
      const std::string candidate = folder + RecordFileName(channel, t);
      if (candidate != first_path && !Exists(candidate)) return candidate;
    }
  }
  std::string stem = name;
  if (stem.size() > 4 && EndsWithAvi(stem)) stem.resize(stem.size() - 4);
  // For "a.avi" and part 3 this tries "a-3.avi", then "a-4.avi"; a part below 2 starts at 2.
  for (int k = part < 2 ? 2 : part;; ++k) {
    const std::string candidate = folder + stem + "-" + std::to_string(k) + ".avi";
    if (!Exists(candidate)) return candidate;
  }
}

}  // namespace palomer::recording_files
