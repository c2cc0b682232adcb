// CDlgDeviceAlarm: the DVR page of the alarms that belong to no alarm input:
// the disk alarm, low disk space and video loss. For each the operator
// chooses whether (or from which threshold) the buzzer sounds and the alarm
// output is driven. The page edits its copies of the alarm-input and
// alarm-output records; Save writes both and makes the DVR store its
// configuration. A record not read from this session is never sent.
#pragma once

#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;

namespace palomer::config {

class CDlgDeviceAlarm : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kIdEvent = 311, kIdBuzzer = 546, kIdOutput = 620;
  static constexpr int kIdRestore = 317, kIdSave = 229, kIdRefresh = 216;
  enum Event { kDiskAlarm = 0, kDiskSpace = 1, kVideoLoss = 2 };

  using InputRecord = records::dvr::AlarmInAttr;
  using OutputRecord = records::dvr::AlarmOutAttr;

  CDlgDeviceAlarm(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Reads both records first when `fetch`, then shows the current event.
  void Refresh(bool fetch);

  QComboBox* List(int id) const;

 private:
  void FillValueLists();
  void ShowBuzzer();
  void ShowOutput();
  void OnEvent();
  void OnBuzzer(int position);
  void OnOutput(int position);
  void OnSave();
  void OnRestore();

  InputRecord in_{};
  OutputRecord out_{};
  bool in_read_ = false, out_read_ = false;
  QComboBox* event_;
  QComboBox* buzzer_;
  QComboBox* output_;
};

}  // namespace palomer::config
