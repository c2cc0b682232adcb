/*
 * Builds the folder and file names for recordings and snapshots as plain text, without touching
 * the disk. Both folder builders join the normalised root, "IP_", the cleaned address and a
 * formatted tail. Channel indices come in 0-based and appear in the names 1-based.
 */
#include "devices/device_paths.h"

#include <cstdio>

#include "recording_files/recording_path.h"

namespace palomer::devices {

std::string SafePathComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  // Starts true so that an empty text, which skips the loop, also gets the underscore.
  bool only_dots = true;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                      c == '-' || c == '_' || c == ':';
    out.push_back(keep ? ch : '_');
    if (c != '.') only_dots = false;
  }
  if (only_dots) out.insert(out.begin(), '_');
  return out;
}

std::string WithTrailingSlash(const std::string& root) {
  std::string out = root;
  for (char& c : out)
    if (c == '\\') c = '/';
  if (!out.empty() && out.back() != '/') out.push_back('/');
  return out;
}

std::string RecordFolder(const std::string& root, const std::string& address, const std::tm& t, int channel) {
  char tail[64];
  // tm_year counts from 1900 and tm_mon from 0, so tm_year 124, tm_mon 0 and channel 0 give
  // "/202401/ch01/".
  std::snprintf(tail, sizeof tail, "/%04d%02d/ch%02d/", t.tm_year + 1900, t.tm_mon + 1, channel + 1);
  return WithTrailingSlash(root) + "IP_" + SafePathComponent(address) + tail;
}

std::string RecordFileName(int channel, const std::tm& local_time) {
  return palomer::recording_files::RecordFileName(channel + 1, local_time);
}

std::string SnapshotFolder(const std::string& root, const std::string& address, int channel) {
  char tail[32];
  std::snprintf(tail, sizeof tail, "/ch_%02d/", channel + 1);
  return WithTrailingSlash(root) + "IP_" + SafePathComponent(address) + tail;
}

std::string SnapshotFileName(const std::tm& t) {
  char name[64];
  std::snprintf(name, sizeof name, "%4d%02d%02d%02d%02d%02d.bmp", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local object, not the static buffer that localtime shares between
  // threads.
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace palomer::devices
