// CDlgMobilePara: the DVR page of mobile-client access: the port mobile
// clients connect to and the kind of network they use (2.5G, 2.75G, 3G or
// Wi-Fi). The access state the device reports is carried unchanged. The
// port follows the rules the network page keeps (dvr_ports.h): 1..65535 and
// apart from the command, media and web ports. Save sends only records read
// from this session.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QLineEdit;

namespace palomer::config {

class CDlgMobilePara : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kIdState = 311, kIdPort = 305, kIdNetType = 336;
  static constexpr int kIdSave = 227, kIdRefresh = 225, kIdRestore = 317;

  explicit CDlgMobilePara(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // -1 without a session, else 0 (failures are reported by the page).
  int RefreshParams(bool from_device);

  QComboBox* StateList() const { return state_; }
  QComboBox* NetTypeList() const { return net_type_; }
  QLineEdit* PortEdit() const { return port_; }

  // Network type value to list position and back.
  static int PositionOfNetType(std::int32_t value);
  static std::int32_t NetTypeOfPosition(int position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnNetType(int index);
  void OnPortDone();
  void OnSave();
  void OnRestore();
  void ShowRecords(bool mobile_failed, bool port_failed);

  records::dvr::MobileAttr mobile_{};
  records::dvr::MobileOwspAttr port_record_{};
  int web_port_ = 0;    // as last read, for the port check only
  int media_port_ = 0;
  bool mobile_read_ = false, port_read_ = false;
  bool updating_ = false;
  QComboBox* state_;
  QComboBox* net_type_;
  QLineEdit* port_;
};

}  // namespace palomer::config
