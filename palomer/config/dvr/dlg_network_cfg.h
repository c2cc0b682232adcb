// CDlgNetworkCfg: the DVR page of the wired network: addressing (DHCP or
// manual address, mask, gateway and DNS server), the media and web ports,
// the PPPoE dial-up account and one dynamic-DNS account. It also writes the
// network-stream bit rate of every channel (the bandwidth, which has no
// visible control) and keeps the ports apart from the device's command and
// mobile ports.
//
// Each edit stores its field in the page's copy of the record when it loses
// the focus; a refused entry keeps the stored value and the edit shows it
// again. Passwords never show and travel scrambled when the session logged
// in with the scrambled password. Save checks everything before it sends
// anything, and sends only records read from this session.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace palomer::config {

class CDlgNetworkCfg : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kMaxDdnsEntries = 16;

  // Controls.
  static constexpr int kIdAddressing = 311, kIdIp = 338, kIdMask = 341, kIdDns = 290, kIdMediaPort = 305;
  static constexpr int kIdWebPort = 292, kIdGateway = 343, kIdBandwidth = 295;
  static constexpr int kIdPppoe = 288, kIdPppoeUser = 336, kIdPppoePassword = 289;
  static constexpr int kIdDdns = 347, kIdProvider = 286, kIdHost = 293, kIdDdnsUser = 353, kIdDdnsPassword = 354;
  static constexpr int kIdSave = 226, kIdRefresh = 490, kIdRestore = 317;

  // Access modes of the PPPoE record.
  static constexpr int kModeDhcp = 0, kModePppoe = 1, kModeManual = 2;

  explicit CDlgNetworkCfg(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgNetworkCfg() override;

  int LoadParams() override;
  void ResetRecords() override;
  // Reads every record first with `from_device`, then shows the copies.
  // -1 without a session, else 0 (failures are reported by the page).
  int RefreshParams(bool from_device);

  // The page's copies.
  const records::dvr::PppoeAttr& PppoeRecord() const { return pppoe_; }
  int Bandwidth() const { return bandwidth_; }
  int ChannelCount() const { return channels_; }

  QComboBox* AddressingList() const { return addressing_; }
  QComboBox* PppoeList() const { return pppoe_switch_; }
  QComboBox* DdnsList() const { return ddns_switch_; }
  QComboBox* ProviderList() const { return provider_; }
  QComboBox* BandwidthList() const { return bandwidth_list_; }
  // By control number; null for another.
  QLineEdit* Edit(int id) const;

  // Bandwidth list position to kbit/s and back (-1: no item).
  static int BandwidthOfPosition(int position);
  static int PositionOfBandwidth(int kbits);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum ReadBit : unsigned {
    kReadDhcp = 1u << 0,
    kReadNetdev = 1u << 1,
    kReadDns = 1u << 2,
    kReadGateway = 1u << 3,
    kReadWebPort = 1u << 4,
    kReadMediaPort = 1u << 5,
    kReadMobilePort = 1u << 6,
    kReadVideo = 1u << 7,
    kReadPppoe = 1u << 8,
    kReadDdns = 1u << 9,
  };
  struct Fetched;

  void BuildControls();
  // Reads every record of the page; the bits of the reads that failed.
  unsigned Fetch(QString* failure_prefix);
  // Shows the copies; the controls of a read in `failed` keep their contents.
  void ShowRecords(unsigned failed, bool select_bandwidth);
  void ShowAddressFields(bool editable);
  void ShowPppoe();
  void ShowDdns();
  bool DhcpOn() const;
  int AccessMode() const;
  void SetAccessMode(int mode);

  void OnAddressing(int index);
  void OnPppoeSwitch(int index);
  void OnDdnsSwitch(int index);
  void OnProvider(int index);
  void OnBandwidth(int index);
  void OnEditDone(QLineEdit* edit);
  void OnSave();
  void OnRestore();
  void WipeRecords();
  // The address an address edit shows and edits.
  std::array<std::uint8_t, 4>* AddressOf(const QLineEdit* edit);

  // Copies, as the device last reported them.
  records::TextField<64> iface_{};  // the interface's name, from the device information
  records::dvr::DhcpClientAttr dhcp_{};
  records::dvr::NetdevAttr netdev_{};
  records::dvr::DnsList dns_{};
  std::array<std::uint8_t, 4> gateway_{};
  records::dvr::PppoeAttr pppoe_{};
  records::dvr::DdnsAttr ddns_{};
  std::array<records::dvr::VideoAttr, kMaxChannels> video_{};
  records::dvr::MobileOwspAttr mobile_port_{};
  // The account edits' bindings: PPPoE user and password; DDNS host, user
  // and password.
  std::array<FieldBinding<records::dvr::PppoeAttr>, 2> pppoe_texts_;
  std::array<FieldBinding<records::dvr::DdnsAttr>, 3> ddns_texts_;
  int web_port_ = 80;
  int media_port_ = 8000;
  int ddns_count_ = 4;
  int channels_ = 0;
  int bandwidth_ = 0;
  unsigned read_ = 0;  // ReadBit of every record read since the last reset
  bool updating_ = false;  // the page itself fills or disables its controls

  QComboBox* addressing_ = nullptr;
  QComboBox* bandwidth_list_ = nullptr;
  QComboBox* pppoe_switch_ = nullptr;
  QComboBox* ddns_switch_ = nullptr;
  QComboBox* provider_ = nullptr;
  QLineEdit* ip_ = nullptr;
  QLineEdit* mask_ = nullptr;
  QLineEdit* dns_edit_ = nullptr;
  QLineEdit* gateway_edit_ = nullptr;
  QLineEdit* media_port_edit_ = nullptr;
  QLineEdit* web_port_edit_ = nullptr;
  QLineEdit* pppoe_user_ = nullptr;
  QLineEdit* pppoe_password_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* ddns_user_ = nullptr;
  QLineEdit* ddns_password_ = nullptr;
};

}  // namespace palomer::config
