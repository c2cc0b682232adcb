/*
 * Shows a device's wired network record as text and turns the edited text back into numbers.
 * ShowRecord fills the edits and remembers the address and port texts as a baseline. Save parses
 * everything into a copy of the record, sends it and compares the texts with that baseline to tell
 * a move from a plain change. The session's kind decides which of the record's two port fields is
 * used, and the two type lists decide which address edits are open.
 */
#include "config/ipc_nvr/dlg_ipc_net.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "devices/camera_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using records::ipc::NetCfg;
using Octets = std::array<std::uint32_t, 4>;

// The address fields in the order of the page's address edits.
constexpr Octets NetCfg::*kAddresses[CDlgIpcNet::kAddressCount] = {
    &NetCfg::ip, &NetCfg::mask, &NetCfg::gateway, &NetCfg::dns1, &NetCfg::dns2};

// Labels run from x 30 to 125, just short of the edits.
constexpr int kEditXDlu = 130;
constexpr int kRowHeightDlu = 13;

}  // namespace

CDlgIpcNet::CDlgIpcNet(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent),
      port_(new QLineEdit(this)),
      ip_type_(new QComboBox(this)),
      dns_type_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 290).size());
  for (auto& edit : addresses_) {
    edit = new QLineEdit(this);
    edit->setMaxLength(15);
    // The filter lets the page check an address as soon as its edit loses focus.
    edit->installEventFilter(this);
  }
  port_->setMaxLength(5);
  ip_type_->addItem(Text("IDS_FIXEDIP"));
  ip_type_->addItem(Text("IDS_DYNAMICIP"));
  dns_type_->addItem(Text("IDS_MANUAL_DNS"));
  dns_type_->addItem(Text("IDS_DHCP_SERVER"));
  int y = 20;
  const auto row = [&](const char* key, QWidget* w) {
    AddLabel(key, QRect(30, y, 95, kRowHeightDlu));
    w->setGeometry(Dlu(kEditXDlu, y, 110, kRowHeightDlu));
    y += 22;
  };
  row("IDS_STA_IPTYPE", ip_type_);
  row("IDS_STA_IPADRESS", addresses_[kIp]);
  row("IDS_STA_MASK", addresses_[kMask]);
  row("IDS_STA_GATEWAY", addresses_[kGateway]);
  row("IDS_STA_DNSTYPE", dns_type_);
  row("IDS_STA_FIRSTDNS", addresses_[kDns1]);
  row("IDS_STA_SECONDDNS", addresses_[kDns2]);
  row("IDS_STA_NETPORT", port_);
  // y has already moved on by 22, so y - 22 puts the rule beside the port edit.
  port_rule_ = AddLabel("IDS_PORT_RANGE", QRect(kEditXDlu + 115, y - 22, 110, kRowHeightDlu));
  y += 10;
  QPushButton* refresh = AddButton("IDS_NET_GET", QRect(150, y, 60, 16));
  QPushButton* save = AddButton("IDS_NET_SAVE", QRect(220, y, 60, 16));
  QPushButton* restore = AddButton("IDS_RESTORE", QRect(80, y, 60, 16));
  restore->hide();
  refresh->setObjectName(QStringLiteral("refresh"));
  save->setObjectName(QStringLiteral("save"));
  // The starting choices are set before the connects, so no handler runs during construction.
  ip_type_->setCurrentIndex(0);
  dns_type_->setCurrentIndex(0);
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(ip_type_, &QComboBox::currentIndexChanged, this, [this](int i) { OnIpType(i); });
  connect(dns_type_, &QComboBox::currentIndexChanged, this, [this](int i) { OnDnsType(i); });
}

std::optional<std::array<std::uint32_t, 4>> CDlgIpcNet::ParseAddress(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part.size() > 3) return std::nullopt;
    // Checking each character keeps out signs and inner blanks, which a number conversion might
    // accept.
    for (QChar c : part)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const uint value = part.toUInt();
    if (value > 255) return std::nullopt;
    out[static_cast<std::size_t>(i)] = value;
  }
  return out;
}

bool CDlgIpcNet::PortAllowed(long long port) { return port == 80 || (port >= 1024 && port <= 32767); }

// Without a session, or for a kind other than the NVR, this gives the camera's port field.
std::uint32_t NetCfg::*CDlgIpcNet::PortField() const {
  return Session() && Session()->GetKindCode() == CDeviceIpcam::kKindNvr ? &NetCfg::nvr_port
                                                                         : &NetCfg::camera_port;
}

void CDlgIpcNet::ResetRecords() {
  records::Wipe(Edited());
  ClearRead();
  // The baseline texts belong to the record just wiped, so they go with it.
  read_ip_.clear();
  read_port_.clear();
  for (QLineEdit* edit : addresses_) edit->clear();
  port_->clear();
}

bool CDlgIpcNet::eventFilter(QObject* watched, QEvent* event) {
  // This only warns. The text stays and the event still goes on to the base class. Disabled edits
  // are skipped because the user cannot correct them.
  if (event->type() == QEvent::FocusOut)
    for (QLineEdit* edit : addresses_)
      if (watched == edit && edit->isEnabled() && !ParseAddress(edit->text())) Message("IDS_INVALIDPARA");
  return CIpcConfigPage::eventFilter(watched, event);
}

// Only index 0, the fixed address, opens these edits.
void CDlgIpcNet::OnIpType(int index) {
  for (Address a : {kIp, kMask, kGateway}) addresses_[a]->setEnabled(index == 0);
}

void CDlgIpcNet::OnDnsType(int index) {
  for (Address a : {kDns1, kDns2}) addresses_[a]->setEnabled(index == 0);
}

void CDlgIpcNet::ShowRecord() {
  const NetCfg& r = Record();
  for (int a = 0; a < kAddressCount; ++a) {
    const Octets& o = r.*kAddresses[a];
    // The signed cast shows a number such as 4294967295 as -1, which ParseAddress later refuses.
    addresses_[static_cast<std::size_t>(a)]->setText(QStringLiteral("%1.%2.%3.%4")
                                                         .arg(static_cast<std::int32_t>(o[0]))
                                                         .arg(static_cast<std::int32_t>(o[1]))
                                                         .arg(static_cast<std::int32_t>(o[2]))
                                                         .arg(static_cast<std::int32_t>(o[3])));
  }
  const std::uint32_t mode = r.mode;
  // An unknown mode leaves the list on its earlier choice.
  if (mode == kModeFixed || mode == kModeDhcp) {
    // With the signal blocked, OnIpType is called by hand. It thus runs once, even when the index
    // is unchanged and no signal would have come.
    const QSignalBlocker block(ip_type_);
    ip_type_->setCurrentIndex(mode == kModeFixed ? 0 : 1);
    OnIpType(ip_type_->currentIndex());
  }
  const std::uint32_t kind = Session() ? Session()->GetKindCode() : 0;
  if (kind == CDeviceIpcam::kKindCamera || kind == CDeviceIpcam::kKindNvr) {
    const bool camera = kind == CDeviceIpcam::kKindCamera;
    port_->setText(QString::number(static_cast<std::int32_t>(camera ? r.camera_port : r.nvr_port)));
    port_->setEnabled(camera);
    port_rule_->setVisible(camera);
  }
  // Taken last, once the edits hold the device's values, because Save compares against exactly
  // these texts.
  read_ip_ = addresses_[kIp]->text();
  read_port_ = port_->text();
}

void CDlgIpcNet::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  // Working on a copy keeps the page's record unchanged when a check or the send fails.
  NetCfg out = Record();
  for (int a = 0; a < kAddressCount; ++a) {
    // Disabled edits are parsed too, so all five addresses must be valid in either mode.
    const auto octets = ParseAddress(addresses_[static_cast<std::size_t>(a)]->text());
    if (!octets) {
      Message("IDS_INVALIDPARA");
      return;
    }
    out.*kAddresses[a] = *octets;
  }
  bool number = false;
  const long long port = port_->text().trimmed().toLongLong(&number);
  if (!number || !PortAllowed(port)) {
    MessageText(Text("IDS_PORT") + Text("IDS_INVALIDPARA"));
    return;
  }
  // The call binds before .*, so PortField picks the member and the port is stored in that member
  // of out.
  out.*PortField() = static_cast<std::uint32_t>(port);
  out.mode = ip_type_->currentIndex() == 0 ? kModeFixed : kModeDhcp;
  out.write_flag = 1;
  const bool moved = addresses_[kIp]->text().compare(read_ip_, Qt::CaseInsensitive) != 0 ||
                     port_->text().compare(read_port_, Qt::CaseInsensitive) != 0;
  const int result = SetRecord(out);
  // Result kRefused after changing port 80 to 8080 is accepted. The same result with both texts
  // unchanged is a failure, as is any other nonzero result.
  if (result != 0 && !(result == records::ipc::kRefused && moved)) {
    Message("IDS_MSGSAVEFAILED");
    return;
  }
  Edited() = out;
  if (!moved) {
    Message("IDS_MSGSAVESUCCESS");
    return;
  }
  MessageText(Text("IDS_IPORPORTCHANGE") + QStringLiteral("IP: ") + addresses_[kIp]->text() + QStringLiteral("Port: ") +
              port_->text());
}

}  // namespace palomer::config
