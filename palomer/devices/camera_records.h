// What the camera session reads in the bytes a camera sends: the kind and
// channel count in its device information, the rights in the login's user
// record, whether a stream message's text reports an alarm and which
// channel the text names. No library
// calls: the parsers stand alone (and are fuzzed alone).
#pragma once

#include <cstddef>
#include <cstdint>

namespace palomer::devices {

constexpr std::size_t kCameraDeviceInfoSize = 372;
constexpr std::size_t kCameraUserRecordSize = 151;
constexpr std::uint32_t kCameraKindCamera = 0x0501961B;
constexpr std::uint32_t kCameraKindNvr = 0x0501961C;

// The device information's channel count (32-bit at byte 368); -1 when
// fewer than 372 bytes arrived.
std::int32_t CameraChannelCountOf(const unsigned char* info, std::size_t size);
// The kind by the subtype code (decimal text at byte 36): 0x16180009 an
// NVR, 0x16180004 an NVR with 2..16 channels, anything else a camera.
std::uint32_t CameraKindOf(const unsigned char* info, std::int32_t channel_count);
// Rights 0x10, 0x20, 0x40, 0x80, 0x100 for the bytes 74 to 78 that are 1;
// 0 without a record.
std::uint32_t CameraRightsOf(const unsigned char* user_record);
// The stream messages that carry a camera's alarm texts: a motion alarm
// and an alarm input (sensor).
constexpr int kCameraMotionMessage = 4;
constexpr int kCameraInputMessage = 8;
// Whether a stream message of `type` (a motion or an alarm input message)
// is whole in the camera's alarm format, all `length` bytes of it but for
// trailing zero bytes: the channel's decimal number (one to three digits),
// '-', the alarm's name (letters, digits or '_', at most 32), '|' and its
// state (the same, at most 16), nothing before or after ("3-INPUT|on",
// "1-MOTION|off"). Anything else (cut, garbled, another message type,
// stream bytes that happen to hold a '-' and a '|') is not an alarm.
bool IsAlarmText(int type, const char* text, int length);
// The channel (1-based) a stream message's text names: the decimal number
// it begins with, up to its first '-' ("3-INPUT|on" names channel 3). 0
// when the text names none: no digits there, something else before the
// '-', no '-', or a number outside 1..`channel_count`.
int AlarmTextChannel(const char* text, int length, int channel_count);

}  // namespace palomer::devices
