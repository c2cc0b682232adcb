/*
 * Turns the public request structures into command payloads and counts the records in a reply. The
 * assertions pin the structure layouts at compile time. Each builder starts from a zeroed array of
 * fixed size and writes every field at an explicit offset, with words in little-endian order
 * whatever the host uses. RecordCount serves the way back, where the count sent by the device is
 * checked against the bytes received.
 */
#include "request_records.h"

#include <cstddef>
#include <cstring>

#include "command_header.h"

namespace jwnet {

// The public records have the sizes and offsets the device and the callers rely on.
static_assert(sizeof(JW_NET_MEDIA_INFO_S) == 28);
static_assert(sizeof(JW_NET_TIME_S) == 7);
static_assert(sizeof(JW_NET_CALENDAR_REQ_S) == kCalendarRequestSize);
static_assert(sizeof(JW_NET_TIME_SPAN_S) == kTimeSpanSize);
static_assert(offsetof(JW_NET_TIME_SPAN_S, start) == 4 && offsetof(JW_NET_TIME_SPAN_S, end) == 11 &&
              offsetof(JW_NET_TIME_SPAN_S, reserved) == 18 && offsetof(JW_NET_TIME_SPAN_S, type) == 20);
// The file search hands out received bytes as an array of this structure, so a changed size or
// offset would misread every record.
static_assert(sizeof(JW_NET_FILE_INFO_S) == kFileInfoSize);
static_assert(
    offsetof(JW_NET_FILE_INFO_S, record_type) == 8 && offsetof(JW_NET_FILE_INFO_S, channel_mask) == 12 &&
    offsetof(JW_NET_FILE_INFO_S, file_name) == 16 && offsetof(JW_NET_FILE_INFO_S, start_hour) == 144 &&
    offsetof(JW_NET_FILE_INFO_S, start_minute) == 148 && offsetof(JW_NET_FILE_INFO_S, start_second) == 152 &&
    offsetof(JW_NET_FILE_INFO_S, end_hour) == 156 && offsetof(JW_NET_FILE_INFO_S, end_minute) == 160 &&
    offsetof(JW_NET_FILE_INFO_S, end_second) == 164 && offsetof(JW_NET_FILE_INFO_S, extra) == 168);
static_assert(sizeof(JW_NET_CLIP_REQ_S) == kClipRequestSize);
static_assert(sizeof(JW_NET_SNAP_REQ_S) == kSnapRequestSize);
static_assert(sizeof(JW_NET_LOG_REQ_S) == kLogRequestSize);

namespace {

// Writes exactly 7 bytes; the reserved byte sits between the day and the hour.
void PutTime(unsigned char* p, const JW_NET_TIME_S& t) {
  p[0] = t.year;
  p[1] = t.month;
  p[2] = t.day;
  p[3] = t.reserved;
  p[4] = t.hour;
  p[5] = t.minute;
  p[6] = t.second;
}

}  // namespace

std::array<unsigned char, kCalendarRequestSize> CalendarRequestBytes(const JW_NET_CALENDAR_REQ_S& r) {
  std::array<unsigned char, kCalendarRequestSize> b{};
  b[0] = r.year;
  b[1] = r.month;
  std::memcpy(b.data() + 2, r.reserved, sizeof r.reserved);
  return b;
}

// The fields fill the payload without gaps: channel at 0, start at 4, end at 11, two reserved
// bytes at 18 and type at 20, which makes 24.
std::array<unsigned char, kTimeSpanSize> TimeSpanBytes(const JW_NET_TIME_SPAN_S& span) {
  std::array<unsigned char, kTimeSpanSize> b{};
  WriteLe32(b.data(), span.channel);
  PutTime(b.data() + 4, span.start);
  PutTime(b.data() + 11, span.end);
  b[18] = span.reserved[0];
  b[19] = span.reserved[1];
  WriteLe32(b.data() + 20, span.type);
  return b;
}

std::array<unsigned char, kClipRequestSize> ClipRequestBytes(const JW_NET_CLIP_REQ_S& r) {
  std::array<unsigned char, kClipRequestSize> b{};
  // The name field is copied whole, including what follows its terminator; no terminator is added.
  std::memcpy(b.data(), r.file_name, sizeof r.file_name);
  // The four words land at 128, 132, 136 and 140 and end at the record's 144 bytes.
  for (int i = 0; i < 4; ++i) WriteLe32(b.data() + 128 + 4 * i, r.reserved[i]);
  return b;
}

std::array<unsigned char, kSnapRequestSize> SnapRequestBytes(const JW_NET_SNAP_REQ_S& r) {
  std::array<unsigned char, kSnapRequestSize> b{};
  for (int i = 0; i < 3; ++i) WriteLe32(b.data() + 4 * i, r.words[i]);
  return b;
}

std::array<unsigned char, kPtzCommandSize> PtzCommandBytes(int channel, int value) {
  std::array<unsigned char, kPtzCommandSize> b{};
  // The payload begins with its own size, and the value goes out twice: channel 2 with value 5
  // gives the words 16, 2, 5, 5.
  WriteLe32(b.data(), kPtzCommandSize);
  WriteLe32(b.data() + 4, static_cast<uint32_t>(channel));
  WriteLe32(b.data() + 8, static_cast<uint32_t>(value));
  WriteLe32(b.data() + 12, static_cast<uint32_t>(value));
  return b;
}

std::array<unsigned char, kClearLogSize> ClearLogBytes(int first, int second) {
  std::array<unsigned char, kClearLogSize> b{};
  // The casts keep the bit pattern, so -1 travels as four FF bytes.
  WriteLe32(b.data(), static_cast<uint32_t>(first));
  WriteLe32(b.data() + 4, static_cast<uint32_t>(second));
  return b;
}

int RecordCount(const unsigned char* payload, std::size_t size, std::size_t record_size) {
  // Guards the subtraction and the division below: a size under 4 would wrap around to a huge
  // number.
  if (size < 4 || record_size == 0) return 0;
  // Read as signed, so a count word of FFFFFFFF becomes -1 and yields 0 records.
  const auto announced = static_cast<int32_t>(ReadLe32(payload));
  // Rounds down, which leaves out a record cut off at the end. With 360 bytes and 176-byte
  // records, 356 / 176 holds 2: an announced 5 gives 2, an announced 1 gives 1.
  const std::size_t held = (size - 4) / record_size;
  if (announced <= 0) return 0;
  return static_cast<std::size_t>(announced) < held ? announced : static_cast<int>(held);
}

}  // namespace jwnet
