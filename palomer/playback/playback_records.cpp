/*
 * Turns the search records of both device libraries into RecordingRow values and derives from
 * those rows the texts, dates, file names and filters the playback window uses. The two record
 * readers take raw bytes at fixed offsets and check no length, so the caller must pass a whole
 * record; the other functions work on the copied row or on plain values. No state is kept between
 * calls. Input that gives nothing usable is answered by a value such as -1, the fallback date or
 * nullopt, which the caller has to check.
 */
#include "playback/playback_records.h"

#include <cstdio>
#include <cstring>

namespace palomer::playback {
namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void ReadName(const unsigned char* field, RecordingRow& row) {
  const void* zero = std::memchr(field, 0, kNameField);
  // Without a zero the whole field becomes the name, and the cleared flag makes LocalNameOf refuse
  // it later.
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field) : kNameField;
  row.name.assign(reinterpret_cast<const char*>(field), n);
  row.name_terminated = zero != nullptr;
}

// The caller guarantees that at + 1 is inside the string; -1 cannot be mistaken for a value, since
// digits give 0 to 99.
int TwoDigits(const std::string& s, std::size_t at) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

RecordingRow RowFromDvrRecord(const unsigned char* r) {
  RecordingRow row;
  row.size = Le32(r);
  row.record_type = Le32(r + 4);
  row.channel_mask = Le32(r + 8);
  ReadName(r + 12, row);
  row.start = {r[140], r[141], r[142]};
  row.end = {r[143], r[144], r[145]};
  return row;
}

RecordingRow RowFromCameraRecord(const unsigned char* r) {
  RecordingRow row;
  row.size = Le32(r);
  row.record_type = Le32(r + 8);
  row.channel_mask = Le32(r + 12);
  ReadName(r + 16, row);
  row.start = {r[144], r[148], r[152]};
  row.end = {r[156], r[160], r[164]};
  return row;
}

int ChannelFromMask(std::uint32_t mask) {
  for (int k = 0; k < 16; ++k)
    if (mask & (1u << k)) return k + 1;
  return -1;
}

std::string TimeText(const RecordingRow& row) {
  // %02d sets only a minimum width: six bytes of up to 255 and five separators need at most 23
  // characters, so nothing is cut.
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d-%02d:%02d:%02d", row.start.hour, row.start.minute,
                row.start.second, row.end.hour, row.end.minute, row.end.second);
  return text;
}

std::string ChannelText(const RecordingRow& row) {
  const int c = ChannelFromMask(row.channel_mask);
  return c < 0 ? std::string("-") : std::to_string(c);
}

int RowIcon(std::uint32_t record_type) {
  if (record_type == 0) return 2;
  if (record_type == 1) return 0;
  return 1;
}

bool TrimOverlap(std::vector<RecordingRow>& rows, std::size_t index) {
  if (index == 0 || index >= rows.size()) return false;
  RecordingRow& row = rows[index];
  // The test comes before the decrement, so the unsigned index runs from index - 1 down to 0
  // without wrapping.
  for (std::size_t i = index; i-- > 0;) {
    if (rows[i].channel_mask != row.channel_mask) continue;
    if (rows[i].end.Seconds() > row.start.Seconds()) {
      // A row starting at 10:04:58 after one ending at 10:05:00 (36298 against 36300 seconds) now
      // starts at 10:05:00.
      row.start = rows[i].end;
      return true;
    }
    return false;
  }
  return false;
}

bool IsValidDate(const Date& d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1900 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  // The month was checked above, before it indexes the table.
  const int days = kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
  return d.day <= days;
}

Date DateFromName(const std::string& name, const Date& fallback) {
  // The last digit read is at index 22. Characters "240229" give 29 February 2024; "230229" gives
  // the fallback.
  if (name.size() < 23) return fallback;
  const int y = TwoDigits(name, 17), m = TwoDigits(name, 19), d = TwoDigits(name, 21);
  if (y < 0 || m < 0 || d < 0) return fallback;
  const Date date{2000 + y, m, d};
  return IsValidDate(date) ? date : fallback;
}

std::optional<std::string> LocalNameOf(const RecordingRow& row) {
  if (!row.name_terminated) return std::nullopt;
  const std::size_t cut = row.name.find_last_of("/\\");
  std::string last = cut == std::string::npos ? row.name : row.name.substr(cut + 1);
  if (last.empty() || last == "." || last == ".." || last.size() > 127) return std::nullopt;
  // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not count as negative and
  // fall below 0x20.
  for (unsigned char c : last)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  return last;
}

std::string DownloadFileName(const std::string& local_name) {
  static const std::string kRaw = ".264";
  if (local_name.size() >= kRaw.size() && local_name.compare(local_name.size() - kRaw.size(), kRaw.size(), kRaw) == 0)
    return local_name.substr(0, local_name.size() - kRaw.size()) + ".avi";
  return local_name + ".avi";
}

std::uint32_t ChannelMaskForChoice(int choice, int channel_count) {
  // With four channels, choice 2 gives 0x4 and choice 4, one past the channels, gives 0xFFFF.
  if (choice < 0 || choice >= channel_count || choice >= 16) return 0xFFFF;
  return 1u << choice;
}

std::uint32_t DvrSearchType(int choice) { return choice < 0 ? 1u : static_cast<std::uint32_t>(choice) + 1u; }

std::uint32_t CameraSearchType(int choice) {
  if (choice <= 0) return 3;
  return choice == 1 ? 1u : 2u;
}

int PerMille(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  if (part >= whole) return 1000;
  // Truncation keeps 1000 for a whole that has fully arrived: 1999 of 2000 gives 999.
  return static_cast<int>(part * 1000 / whole);
}

std::uint64_t BytesAtPerMille(std::uint64_t whole, int per_mille) {
  if (per_mille <= 0) return 0;
  return whole * static_cast<std::uint64_t>(per_mille) / 1000;
}

std::string RateText(int rate) {
  char text[16];
  if (rate < 0)
    std::snprintf(text, sizeof text, "x/%d", 1 << -rate);
  else
    std::snprintf(text, sizeof text, "%dx", 1 << rate);
  return text;
}

}  // namespace palomer::playback
