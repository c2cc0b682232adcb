// Alarms as the devices report them, turned into what the program shows:
// the 88-byte alarm record of a DVR or NVR (one flag byte per channel for
// motion and one for the alarm inputs), the alarm kinds a camera reports on
// its live stream, the rows of the alarm list one alarm gives, and the time
// text of a row. Nothing here knows a window or a thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace palomer {

// The DVR alarm record: byte 16 + c is 1 while channel c has a motion
// alarm, byte 32 + c while channel c has an alarm-input (sensor) alarm.
inline constexpr int kDvrAlarmRecordSize = 88;
inline constexpr int kDvrAlarmMotionOffset = 16;
inline constexpr int kDvrAlarmSensorOffset = 32;
inline constexpr int kDvrAlarmChannels = 16;
static_assert(kDvrAlarmSensorOffset + kDvrAlarmChannels <= kDvrAlarmRecordSize,
              "the flag bytes lie inside the record");

// Bit c set: channel c (0-based) is alarmed.
struct DvrAlarmFlags {
  std::uint16_t motion = 0;
  std::uint16_t sensor = 0;
  bool Motion(int channel) const { return channel >= 0 && channel < 16 && (motion >> channel) & 1u; }
  bool Sensor(int channel) const { return channel >= 0 && channel < 16 && (sensor >> channel) & 1u; }
};

// Reads the flag bytes of a record. Only a byte of value 1 counts. Nothing
// for a null record or a length other than the record's size.
std::optional<DvrAlarmFlags> ParseDvrAlarmRecord(const void* record, int length);

// Kinds of alarm rows.
enum class AlarmKind { kMotion, kSensor };
// The language key of a kind ("IDS_MOVINGALARM", "IDS_SENSORALARM").
const char* AlarmKindKey(AlarmKind kind);

// Alarm kinds a camera reports.
inline constexpr int kCameraMotionAlarm = 4;
inline constexpr int kCameraSensorAlarm = 8;

// One row of the alarm list and whether the pop-up announces it.
struct AlarmRow {
  int channel = 0;  // 1-based
  AlarmKind kind = AlarmKind::kMotion;
  bool popup = false;
};

// The rows of a DVR record, channel by channel: the sensor row first, then
// the motion row; only motion rows pop up.
std::vector<AlarmRow> DvrAlarmRows(const DvrAlarmFlags& flags);
// The row of a camera alarm (channel 1-based); none for a kind other than
// motion or sensor, or a channel below 1. Both kinds pop up.
std::vector<AlarmRow> CameraAlarmRows(int kind, int channel);

// "%d-%d-%d %d:%d:%d": year, month, day, hour, minute, second, no padding.
std::string FormatAlarmTime(const std::tm& local);

}  // namespace palomer
