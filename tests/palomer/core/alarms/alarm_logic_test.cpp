// The alarm record, the rows an alarm gives, the switch gate and the match
// of alarms against the windows of the grid.
#include <gtest/gtest.h>

#include <array>

#include "core/alarms/alarm_record.h"
#include "core/alarms/alarm_switch.h"

namespace palomer {
namespace {

std::array<unsigned char, 88> Record(std::initializer_list<int> motion, std::initializer_list<int> sensor,
                                     unsigned char filler = 0) {
  std::array<unsigned char, 88> r;
  r.fill(filler);
  for (int c = 0; c < 16; ++c) r[16 + c] = r[32 + c] = 0;
  for (int c : motion) r[16 + c] = 1;
  for (int c : sensor) r[32 + c] = 1;
  return r;
}

TEST(AlarmRecord, FlagBytesOfValueOneOnly) {
  auto r = Record({0, 15}, {3}, 0xEE);
  r[17] = 2;     // not 1: no alarm
  r[33] = 0xFF;  // not 1 either
  const auto flags = ParseDvrAlarmRecord(r.data(), 88);
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->motion, 0x8001);
  EXPECT_EQ(flags->sensor, 0x0008);
  // The bytes around the flags (filled with 0xEE here) are not read.
  EXPECT_TRUE(flags->Motion(15));
  EXPECT_FALSE(flags->Motion(16));
  EXPECT_FALSE(flags->Sensor(-1));
}

TEST(AlarmRecord, RefusesWrongLengthsAndNull) {
  const auto r = Record({1}, {});
  for (int length : {0, 47, 87, 89, -1, 1 << 30}) EXPECT_FALSE(ParseDvrAlarmRecord(r.data(), length)) << length;
  EXPECT_FALSE(ParseDvrAlarmRecord(nullptr, 88));
}

TEST(AlarmRows, DvrSensorBeforeMotionPerChannelAndOnlyMotionPopsUp) {
  const auto rows = DvrAlarmRows(*ParseDvrAlarmRecord(Record({2, 5}, {2, 9}).data(), 88));
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    int channel;
    AlarmKind kind;
    bool popup;
  } want[] = {{3, AlarmKind::kSensor, false}, {3, AlarmKind::kMotion, true}, {6, AlarmKind::kMotion, true},
              {10, AlarmKind::kSensor, false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].channel, want[i].channel) << i;
    EXPECT_EQ(rows[i].kind, want[i].kind) << i;
    EXPECT_EQ(rows[i].popup, want[i].popup) << i;
  }
  EXPECT_TRUE(DvrAlarmRows({}).empty());
}

TEST(AlarmRows, CameraKinds) {
  const struct {
    int kind, channel;
    bool row;
    AlarmKind as;
  } cases[] = {{4, 1, true, AlarmKind::kMotion}, {8, 3, true, AlarmKind::kSensor}, {16, 1, false, {}},
               {0, 1, false, {}},  {4, 0, false, {}}, {8, -2, false, {}}};
  for (const auto& c : cases) {
    const auto rows = CameraAlarmRows(c.kind, c.channel);
    ASSERT_EQ(rows.size(), c.row ? 1u : 0u) << c.kind << " " << c.channel;
    if (!c.row) continue;
    EXPECT_EQ(rows[0].channel, c.channel);
    EXPECT_EQ(rows[0].kind, c.as);
    EXPECT_TRUE(rows[0].popup);
  }
  EXPECT_STREQ(AlarmKindKey(AlarmKind::kSensor), "IDS_SENSORALARM");
  EXPECT_STREQ(AlarmKindKey(AlarmKind::kMotion), "IDS_MOVINGALARM");
}

TEST(AlarmRows, TimeWithoutPadding) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(FormatAlarmTime(t), "2026-1-5 7:3:9");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_EQ(FormatAlarmTime(t), "2026-12-31 23:59:58");
}

TEST(AlarmSwitchGate, SwitchesIntervalAndWrap) {
  AlarmSwitchGate g;
  // Nothing switches until the settings say so.
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kMotion, 100000));
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kSensor, 100000));
  g.SetMotionSwitch(1);
  g.SetInterval(3000);
  g.SetLastSwitch(1000);
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kSensor, 100000));  // its switch is off
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kMotion, 4000));    // exactly the interval: not more
  EXPECT_TRUE(g.MaySwitch(AlarmKind::kMotion, 4001));
  // The tick count wraps: 0xFFFFFF00 to 0x00000F00 is 4096 ms.
  g.SetLastSwitch(0xFFFFFF00u);
  EXPECT_TRUE(g.MaySwitch(AlarmKind::kMotion, 0x00000F00u));
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kMotion, 0x00000A00u));
  g.SetSensorSwitch(1);
  g.SetMotionSwitch(0);
  EXPECT_TRUE(g.MaySwitch(AlarmKind::kSensor, 0x00000F00u));
  EXPECT_FALSE(g.MaySwitch(AlarmKind::kMotion, 0x00000F00u));
}

TEST(AlarmSwitchGate, TickCountRuns) {
  const std::uint32_t a = AlarmTickCount();
  timespec pause{0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  const std::uint32_t b = AlarmTickCount();
  EXPECT_GE(static_cast<std::uint32_t>(b - a), 15u);
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 5000u);
}

TEST(AlarmedWindows, DvrAndCameraMatchesBelongToTheReportingSession) {
  // Only the identity of a session counts: stand-ins that are never used.
  const char places[3] = {};
  const auto* nvr = reinterpret_cast<const DeviceSession*>(&places[0]);
  const auto* camera = reinterpret_cast<const DeviceSession*>(&places[1]);  // the same address, another port
  const auto* gone = reinterpret_cast<const DeviceSession*>(&places[2]);
  std::vector<AlarmWindowView> w(8);
  w[1] = {nvr, 2};
  w[3] = {nvr, 0};
  w[4] = {nullptr, 2};  // no session: never
  w[5] = {camera, 2};
  w[6] = {camera, 0};
  w[7] = {nvr, 2};
  EXPECT_EQ(DvrAlarmedWindows(w, nvr, 1u << 2), (std::vector<int>{1, 7}));
  EXPECT_EQ(DvrAlarmedWindows(w, nvr, (1u << 2) | 1u), (std::vector<int>{1, 3, 7}));
  EXPECT_TRUE(DvrAlarmedWindows(w, nvr, 1u << 5).empty());
  EXPECT_TRUE(DvrAlarmedWindows(w, gone, 0xFFFF).empty());
  EXPECT_TRUE(DvrAlarmedWindows(w, nullptr, 0xFFFF).empty());
  // Cameras count channels from 1; the other device's windows of the same
  // channel never come forward.
  EXPECT_EQ(CameraAlarmedWindows(w, camera, 3), (std::vector<int>{5}));
  EXPECT_EQ(CameraAlarmedWindows(w, camera, 1), (std::vector<int>{6}));
  EXPECT_EQ(CameraAlarmedWindows(w, nvr, 1), (std::vector<int>{3}));
  EXPECT_TRUE(CameraAlarmedWindows(w, camera, 0).empty());
  EXPECT_TRUE(CameraAlarmedWindows(w, nullptr, 1).empty());
  // A window without a channel never matches.
  std::vector<AlarmWindowView> odd = {{nvr, -1}};
  EXPECT_TRUE(DvrAlarmedWindows(odd, nvr, 0xFFFF).empty());
  EXPECT_TRUE(CameraAlarmedWindows(odd, nvr, 0).empty());
}

}  // namespace
}  // namespace palomer
