/*
 * Decides from the text of a relative path alone, without touching the disk, whether it names a
 * recording. The path is cut at each slash, and its parts are tested from the device folder
 * inwards, the file name last.
 */
#include "core/recycling/recording_name.h"

#include "recording_files/recording_path.h"

#include <cctype>
#include <string>
#include <vector>

namespace palomer {
namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Empty parts are kept: "a//b" gives three parts and an empty string gives one, so a doubled slash
// adds to the count.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '/') {
      parts.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  return parts;
}

}  // namespace

bool IsRecordingPath(std::string_view relative) {
  const std::vector<std::string_view> parts = Split(relative);
  if (parts.size() != 4) return false;
  const std::string_view device = parts[0], month = parts[1], channel = parts[2], file = parts[3];
  if (device.size() <= 3 || device.substr(0, 3) != "IP_" || device == "IP_." || device == "IP_..") return false;
  // Only digits are asked for, not a real month: "202399" passes.
  if (month.size() != 6 || !Digits(month, 0, 6)) return false;
  if (channel.size() != 4 || channel.substr(0, 2) != "ch" || !Digits(channel, 2, 2)) return false;
  return recording_files::IsRecordFileName(std::string(file));
}

}  // namespace palomer
