/*
 * Edits how a DVR reacts to three alarm events, with one pair of lists serving whichever event is
 * selected. A read fills local copies of two records, the lists show the selected event's fields,
 * and a choice in a list goes straight into the copies. Nothing is sent before a save, which needs
 * both records to have been read.
 */
#include "config/dvr/dlg_device_alarm.h"

#include <QComboBox>
#include <QPushButton>
#include <algorithm>

#include "ui/label.h"

namespace palomer::config {
namespace {

// An entry's position is the value kept in the record, so reordering these keys would change what
// is stored: a stored 3 selects the fourth entry, IDS_STRBUZZERRS10G.
constexpr const char* kBuzzerSpace[] = {"IDS_STRCLOSE",         "IDS_STRBUZZERRS1G",      "IDS_STRBUZZERRS5G",
                                        "IDS_STRBUZZERRS10G",   "IDS_STRBUZZERRT1HOUR",   "IDS_STRBUZZERRT5HOURS",
                                        "IDS_STRBUZZERRT10HOURS", "IDS_STRBUZZERRT20HOURS"};
constexpr const char* kOutputSpace[] = {"IDS_STRCLOSE",        "IDS_STROUTRS1G",      "IDS_STROUTRS5G",
                                        "IDS_STROUTRS10G",     "IDS_STROUTRT1HOUR",   "IDS_STROUTRT5HOURS",
                                        "IDS_STROUTRT10HOURS", "IDS_STROUTRT20HOURS"};

// A stored value as a list position: -1 (nothing selected) when the list
// has no such entry.
int Position(QComboBox* list, int value) { return value >= 0 && value < list->count() ? value : -1; }

}  // namespace

CDlgDeviceAlarm::CDlgDeviceAlarm(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  auto list = [this](int id, int y) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    box->setGeometry(Dlu(110, y, 140, 14));
    return box;
  };
  AddLabel("IDS_ALARMTYPE", {20, 24, 86, 10})->setObjectName("540");
  event_ = list(kIdEvent, 22);
  event_->addItems({Text("IDS_HDALARMDISABLE"), Text("IDS_HDSPACE"), Text("IDS_VIDEOLOSSALARM")});
  event_->setCurrentIndex(0);
  AddLabel("IDS_BUZZERFLAG", {20, 46, 86, 10})->setObjectName("542");
  buzzer_ = list(kIdBuzzer, 44);
  AddLabel("IDS_ALARMOUTFLAG", {20, 68, 86, 10})->setObjectName("547");
  output_ = list(kIdOutput, 66);
  // Depends on the event list's selection, so that list has to be filled and set first.
  FillValueLists();
  buzzer_->setCurrentIndex(0);
  output_->setCurrentIndex(0);
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  // The activated signal comes from the operator's choice only, so the setCurrentIndex calls in
  // ShowBuzzer and ShowOutput do not write back into the records.
  connect(event_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnEvent(); });
  connect(buzzer_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnBuzzer(i); });
  connect(output_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnOutput(i); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(true); });
}

QComboBox* CDlgDeviceAlarm::List(int id) const {
  for (QComboBox* b : {event_, buzzer_, output_})
    if (b->objectName().toInt() == id) return b;
  return nullptr;
}

// Returns 0 even when the read fails; Refresh reports that itself.
int CDlgDeviceAlarm::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  Refresh(true);
  return 0;
}

void CDlgDeviceAlarm::ResetRecords() {
  in_ = {};
  out_ = {};
  in_read_ = out_read_ = false;
  ShowBuzzer();
  ShowOutput();
}

void CDlgDeviceAlarm::Refresh(bool fetch) {
  bool in_ok = true, out_ok = true;
  if (fetch) {
    if (!Session()) return;
    // Reading into copies keeps the page's records intact when a read fails. Each is judged on its
    // own: if only the output read fails, the buzzer list is updated and the output record keeps
    // its former values.
    InputRecord in = in_;
    OutputRecord out = out_;
    const std::vector<int> r = ReadSeries({ReadRecord(&in), ReadRecord(&out)});
    in_ok = r[0] == 0;
    out_ok = r[1] == 0;
    if (in_ok) {
      in_ = in;
      in_read_ = true;
    }
    if (out_ok) {
      out_ = out;
      out_read_ = true;
    }
  }
  if (in_ok) ShowBuzzer();
  if (out_ok) ShowOutput();
  if (!in_ok || !out_ok) RefreshFailed(QStringLiteral("Device Alarm:"));
}

// Disk space has eight entries, the other events two. Refilling loses the selection, so the
// callers set it afterwards.
void CDlgDeviceAlarm::FillValueLists() {
  buzzer_->clear();
  output_->clear();
  if (event_->currentIndex() == kDiskSpace) {
    for (const char* key : kBuzzerSpace) buzzer_->addItem(Text(key));
    for (const char* key : kOutputSpace) output_->addItem(Text(key));
  } else {
    buzzer_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
    output_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  }
}

void CDlgDeviceAlarm::ShowBuzzer() {
  int value = -1;
  switch (event_->currentIndex()) {
    case kDiskAlarm: value = in_.disk_buzzer; break;
    case kDiskSpace: value = in_.disk_space_buzzer; break;
    // The first element stands for the whole array: the values as read may differ, but a choice in
    // the list makes them equal.
    case kVideoLoss: value = in_.video_loss_buzzer[0]; break;
    default: break;
  }
  // A value the list lacks shows as no selection: 5 exists for disk space but not in the two-entry
  // lists.
  buzzer_->setCurrentIndex(Position(buzzer_, value));
}

void CDlgDeviceAlarm::ShowOutput() {
  int value = -1;
  switch (event_->currentIndex()) {
    case kDiskAlarm: value = out_.disk_output; break;
    case kDiskSpace: value = out_.disk_space_output; break;
    case kVideoLoss: value = out_.video_loss_output[0]; break;
    default: break;
  }
  output_->setCurrentIndex(Position(output_, value));
}

void CDlgDeviceAlarm::OnEvent() {
  // Refilled before showing, because Position checks the stored value against the length of the
  // current list.
  FillValueLists();
  ShowBuzzer();
  ShowOutput();
}

void CDlgDeviceAlarm::OnBuzzer(int position) {
  if (position < 0) return;
  const auto v = static_cast<std::uint8_t>(position);
  switch (event_->currentIndex()) {
    case kDiskAlarm: in_.disk_buzzer = v; break;
    case kDiskSpace: in_.disk_space_buzzer = v; break;
    case kVideoLoss: in_.video_loss_buzzer.fill(v); break;
    default: break;
  }
}

void CDlgDeviceAlarm::OnOutput(int position) {
  if (position < 0) return;
  switch (event_->currentIndex()) {
    case kDiskAlarm: out_.disk_output = position; break;
    case kDiskSpace: out_.disk_space_output = position; break;
    case kVideoLoss: out_.video_loss_output.fill(static_cast<std::uint8_t>(position)); break;
    default: break;
  }
}

void CDlgDeviceAlarm::OnSave() {
  if (!Session()) return;
  // Both records are written together, so one unread record also blocks saving the other.
  if (!in_read_ || !out_read_) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  SaveRecords({WriteRecord(in_), WriteRecord(out_)}, true);
}

// Value 1 is the second entry: IDS_STROPEN for the disk alarm and video loss, the 1G entries for
// disk space. Only the copies change until a save, and Refresh gets false because a device read
// would overwrite them.
void CDlgDeviceAlarm::OnRestore() {
  in_.disk_buzzer = 1;
  in_.disk_space_buzzer = 1;
  out_.disk_output = 1;
  out_.disk_space_output = 1;
  in_.video_loss_buzzer.fill(1);
  out_.video_loss_output.fill(1);
  Refresh(false);
}

}  // namespace palomer::config
