/*
 * Edits one alarm record that links device faults to the buzzer and the alarm output. The
 * constructor binds each control to a record field through fields_, which carries values both
 * ways. LoadParams opens the session and reads the record. Save collects the controls into the
 * record before sending it, so box changes reach the record only then.
 */
#include "config/ipc_nvr/dlg_ipc_alarm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::ipc::AlarmCfg;

constexpr int kRowStepDlu = 24;
constexpr int kBuzzerColumnDlu = 150;
constexpr int kOutputColumnDlu = 250;

}  // namespace

CDlgIpcAlarm::CDlgIpcAlarm(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent), low_buzzer_(new QComboBox(this)), low_output_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 290).size());
  AddLabel("IDS_BUZZERFLAG", QRect(kBuzzerColumnDlu, 20, 90, 14));
  AddLabel("IDS_ALARMOUTFLAG", QRect(kOutputColumnDlu, 20, 90, 14));
  // Rows as shown: low space (two lists), then the check box rows.
  int y = 44;
  AddLabel("IDS_STA_HDREMAIN", QRect(20, y, 120, 14));
  // Both lists need the same order, since the position stands for the stored value: Restore pairs
  // position 1, "1G", with the value 1.
  for (QComboBox* list : {low_buzzer_, low_output_}) {
    list->addItem(Text("IDS_OFF"));
    for (const char* t : {"1G", "5G", "10G", "1H", "5H", "10H", "20H"}) list->addItem(QString::fromLatin1(t));
    list->setCurrentIndex(0);
  }
  low_buzzer_->setGeometry(Dlu(kBuzzerColumnDlu, y, 70, 14));
  low_output_->setGeometry(Dlu(kOutputColumnDlu, y, 70, 14));
  struct Row {
    const char* key;
    int first_box;  // buzzer box; the output box follows
    bool visible;
  };
  // first_box follows the order of kBoxFields, not the order on screen: the network row comes
  // first but owns boxes 2 and 3. The hidden card row still creates boxes 6 and 7, because the
  // loops over boxes_ use every entry.
  const Row rows[] = {{"IDS_NETERROR", 2, true},
                      {"IDS_VIDEOCOVERALARM", 4, true},
                      {"IDS_HDFAILUREALARM", 0, true},
                      {"IDS_STA_SDCARDINVALID", 6, false}};
  for (const Row& row : rows) {
    y += kRowStepDlu;
    CLabel* label = AddLabel(row.key, QRect(20, y, 120, 14));
    label->setVisible(row.visible);
    for (int i = 0; i < 2; ++i) {
      auto* box = new QCheckBox(this);
      box->setGeometry(Dlu(i == 0 ? kBuzzerColumnDlu : kOutputColumnDlu, y, 14, 14));
      box->setVisible(row.visible);
      boxes_[static_cast<std::size_t>(row.first_box + i)] = box;
    }
  }
  fields_.List<&AlarmCfg::low_space_buzzer>(low_buzzer_);
  fields_.List<&AlarmCfg::low_space_output>(low_output_);
  // Entry i belongs to boxes_[i], buzzer before output in each pair. Changing this order means
  // changing first_box too.
  constexpr std::uint8_t AlarmCfg::*kBoxFields[kBoxCount] = {
      &AlarmCfg::disk_buzzer,  &AlarmCfg::disk_output,  &AlarmCfg::network_buzzer, &AlarmCfg::network_output,
      &AlarmCfg::cover_buzzer, &AlarmCfg::cover_output, &AlarmCfg::card_buzzer,    &AlarmCfg::card_output};
  for (int i = 0; i < kBoxCount; ++i) {
    QCheckBox* box = boxes_[static_cast<std::size_t>(i)];
    const auto field = kBoxFields[i];
    // The first function shows the field and the second stores it. Any nonzero value ticks the box
    // but is stored as 1, so a 3 read from the device goes back as 1. Both capture by value
    // because box and field end with each pass of the loop.
    fields_.Custom([box, field](const AlarmCfg& r) { box->setChecked(r.*field != 0); },
                   [box, field](AlarmCfg& r) {
                     r.*field = box->isChecked() ? 1 : 0;
                     return true;
                   });
  }
  // Four steps of 24 from 44 give 140, counting the hidden row, so the buttons sit at 180.
  y += 40;
  QPushButton* refresh = AddButton("IDS_ALARM_GET", QRect(150, y, 60, 16));
  QPushButton* save = AddButton("IDS_ALARM_SAVE", QRect(220, y, 60, 16));
  restore_ = AddButton("IDS_RESTORE", QRect(80, y, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  save->setObjectName(QStringLiteral("save"));
  restore_->setObjectName(QStringLiteral("restore"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
}

int CDlgIpcAlarm::LoadParams() {
  if (!OpenSession()) return -1;
  return Refresh();
}

int CDlgIpcAlarm::ReadRecordInto(AlarmCfg* copy) {
  *copy = {};
  return ReadInto(copy);
}

// The base class handles the outcome first; the result is then expressed in the same 0 and -1 that
// LoadParams returns.
int CDlgIpcAlarm::Refreshed(bool ok) {
  RecordPage::Refreshed(ok);
  return ok ? 0 : -1;
}

// Sets record and controls together so that they agree, including the hidden card boxes. Nothing
// is sent until Save.
void CDlgIpcAlarm::Restore() {
  AlarmCfg& r = Edited();
  for (std::uint8_t* link :
       {&r.disk_buzzer, &r.disk_output, &r.low_space_buzzer, &r.low_space_output, &r.network_buzzer,
        &r.network_output, &r.cover_buzzer, &r.cover_output, &r.card_buzzer, &r.card_output})
    *link = 1;
  low_buzzer_->setCurrentIndex(1);
  low_output_->setCurrentIndex(1);
  for (QCheckBox* box : boxes_) box->setChecked(true);
}

void CDlgIpcAlarm::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  Edited().write_flag = 1;
  // Only bound fields are overwritten; the rest of the record goes back as it was read, which is
  // why a read is required first.
  fields_.TakeInto(Edited());
  const int result = SetRecord(Edited());
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
