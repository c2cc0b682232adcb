// CDlgFtpSetting: the DVR page of the FTP server the device uploads to:
// on or off, port, user name, password and host name. The page takes the
// values from its controls only when the operator saves; a port that is not
// a decimal 0..65535 or a text longer than its field is refused and nothing
// is sent. The password never shows and travels scrambled when the session
// logged in with the scrambled password. A record not read from this
// session is never sent.
#pragma once

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QLineEdit;

namespace palomer::config {

class CDlgFtpSetting : public RecordPage<CDvrConfigPage, records::dvr::FtpAttr> {
  Q_OBJECT

 public:
  static constexpr int kIdOnOff = 311, kIdPort = 305, kIdUser = 306, kIdPassword = 307, kIdHost = 308;
  static constexpr int kIdRestore = 226, kIdSave = 227, kIdRefresh = 225;

  explicit CDlgFtpSetting(const PageContext& context, QWidget* parent = nullptr);

  QComboBox* OnOffList() const { return on_off_; }
  QLineEdit* PortEdit() const { return port_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* HostEdit() const { return host_; }

 protected:
  void ShowRecord() override;

 private:
  void ApplyEnabledState();
  void OnRestore();

  QComboBox* on_off_;
  QLineEdit* port_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* host_;
};

}  // namespace palomer::config
