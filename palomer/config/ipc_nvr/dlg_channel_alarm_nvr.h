// CDlgChannelAlarmNVR: the channel alarms of a camera or an NVR. Per
// channel: motion detection (on/off, sensitivity, area, week plan, linkage)
// and, on NVRs, the channel's alarm input (input type, week plan, linkage);
// for the whole device the alarm timing (alarm output, buzzer and alarm
// record times, pre-recording). A camera shows the motion event only, yet
// its alarm-input records are read and written like an NVR's.
//
// Every edit goes straight into the page's records; switching channel or
// event shows them from memory. Read fetches them all (a failure says so
// once and leaves what failed as it was); Save writes every channel's motion
// record, then every alarm-input record, stopping at the first refusal,
// then the timing record, and refuses to run until all of them were read.
// Copy puts the shown channel's two records over the channels ticked in the
// picker; each goes out with its own channel number at the next Save.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/ipc_config_page.h"
#include "devices/records/ipc_records.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgCopyChannelTo;

class CDlgChannelAlarmNVR : public CIpcConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kPlanBytes = 7 * 24;

  enum Event { kMotion = 0, kAlarmInput = 1 };
  using MotionRecord = records::ipc::MotionCfg;
  using AlarmInRecord = records::ipc::AlarmInCfg;
  using TimingRecord = records::ipc::AlarmTimingCfg;
  using Link = records::ipc::AlarmLink;

  explicit CDlgChannelAlarmNVR(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgChannelAlarmNVR() override;

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();
  void Restore();
  void EditArea();
  void EditPlan();
  void Copy();

  const MotionRecord& Motion(int ch) const { return motion_[static_cast<std::size_t>(ch) % kMaxChannels]; }
  const AlarmInRecord& AlarmIn(int ch) const { return alarm_in_[static_cast<std::size_t>(ch) % kMaxChannels]; }

  QComboBox* Channels() const { return channels_; }
  QComboBox* Events() const { return events_; }
  QComboBox* Enable() const { return enable_; }
  QComboBox* Sensitivity() const { return sensitivity_; }
  QCheckBox* OutputBox() const { return output_; }
  QCheckBox* EmailBox() const { return email_; }
  QCheckBox* PictureBox() const { return picture_; }
  QComboBox* OutputTime() const { return output_time_; }
  QComboBox* BuzzerTime() const { return buzzer_time_; }
  QComboBox* RecordTime() const { return record_time_; }
  QComboBox* PreRecord() const { return pre_record_; }
  QPushButton* AreaButton() const { return area_; }
  QPushButton* PlanButton() const { return plan_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* RestoreButton() const { return restore_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Read flags: motion of channel i at i, alarm input at 16 + i, timing 32.
  static constexpr int kInputSlot = 16;
  static constexpr int kTimingSlot = 32;

  void PlaceButtons();
  void ShowChannel();
  void OnChannel(int index);
  void OnEnable(int index);
  void OnSensitivity(int index);
  void OnLink(std::uint8_t Link::*field, bool on);
  void OnTiming(std::uint8_t TimingRecord::*field, int index);
  // The linkage block of the shown event's record; null without one.
  Link* ShownLink();

  std::array<MotionRecord, kMaxChannels> motion_{};
  std::array<AlarmInRecord, kMaxChannels> alarm_in_{};
  TimingRecord timing_{};
  int count_ = 0;
  int current_ = 0;
  QComboBox* channels_;
  QComboBox* events_;
  QComboBox* enable_;
  QComboBox* sensitivity_;
  QCheckBox* output_;
  QCheckBox* email_;
  QCheckBox* picture_;
  QComboBox* output_time_;
  QComboBox* buzzer_time_;
  QComboBox* record_time_;
  QComboBox* pre_record_;
  QPushButton* area_;
  QPushButton* plan_;
  QPushButton* copy_;
  QPushButton* restore_;
  QPushButton* save_;
  QPushButton* refresh_;
  CDlgCopyChannelTo* picker_;
  bool layout_ready_ = false;
};

}  // namespace palomer::config
