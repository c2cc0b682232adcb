// CDlgChannelAlarm: the DVR page of the alarms that belong to one channel:
// motion detection of each video channel, the alarm inputs (the IO status
// alarm), what each sets off (alarm output, recording, buzzer,
// pre-recording, e-mail/FTP, "ESMS") and the device's alarm timings.
//
// The page keeps the motion records, the alarm-input record and the
// alarm-output record as last read from this session and edits only these
// copies; Copy and Restore default change the copies alone, Save writes
// them. A record not read since the last reset is never sent.
//
// Its shape follows the device: devices of model 0x1000402 / stream type
// 0x4000009 have alarm inputs only (their mode and links are edited, no
// motion record is touched); model 0x1000207 with stream type 0x5019610 or
// 0x501961A has motion detection only (no links, timings, Copy or Restore);
// every other device has both.
#pragma once

#include <array>
#include <cstdint>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class CLabel;

namespace palomer::config {

class CDlgChannelAlarm : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxEntries = 16;
  static constexpr int kLinks = 6;

  enum class Shape { kFull, kMotionOnly, kInputsOnly };

  static constexpr int kIdChannel = 906, kIdEvent = 556, kIdEnable = 548, kIdSensitivity = 380, kIdArea = 216;
  static constexpr int kIdLinkOutput = 539, kIdLinkRecord = 541, kIdLinkBuzzer = 545, kIdLinkPreRecord = 546,
                       kIdLinkEmail = 621, kIdLinkEsms = 1415;
  static constexpr int kIdOutputTime = 570, kIdBuzzerDelay = 286, kIdRecordDelay = 295, kIdPreRecord = 399;
  static constexpr int kIdLinkGroup = 622, kIdTimeGroup = 547;
  static constexpr int kIdCopy = 225, kIdSave = 226, kIdRefresh = 227, kIdRestore = 317;
  // The link check boxes in record order (output, record, buzzer,
  // pre-record, e-mail/FTP, ESMS).
  static constexpr std::array<int, kLinks> kLinkIds = {kIdLinkOutput,    kIdLinkRecord, kIdLinkBuzzer,
                                                       kIdLinkPreRecord, kIdLinkEmail,  kIdLinkEsms};

  using InputRecord = records::dvr::AlarmInAttr;
  using OutputRecord = records::dvr::AlarmOutAttr;
  using MotionRecord = records::dvr::MotionAttr;

  CDlgChannelAlarm(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // from_device 1: read the device, then show; 0: show the page's copies.
  int RefreshParams(int from_device);

  Shape PageShape() const { return shape_; }
  int CurrentIndex() const { return current_; }
  int ChannelCount() const { return channels_; }
  int InputCount() const { return inputs_; }
  const InputRecord& Inputs() const { return in_; }
  const OutputRecord& Outputs() const { return out_; }
  const MotionRecord& Motion(int channel) const { return md_[static_cast<size_t>(channel)]; }

  QComboBox* List(int id) const;
  QCheckBox* LinkBox(int id) const;
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* AreaButton() const { return area_; }

 private:
  // The event the controls edit: 0 motion, 1 alarm input, -1 none.
  int Event() const;
  void BuildControls();
  void ApplyShape();
  void FetchAndShow(bool with_caps);
  void ShowChannelSettings();
  void ShowTimes();
  void ShowLinks(const std::array<bool, kLinks>& on);
  void SetChannelEntries(int count);

  void OnChannel(int index);
  void OnEnable(int position);
  void OnSensitivity(int position);
  void OnLink(int k);
  void OnTime(int id, int position);
  void OnSave();
  void OnRestore();
  void OnCopy();
  void OnCopied();
  void OnArea();

  MotionRecord& MotionAt(int channel) { return md_[static_cast<size_t>(channel)]; }

  InputRecord in_{};
  OutputRecord out_{};
  std::array<MotionRecord, kMaxEntries> md_{};
  bool in_read_ = false, out_read_ = false, md_read_ = false;
  Shape shape_ = Shape::kFull;
  int current_ = 0;
  int channels_ = kMaxEntries;
  int inputs_ = 0;

  QComboBox* channel_;
  QComboBox* event_;
  QComboBox* enable_;
  QComboBox* sensitivity_;
  QPushButton* area_;
  std::array<QCheckBox*, kLinks> links_{};
  QComboBox* output_time_;
  QComboBox* buzzer_delay_;
  QComboBox* record_delay_;
  QComboBox* pre_record_;
  QGroupBox* link_group_;
  QGroupBox* time_group_;
  QPushButton* copy_;
  std::vector<QWidget*> time_widgets_;  // lists, their labels and units
  CDlgCopyChannelTo picker_;
};

}  // namespace palomer::config
