// What the playback window reads in the recordings a device lists, and the
// small rules it applies to them, without any GUI toolkit: one row per
// search record of either library (copied at once, since the next search
// overwrites the library's), channels from masks, the texts of a row, the
// date in a recording's name, the local file names a device name may give,
// the search filters and the per mille arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording_files/download_names.h"

namespace palomer::playback {

inline constexpr std::size_t kDvrRecordSize = 148;
inline constexpr std::size_t kCameraRecordSize = 176;
inline constexpr std::size_t kNameField = 128;

struct ClockTime {
  std::uint8_t hour = 0, minute = 0, second = 0;
  int Seconds() const { return hour * 3600 + minute * 60 + second; }
  bool Valid() const { return hour < 24 && minute < 60 && second < 60; }
};

// One recording as listed by a device.
struct RecordingRow {
  std::uint32_t size = 0;
  std::uint32_t record_type = 0;
  std::uint32_t channel_mask = 0;
  std::string name;   // up to the first zero byte of the 128-byte field
  bool name_terminated = true;  // false: the 128 bytes held no zero
  ClockTime start, end;
};

// A 148-byte record of the device network library: 0 size, 4 type, 8 mask,
// 12 name, 140..145 start and end hour, minute, second.
RecordingRow RowFromDvrRecord(const unsigned char* record);
// A 176-byte record of the camera network library: 0 size, 8 type, 12 mask,
// 16 name, 144..164 the six times as 32-bit words (their low bytes kept).
RecordingRow RowFromCameraRecord(const unsigned char* record);

// 1 + the index of the lowest set bit among bits 0-15; -1 when none is set.
int ChannelFromMask(std::uint32_t mask);
// The 0-based channel index of a row; -1 when no bit 0-15 is set.
inline int ChannelIndexOf(const RecordingRow& row) {
  const int c = ChannelFromMask(row.channel_mask);
  return c < 0 ? -1 : c - 1;
}

// "hh:mm:ss-hh:mm:ss".
std::string TimeText(const RecordingRow& row);
// The channel column: the channel number, "-" without a channel.
std::string ChannelText(const RecordingRow& row);

// The row icon: type 0 picture 2, type 1 picture 0, others picture 1; the
// playing row picture 3.
inline constexpr int kPlayingIcon = 3;
int RowIcon(std::uint32_t record_type);

// Overlap trim before row `index` plays: the nearest earlier row of the same
// channel mask that ends after this one starts moves this one's start to its
// end. Only that nearest earlier row is looked at. True when the start moved.
bool TrimOverlap(std::vector<RecordingRow>& rows, std::size_t index);

struct Date {
  int year = 0, month = 0, day = 0;  // four-digit year, 1-12, 1-31
  bool operator==(const Date&) const = default;
};
bool IsValidDate(const Date& d);
// The date at characters 17-18, 19-20 and 21-22 of a recording's name (year
// + 2000, month, day); `fallback` when the name is shorter, those characters
// are not digits or they give no valid date.
Date DateFromName(const std::string& name, const Date& fallback);

// The local file name a device name gives: its last component (after the
// last '/' or '\'). Nothing for an unterminated name, an empty or "." or ".."
// component, a component with control bytes, or one longer than 127 bytes.
std::optional<std::string> LocalNameOf(const RecordingRow& row);
// The download's file name: a trailing ".264" becomes ".avi", else ".avi"
// is appended.
std::string DownloadFileName(const std::string& local_name);
// The name a download that did not complete is kept under
// (recording_files/download_names.h).
using recording_files::PartialFileName;

// Search filters. Channel choice k of the channel list (the last choice or
// none: all channels) and type choice t.
std::uint32_t ChannelMaskForChoice(int choice, int channel_count);
// Device network library: all 1, common 2, motion 3, alarm input 4.
std::uint32_t DvrSearchType(int choice);
// Camera network library: all 3, common 1, motion and alarm input 2.
std::uint32_t CameraSearchType(int choice);

// part x 1000 / whole in 64 bits, truncated; 0 when whole is 0; at most 1000.
int PerMille(std::uint64_t part, std::uint64_t whole);
// whole x per_mille / 1000 in 64 bits.
std::uint64_t BytesAtPerMille(std::uint64_t whole, int per_mille);

// "x/N" for negative rates, "Nx" otherwise (1x at 0, 16x at 4, x/16 at -4).
std::string RateText(int rate);

}  // namespace palomer::playback
