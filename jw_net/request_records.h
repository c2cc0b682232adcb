// The request records of the data operations, written field by field into
// the bytes that travel as a command's payload (little-endian words).
#pragma once

#include <array>
#include <cstdint>

#include "jw_net.h"

namespace jwnet {

inline constexpr std::size_t kCalendarRequestSize = 7;
inline constexpr std::size_t kTimeSpanSize = 24;
inline constexpr std::size_t kClipRequestSize = 144;
inline constexpr std::size_t kSnapRequestSize = 12;
inline constexpr std::size_t kLogRequestSize = 36;
inline constexpr std::size_t kPtzCommandSize = 16;
inline constexpr std::size_t kClearLogSize = 8;
inline constexpr std::size_t kFileInfoSize = 176;
// Replies of the data operations.
inline constexpr std::size_t kTransferReplySize = 16;  // playback and clip download
inline constexpr std::size_t kSnapReplySize = 12;

std::array<unsigned char, kCalendarRequestSize> CalendarRequestBytes(const JW_NET_CALENDAR_REQ_S& r);
std::array<unsigned char, kTimeSpanSize> TimeSpanBytes(const JW_NET_TIME_SPAN_S& span);
std::array<unsigned char, kClipRequestSize> ClipRequestBytes(const JW_NET_CLIP_REQ_S& r);
std::array<unsigned char, kSnapRequestSize> SnapRequestBytes(const JW_NET_SNAP_REQ_S& r);
// PTZ command: 16, channel, value, value.
std::array<unsigned char, kPtzCommandSize> PtzCommandBytes(int channel, int value);
std::array<unsigned char, kClearLogSize> ClearLogBytes(int first, int second);

// The record count of a reply payload that starts with a 32-bit count
// followed by records of record_size bytes: the device's count, never
// negative and never more records than the payload holds.
int RecordCount(const unsigned char* payload, std::size_t size, std::size_t record_size);

}  // namespace jwnet
