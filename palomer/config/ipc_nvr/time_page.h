// CDlgTimeNVR: the time page of cameras and NVRs. It shows the device's
// clock as last read and sets it from the computer's clock, from a typed
// date and time, or leaves it to the time server, together with the time
// zone, the daylight-saving rule, the server and its interval. Save writes
// the clock record and then the time-server record (the second also after
// the first failed). With neither the computer-clock nor the typed-time
// radio checked the clock goes back as read plus the time elapsed since the
// read, so the device clock is not set back; a typed date must be a real
// date and time.
#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>

#include "config/page/ipc_config_page.h"
#include "devices/records/ipc_records.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace palomer::config {

using TimeRecord = records::ipc::TimeCfg;
using NtpRecord = records::ipc::NtpCfg;

class CDlgTimeNVR : public CIpcConfigPage {
  Q_OBJECT

 public:
  using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
  using WallNow = std::function<QDateTime()>;
  // The lists of the daylight-saving rule, in the order of the record's rule.
  enum RuleList { kStartWeek, kStartMonth, kEndWeek, kEndMonth, kRuleListCount };

  explicit CDlgTimeNVR(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Read();
  void Save();
  // Clocks the page reads (tests replace them).
  void SetClocks(SteadyNow steady, WallNow wall);

  QLineEdit* CurrentTime() const { return current_; }
  QRadioButton* ComputerClock() const { return computer_; }
  QRadioButton* ByHand() const { return by_hand_; }
  QRadioButton* TimeServer() const { return server_radio_; }
  QLineEdit* TypedTime() const { return typed_; }
  QComboBox* Zone() const { return zone_; }
  QLineEdit* Server() const { return server_; }
  QComboBox* Interval() const { return interval_; }
  QComboBox* Daylight() const { return daylight_; }
  QComboBox* RuleMode() const { return rule_mode_; }
  QComboBox* Rule(RuleList list) const { return rules_[list]; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* SaveButton() const { return save_; }
  const NtpRecord& Ntp() const { return ntp_; }

 private:
  void ShowTime();
  void ShowNtp();
  void ApplySwitchRule();
  void ApplyRuleModeRule();
  void OnRadio(QRadioButton* clicked);
  // Puts the clock to send into the record; false (with a message) when a
  // typed date is not a real one.
  bool TakeClock();
  void PutClock(const QDateTime& when);

  TimeRecord time_;
  NtpRecord ntp_;
  std::chrono::steady_clock::time_point read_at_{};
  SteadyNow steady_now_;
  WallNow wall_now_;
  QLineEdit* current_ = nullptr;
  QRadioButton* computer_ = nullptr;
  QRadioButton* by_hand_ = nullptr;
  QRadioButton* server_radio_ = nullptr;
  QLineEdit* typed_ = nullptr;
  QComboBox* zone_ = nullptr;
  QLineEdit* server_ = nullptr;
  QComboBox* interval_ = nullptr;
  QComboBox* daylight_ = nullptr;
  QComboBox* rule_mode_ = nullptr;
  std::array<QComboBox*, kRuleListCount> rules_{};
  QPushButton* read_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
