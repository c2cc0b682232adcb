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
#include <cstdint>

#include "config/page/dvr_config_page.h"

class QComboBox;
class QLineEdit;

namespace palomer::config {

class CDlgSmsSetting : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kRecordBytes = 160;
  static constexpr int kFieldWidth = 24;
  static constexpr int kIdOnOff = 311, kIdInterval = 312, kIdUser = 305, kIdPassword = 306;
  static constexpr int kIdPhone1 = 336, kIdPhone2 = 337, kIdPhone3 = 338;
  static constexpr int kIdRestore = 226, kIdSave = 715, kIdRefresh = 225;
  static constexpr int kTextEdits = 5;  // user, password, three numbers

  explicit CDlgSmsSetting(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgSmsSetting() override;

  int LoadParams() override;
  void ResetRecords() override;
  // Reads the record and shows it; -1 without a session, else 0.
  int Refresh();

  const std::array<std::uint8_t, kRecordBytes>& Record() const { return record_; }
  QComboBox* OnOffList() const { return on_off_; }
  QComboBox* IntervalList() const { return interval_; }
  // By control number (305, 306, 336, 337, 338); null for another.
  QLineEdit* TextEdit(int id) const;

 private:
  void ShowRecord();
  void ApplySwitchRule();
  void OnSave();
  void OnRestore();
  // The record with the controls' values; false (and a message) when a text
  // is refused.
  bool RecordFromControls(std::array<std::uint8_t, kRecordBytes>* out);

  std::array<std::uint8_t, kRecordBytes> record_{};
  bool read_ = false;
  QComboBox* on_off_;
  QComboBox* interval_;
  std::array<QLineEdit*, kTextEdits> edits_{};
};

}  // namespace palomer::config
