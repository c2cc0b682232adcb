// CDlgEmailAlarmSetting: the DVR page of the e-mail a DVR sends on alarms:
// on or off, SMTP server and port, SSL, sender and its password, three
// recipients and the sending interval. Each edit writes its field of the
// page's copy when it loses the focus; a text over its field's limit or a
// port that is not a decimal 0..65535 is refused and the edit shows the
// stored value again. The password never shows and is stored scrambled when
// the session logged in with the scrambled password. Save sends the record
// and makes the DVR store it; a record not read from this session is never
// sent.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class CLedButton;
class QComboBox;
class QLineEdit;

namespace palomer::config {

class CDlgEmailAlarmSetting : public RecordPage<CDvrConfigPage, records::dvr::EmailAttr> {
  Q_OBJECT

 public:
  static constexpr int kIdOnOff = 311, kIdInterval = 288, kIdSslOn = 587, kIdSslOff = 588;
  static constexpr int kIdServer = 336, kIdPort = 305, kIdSender = 289, kIdPassword = 306;
  static constexpr int kIdRecipient1 = 293, kIdRecipient2 = 294, kIdRecipient3 = 295;
  static constexpr int kIdRestore = 317, kIdSave = 226, kIdRefresh = 490;
  // The text edits in the order of their fields.
  static constexpr int kTextEdits = 6;

  explicit CDlgEmailAlarmSetting(const PageContext& context, QWidget* parent = nullptr);

  QComboBox* OnOffList() const { return on_off_; }
  QComboBox* IntervalList() const { return interval_; }
  CLedButton* SslOn() const { return ssl_on_; }
  CLedButton* SslOff() const { return ssl_off_; }
  QLineEdit* PortEdit() const { return port_; }
  // By control number (336, 289, 306, 293, 294, 295); null for another.
  QLineEdit* TextEdit(int id) const;

  // Seconds to list position and back.
  static int IntervalPosition(int seconds);
  static int IntervalSeconds(int position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The on/off list, then the fields (shown only when e-mail is on).
  void ShowRecord() override;

 private:
  void ShowFields(bool on);
  void ApplyEnabledState(bool on);
  void OnOnOff(int index);
  void OnInterval(int index);
  void OnSsl(bool on);
  void OnTextDone(int k);
  void OnPortDone();
  void OnRestore();

  // Each text edit's binding, in the order of the edits; the port's.
  std::array<FieldBinding<records::dvr::EmailAttr>, kTextEdits> texts_;
  FieldBinding<records::dvr::EmailAttr> port_field_;
  bool updating_ = false;  // the page itself fills or disables its controls
  QComboBox* on_off_;
  QComboBox* interval_;
  CLedButton* ssl_on_;
  CLedButton* ssl_off_;
  QLineEdit* port_;
  std::array<QLineEdit*, kTextEdits> edits_{};
};

}  // namespace palomer::config
