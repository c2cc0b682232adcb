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

class CLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

inline constexpr unsigned kNetRecordSize = 188;

class CDlgIpcNet : public CIpcConfigPage {
  Q_OBJECT

 public:
  enum Address { kIp, kMask, kGateway, kDns1, kDns2, kAddressCount };
  static constexpr std::size_t kModeAt = 4;
  static constexpr std::size_t kCameraPortAt = 152;
  static constexpr std::size_t kNvrPortAt = 156;
  static constexpr std::size_t kSaveFlagAt = 184;
  static constexpr std::uint32_t kModeFixed = 2;
  static constexpr std::uint32_t kModeDhcp = 0;

  explicit CDlgIpcNet(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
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
  const std::array<std::uint8_t, kNetRecordSize>& Record() const { return record_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRecord();
  void OnIpType(int index);
  void OnDnsType(int index);
  std::size_t PortAt() const;

  std::array<std::uint8_t, kNetRecordSize> record_{};
  std::array<QLineEdit*, kAddressCount> addresses_{};
  QLineEdit* port_;
  QComboBox* ip_type_;
  QComboBox* dns_type_;
  CLabel* port_rule_;
  QString read_ip_;
  QString read_port_;
};

}  // namespace palomer::config
