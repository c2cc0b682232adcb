#include "config/dvr/dlg_network_cfg.h"

#include <arpa/inet.h>

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "XJ_VorEvi.h"
#include "config/dvr/dvr_ports.h"
#include "core/base/le_bytes.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::size_t kDhcpOnAt = 64, kIpAt = 64, kMaskAt = 68, kGatewayAt = 64;
constexpr std::size_t kModeAt = 0, kDdnsOnAt = 4, kProviderAt = 200, kRateAt = 20, kMobilePortAt = 0;
constexpr std::size_t kCapsDdnsAt = 48;
constexpr int kNetworkStream = 1;

constexpr int kBandwidths[] = {64, 128, 192, 256, 384, 512};

// The text fields of the PPPoE and DDNS records.
enum class Rec { kPppoe, kDdns };
struct TextField {
  int id;
  Rec rec;
  std::size_t at;
  std::size_t width;
  std::size_t limit;  // bytes the text may take
  bool password;
};
constexpr TextField kTextFields[] = {
    {CDlgNetworkCfg::kIdPppoeUser, Rec::kPppoe, 72, 32, 31, false},
    {CDlgNetworkCfg::kIdPppoePassword, Rec::kPppoe, 104, 64, 63, true},
    {CDlgNetworkCfg::kIdHost, Rec::kDdns, 72, 128, 127, false},
    {CDlgNetworkCfg::kIdDdnsUser, Rec::kDdns, 208, 32, 31, false},
    {CDlgNetworkCfg::kIdDdnsPassword, Rec::kDdns, 240, 64, 63, true},
};

const TextField* TextFieldOf(int id) {
  for (const TextField& f : kTextFields)
    if (f.id == id) return &f;
  return nullptr;
}

QString Dotted(const std::uint8_t* a) { return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]); }

// A dotted IPv4 address into its four bytes (network order); the all-ones
// address is refused too.
bool ParseAddress(const QString& text, std::uint8_t out[4]) {
  in_addr a{};
  if (inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &a) != 1) return false;
  if (a.s_addr == INADDR_NONE) return false;
  std::memcpy(out, &a.s_addr, 4);
  return true;
}

template <std::size_t N>
void Wipe(std::array<std::uint8_t, N>& a) {
  explicit_bzero(a.data(), a.size());
}

}  // namespace

// What one refresh reads, kept apart from the page's copies until it is back.
struct CDlgNetworkCfg::Fetched {
  QZ_ZOPT_DHCP_CLIENT_ATTR_S dhcp{};
  QZ_ZOPT_NETDEV_ATTR_S netdev{};
  QZ_ZOPT_DNS_LIST_S dns{};
  QZ_ZOPT_DEFAULT_GATEWAY_S gateway{};
  unsigned short web = 0, media = 0;
  QZ_ZOPT_MOBILE_OWSP_ATTR_S mobile{};
  std::array<QZ_ZOPT_VIDEO_ATTR_S, kMaxChannels> video{};
  int video_count = 0;
  QZ_ZOPT_PPPOE_ATTR_S pppoe{};
  std::array<QZ_ZOPT_DDNS_ATTR_S, kMaxDdnsEntries> ddns{};
  ~Fetched() {
    explicit_bzero(pppoe.bytes, sizeof pppoe.bytes);
    explicit_bzero(ddns.data(), sizeof ddns);
  }
};

CDlgNetworkCfg::CDlgNetworkCfg(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  BuildControls();
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(addressing_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnAddressing(i); });
  connect(pppoe_switch_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnPppoeSwitch(i); });
  connect(ddns_switch_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnDdnsSwitch(i); });
  connect(provider_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnProvider(i); });
  connect(bandwidth_list_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnBandwidth(i); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { RefreshParams(true); });
  ShowRecords(0, false);
}

CDlgNetworkCfg::~CDlgNetworkCfg() { WipeRecords(); }

void CDlgNetworkCfg::WipeRecords() {
  Wipe(iface_);
  Wipe(dhcp_);
  Wipe(netdev_);
  Wipe(dns_);
  Wipe(gateway_);
  Wipe(pppoe_);
  Wipe(ddns_);
  Wipe(video_);
  Wipe(mobile_port_);
}

void CDlgNetworkCfg::BuildControls() {
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  auto label = [&](int id, const char* key) {
    CLabel* l = AddLabel(key, QRect());
    named(l, id);
    return l;
  };
  auto list = [&](int id, const QStringList& items) {
    auto* c = new QComboBox(this);
    named(c, id);
    c->addItems(items);
    return c;
  };
  auto edit = [&](int id, int max_length) {
    auto* e = new QLineEdit(this);
    named(e, id);
    e->setMaxLength(max_length);
    e->installEventFilter(this);
    return e;
  };
  auto group = [&](int id, int y, int height) {
    auto* g = new QGroupBox(this);
    named(g, id);
    g->setGeometry(20, y, 588, height);
    g->lower();
  };
  // Caption/field pairs left and right in rows 28 px apart.
  auto row = [&](int y, CLabel* l1, QWidget* f1, CLabel* l2 = nullptr, QWidget* f2 = nullptr) {
    l1->setGeometry(30, y + 2, 120, 20);
    f1->setGeometry(155, y, 140, 24);
    if (l2) l2->setGeometry(320, y + 2, 120, 20);
    if (f2) f2->setGeometry(445, y, 140, 24);
  };

  addressing_ = list(kIdAddressing, {QStringLiteral("DHCP"), Text("IDS_MANUAL")});
  ip_ = edit(kIdIp, 15);
  mask_ = edit(kIdMask, 15);
  dns_edit_ = edit(kIdDns, 15);
  media_port_edit_ = edit(kIdMediaPort, 5);
  web_port_edit_ = edit(kIdWebPort, 5);
  gateway_edit_ = edit(kIdGateway, 15);
  QStringList rates;
  for (int r : kBandwidths) rates << QStringLiteral("%1k").arg(r);
  bandwidth_list_ = list(kIdBandwidth, rates);
  pppoe_switch_ = list(kIdPppoe, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  pppoe_user_ = edit(kIdPppoeUser, 32);
  pppoe_password_ = edit(kIdPppoePassword, 64);
  ddns_switch_ = list(kIdDdns, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  provider_ = list(kIdProvider, {QStringLiteral("3322"), QStringLiteral("dyndns")});
  host_ = edit(kIdHost, 128);
  ddns_user_ = edit(kIdDdnsUser, 32);
  ddns_password_ = edit(kIdDdnsPassword, 64);
  for (QLineEdit* e : {pppoe_password_, ddns_password_}) e->setEchoMode(QLineEdit::Password);

  // Address block.
  label(518, "IDS_BASICATTR")->setGeometry(20, 8, 200, 20);
  group(356, 30, 188);
  row(42, label(335, "IDS_IPADDRESSTYPE"), addressing_);
  row(70, label(337, "IDS_IPADDRESS"), ip_, label(340, "IDS_SUBWAY"), mask_);
  row(98, label(519, "IDS_STR_NETWORK_DNS"), dns_edit_);
  row(144, label(339, "IDS_LABPORT"), media_port_edit_, label(405, "IDS_STR_WEBPORT"), web_port_edit_);
  CLabel* bandwidth_label = label(581, "IDS_STATNETWORKBANDWIDTH");
  row(172, label(342, "IDS_GATEWAY"), gateway_edit_, bandwidth_label, bandwidth_list_);
  // The bandwidth has no visible control: it comes from the device or
  // from Restore default.
  bandwidth_label->hide();
  bandwidth_list_->hide();

  // PPPoE block.
  label(344, "IDS_STRPPPOE")->setGeometry(20, 226, 200, 20);
  group(511, 248, 80);
  row(258, label(516, "IDS_PPPOEENABLE"), pppoe_switch_);
  row(290, label(513, "IDS_USERNAME"), pppoe_user_, label(324, "IDS_PASSWORD"), pppoe_password_);

  // DDNS block.
  label(346, "IDS_DDNS")->setGeometry(20, 336, 200, 20);
  group(512, 358, 120);
  row(368, label(349, "IDS_DDNSENABLE"), ddns_switch_);
  row(400, label(348, "IDS_SERVERADDRESS"), provider_, label(350, "IDS_HOSTNAME"), host_);
  row(432, label(351, "IDS_USERNAME"), ddns_user_, label(352, "IDS_PASSWORD"), ddns_password_);

  addressing_->setCurrentIndex(0);
  bandwidth_list_->setCurrentIndex(0);
  pppoe_switch_->setCurrentIndex(0);
  ddns_switch_->setCurrentIndex(0);
  provider_->setCurrentIndex(-1);
}

QLineEdit* CDlgNetworkCfg::Edit(int id) const {
  for (QLineEdit* e : {ip_, mask_, dns_edit_, gateway_edit_, media_port_edit_, web_port_edit_, pppoe_user_,
                       pppoe_password_, host_, ddns_user_, ddns_password_})
    if (e->objectName() == QString::number(id)) return e;
  return nullptr;
}

int CDlgNetworkCfg::BandwidthOfPosition(int position) {
  return position >= 0 && position < 6 ? kBandwidths[position] : -1;
}

int CDlgNetworkCfg::PositionOfBandwidth(int kbits) {
  for (int i = 0; i < 6; ++i)
    if (kBandwidths[i] == kbits) return i;
  return -1;
}

bool CDlgNetworkCfg::DhcpOn() const { return le::GetS32(dhcp_.data() + kDhcpOnAt) == 1; }
int CDlgNetworkCfg::AccessMode() const { return le::GetS32(pppoe_.data() + kModeAt); }
void CDlgNetworkCfg::SetAccessMode(int mode) { le::PutS32(pppoe_.data() + kModeAt, mode); }

int CDlgNetworkCfg::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  auto info = std::make_unique<QZ_ZOPT_DEVICE_INFO_S>();
  QZ_ZOPT_DEV_CAPS_S caps{};
  const std::vector<int> r = ReadSeries({[&](void* h) { return QZ_ZOPT_DEV_GetDeviceInfo(h, info.get()); },
                                         [&](void* h) { return QZ_ZOPT_DEV_GetDevCaps(h, &caps); }});
  if (r[0] == 0) {
    std::copy(info->bytes, info->bytes + kNameBytes, iface_.begin());
  } else {
    Message("IDS_GETDEVINFO");
  }
  if (r[1] == 0) {
    channels_ = std::clamp<std::int32_t>(le::GetS32(caps.bytes), 0, kMaxChannels);
    ddns_count_ = std::clamp<std::int32_t>(le::GetS32(caps.bytes + kCapsDdnsAt), 1, kMaxDdnsEntries);
  } else {
    Message("IDS_GETDEVCAPS");
  }
  {
    const QScopedValueRollback<bool> guard(updating_, true);
    addressing_->setCurrentIndex(0);
    ShowAddressFields(false);
  }
  return RefreshParams(true);
}

void CDlgNetworkCfg::ResetRecords() {
  WipeRecords();
  web_port_ = 80;
  media_port_ = 8000;
  ddns_count_ = 4;
  channels_ = 0;
  bandwidth_ = 0;
  read_ = 0;
  ShowRecords(0, false);
}

unsigned CDlgNetworkCfg::Fetch(QString* failure_prefix) {
  auto f = std::make_unique<Fetched>();
  const std::array<std::uint8_t, kNameBytes> name = iface_;
  const int ddns_room = std::clamp(ddns_count_, 1, kMaxDdnsEntries);
  int ddns_count = ddns_room;
  f->video_count = kMaxChannels;
  const std::vector<Call> reads = {
      [&](void* h) { return QZ_ZOPT_NET_Network_DHCP_Client_GetAttr(h, &f->dhcp); },
      [&](void* h) {
        return QZ_ZOPT_NET_Network_GetNetdevAttr(h, reinterpret_cast<const char*>(name.data()), &f->netdev);
      },
      [&](void* h) { return QZ_ZOPT_NET_Network_GetDNSList(h, &f->dns); },
      [&](void* h) { return QZ_ZOPT_NET_Network_GetDefaultGateway(h, &f->gateway); },
      [&](void* h) { return QZ_ZOPT_NET_GetWebServerPort(h, &f->web); },
      [&](void* h) { return QZ_ZOPT_NET_GetMctpServerPort(h, &f->media); },
      [&](void* h) { return QZ_ZOPT_NET_MOBILE_GetOwspAttr(h, &f->mobile); },
      [&](void* h) { return QZ_ZOPT_MEDIA_GetVideoAttr(h, kNetworkStream, f->video.data(), &f->video_count); },
      [&](void* h) { return QZ_ZOPT_NET_GetPppoeAttr(h, &f->pppoe); },
      [&](void* h) { return QZ_ZOPT_NET_GetDdnsAttr(h, f->ddns.data(), &ddns_count); },
  };
  const std::vector<int> r = ReadSeries(reads);
  const unsigned bits[] = {kReadDhcp,     kReadNetdev,     kReadDns,   kReadGateway, kReadWebPort,
                           kReadMediaPort, kReadMobilePort, kReadVideo, kReadPppoe,   kReadDdns};
  unsigned failed = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == 0) continue;
    failed |= bits[i];
    // The DHCP read's own result goes unreported, as the device's DHCP
    // client may be absent.
    if (bits[i] == kReadDhcp) continue;
    *failure_prefix = bits[i] == kReadMobilePort ? QStringLiteral("Mobile Port:") : QStringLiteral("Network Cfg:");
  }
  // An array reply counts only with the entries it brought.
  if (r[7] == 0 && f->video_count < 1) failed |= kReadVideo;
  if (r[9] == 0 && ddns_count < 1) failed |= kReadDdns;
  if ((r[7] == 0 && (failed & kReadVideo)) || (r[9] == 0 && (failed & kReadDdns)))
    *failure_prefix = QStringLiteral("Network Cfg:");
  auto take = [&](unsigned bit, auto&& copy) {
    if (failed & bit) return;
    copy();
    read_ |= bit;
  };
  take(kReadDhcp, [&] { std::copy(f->dhcp.bytes, f->dhcp.bytes + kDhcpBytes, dhcp_.begin()); });
  take(kReadNetdev, [&] { std::copy(f->netdev.bytes, f->netdev.bytes + kNetdevBytes, netdev_.begin()); });
  take(kReadDns, [&] { std::copy(f->dns.bytes, f->dns.bytes + kDnsBytes, dns_.begin()); });
  take(kReadGateway, [&] { std::copy(f->gateway.bytes + kGatewayAt, f->gateway.bytes + kGatewayAt + 4, gateway_.begin()); });
  take(kReadWebPort, [&] { web_port_ = f->web; });
  take(kReadMediaPort, [&] { media_port_ = f->media; });
  take(kReadMobilePort, [&] { std::copy(f->mobile.bytes, f->mobile.bytes + kMobilePortBytes, mobile_port_.begin()); });
  take(kReadVideo, [&] {
    channels_ = std::min(f->video_count, kMaxChannels);
    Wipe(video_);
    for (int c = 0; c < channels_; ++c)
      std::copy(f->video[c].bytes, f->video[c].bytes + kVideoBytes, video_.begin() + c * kVideoBytes);
  });
  take(kReadPppoe, [&] { std::copy(f->pppoe.bytes, f->pppoe.bytes + kPppoeBytes, pppoe_.begin()); });
  take(kReadDdns, [&] { std::copy(f->ddns[0].bytes, f->ddns[0].bytes + kDdnsBytes, ddns_.begin()); });
  return failed;
}

int CDlgNetworkCfg::RefreshParams(bool from_device) {
  if (!Session()) return -1;
  QString failure;
  const unsigned failed = from_device ? Fetch(&failure) : 0;
  ShowRecords(failed, from_device);
  if (!failure.isEmpty()) RefreshFailed(failure);
  return 0;
}

void CDlgNetworkCfg::ShowRecords(unsigned failed, bool select_bandwidth) {
  const QScopedValueRollback<bool> guard(updating_, true);
  addressing_->setCurrentIndex(DhcpOn() ? 0 : 1);
  ShowAddressFields(!DhcpOn());
  if (!(failed & kReadGateway)) gateway_edit_->setText(Dotted(gateway_.data()));
  if (!(failed & kReadWebPort)) web_port_edit_->setText(QString::number(web_port_));
  if (!(failed & kReadMediaPort)) media_port_edit_->setText(QString::number(media_port_));
  if (!(failed & kReadVideo)) {
    bandwidth_ = channels_ > 0 ? le::GetS32(video_.data() + kRateAt) : 0;
    if (select_bandwidth) bandwidth_list_->setCurrentIndex(PositionOfBandwidth(bandwidth_));
  }
  if (!(failed & kReadPppoe)) {
    if (AccessMode() == kModePppoe) {
      pppoe_switch_->setCurrentIndex(1);
      ShowPppoe();
    } else {
      pppoe_switch_->setCurrentIndex(0);
      ShowPppoe();
      SetAccessMode(DhcpOn() ? kModeDhcp : kModeManual);
    }
  }
  if (!(failed & kReadDdns)) {
    const std::int32_t on = le::GetS32(ddns_.data() + kDdnsOnAt);
    ddns_switch_->setCurrentIndex(on == 0 || on == 1 ? on : -1);
    ShowDdns();
  }
}

void CDlgNetworkCfg::ShowAddressFields(bool editable) {
  const QScopedValueRollback<bool> guard(updating_, true);
  QLineEdit* edits[] = {ip_, mask_, dns_edit_, gateway_edit_};
  if (!editable) {
    for (QLineEdit* e : edits) {
      e->clear();
      e->setEnabled(false);
    }
    return;
  }
  ip_->setText(Dotted(netdev_.data() + kIpAt));
  mask_->setText(Dotted(netdev_.data() + kMaskAt));
  dns_edit_->setText(Dotted(dns_.data()));
  gateway_edit_->setText(Dotted(gateway_.data()));
  for (QLineEdit* e : edits) e->setEnabled(true);
}

void CDlgNetworkCfg::ShowPppoe() {
  // On: the account shows and PPPoE does the addressing; off: the
  // addressing list is free again and the address edits stay as they are.
  const QScopedValueRollback<bool> guard(updating_, true);
  const bool on = pppoe_switch_->currentIndex() == 1;
  if (on) {
    pppoe_user_->setText(FieldText(pppoe_.data() + 72, 32));
    pppoe_password_->setText(PasswordText(pppoe_.data() + 104, 64));
    addressing_->setCurrentIndex(0);
    ShowAddressFields(false);
  } else {
    pppoe_user_->clear();
    pppoe_password_->clear();
  }
  pppoe_user_->setEnabled(on);
  pppoe_password_->setEnabled(on);
  addressing_->setEnabled(!on);
}

void CDlgNetworkCfg::ShowDdns() {
  const QScopedValueRollback<bool> guard(updating_, true);
  const bool on = ddns_switch_->currentIndex() == 1;
  if (on) {
    host_->setText(FieldText(ddns_.data() + 72, 128));
    ddns_user_->setText(FieldText(ddns_.data() + 208, 32));
    ddns_password_->setText(PasswordText(ddns_.data() + 240, 64));
    const std::int32_t code = le::GetS32(ddns_.data() + kProviderAt);
    provider_->setCurrentIndex(code >= 0 && code < provider_->count() ? code : -1);
  } else {
    host_->clear();
    ddns_user_->clear();
    ddns_password_->clear();
    provider_->setCurrentIndex(0);
  }
  for (QWidget* w : {static_cast<QWidget*>(host_), static_cast<QWidget*>(ddns_user_),
                     static_cast<QWidget*>(ddns_password_), static_cast<QWidget*>(provider_)})
    w->setEnabled(on);
}

void CDlgNetworkCfg::OnAddressing(int index) {
  if (index < 0) return;
  const bool manual = index == 1;
  ShowAddressFields(manual);
  le::PutS32(dhcp_.data() + kDhcpOnAt, manual ? 0 : 1);
  if (AccessMode() != kModePppoe) SetAccessMode(manual ? kModeManual : kModeDhcp);
}

void CDlgNetworkCfg::OnPppoeSwitch(int index) {
  if (index < 0) return;
  SetAccessMode(index == 1 ? kModePppoe : addressing_->currentIndex() == 1 ? kModeManual : kModeDhcp);
  ShowPppoe();
}

void CDlgNetworkCfg::OnDdnsSwitch(int index) {
  if (index < 0) return;
  ShowDdns();
  le::PutS32(ddns_.data() + kDdnsOnAt, index);
}

void CDlgNetworkCfg::OnProvider(int index) {
  if (index >= 0) le::PutS32(ddns_.data() + kProviderAt, index);
}

void CDlgNetworkCfg::OnBandwidth(int index) {
  const int kbits = BandwidthOfPosition(index);
  if (kbits > 0) bandwidth_ = kbits;
}

bool CDlgNetworkCfg::eventFilter(QObject* watched, QEvent* event) {
  // Only the operator's leaving an edit stores it: not the focus an edit
  // loses while the page fills or disables it.
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (event->type() == QEvent::FocusOut && !updating_ && edit && edit->isEnabled()) OnEditDone(edit);
  return CDvrConfigPage::eventFilter(watched, event);
}

void CDlgNetworkCfg::OnEditDone(QLineEdit* edit) {
  const QString text = edit->text();
  if (edit == ip_ || edit == mask_ || edit == dns_edit_ || edit == gateway_edit_) {
    std::uint8_t* stored = edit == ip_     ? netdev_.data() + kIpAt
                           : edit == mask_ ? netdev_.data() + kMaskAt
                           : edit == dns_edit_ ? dns_.data()
                                               : gateway_.data();
    std::uint8_t parsed[4];
    const bool ok = ParseAddress(text, parsed);
    if (ok) {
      std::copy(parsed, parsed + 4, stored);
    } else {
      Message("IDS_INVALIDPARA");
    }
    const QScopedValueRollback<bool> guard(updating_, true);
    if (edit == gateway_edit_) {
      gateway_edit_->setText(Dotted(gateway_.data()));
    } else {
      ShowAddressFields(true);
    }
    return;
  }
  if (edit == media_port_edit_ || edit == web_port_edit_) {
    int& stored = edit == media_port_edit_ ? media_port_ : web_port_;
    int port = 0;
    if (ParsePort(text, &port) && IsDvrPort(port)) {
      stored = port;
    } else {
      Message("IDS_INVALIDPARA");
      const QScopedValueRollback<bool> guard(updating_, true);
      edit->setText(QString::number(stored));
    }
    return;
  }
  const TextField* f = TextFieldOf(edit->objectName().toInt());
  if (!f) return;
  std::uint8_t* field = (f->rec == Rec::kPppoe ? pppoe_.data() : ddns_.data()) + f->at;
  std::string bytes;
  const bool fits = f->password ? PasswordBytes(text, f->limit, &bytes) : TextBytes(text, f->limit, &bytes);
  if (fits) {
    PutField(field, f->width, bytes);
  } else {
    Message("IDS_INVALIDPARA");
    const QScopedValueRollback<bool> guard(updating_, true);
    edit->setText(f->password ? PasswordText(field, f->width) : FieldText(field, f->width));
  }
  explicit_bzero(bytes.data(), bytes.size());
}

void CDlgNetworkCfg::OnSave() {
  if (!Session()) return;
  // Everything is checked before the first record goes out.
  const bool manual = !DhcpOn();
  unsigned needed = kReadDhcp | kReadGateway | kReadWebPort | kReadMediaPort | kReadVideo | kReadPppoe | kReadDdns;
  if (manual) needed |= kReadNetdev | kReadDns;
  if ((read_ & needed) != needed) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  const int mobile = (read_ & kReadMobilePort) ? le::Get16(mobile_port_.data() + kMobilePortAt) : 0;
  const DvrPortCheck ports = CheckDvrPorts({media_port_, web_port_}, {Session()->GetCommandPort(), mobile});
  if (ports != DvrPortCheck::kFine) {
    Message(DvrPortCheckKey(ports));
    return;
  }
  if (AccessMode() == kModeDhcp && manual) SetAccessMode(kModeManual);
  for (int c = 0; c < channels_; ++c) le::PutS32(video_.data() + c * kVideoBytes + kRateAt, bandwidth_);

  std::vector<Call> sets;
  sets.push_back(WriteRecord(QZ_ZOPT_NET_Network_DHCP_Client_SetAttr, dhcp_));
  if (manual) {
    auto name = std::make_shared<std::array<std::uint8_t, kNameBytes>>(iface_);
    QZ_ZOPT_NETDEV_ATTR_S netdev{};
    std::copy(netdev_.begin(), netdev_.end(), netdev.bytes);
    sets.push_back([name, netdev](void* h) {
      return QZ_ZOPT_NET_Network_SetNetdevAttr(h, reinterpret_cast<const char*>(name->data()), &netdev);
    });
    // The pair goes out only when the device's list can still be read.
    QZ_ZOPT_DNS_LIST_S dns{};
    std::copy(dns_.begin(), dns_.end(), dns.bytes);
    sets.push_back([dns](void* h) {
      QZ_ZOPT_DNS_LIST_S current{};
      if (QZ_ZOPT_NET_Network_GetDNSList(h, &current) != 0) return 0;
      return QZ_ZOPT_NET_Network_SetDNSList(h, &dns);
    });
  }
  const auto media = static_cast<unsigned short>(media_port_);
  const auto web = static_cast<unsigned short>(web_port_);
  sets.push_back([media](void* h) { return QZ_ZOPT_NET_SetMctpServerPort(h, media); });
  sets.push_back([web](void* h) { return QZ_ZOPT_NET_SetWebServerPort(h, web); });
  auto video = std::make_shared<std::array<QZ_ZOPT_VIDEO_ATTR_S, kMaxChannels>>();
  for (int c = 0; c < channels_; ++c)
    std::copy(video_.begin() + c * kVideoBytes, video_.begin() + (c + 1) * kVideoBytes, (*video)[c].bytes);
  const int channels = channels_;
  sets.push_back([video, channels](void* h) {
    return QZ_ZOPT_MEDIA_SetVideoAttr(h, kNetworkStream, video->data(), channels);
  });
  const std::array<std::uint8_t, 4> gateway = gateway_;
  sets.push_back([gateway](void* h) {
    QZ_ZOPT_DEFAULT_GATEWAY_S record{};
    const int r = QZ_ZOPT_NET_Network_GetDefaultGateway(h, &record);
    if (r != 0) return r;
    std::copy(gateway.begin(), gateway.end(), record.bytes + kGatewayAt);
    return QZ_ZOPT_NET_Network_SetDefaultGateway(h, &record);
  });
  auto pppoe = std::make_shared<QZ_ZOPT_PPPOE_ATTR_S>();
  std::copy(pppoe_.begin(), pppoe_.end(), pppoe->bytes);
  sets.push_back([pppoe](void* h) { return QZ_ZOPT_NET_SetPppoeAttr(h, pppoe.get()); });
  auto ddns = std::make_shared<QZ_ZOPT_DDNS_ATTR_S>();
  std::copy(ddns_.begin(), ddns_.end(), ddns->bytes);
  sets.push_back([ddns](void* h) { return QZ_ZOPT_NET_SetDdnsAttr(h, ddns.get(), 1); });
  SaveRecords(sets);
  explicit_bzero(pppoe->bytes, sizeof pppoe->bytes);
  explicit_bzero(ddns->bytes, sizeof ddns->bytes);
}

void CDlgNetworkCfg::OnRestore() {
  // On the page only: nothing reaches the device until Save.
  le::PutS32(dhcp_.data() + kDhcpOnAt, 0);
  const auto put = [](std::uint8_t* at, const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    std::memcpy(at, &a.s_addr, 4);
  };
  put(netdev_.data() + kIpAt, "192.168.1.100");
  put(netdev_.data() + kMaskAt, "255.255.255.0");
  put(gateway_.data(), "192.168.1.1");
  put(dns_.data(), "192.168.2.1");
  web_port_ = 80;
  media_port_ = 9000;
  SetAccessMode(kModeDhcp);
  le::PutS32(ddns_.data() + kDdnsOnAt, 0);
  RefreshParams(false);
  QZ_ZOPT_DEV_CAPS_S caps{};
  const std::vector<int> r = ReadSeries({[&](void* h) { return QZ_ZOPT_DEV_GetDevCaps(h, &caps); }});
  const int count = r[0] == 0 ? le::GetS32(caps.bytes) : 0;
  bandwidth_ = count == 4 ? 256 : count == 8 ? 192 : count == 16 ? 128 : 64;
  const QScopedValueRollback<bool> guard(updating_, true);
  bandwidth_list_->setCurrentIndex(PositionOfBandwidth(bandwidth_));
}

}  // namespace palomer::config
