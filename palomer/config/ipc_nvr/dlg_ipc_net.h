// CDlgIpcNet: the wired network settings of a camera or an NVR: addressing
// mode, address, mask, gateway, two DNS servers and the port (a camera's
// port is edited; an NVR's is shown only). The record goes back whole, so
// the fields the page does not show return as the device gave them.
//
// Addresses are four decimal numbers 0..255 joined by dots; a field left
// with anything else says "IDS_INVALIDPARA", and Save sends nothing while
// one is bad. The port must be 80 or 1024..32767. A device that moves to a
// new address or port may drop the connection before it answers: only
// when the address or port text changed does that failure (-5) count as
// the device taking it, and the page then says where the device now is.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "config/page/ipc_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class CLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgIpcNet : public RecordPage<CIpcConfigPage, records::ipc::NetCfg> {
  Q_OBJECT

 public:
  enum Address { kIp, kMask, kGateway, kDns1, kDns2, kAddressCount };
  static constexpr std::uint32_t kModeFixed = records::ipc::NetCfg::kModeFixed;
  static constexpr std::uint32_t kModeDhcp = records::ipc::NetCfg::kModeDhcp;

  explicit CDlgIpcNet(const PageContext& context, QWidget* parent = nullptr);

  // The record zeroed and unread, the edits emptied.
  void ResetRecords() override;
  void Save();

  // The four numbers of a dotted address, nothing unless it is exactly
  // four decimal numbers 0..255.
  static std::optional<std::array<std::uint32_t, 4>> ParseAddress(const QString& text);
  // 80 or 1024..32767.
  static bool PortAllowed(long long port);

  QLineEdit* AddressEdit(Address a) const { return addresses_[a]; }
  QLineEdit* PortEdit() const { return port_; }
  QComboBox* IpType() const { return ip_type_; }
  QComboBox* DnsType() const { return dns_type_; }
  CLabel* PortRule() const { return port_rule_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ShowRecord() override;

 private:
  void OnIpType(int index);
  void OnDnsType(int index);
  // The port field of the session's kind.
  std::uint32_t records::ipc::NetCfg::*PortField() const;

  std::array<QLineEdit*, kAddressCount> addresses_{};
  QLineEdit* port_;
  QComboBox* ip_type_;
  QComboBox* dns_type_;
  CLabel* port_rule_;
  QString read_ip_;
  QString read_port_;
};

}  // namespace palomer::config
