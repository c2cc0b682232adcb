// CDlgIpcEmail: the camera's outgoing mail: server and port, encryption,
// account, sender, three recipients, subject and message text. Save builds
// the record afresh from the edits (each edit holds at most its field's
// width less its terminator; texts are cut at a character boundary), with
// its size word, "on" authentication (2) unless the camera reported it off
// (3), and 1 in the last byte. A port outside 1..65535 is refused before
// anything is sent. The password edit masks its text, and the password is
// never put into a message or a log. The load is usable whatever the read
// gave; a failed read says so and keeps the edits.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/ipc_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgIpcEmail : public RecordPage<CIpcConfigPage, records::ipc::EmailCfg> {
  Q_OBJECT

 public:
  // The text fields, by edit.
  enum Field { kServer, kUser, kPassword, kSender, kTo1, kTo2, kTo3, kSubject, kMessage, kFieldCount };

  explicit CDlgIpcEmail(const PageContext& context, QWidget* parent = nullptr);

  void Save();

  QLineEdit* Edit(Field field) const { return edits_[field]; }
  QLineEdit* Port() const { return port_; }
  QCheckBox* Encryption() const { return encryption_; }
  QComboBox* Authentication() const { return authentication_; }
  QComboBox* EmailSwitch() const { return switch_; }
  QPushButton* RestoreButton() const { return restore_; }

 protected:
  // The request carries zeros after its size.
  int ReadRecordInto(records::ipc::EmailCfg* copy) override;
  void ShowRecord() override;

 private:
  std::array<QLineEdit*, kFieldCount> edits_{};
  QLineEdit* port_;
  QCheckBox* encryption_;
  QComboBox* authentication_;
  QComboBox* switch_;
  QPushButton* restore_;
};

}  // namespace palomer::config
