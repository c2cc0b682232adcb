/*
 * Keeps the page's copies of two device records, the mobile attributes and the port record, and
 * moves them between device, widgets and operator. RefreshParams reads into temporaries, takes
 * over what came back and lets ShowRecords fill the widgets. The operator's changes go straight
 * into the copies through OnNetType and OnPortDone, and OnSave sends those copies without looking
 * at the widgets. The read flags hold Save back until both records have come from the device;
 * updating_ marks the page's own changes to the port edit, so that they are not taken for entries.
 */
#include "config/dvr/dlg_mobile_para.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "config/dvr/dvr_ports.h"
#include "devices/dvr_session.h"
#include "ui/label.h"
#include "ui/pub_skin.h"

namespace palomer::config {
namespace {

constexpr int kLabelSize = 15;
constexpr int kRestorePort = 10510;
constexpr std::int32_t kRestoreNetType = 64;

}  // namespace

CDlgMobilePara::CDlgMobilePara(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  auto label = [this](int id, const char* key, const QRect& at) {
    auto* l = new CLabel(this);
    CpubSkin().ApplyLabelStyle(*l, Text(key), Text("IDS_FONTMSSHELLDLG"), palomer::ui::kLabelBackground,
                               palomer::ui::kLabelText, true, kLabelSize);
    l->setObjectName(QString::number(id));
    l->setGeometry(at);
    return l;
  };
  // The access state cannot be edited: its row stays hidden.
  CLabel* state_label = label(507, "IDS_MOBILEENABLE", QRect(30, 12, 170, 22));
  state_ = new QComboBox(this);
  state_->setObjectName(QString::number(kIdState));
  state_->addItems({Text("IDS_STROPEN"), Text("IDS_STRCLOSE")});
  state_->setGeometry(205, 10, 90, 24);
  state_label->hide();
  state_->hide();

  label(508, "IDS_STRMOBILE", QRect(20, 44, 300, 22));
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("469"));
  group->setGeometry(20, 68, 588, 100);
  // The box is created after the captions above it, so it is lowered to the bottom of the stack
  // and does not cover them.
  group->lower();
  label(509, "IDS_PORT", QRect(30, 84, 170, 22));
  port_ = new QLineEdit(this);
  port_->setObjectName(QString::number(kIdPort));
  port_->setMaxLength(5);
  port_->setGeometry(205, 82, 100, 24);
  port_->installEventFilter(this);
  label(510, "IDS_NETTYPE", QRect(30, 112, 170, 22));
  net_type_ = new QComboBox(this);
  net_type_->setObjectName(QString::number(kIdNetType));
  net_type_->addItems({QStringLiteral("2.5G"), QStringLiteral("2.75G"), QStringLiteral("3 G"), QStringLiteral("WIFI")});
  net_type_->setGeometry(205, 110, 100, 24);

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  // activated fires only for a choice by the operator, so setCurrentIndex in ShowRecords does not
  // run OnNetType and leaves the record's value as the device sent it.
  connect(net_type_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnNetType(i); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { RefreshParams(true); });
  ShowRecords(false, false);
}

// Each position covers a band of values: 64 is not below 50 but below 80, so it gives 1 (2.75G),
// and so does 70. Showing a value does not round the record; only a choice from the list replaces
// 70 with 64.
int CDlgMobilePara::PositionOfNetType(std::int32_t value) {
  if (value < 50) return 0;
  if (value < 80) return 1;
  if (value < 100) return 2;
  return 3;
}

std::int32_t CDlgMobilePara::NetTypeOfPosition(int position) {
  static constexpr std::int32_t kValues[] = {32, 64, 96};
  return position >= 0 && position < 3 ? kValues[position] : 128;
}

int CDlgMobilePara::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  return RefreshParams(true);
}

void CDlgMobilePara::ResetRecords() {
  mobile_ = {};
  port_record_ = {};
  web_port_ = media_port_ = 0;
  // With the flags down, Save is refused and a port entry is not stored until the records are read
  // again.
  mobile_read_ = port_read_ = false;
  ShowRecords(false, false);
}

int CDlgMobilePara::RefreshParams(bool from_device) {
  if (!Session()) return -1;
  bool mobile_failed = false, port_failed = false;
  QString failure;
  if (from_device) {
    // The reads work on temporaries, so a failed call cannot leave a half-filled record in the
    // page's copies.
    records::dvr::MobileAttr mobile = mobile_;
    records::dvr::MobileOwspAttr owsp = port_record_;
    std::uint16_t web = 0, media = 0;
    const std::vector<int> r = ReadSeries({ReadRecord(&mobile), ReadRecord(&owsp),
                                           [&](void* h) { return records::dvr::ReadWebPort(h, &web); },
                                           [&](void* h) { return records::dvr::ReadMediaPort(h, &media); }});
    mobile_failed = r[0] != 0;
    port_failed = r[1] != 0;
    if (!mobile_failed) {
      mobile_ = mobile;
      mobile_read_ = true;
    }
    if (!port_failed) {
      port_record_ = owsp;
      port_read_ = true;
    }
    if (mobile_failed || port_failed) failure = QStringLiteral("Mobile Para:");
    if (r[2] == 0) {
      web_port_ = web;
    } else {
      // A later failure replaces the text of an earlier one: when the records and the media port
      // both fail, only MEDIA PORT: is reported.
      failure = QStringLiteral("WEB PORT:");
    }
    if (r[3] == 0) {
      media_port_ = media;
    } else {
      failure = QStringLiteral("MEDIA PORT:");
    }
  }
  ShowRecords(mobile_failed, port_failed);
  if (!failure.isEmpty()) RefreshFailed(failure);
  return 0;
}

void CDlgMobilePara::ShowRecords(bool mobile_failed, bool port_failed) {
  const QScopedValueRollback<bool> guard(updating_, true);
  if (!mobile_failed) {
    const std::int32_t state = mobile_.state;
    // A state other than 0 or 1 leaves the list without a selection; mobile_ keeps the value and
    // Save sends it back.
    state_->setCurrentIndex(state == 0 || state == 1 ? state : -1);
    net_type_->setCurrentIndex(PositionOfNetType(mobile_.net_type));
  }
  if (!port_failed) port_->setText(QString::number(port_record_.port));
}

void CDlgMobilePara::OnNetType(int index) {
  if (index >= 0) mobile_.net_type = NetTypeOfPosition(index);
}

bool CDlgMobilePara::eventFilter(QObject* watched, QEvent* event) {
  // An entry goes into the port record only once the record was read.
  if (watched == port_ && event->type() == QEvent::FocusOut && !updating_ && port_read_) OnPortDone();
  return CDvrConfigPage::eventFilter(watched, event);
}

void CDlgMobilePara::OnPortDone() {
  int port = 0;
  if (ParsePort(port_->text(), &port) && IsDvrPort(port)) {
    port_record_.port = static_cast<std::uint16_t>(port);
    return;
  }
  Message("IDS_INVALIDPARA");
  const QScopedValueRollback<bool> guard(updating_, true);
  port_->setText(QString::number(port_record_.port));
}

void CDlgMobilePara::OnSave() {
  if (!Session()) return;
  // WriteRecord is given whole records, access state included, so both must hold what the device
  // reported before either goes out.
  if (!mobile_read_ || !port_read_) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  const int port = port_record_.port;
  const DvrPortCheck ports = CheckDvrPorts({port}, {Session()->GetCommandPort(), media_port_, web_port_});
  if (ports != DvrPortCheck::kFine) {
    Message(DvrPortCheckKey(ports));
    return;
  }
  SaveRecords({WriteRecord(port_record_), WriteRecord(mobile_)});
}

void CDlgMobilePara::OnRestore() {
  // On the page only: nothing reaches the device until Save.
  port_record_.port = kRestorePort;
  // Shows the new port, but also the network type still in mobile_, so the type is set after it.
  RefreshParams(false);
  const QScopedValueRollback<bool> guard(updating_, true);
  net_type_->setCurrentIndex(PositionOfNetType(kRestoreNetType));
  mobile_.net_type = kRestoreNetType;
}

}  // namespace palomer::config
