/*
 * Edits a recorder's addressing, ports, PPPoE account and DDNS entry on page-side copies of the
 * device's records. LoadParams gets the interface name and the counts first, because the reads in
 * Fetch use them; Fetch then fills the copies and ShowRecords shows them. Operator changes are
 * stored in the copies at once, by the list handlers or, when an edit loses focus, by OnEditDone,
 * and OnSave builds its writes from the copies alone. read_ collects a bit for each record read
 * since the last reset and decides whether Save may run, while updating_ keeps the page's own
 * filling of edits from being stored as input.
 */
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

#include "config/dvr/dvr_ports.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::DdnsAttr;
using records::dvr::PppoeAttr;
// ReadVideo and WriteVideo both get this stream, so the bit rates go back to the stream they came
// from.
constexpr int kNetworkStream = 1;

// In list order: the index here is the position in the bandwidth list. BandwidthOfPosition and
// PositionOfBandwidth repeat the length as 6, so a new entry has to change them as well.
constexpr int kBandwidths[] = {64, 128, 192, 256, 384, 512};

QString Dotted(const std::array<std::uint8_t, 4>& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// A dotted IPv4 address into its four bytes (network order); the all-ones
// address is refused too.
bool ParseAddress(const QString& text, std::array<std::uint8_t, 4>* out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &a) != 1) return false;
  if (a.s_addr == INADDR_NONE) return false;
  std::memcpy(out->data(), &a.s_addr, 4);
  return true;
}

}  // namespace

// What one refresh reads, kept apart from the page's copies until it is back.
struct CDlgNetworkCfg::Fetched {
  records::dvr::DhcpClientAttr dhcp{};
  records::dvr::NetdevAttr netdev{};
  records::dvr::DnsList dns{};
  records::dvr::DefaultGateway gateway{};
  std::uint16_t web = 0, media = 0;
  records::dvr::MobileOwspAttr mobile{};
  std::array<records::dvr::VideoAttr, kMaxChannels> video{};
  int video_count = 0;
  PppoeAttr pppoe{};
  std::array<DdnsAttr, kMaxDdnsEntries> ddns{};
  // These two hold account passwords. Fetch owns the struct through a unique_ptr, so they are
  // wiped on every way out of it.
  ~Fetched() {
    records::Wipe(pppoe);
    records::Wipe(ddns);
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
  // explicit_bzero is not optimised away, even for memory that is about to be released. The
  // interface name goes as well, so after a reset LoadParams has to supply it again before Fetch
  // can read the address record by name.
  explicit_bzero(iface_.bytes.data(), iface_.bytes.size());
  records::Wipe(dhcp_);
  records::Wipe(netdev_);
  records::Wipe(dns_);
  explicit_bzero(gateway_.data(), gateway_.size());
  records::Wipe(pppoe_);
  records::Wipe(ddns_);
  records::Wipe(video_);
  records::Wipe(mobile_port_);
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
    // The boxes are made after the edits they surround, so each is put at the bottom of the stack
    // to keep it from covering them.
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
  // Closed comes first here and in the DDNS list, so the position is the on/off value itself: 0
  // off, 1 on. The state list of the mobile page has the opposite order.
  pppoe_switch_ = list(kIdPppoe, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  pppoe_user_ = edit(kIdPppoeUser, 32);
  pppoe_password_ = edit(kIdPppoePassword, 64);
  ddns_switch_ = list(kIdDdns, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  // The position is stored as the provider code, so changing the order would change what is sent
  // to the device.
  provider_ = list(kIdProvider, {QStringLiteral("3322"), QStringLiteral("dyndns")});
  host_ = edit(kIdHost, 128);
  ddns_user_ = edit(kIdDdnsUser, 32);
  ddns_password_ = edit(kIdDdnsPassword, 64);
  for (QLineEdit* e : {pppoe_password_, ddns_password_}) e->setEchoMode(QLineEdit::Password);
  pppoe_texts_[0].Text<&PppoeAttr::user>(pppoe_user_);
  BindPassword<&PppoeAttr::password>(pppoe_texts_[1], pppoe_password_);
  ddns_texts_[0].Text<&DdnsAttr::host>(host_);
  ddns_texts_[1].Text<&DdnsAttr::user>(ddns_user_);
  BindPassword<&DdnsAttr::password>(ddns_texts_[2], ddns_password_);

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

// Gives -1 for a rate the list lacks, which clears the selection when passed to setCurrentIndex;
// bandwidth_ still keeps the rate. 192 gives 2.
int CDlgNetworkCfg::PositionOfBandwidth(int kbits) {
  for (int i = 0; i < 6; ++i)
    if (kBandwidths[i] == kbits) return i;
  return -1;
}

// Only 1 counts as on; with any other value the page is in manual addressing.
bool CDlgNetworkCfg::DhcpOn() const { return dhcp_.on == 1; }
int CDlgNetworkCfg::AccessMode() const { return pppoe_.mode; }
void CDlgNetworkCfg::SetAccessMode(int mode) { pppoe_.mode = mode; }

int CDlgNetworkCfg::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  auto info = std::make_unique<records::dvr::DeviceInfo>();
  records::dvr::DevCaps caps;
  const std::vector<int> r = ReadSeries({ReadRecord(info.get()), ReadRecord(&caps)});
  if (r[0] == 0) {
    iface_ = info->name;
  } else {
    Message("IDS_GETDEVINFO");
  }
  if (r[1] == 0) {
    channels_ = std::clamp<std::int32_t>(caps.channels, 0, kMaxChannels);
    // At least one entry, even if the device reports none, so that Fetch has room for the one the
    // page shows.
    ddns_count_ = std::clamp<std::int32_t>(caps.ddns_entries, 1, kMaxDdnsEntries);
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

// Returns the bits of the reads that failed. Only good replies reach the page's copies, so a
// failed read leaves the earlier values, and their bits in read_, as they were.
unsigned CDlgNetworkCfg::Fetch(QString* failure_prefix) {
  auto f = std::make_unique<Fetched>();
  const records::TextField<64> name = iface_;
  const int ddns_room = std::clamp(ddns_count_, 1, kMaxDdnsEntries);
  int ddns_count = ddns_room;
  f->video_count = kMaxChannels;
  namespace dvr = records::dvr;
  const std::vector<Call> reads = {
      ReadRecord(&f->dhcp),
      [&](void* h) { return dvr::ReadNetdev(h, name, &f->netdev); },
      ReadRecord(&f->dns),
      ReadRecord(&f->gateway),
      [&](void* h) { return dvr::ReadWebPort(h, &f->web); },
      [&](void* h) { return dvr::ReadMediaPort(h, &f->media); },
      ReadRecord(&f->mobile),
      [&](void* h) { return dvr::ReadVideo(h, kNetworkStream, f->video, &f->video_count); },
      ReadRecord(&f->pppoe),
      [&](void* h) { return dvr::ReadList(h, std::span<DdnsAttr>(f->ddns), &ddns_count); },
  };
  const std::vector<int> r = ReadSeries(reads);
  // In the order of reads: the loop pairs them by index, and the checks below use 7 for video and
  // 9 for DDNS. A read added in the middle shifts the ones after it.
  const unsigned bits[] = {kReadDhcp,     kReadNetdev,     kReadDns,   kReadGateway, kReadWebPort,
                           kReadMediaPort, kReadMobilePort, kReadVideo, kReadPppoe,   kReadDdns};
  // The prefix is that of the last reported failure: mobile port and PPPoE both failing gives
  // Network Cfg:, the mobile port alone Mobile Port:.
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
  // The loop has set the prefix for calls that failed; this covers calls that returned 0 but
  // brought no entries.
  if ((r[7] == 0 && (failed & kReadVideo)) || (r[9] == 0 && (failed & kReadDdns)))
    *failure_prefix = QStringLiteral("Network Cfg:");
  auto take = [&](unsigned bit, auto&& copy) {
    if (failed & bit) return;
    copy();
    read_ |= bit;
  };
  take(kReadDhcp, [&] { dhcp_ = f->dhcp; });
  take(kReadNetdev, [&] { netdev_ = f->netdev; });
  take(kReadDns, [&] { dns_ = f->dns; });
  take(kReadGateway, [&] { gateway_ = f->gateway.gateway; });
  take(kReadWebPort, [&] { web_port_ = f->web; });
  take(kReadMediaPort, [&] { media_port_ = f->media; });
  take(kReadMobilePort, [&] { mobile_port_ = f->mobile; });
  take(kReadVideo, [&] {
    // The number of channels in the reply replaces the one from LoadParams and sets how many
    // records OnSave writes; clearing video_ first drops entries from a longer earlier reply.
    channels_ = std::min(f->video_count, kMaxChannels);
    records::Wipe(video_);
    for (int c = 0; c < channels_; ++c)
      video_[static_cast<std::size_t>(c)] = f->video[static_cast<std::size_t>(c)];
  });
  take(kReadPppoe, [&] { pppoe_ = f->pppoe; });
  // The page shows and saves only the first entry.
  take(kReadDdns, [&] { ddns_ = f->ddns[0]; });
  return failed;
}

int CDlgNetworkCfg::RefreshParams(bool from_device) {
  if (!Session()) return -1;
  QString failure;
  // Without a device read nothing has failed, so every block is shown from the copies; OnRestore
  // uses this.
  const unsigned failed = from_device ? Fetch(&failure) : 0;
  ShowRecords(failed, from_device);
  if (!failure.isEmpty()) RefreshFailed(failure);
  return 0;
}

void CDlgNetworkCfg::ShowRecords(unsigned failed, bool select_bandwidth) {
  const QScopedValueRollback<bool> guard(updating_, true);
  addressing_->setCurrentIndex(DhcpOn() ? 0 : 1);
  // Runs before the gateway is shown: under DHCP it empties all four edits, and the next line puts
  // the gateway back as disabled text. With PPPoE on, ShowPppoe empties it again.
  ShowAddressFields(!DhcpOn());
  if (!(failed & kReadGateway)) gateway_edit_->setText(Dotted(gateway_));
  if (!(failed & kReadWebPort)) web_port_edit_->setText(QString::number(web_port_));
  if (!(failed & kReadMediaPort)) media_port_edit_->setText(QString::number(media_port_));
  if (!(failed & kReadVideo)) {
    // The first channel speaks for all of them. This also runs when only the copies are shown and
    // then replaces a rate set before, so OnRestore sets its rate after the refresh.
    bandwidth_ = channels_ > 0 ? video_[0].bit_rate : 0;
    if (select_bandwidth) bandwidth_list_->setCurrentIndex(PositionOfBandwidth(bandwidth_));
  }
  if (!(failed & kReadPppoe)) {
    if (AccessMode() == kModePppoe) {
      pppoe_switch_->setCurrentIndex(1);
      ShowPppoe();
    } else {
      pppoe_switch_->setCurrentIndex(0);
      ShowPppoe();
      // With PPPoE off the mode follows the DHCP switch. After OnRestore, which sets kModeDhcp
      // with DHCP off, this makes it kModeManual.
      SetAccessMode(DhcpOn() ? kModeDhcp : kModeManual);
    }
  }
  if (!(failed & kReadDdns)) {
    const std::int32_t on = ddns_.on;
    ddns_switch_->setCurrentIndex(on == 0 || on == 1 ? on : -1);
    ShowDdns();
  }
}

void CDlgNetworkCfg::ShowAddressFields(bool editable) {
  const QScopedValueRollback<bool> guard(updating_, true);
  QLineEdit* edits[] = {ip_, mask_, dns_edit_, gateway_edit_};
  // Only the texts go; the addresses stay in the records and are shown again when the operator
  // returns to manual.
  if (!editable) {
    for (QLineEdit* e : edits) {
      e->clear();
      e->setEnabled(false);
    }
    return;
  }
  ip_->setText(Dotted(netdev_.ip));
  mask_->setText(Dotted(netdev_.mask));
  dns_edit_->setText(Dotted(dns_.server));
  gateway_edit_->setText(Dotted(gateway_));
  for (QLineEdit* e : edits) e->setEnabled(true);
}

void CDlgNetworkCfg::ShowPppoe() {
  // On: the account shows and PPPoE does the addressing; off: the
  // addressing list is free again and the address edits stay as they are.
  const QScopedValueRollback<bool> guard(updating_, true);
  const bool on = pppoe_switch_->currentIndex() == 1;
  if (on) {
    for (const auto& text : pppoe_texts_) text.ShowIn(pppoe_);
    // Changes the list only: dhcp_.on keeps its value while PPPoE is on.
    addressing_->setCurrentIndex(0);
    ShowAddressFields(false);
  } else {
    // The account stays in pppoe_ and is shown again when the switch is turned back on.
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
    for (const auto& text : ddns_texts_) text.ShowIn(ddns_);
    const std::int32_t code = ddns_.provider;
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
  dhcp_.on = manual ? 0 : 1;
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
  ddns_.on = index;
}

void CDlgNetworkCfg::OnProvider(int index) {
  if (index >= 0) ddns_.provider = index;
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

// Returns null for the port and account edits; OnEditDone uses that to tell the address edits from
// the rest.
std::array<std::uint8_t, 4>* CDlgNetworkCfg::AddressOf(const QLineEdit* edit) {
  if (edit == ip_) return &netdev_.ip;
  if (edit == mask_) return &netdev_.mask;
  if (edit == dns_edit_) return &dns_.server;
  if (edit == gateway_edit_) return &gateway_;
  return nullptr;
}

void CDlgNetworkCfg::OnEditDone(QLineEdit* edit) {
  const QString text = edit->text();
  if (std::array<std::uint8_t, 4>* stored = AddressOf(edit)) {
    std::array<std::uint8_t, 4> parsed{};
    if (ParseAddress(text, &parsed)) {
      *stored = parsed;
    } else {
      Message("IDS_INVALIDPARA");
    }
    const QScopedValueRollback<bool> guard(updating_, true);
    if (edit == gateway_edit_) {
      gateway_edit_->setText(Dotted(gateway_));
    } else {
      // Only an enabled edit gets here, so the fields are in their manual state. Showing the
      // record again restores the old address after a refusal and drops spaces around an accepted
      // one.
      ShowAddressFields(true);
    }
    return;
  }
  if (edit == media_port_edit_ || edit == web_port_edit_) {
    int& stored = edit == media_port_edit_ ? media_port_ : web_port_;
    int port = 0;
    if (ParsePort(text, &port) && IsDvrPort(port)) {
      // Checked here on its own; clashes with the other ports are looked for in OnSave, so two
      // ports can be exchanged one after the other.
      stored = port;
    } else {
      Message("IDS_INVALIDPARA");
      const QScopedValueRollback<bool> guard(updating_, true);
      edit->setText(QString::number(stored));
    }
    return;
  }
  // An account text: stored when its field takes it, else shown again.
  auto done = [&](const auto& text_binding, auto& record) {
    if (text_binding.TakeInto(record)) return;
    Message("IDS_INVALIDPARA");
    const QScopedValueRollback<bool> guard(updating_, true);
    text_binding.ShowIn(record);
  };
  if (edit == pppoe_user_) done(pppoe_texts_[0], pppoe_);
  if (edit == pppoe_password_) done(pppoe_texts_[1], pppoe_);
  if (edit == host_) done(ddns_texts_[0], ddns_);
  if (edit == ddns_user_) done(ddns_texts_[1], ddns_);
  if (edit == ddns_password_) done(ddns_texts_[2], ddns_);
}

void CDlgNetworkCfg::OnSave() {
  if (!Session()) return;
  // Everything is checked before the first record goes out.
  const bool manual = !DhcpOn();
  unsigned needed = kReadDhcp | kReadGateway | kReadWebPort | kReadMediaPort | kReadVideo | kReadPppoe | kReadDdns;
  // Under DHCP the address and DNS records are not sent, so they need not have been read.
  if (manual) needed |= kReadNetdev | kReadDns;
  if ((read_ & needed) != needed) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  // The mobile port only takes part in the check, so an unread one does not block Save; 0 is
  // passed in its place.
  const int mobile = (read_ & kReadMobilePort) ? mobile_port_.port : 0;
  const DvrPortCheck ports = CheckDvrPorts({media_port_, web_port_}, {Session()->GetCommandPort(), mobile});
  if (ports != DvrPortCheck::kFine) {
    Message(DvrPortCheckKey(ports));
    return;
  }
  // Turning PPPoE on sets the addressing list to DHCP, and turning it off then takes kModeDhcp
  // from the list although dhcp_.on may be 0. The mode is matched to dhcp_ here before it is sent.
  if (AccessMode() == kModeDhcp && manual) SetAccessMode(kModeManual);
  // One rate for every channel; the other fields of each record go back as read.
  for (int c = 0; c < channels_; ++c) video_[static_cast<std::size_t>(c)].bit_rate = bandwidth_;

  namespace dvr = records::dvr;
  std::vector<Call> sets;
  sets.push_back(WriteRecord(dhcp_));
  if (manual) {
    const records::TextField<64> name = iface_;
    const dvr::NetdevAttr netdev = netdev_;
    sets.push_back([name, netdev](void* h) { return dvr::WriteNetdev(h, name, netdev); });
    // The pair goes out only when the device's list can still be read.
    const dvr::DnsList dns = dns_;
    sets.push_back([dns](void* h) {
      dvr::DnsList current{};
      if (dvr::Read(h, &current) != 0) return 0;
      return dvr::Write(h, dns);
    });
  }
  // The values come from 16-bit reads, checked entries or the page's defaults, so the cast loses
  // nothing.
  const auto media = static_cast<std::uint16_t>(media_port_);
  const auto web = static_cast<std::uint16_t>(web_port_);
  sets.push_back([media](void* h) { return dvr::WriteMediaPort(h, media); });
  sets.push_back([web](void* h) { return dvr::WriteWebPort(h, web); });
  const int channels = channels_;
  sets.push_back(
      [video = video_, channels](void* h) { return dvr::WriteVideo(h, kNetworkStream, video, channels); });
  const std::array<std::uint8_t, 4> gateway = gateway_;
  sets.push_back([gateway](void* h) {
    // The record is read first so that only its gateway field changes; unlike in the DNS step, a
    // failed read is returned as the step's result.
    dvr::DefaultGateway record{};
    const int r = dvr::Read(h, &record);
    if (r != 0) return r;
    record.gateway = gateway;
    return dvr::Write(h, record);
  });
  sets.push_back(WriteRecord(pppoe_));
  // Copies of the call share this one record, so the password is not duplicated with them, and the
  // deleter wipes it when the last copy goes.
  std::shared_ptr<DdnsAttr> ddns(new DdnsAttr(ddns_), [](DdnsAttr* p) {
    records::Wipe(*p);
    delete p;
  });
  sets.push_back([ddns](void* h) { return dvr::WriteList(h, std::span<const DdnsAttr>(ddns.get(), 1), 1); });
  SaveRecords(sets);
}

void CDlgNetworkCfg::OnRestore() {
  // On the page only: nothing reaches the device until Save.
  dhcp_.on = 0;
  const auto put = [](std::array<std::uint8_t, 4>* at, const char* dotted) { ParseAddress(dotted, at); };
  put(&netdev_.ip, "192.168.1.100");
  put(&netdev_.mask, "255.255.255.0");
  put(&gateway_, "192.168.1.1");
  put(&dns_.server, "192.168.2.1");
  web_port_ = 80;
  media_port_ = 9000;
  SetAccessMode(kModeDhcp);
  ddns_.on = 0;
  RefreshParams(false);
  records::dvr::DevCaps caps;
  const std::vector<int> r = ReadSeries({ReadRecord(&caps)});
  // A failed read counts as 0 channels and so gives the lowest rate, 64; 8 channels give 192,
  // which is position 2 in the list.
  const int count = r[0] == 0 ? caps.channels : 0;
  bandwidth_ = count == 4 ? 256 : count == 8 ? 192 : count == 16 ? 128 : 64;
  const QScopedValueRollback<bool> guard(updating_, true);
  bandwidth_list_->setCurrentIndex(PositionOfBandwidth(bandwidth_));
}

}  // namespace palomer::config
