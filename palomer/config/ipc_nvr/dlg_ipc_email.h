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

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

inline constexpr unsigned kEmailRecordSize = JW_NET_EMAIL_CFG_SIZE;

class CDlgIpcEmail : public CIpcConfigPage {
  Q_OBJECT

 public:
  // The text fields, by edit.
  enum Field { kServer, kUser, kPassword, kSender, kTo1, kTo2, kTo3, kSubject, kMessage, kFieldCount };
  static constexpr std::size_t kPortAt = 424;
  static constexpr std::size_t kEncryptionAt = 428;
  static constexpr std::size_t kAuthenticationAt = 429;
  static constexpr std::size_t kUnusedAt = 430;
  static constexpr std::size_t kWriteFlagAt = 431;
  static constexpr std::uint8_t kAuthOff = 3;
  static constexpr std::uint8_t kAuthOn = 2;

  explicit CDlgIpcEmail(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();

  QLineEdit* Edit(Field field) const { return edits_[field]; }
  QLineEdit* Port() const { return port_; }
  QCheckBox* Encryption() const { return encryption_; }
  QComboBox* Authentication() const { return authentication_; }
  QComboBox* EmailSwitch() const { return switch_; }
  QPushButton* RestoreButton() const { return restore_; }
  // The field of an edit: offset and width.
  static std::size_t FieldAt(Field field);
  static std::size_t FieldWidth(Field field);

 private:
  void ShowRecord(const std::array<std::uint8_t, kEmailRecordSize>& record);

  std::array<QLineEdit*, kFieldCount> edits_{};
  QLineEdit* port_;
  QCheckBox* encryption_;
  QComboBox* authentication_;
  QComboBox* switch_;
  QPushButton* restore_;
};

}  // namespace palomer::config
