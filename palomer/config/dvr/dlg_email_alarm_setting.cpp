/*
 * Edits the DVR's e-mail alarm record through controls that write to the page's copy as they are
 * used: the lists and SSL buttons when chosen, the edits when they lose the focus. ShowRecord goes
 * the other way, from record to controls, and both helpers it calls raise updating_ so that the
 * event filter ignores focus lost meanwhile. Texts and port go through field bindings, which can
 * refuse a value. Switching e-mail off blanks the interval and the edits but leaves those fields
 * of the record alone.
 */
#include "config/dvr/dlg_email_alarm_setting.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "ui/label.h"
#include "ui/led_button.h"

namespace palomer::config {
namespace {

using records::dvr::EmailAttr;

// The text edits in the order of the page.
constexpr int kEditIds[CDlgEmailAlarmSetting::kTextEdits] = {
    CDlgEmailAlarmSetting::kIdServer,     CDlgEmailAlarmSetting::kIdSender,
    CDlgEmailAlarmSetting::kIdPassword,   CDlgEmailAlarmSetting::kIdRecipient1,
    CDlgEmailAlarmSetting::kIdRecipient2, CDlgEmailAlarmSetting::kIdRecipient3,
};

constexpr int kLedBitmap = 283;
constexpr int kLedSize = 21;

}  // namespace

CDlgEmailAlarmSetting::CDlgEmailAlarmSetting(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent) {
  // Returns the widget it was given, so that a call for the geometry can follow at once.
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  // Top row: e-mail on/off, the interval, SSL.
  named(AddLabel("IDS_STREMAIL", QRect(12, 14, 60, 10)), 501);
  on_off_ = new QComboBox(this);
  named(on_off_, kIdOnOff)->setGeometry(Dlu(76, 12, 70, 14));
  on_off_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  on_off_->setCurrentIndex(0);
  named(AddLabel("IDS_SENDINTERVAL", QRect(160, 14, 70, 10)), 550);
  interval_ = new QComboBox(this);
  named(interval_, kIdInterval)->setGeometry(Dlu(234, 12, 50, 14));
  interval_->addItems({"5", "10", "30", "60", "180"});
  interval_->setCurrentIndex(3);
  named(AddLabel("IDS_SECOND", QRect(288, 14, 30, 10)), 582);
  named(AddLabel("IDS_STRSSL", QRect(12, 36, 60, 10)), 505);
  const QString face = Text("IDS_FONTMSSHELLDLG");
  ssl_on_ = new CLedButton(false, 0, true, this);
  ssl_off_ = new CLedButton(false, 0, true, this);
  named(ssl_on_, kIdSslOn)->setGeometry(Dlu(76, 34, 60, 14));
  named(ssl_off_, kIdSslOff)->setGeometry(Dlu(140, 34, 60, 14));
  ssl_on_->setText(Text("IDS_OPEN"));
  ssl_off_->setText(Text("IDS_CLOSE"));
  for (CLedButton* led : {ssl_on_, ssl_off_}) {
    led->SetBkColor(kPageBackground);
    led->SetLedBitmap(kLedBitmap, kLedSize);
    led->SetCaptionFont(90, face);
  }
  // The two buttons work as a pair: wherever one is set the other is cleared by hand. The page
  // starts with SSL off.
  ssl_off_->SetCheck(1);

  // The mail settings in two columns.
  auto* group = new QGroupBox(Text("IDS_STREMAILSETTING"), this);
  group->setObjectName(QStringLiteral("504"));
  group->setGeometry(Dlu(8, 56, 420, 120));
  group->setStyleSheet(QStringLiteral("QGroupBox { color: rgb(198,197,200); font-weight: bold; }"));
  // The fields are children of the page, not of the group, so the frame goes to the bottom of the
  // stacking order and cannot cover them.
  group->lower();
  port_ = new QLineEdit(this);
  named(port_, kIdPort);
  struct Place {
    int label_id;
    const char* key;
    QWidget* control;
    int x, y;
  };
  // One index serves kEditIds, edits_, texts_ and the widths below; a change of order in one has
  // to be made in all four.
  for (int k = 0; k < kTextEdits; ++k) {
    auto* e = new QLineEdit(this);
    named(e, kEditIds[k]);
    e->installEventFilter(this);
    edits_[static_cast<std::size_t>(k)] = e;
  }
  edits_[2]->setEchoMode(QLineEdit::Password);
  texts_[0].Text<&EmailAttr::server>(edits_[0]);
  texts_[1].Text<&EmailAttr::sender>(edits_[1]);
  BindPassword<&EmailAttr::password>(texts_[2], edits_[2]);
  // The three recipients are elements of one field: edits 3, 4 and 5 go with recipients 0, 1 and
  // 2.
  for (std::size_t n = 0; n < 3; ++n) texts_[3 + n].Text<&EmailAttr::recipients>(edits_[3 + n], n);
  const records::FieldInfo* widths[kTextEdits] = {
      &records::InfoOf<&EmailAttr::server>(),     &records::InfoOf<&EmailAttr::sender>(),
      &records::InfoOf<&EmailAttr::password>(),   &records::InfoOf<&EmailAttr::recipients>(),
      &records::InfoOf<&EmailAttr::recipients>(), &records::InfoOf<&EmailAttr::recipients>()};
  for (std::size_t k = 0; k < kTextEdits; ++k) edits_[k]->setMaxLength(static_cast<int>(widths[k]->width));
  port_field_.Number<&EmailAttr::port>(port_);
  port_->installEventFilter(this);
  // TextEdit gives null until the loop above has filled edits_, so this table has to come after
  // it.
  const Place places[] = {
      {422, "IDS_STATSTMPSERVER", TextEdit(kIdServer), 16, 72},
      {421, "IDS_STATSMTPPORT", port_, 216, 72},
      {423, "IDS_STATSENDER", TextEdit(kIdSender), 16, 94},
      {424, "IDS_STATSENDERPSD", TextEdit(kIdPassword), 216, 94},
      {426, "IDS_STREMAILADDRESS1", TextEdit(kIdRecipient1), 16, 116},
      {427, "IDS_STREMAILADDRESS2", TextEdit(kIdRecipient2), 216, 116},
      {428, "IDS_STREMAILADDRESS3", TextEdit(kIdRecipient3), 16, 138},
  };
  for (const Place& p : places) {
    // The label is 70 units wide and its control starts 74 to the right: the server's label stands
    // at 16, 74 and its edit at 90, 72.
    named(AddLabel(p.key, QRect(p.x, p.y + 2, 70, 10)), p.label_id);
    p.control->setGeometry(Dlu(p.x + 74, p.y, 120, 14));
  }

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  // Qt emits activated only for a choice by the operator, not for setCurrentIndex, so filling the
  // page does not write back into the record.
  connect(on_off_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnOnOff(i); });
  connect(interval_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnInterval(i); });
  connect(ssl_on_, &QAbstractButton::clicked, this, [this] { OnSsl(true); });
  connect(ssl_off_, &QAbstractButton::clicked, this, [this] { OnSsl(false); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { SaveRecord(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  // The on/off list is not among the controls disabled here, so e-mail can still be switched on.
  ApplyEnabledState(false);
}

QLineEdit* CDlgEmailAlarmSetting::TextEdit(int id) const {
  for (int k = 0; k < kTextEdits; ++k)
    if (kEditIds[k] == id) return edits_[static_cast<std::size_t>(k)];
  return nullptr;
}

int CDlgEmailAlarmSetting::IntervalPosition(int seconds) {
  // The limits lie about halfway between neighbouring entries, so a stored value that is not in
  // the list shows as the nearest one: 25 shows as 30, and 120, the midpoint of 60 and 180, as
  // 180. Zero and negative values show as 5. The record keeps its own value until the operator
  // picks an entry.
  if (seconds < 8) return 0;
  if (seconds < 20) return 1;
  if (seconds < 45) return 2;
  if (seconds < 120) return 3;
  return 4;
}

int CDlgEmailAlarmSetting::IntervalSeconds(int position) {
  static constexpr int kSeconds[] = {5, 10, 30, 60};
  // Everything outside 0 to 3 gives 180, -1 included; OnInterval therefore drops negative
  // positions before it calls this.
  return position >= 0 && position < 4 ? kSeconds[position] : 180;
}

void CDlgEmailAlarmSetting::ShowRecord() {
  const std::int32_t on = Record().on;
  // A value other than 0 and 1 leaves the list blank, while the fields below are still shown and
  // enabled, as for on.
  on_off_->setCurrentIndex(on == 0 || on == 1 ? on : -1);
  ShowFields(on != 0);
  ApplyEnabledState(on != 0);
}

void CDlgEmailAlarmSetting::ShowFields(bool on) {
  // The guard puts the earlier value back on each way out, the early return included.
  const QScopedValueRollback<bool> guard(updating_, true);
  // Only the controls are emptied. The record keeps its values, so switching e-mail on again
  // brings them back through the code below.
  if (!on) {
    interval_->setCurrentIndex(-1);
    port_->clear();
    for (QLineEdit* e : edits_) e->clear();
    return;
  }
  interval_->setCurrentIndex(IntervalPosition(Record().interval));
  const bool ssl = Record().ssl != 0;
  ssl_on_->SetCheck(ssl ? 1 : 0);
  ssl_off_->SetCheck(ssl ? 0 : 1);
  port_field_.ShowIn(Record());
  for (const auto& text : texts_) text.ShowIn(Record());
}

void CDlgEmailAlarmSetting::ApplyEnabledState(bool on) {
  const QScopedValueRollback<bool> guard(updating_, true);
  for (QWidget* w : {static_cast<QWidget*>(interval_), static_cast<QWidget*>(ssl_on_),
                     static_cast<QWidget*>(ssl_off_), static_cast<QWidget*>(port_)})
    w->setEnabled(on);
  for (QLineEdit* e : edits_) e->setEnabled(on);
}

void CDlgEmailAlarmSetting::OnOnOff(int index) {
  if (index < 0) return;
  ApplyEnabledState(index != 0);
  ShowFields(index != 0);
  Edited().on = index;
}

void CDlgEmailAlarmSetting::OnInterval(int index) {
  if (index >= 0) Edited().interval = IntervalSeconds(index);
}

void CDlgEmailAlarmSetting::OnSsl(bool on) {
  Edited().ssl = on ? 1 : 0;
  ssl_on_->SetCheck(on ? 1 : 0);
  ssl_off_->SetCheck(on ? 0 : 1);
}

bool CDlgEmailAlarmSetting::eventFilter(QObject* watched, QEvent* event) {
  // Only the operator's leaving an edit stores it: not the focus an edit
  // loses while the page fills or disables it.
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (event->type() == QEvent::FocusOut && !updating_ && edit && edit->isEnabled()) {
    if (watched == port_) {
      OnPortDone();
    } else {
      for (int k = 0; k < kTextEdits; ++k)
        if (watched == edits_[static_cast<std::size_t>(k)]) OnTextDone(k);
    }
  }
  // The event is passed on in each case, so the edit still does its own work on losing the focus;
  // the filter only looks on.
  return CDvrConfigPage::eventFilter(watched, event);
}

void CDlgEmailAlarmSetting::OnTextDone(int k) {
  const auto& text = texts_[static_cast<std::size_t>(k)];
  if (text.TakeInto(Edited())) return;
  // The stored value stays, and the edit shows it again.
  Message("IDS_INVALIDPARA");
  text.ShowIn(Record());
}

void CDlgEmailAlarmSetting::OnPortDone() {
  if (port_field_.TakeInto(Edited())) return;
  Message("IDS_INVALIDPARA");
  port_field_.ShowIn(Record());
}

// Changes nothing but the switch: server, addresses and interval stay in the page's copy and
// return when e-mail is switched on.
void CDlgEmailAlarmSetting::OnRestore() {
  Edited().on = 0;
  ShowRecord();
}

}  // namespace palomer::config
