/*
 * Shows a device's clock and time-server settings and writes them back. Read fetches the two
 * records, notes when the clock arrived and marks each record that came; ShowTime and ShowNtp copy
 * them to the widgets. Edits wait in the widgets until Save, except the time-server flag, which
 * OnRadio writes into ntp_ at once. Save has TakeClock choose the clock to send, gathers the lists
 * and the server text, then sends both records.
 */
#include "config/ipc_nvr/time_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "ui/label.h"

namespace palomer::config {
namespace {

// Slots of the read marks: Read sets one per record that arrived, and Save goes no further until
// both are set.
enum ReadSlot { kTimeRead = 0, kNtpRead = 1 };
constexpr int kIntervals[] = {1, 2, 12, 24};
// Weeks and months are stored by list position, counted from 0: a stored start month of 2 shows
// March.
constexpr const char* kWeeks[] = {"IDS_STRFIRST", "IDS_STRSECOND", "IDS_STRTHIRD", "IDS_STRFOURTH"};
constexpr const char* kMonths[] = {"IDS_STRJANUARY", "IDS_STRFEBRUARY", "IDS_STRMARCH",     "IDS_STRAPRIL",
                                   "IDS_STRMAY",     "IDS_STRJUNE",     "IDS_STRJULY",      "IDS_STRAUGUEST",
                                   "IDS_STRSEPTEMBER", "IDS_STROCTOBER", "IDS_STRNOVEMBER", "IDS_STRDECEMBER"};

// The index a list shows, or nothing selected.
bool Selected(const QComboBox* list, int* index) {
  *index = list->currentIndex();
  return *index >= 0;
}

}  // namespace

CDlgTimeNVR::CDlgTimeNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent),
      steady_now_([] { return std::chrono::steady_clock::now(); }),
      wall_now_([] { return QDateTime::currentDateTime(); }) {
  SetSwallowKeys(true);
  resize(Dlu(0, 0, 491, 323).size());
  auto list = [this](const QRect& dlu) {
    auto* l = new QComboBox(this);
    l->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
    return l;
  };
  AddLabel("IDS_STA_CURRENTTIME", QRect(20, 20, 115, 14));
  current_ = new QLineEdit(this);
  current_->setGeometry(Dlu(140, 18, 140, 14));
  current_->setEnabled(false);
  computer_ = new QRadioButton(Text("IDS_SYSTIME"), this);
  computer_->setGeometry(Dlu(20, 40, 220, 14));
  by_hand_ = new QRadioButton(Text("IDS_RADIO_CUSTOMTIME"), this);
  by_hand_->setGeometry(Dlu(20, 58, 115, 14));
  typed_ = new QLineEdit(this);
  typed_->setGeometry(Dlu(140, 58, 140, 14));
  server_radio_ = new QRadioButton(QStringLiteral("NTP"), this);
  server_radio_->setGeometry(Dlu(20, 76, 115, 14));
  for (QRadioButton* r : {computer_, by_hand_, server_radio_}) {
    // Qt's own exclusion would not let a click uncheck the checked radio; without it a second
    // click can, and OnRadio settles the others. The clicked signal comes from the user only, so
    // setChecked in code does not run OnRadio again.
    r->setAutoExclusive(false);
    connect(r, &QRadioButton::clicked, this, [this, r] { OnRadio(r); });
  }
  AddLabel("IDS_STATCURRENTTIMEZONE", QRect(20, 98, 115, 14));
  zone_ = list(QRect(140, 96, 140, 14));
  // Item 0 turns the zone off, items 1 to 12 are GMT-12 to GMT-1, item 13 is GMT and items 14 to
  // 26 are GMT+1 to GMT+13. The record holds the item less one, so the order must not change.
  zone_->addItem(Text("IDS_STRCLOSE"));
  for (int h = 12; h >= 1; --h) zone_->addItem(QString::asprintf("GMT-%02d:00", h));
  zone_->addItem(QStringLiteral("GMT"));
  for (int h = 1; h <= 13; ++h) zone_->addItem(QString::asprintf("GMT+%02d:00", h));
  AddLabel("IDS_RADIO_NTP", QRect(20, 118, 115, 14));
  server_ = new QLineEdit(this);
  server_->setGeometry(Dlu(140, 116, 140, 14));
  AddLabel("IDS_STRINTERVAL", QRect(290, 118, 60, 14));
  interval_ = list(QRect(355, 116, 80, 14));
  for (int hours : kIntervals) interval_->addItem(QStringLiteral("%1 %2").arg(hours).arg(Text("IDS_HDTIMEUNIT")), hours);
  AddLabel("IDS_DAYLIGHT", QRect(20, 140, 115, 14));
  daylight_ = list(QRect(140, 138, 70, 14));
  // Item 0 is on and item 1 off, the reverse of the record's flag; ShowTime and Save both turn it
  // round.
  daylight_->addItems({Text("IDS_STROPEN"), Text("IDS_STRCLOSE")});
  rule_mode_ = list(QRect(215, 138, 65, 14));
  rule_mode_->addItems({Text("IDS_STRAUTO"), Text("IDS_STRCUSTOM")});
  AddLabel("IDS_STATDST1", QRect(20, 160, 115, 14));
  rules_[kStartWeek] = list(QRect(140, 158, 70, 14));
  AddLabel("IDS_STATDST3", QRect(20, 180, 115, 14));
  rules_[kEndWeek] = list(QRect(140, 178, 70, 14));
  CLabel* start = AddLabel("IDS_AM", QRect(215, 160, 80, 14));
  start->SetText(QStringLiteral("2:00 %1 %2").arg(Text("IDS_AM"), Text("IDS_STATDST2")));
  CLabel* end = AddLabel("IDS_PM", QRect(215, 180, 80, 14));
  end->SetText(QStringLiteral("2:00 %1 %2").arg(Text("IDS_PM"), Text("IDS_STATDST4")));
  rules_[kStartMonth] = list(QRect(300, 158, 80, 14));
  rules_[kEndMonth] = list(QRect(300, 178, 80, 14));
  for (RuleList week : {kStartWeek, kEndWeek})
    for (const char* key : kWeeks) rules_[week]->addItem(Text(key));
  for (RuleList month : {kStartMonth, kEndMonth})
    for (const char* key : kMonths) rules_[month]->addItem(Text(key));
  for (QComboBox* l : {zone_, interval_, rule_mode_, rules_[0], rules_[1], rules_[2], rules_[3]}) l->setCurrentIndex(0);
  daylight_->setCurrentIndex(1);
  read_ = AddButton("IDS_DISPLAY_GET", QRect(300, 210, 60, 16));
  save_ = AddButton("IDS_DISPLAY_SAVE", QRect(370, 210, 60, 16));
  read_->setObjectName(QStringLiteral("read"));
  save_->setObjectName(QStringLiteral("save"));

  // The activated signal fires for the user's picks only, so code that sets these lists must call
  // the two rules itself, as ShowTime does.
  connect(daylight_, &QComboBox::activated, this, [this] { ApplySwitchRule(); });
  connect(rule_mode_, &QComboBox::activated, this, [this] { ApplyRuleModeRule(); });
  connect(read_, &QPushButton::clicked, this, [this] { Read(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

void CDlgTimeNVR::SetClocks(SteadyNow steady, WallNow wall) {
  if (steady) steady_now_ = std::move(steady);
  if (wall) wall_now_ = std::move(wall);
}

int CDlgTimeNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Read();
  return 0;
}

void CDlgTimeNVR::ResetRecords() {
  time_ = {};
  ntp_ = {};
  ClearRead();
  ShowTime();
  ShowNtp();
}

void CDlgTimeNVR::Read() {
  if (!HasSession()) return;
  const int time_result = GetRecord(time_);
  if (time_result == 0) {
    // Taken right after the reply, as the base for the elapsed time in TakeClock; a failed read
    // keeps the earlier moment.
    read_at_ = steady_now_();
    MarkRead(kTimeRead);
  }
  ShowTime();
  const int ntp_result = GetRecord(ntp_);
  if (ntp_result == 0) MarkRead(kNtpRead);
  ShowNtp();
  by_hand_->setChecked(false);
  server_radio_->setChecked(false);
  typed_->clear();
  if (ntp_.sync == 1) {
    server_radio_->setChecked(true);
    computer_->setChecked(false);
  }
  if (time_result != 0 || ntp_result != 0) Message("IDS_MSGREFRESHFAILED");
}

void CDlgTimeNVR::ShowTime() {
  const TimeRecord& t = time_;
  current_->setText(
      QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second));
  // Zone 20 selects item 21, GMT+08:00; with the zone off the stored number is not shown.
  SelectItem(zone_, t.zone_set == 0 ? 0 : t.zone + 1);
  daylight_->setCurrentIndex(t.daylight != 0 ? 0 : 1);
  rule_mode_->setCurrentIndex(t.rule_mode != 0 ? 1 : 0);
  for (int l = 0; l < kRuleListCount; ++l) SelectItem(rules_[l], t.rule[static_cast<std::size_t>(l)]);
  // The switch rule must come last: with daylight saving off and custom mode set, the reverse
  // order would leave the four rule lists enabled.
  ApplyRuleModeRule();
  ApplySwitchRule();
}

void CDlgTimeNVR::ShowNtp() {
  server_->setText(TextOf(ntp_.server));
  const std::int32_t hours = ntp_.interval;
  int item = 0;
  for (int i = 0; i < 4; ++i)
    if (kIntervals[i] == hours) item = i;
  interval_->setCurrentIndex(item);
}

void CDlgTimeNVR::ApplySwitchRule() {
  const bool on = daylight_->currentIndex() == 0;
  rule_mode_->setEnabled(on);
  for (QComboBox* l : rules_) l->setEnabled(on);
}

void CDlgTimeNVR::ApplyRuleModeRule() {
  const bool custom = rule_mode_->currentIndex() == 1;
  for (QComboBox* l : rules_) l->setEnabled(custom);
}

void CDlgTimeNVR::OnRadio(QRadioButton* clicked) {
  for (QRadioButton* r : {computer_, by_hand_, server_radio_})
    if (r != clicked) r->setChecked(false);
  // Typed time and time server are two sides of one flag: unchecking one by a second click checks
  // the other and flips sync. Clicking an already checked typed-time radio thus sets sync to 1 and
  // checks the server radio.
  if (clicked == by_hand_) {
    ntp_.sync = by_hand_->isChecked() ? 0 : 1;
    server_radio_->setChecked(ntp_.sync == 1);
  } else if (clicked == server_radio_) {
    ntp_.sync = server_radio_->isChecked() ? 1 : 0;
    by_hand_->setChecked(!server_radio_->isChecked());
  } else {
    const QDateTime now = wall_now_();
    // Written without leading zeros, a form TakeClock accepts, so the text can serve as a start
    // for typing. It is only shown: saving with this radio checked takes the clock anew.
    typed_->setText(QString::asprintf("%d-%d-%d %d:%d:%d", now.date().year(), now.date().month(), now.date().day(),
                                      now.time().hour(), now.time().minute(), now.time().second()));
  }
}

void CDlgTimeNVR::PutClock(const QDateTime& when) {
  time_.year = when.date().year();
  time_.month = when.date().month();
  time_.day = when.date().day();
  time_.hour = when.time().hour();
  time_.minute = when.time().minute();
  time_.second = when.time().second();
}

bool CDlgTimeNVR::TakeClock() {
  if (computer_->isChecked()) {
    PutClock(wall_now_());
    return true;
  }
  std::int32_t TimeRecord::*const fields[] = {&TimeRecord::year, &TimeRecord::month,  &TimeRecord::day,
                                              &TimeRecord::hour, &TimeRecord::minute, &TimeRecord::second};
  int v[6];
  // Starting from the record's fields lets partial text work: 2024-5 changes year and month and
  // keeps day and time. If the kept day is 31, 2024-2 is refused, as 31 February is no date.
  for (int i = 0; i < 6; ++i) v[i] = time_.*fields[i];
  const QString typed = typed_->text().trimmed();
  if (by_hand_->isChecked() && !typed.isEmpty()) {
    // year-month-day hour:minute:second; the fields the text does not
    // supply keep their values, and the whole must be a real moment.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,4})(?:-(\\d{1,2})(?:-(\\d{1,2})(?:\\s+(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?)?)?)?)?$"));
    const QRegularExpressionMatch m = form.match(typed);
    if (m.hasMatch())
      for (int i = 0; i < 6; ++i)
        if (m.capturedLength(i + 1) > 0) v[i] = m.captured(i + 1).toInt();
    const QDate date(v[0], v[1], v[2]);
    if (!m.hasMatch() || !date.isValid() || !QTime::isValid(v[3], v[4], v[5])) {
      Message("IDS_INVALIDPARA");
      return false;
    }
    // Copied only after the check, so refused text leaves the record unchanged.
    for (int i = 0; i < 6; ++i) time_.*fields[i] = v[i];
    return true;
  }
  // The clock as read, moved on by the time since the read.
  const QDateTime as_read(QDate(v[0], v[1], v[2]), QTime(v[3], v[4], v[5]), Qt::UTC);
  // UTC keeps the computer's daylight-saving changes out of the sum. A record whose fields form no
  // real moment, such as all zeros, is sent with them unchanged.
  if (!as_read.isValid()) return true;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(steady_now_() - read_at_).count();
  // The sum carries into the date: 23:59:50 plus 15 seconds gives 00:00:05 on the next day. A
  // negative span counts as 0.
  PutClock(as_read.addSecs(elapsed > 0 ? elapsed : 0));
  return true;
}

void CDlgTimeNVR::Save() {
  if (!HasSession() || !CheckReadForSave(kTimeRead) || !CheckReadForSave(kNtpRead)) return;
  if (!TakeClock()) return;
  int index = 0;
  if (Selected(zone_, &index)) {
    // Item 21 stores zone 20; item 0 clears only the flag and keeps the stored zone.
    time_.zone_set = index == 0 ? 0 : 1;
    if (index > 0) time_.zone = static_cast<std::int8_t>(static_cast<std::uint8_t>(index - 1));
  }
  if (Selected(daylight_, &index)) {
    time_.daylight = index == 0 ? 1 : 0;
    // The index is tested before Selected overwrites it with the mode, so the order of the two
    // conditions matters. With the switch off, mode and rule stay as they were; automatic mode is
    // stored but leaves the four rule values.
    if (index == 0 && Selected(rule_mode_, &index)) {
      time_.rule_mode = static_cast<std::uint8_t>(index);
      if (index == 1)
        for (int l = 0; l < kRuleListCount; ++l)
          if (Selected(rules_[l], &index))
            time_.rule[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(index);
    }
  }
  if (Selected(interval_, &index)) ntp_.interval = kIntervals[index];
  TakeText(server_->text(), records::InfoOf<&NtpRecord::server>(), &ntp_.server);
  const int time_result = SetRecord(time_);
  const int ntp_result = SetRecord(ntp_);
  Message(time_result == 0 && ntp_result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
