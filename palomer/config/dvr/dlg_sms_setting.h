// CDlgSmsSetting: the DVR page of the text messages a DVR sends on alarms:
// on or off, the interval, the message account's user name and password and
// three telephone numbers. The page takes the values from its controls when
// the operator saves; each text field takes at most 24 bytes (a full field
// has no closing zero), a longer text is refused and nothing is sent. A list
// without a selection keeps the byte the device reported. The password never
// shows and travels scrambled when the session logged in with the scrambled
// password. A record not read from this session is never sent.
#pragma once

#include <array>

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QLineEdit;

namespace palomer::config {

class CDlgSmsSetting : public RecordPage<CDvrConfigPage, records::dvr::SmsAttr> {
  Q_OBJECT

 public:
  static constexpr int kIdOnOff = 311, kIdInterval = 312, kIdUser = 305, kIdPassword = 306;
  static constexpr int kIdPhone1 = 336, kIdPhone2 = 337, kIdPhone3 = 338;
  static constexpr int kIdRestore = 226, kIdSave = 715, kIdRefresh = 225;
  static constexpr int kTextEdits = 5;  // user, password, three numbers

  explicit CDlgSmsSetting(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgSmsSetting() override;

  QComboBox* OnOffList() const { return on_off_; }
  QComboBox* IntervalList() const { return interval_; }
  // By control number (305, 306, 336, 337, 338); null for another.
  QLineEdit* TextEdit(int id) const;

 protected:
  void ShowRecord() override;

 private:
  void ApplySwitchRule();
  void OnRestore();

  QComboBox* on_off_;
  QComboBox* interval_;
  std::array<QLineEdit*, kTextEdits> edits_{};
};

}  // namespace palomer::config
