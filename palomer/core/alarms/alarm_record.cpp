#include "core/alarms/alarm_record.h"

#include <cstdio>

namespace palomer {

std::optional<DvrAlarmFlags> ParseDvrAlarmRecord(const void* record, int length) {
  if (record == nullptr || length != kDvrAlarmRecordSize) return std::nullopt;
  const auto* bytes = static_cast<const unsigned char*>(record);
  DvrAlarmFlags flags;
  for (int c = 0; c < kDvrAlarmChannels; ++c) {
    if (bytes[kDvrAlarmMotionOffset + c] == 1) flags.motion = static_cast<std::uint16_t>(flags.motion | (1u << c));
    if (bytes[kDvrAlarmSensorOffset + c] == 1) flags.sensor = static_cast<std::uint16_t>(flags.sensor | (1u << c));
  }
  return flags;
}

const char* AlarmKindKey(AlarmKind kind) {
  return kind == AlarmKind::kSensor ? "IDS_SENSORALARM" : "IDS_MOVINGALARM";
}

std::vector<AlarmRow> DvrAlarmRows(const DvrAlarmFlags& flags) {
  std::vector<AlarmRow> rows;
  for (int c = 0; c < kDvrAlarmChannels; ++c) {
    if (flags.Sensor(c)) rows.push_back({c + 1, AlarmKind::kSensor, false});
    if (flags.Motion(c)) rows.push_back({c + 1, AlarmKind::kMotion, true});
  }
  return rows;
}

std::vector<AlarmRow> CameraAlarmRows(int kind, int channel) {
  if (channel < 1) return {};
  if (kind == kCameraSensorAlarm) return {{channel, AlarmKind::kSensor, true}};
  if (kind == kCameraMotionAlarm) return {{channel, AlarmKind::kMotion, true}};
  return {};
}

std::string FormatAlarmTime(const std::tm& local) {
  char text[80];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace palomer
