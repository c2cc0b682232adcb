/*
 * Shows and edits the alarm settings of one channel or alarm input at a time, working on copies of
 * the device's motion, input and output records. LoadParams picks the page shape from the
 * session's codes, then FetchAndShow reads the records and fills the controls. Event() decides
 * which record the shared enable list and link boxes stand for, and current_ is the zero-based row
 * they apply to. Control handlers write straight into the copies, and OnSave sends them once the
 * read flags show that each record it sends came from the device.
 */
#include "config/dvr/dlg_channel_alarm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>

#include "config/dvr/alarm_time_lists.h"
#include "config/dvr/dlg_locale.h"
#include "devices/dvr_session.h"
#include "ui/label.h"
#include "ui/message_box.h"

namespace palomer::config {
namespace {

// LoadParams needs both the model and a stream code to match; a match on the model alone leaves
// the page in its full shape.
constexpr std::uint32_t kInputsModel = 0x1000402, kInputsStream = 0x4000009;
constexpr std::uint32_t kMotionModel = 0x1000207, kMotionStreamA = 0x5019610, kMotionStreamB = 0x501961A;

using records::dvr::AlarmOutAttr;
using records::dvr::MotionAttr;

// What a channel's motion sets off, and what each alarm input does (one
// byte per input in each table), in the order of the link check boxes.
constexpr std::array<std::int32_t MotionAttr::*, CDlgChannelAlarm::kLinks> kMotionLinks = {
    &MotionAttr::link_output,     &MotionAttr::link_record, &MotionAttr::link_buzzer,
    &MotionAttr::link_pre_record, &MotionAttr::link_email,  &MotionAttr::link_esms};
using LinkTable = std::array<std::uint8_t, records::dvr::kMaxChannels>;
// Each entry names a whole table, so a link is reached in two steps: link k picks the table, the
// input number picks the byte. Entry k must mean the same link here, in kMotionLinks and in
// kLinkIds.
constexpr std::array<LinkTable AlarmOutAttr::*, CDlgChannelAlarm::kLinks> kInputLinks = {
    &AlarmOutAttr::link_output,     &AlarmOutAttr::link_record, &AlarmOutAttr::link_buzzer,
    &AlarmOutAttr::link_pre_record, &AlarmOutAttr::link_email,  &AlarmOutAttr::link_esms};
// Indexes into the link arrays; they have to move with the entries if the order above changes.
constexpr int kEsms = 5, kEmail = 4;

// Counts from the device become loop bounds and indexes into md_, which has 16 elements, so 24
// becomes 16 and a negative count becomes 0.
int Clamp16(std::int32_t n) { return std::clamp<std::int32_t>(n, 0, CDlgChannelAlarm::kMaxEntries); }

}  // namespace

CDlgChannelAlarm::CDlgChannelAlarm(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent), picker_(context.op, this) {
  picker_.SetWorker(context.worker);
  BuildControls();
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { RefreshParams(1); });
  // The direct connection runs OnCopied inside the picker's signal, so the ticks are read at that
  // moment and not after the picker has moved on.
  connect(&picker_, &CDlgCopyChannelTo::configNotify, this, [this](int code, int) {
    if (code == kCfgNotifyCopyChannels) OnCopied();
  }, Qt::DirectConnection);
}

// Creates the controls and gives each list and check box its numeric id as object name, which is
// what List() searches by. It has to run before anything that touches the control pointers, since
// those have no value until they are assigned here.
void CDlgChannelAlarm::BuildControls() {
  auto list = [this](int id, const QRect& dlu) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    box->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
    return box;
  };
  auto label = [this](int id, const char* key, const QRect& dlu) {
    CLabel* l = AddLabel(key, dlu);
    l->setObjectName(QString::number(id));
    return l;
  };

  label(907, "IDS_STRRECCHANNEL", {12, 14, 70, 10});
  channel_ = list(kIdChannel, {86, 12, 80, 14});
  label(540, "IDS_ALARMTYPE", {12, 32, 70, 10});
  event_ = list(kIdEvent, {86, 30, 80, 14});
  event_->addItems({Text("IDS_STRMOTION"), Text("IDS_IOSTATUSALARM")});
  event_->setCurrentIndex(0);
  label(542, "IDS_ENABLE", {12, 50, 70, 10});
  enable_ = list(kIdEnable, {86, 48, 80, 14});
  enable_->addItems({Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
  enable_->setCurrentIndex(0);
  label(553, "IDS_STRMOTION", {12, 68, 70, 10});
  label(555, "IDS_SHUNTINGSENSITIVITY", {20, 84, 62, 10});
  sensitivity_ = list(kIdSensitivity, {86, 82, 40, 14});
  for (int i = 1; i <= 8; ++i) sensitivity_->addItem(QString::number(i));
  area_ = AddButton("IDS_MOTIONDETECTIONREC", {132, 82, 80, 14});
  area_->setObjectName(QString::number(kIdArea));

  link_group_ = new QGroupBox(this);
  link_group_->setObjectName(QString::number(kIdLinkGroup));
  link_group_->setGeometry(Dlu(12, 102, 226, 46));
  // The last two boxes have no text key; their fixed captions are set after the loop.
  const char* link_keys[kLinks] = {"IDS_ALARMOUTFLAG", "IDS_RECORDFLAG", "IDS_BUZZERFLAG",
                                   "IDS_PRERECORDFLAG", nullptr, nullptr};
  for (int k = 0; k < kLinks; ++k) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QString::number(kLinkIds[static_cast<size_t>(k)]));
    if (link_keys[k]) box->setText(Text(link_keys[k]));
    // Three boxes to a row: k = 4 gives column 1, row 1, so x = 18 + 72 = 90 and y = 110 + 18 =
    // 128.
    box->setGeometry(Dlu(18 + 72 * (k % 3), 110 + 18 * (k / 3), 70, 12));
    links_[static_cast<size_t>(k)] = box;
    // The clicked signal comes from the operator and not from setChecked, so ShowLinks can fill
    // the boxes without writing back into the records.
    connect(box, &QCheckBox::clicked, this, [this, k] { OnLink(k); });
  }
  links_[kEmail]->setText(QStringLiteral("EMAIL / FTP"));
  links_[kEsms]->setText(QStringLiteral("ESMS"));
  copy_ = AddButton("IDS_STRSETCOPY", {});
  copy_->setObjectName(QString::number(kIdCopy));
  // Only the position goes through Dlu here; the width and height set on the next line are used as
  // they stand.
  const QRect copy_at = Dlu(246, 118, 1, 1);
  copy_->setGeometry(copy_at.x(), copy_at.y(), 153, 23);

  time_group_ = new QGroupBox(this);
  time_group_->setObjectName(QString::number(kIdTimeGroup));
  time_group_->setGeometry(Dlu(242, 6, 194, 92));
  time_widgets_.push_back(label(568, "IDS_ALARMOUTPUT", {248, 14, 100, 10}));
  // A row holds the address of the member that receives its list, so after the loop output_time_,
  // buzzer_delay_, record_delay_ and pre_record_ are set and can take their items.
  struct TimeRow {
    int id, label_id;
    const char* key;
    QComboBox** list;
  };
  const TimeRow rows[] = {{kIdOutputTime, 571, "IDS_ALARMOUTTIME", &output_time_},
                          {kIdBuzzerDelay, 544, "IDS_BUZZERDELAY", &buzzer_delay_},
                          {kIdRecordDelay, 551, "IDS_STR_ALARM_RECDELAY", &record_delay_},
                          {kIdPreRecord, 578, "IDS_PRERECORDTIME", &pre_record_}};
  int y = 28;
  for (const TimeRow& r : rows) {
    time_widgets_.push_back(label(r.label_id, r.key, {248, y + 2, 90, 10}));
    *r.list = list(r.id, {342, y, 50, 14});
    time_widgets_.push_back(*r.list);
    CLabel* unit = AddLabel("IDS_SECOND", {396, y + 2, 36, 10});
    time_widgets_.push_back(unit);
    // Copied because the lambda runs long after the rows array is gone.
    const int id = r.id;
    connect(*r.list, qOverload<int>(&QComboBox::activated), this, [this, id](int i) { OnTime(id, i); });
    y += 18;
  }
  // The order of the items in these lists must match the tables in AlarmSecondsOf, because only
  // the row number is passed on: row 2 of this list stands for 10 s.
  const QStringList delays = {Text("IDS_STRCLOSE"), "5", "10", "30", "60"};
  output_time_->addItems(delays);
  buzzer_delay_->addItems(delays);
  record_delay_->addItems({"30", "60", "120", "300"});
  pre_record_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});

  // The activated signal is sent for a choice by the operator and not for setCurrentIndex, so the
  // Show methods can select rows without setting off these handlers.
  connect(channel_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnChannel(i); });
  connect(event_, qOverload<int>(&QComboBox::activated), this, [this](int) { ShowChannelSettings(); });
  connect(enable_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnEnable(i); });
  connect(sensitivity_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnSensitivity(i); });
  connect(area_, &QPushButton::clicked, this, [this] { OnArea(); });
  connect(copy_, &QPushButton::clicked, this, [this] { OnCopy(); });
  SetChannelEntries(channels_);
}

// Finds a list by the id kept in its object name; an unknown id gives null.
QComboBox* CDlgChannelAlarm::List(int id) const {
  for (QComboBox* b : {channel_, event_, enable_, sensitivity_, output_time_, buzzer_delay_, record_delay_,
                       pre_record_})
    if (b->objectName().toInt() == id) return b;
  return nullptr;
}

QCheckBox* CDlgChannelAlarm::LinkBox(int id) const {
  for (int k = 0; k < kLinks; ++k)
    if (kLinkIds[static_cast<size_t>(k)] == id) return links_[static_cast<size_t>(k)];
  return nullptr;
}

// In the inputs-only shape the event list has a single row, whose index 0 would read as motion, so
// the answer is fixed at 1. With both events present the row number is already the event code, and
// an empty selection gives -1.
int CDlgChannelAlarm::Event() const {
  if (shape_ == Shape::kInputsOnly) return 1;
  const int i = event_->currentIndex();
  if (shape_ == Shape::kMotionOnly) return i == 0 ? 0 : -1;
  return i;
}

// Rebuilds the channel list with names counted from 1, while current_ counts from 0. Clearing
// loses the selection, so ApplyShape and ShowChannelSettings select a row again afterwards.
void CDlgChannelAlarm::SetChannelEntries(int count) {
  channel_->clear();
  const QString prefix = Text("IDS_CHANNEL");
  for (int i = 1; i <= count; ++i) channel_->addItem(prefix + QString::number(i));
}

// Fails only without a session. Read errors are reported to the operator by FetchAndShow and still
// give 0. The shape has to be settled first, because it decides whether motion records are read at
// all.
int CDlgChannelAlarm::LoadParams() {
  if (!Session()) return -1;
  const std::uint32_t model = Session()->GetModelCode(), stream = Session()->GetStreamTypeCode();
  if (model == kInputsModel && stream == kInputsStream)
    shape_ = Shape::kInputsOnly;
  else if (model == kMotionModel && (stream == kMotionStreamA || stream == kMotionStreamB))
    shape_ = Shape::kMotionOnly;
  else
    shape_ = Shape::kFull;
  FetchAndShow(true);
  return 0;
}

// Rebuilds the event and channel lists for the shape and hides what the shape lacks. It relies on
// channels_ and inputs_ being up to date, so FetchAndShow calls it after taking over the
// capabilities, and it puts the page back on the first row.
void CDlgChannelAlarm::ApplyShape() {
  event_->clear();
  if (shape_ != Shape::kInputsOnly) event_->addItem(Text("IDS_STRMOTION"));
  if (shape_ != Shape::kMotionOnly) event_->addItem(Text("IDS_IOSTATUSALARM"));
  event_->setCurrentIndex(0);
  SetChannelEntries(shape_ == Shape::kInputsOnly ? inputs_ : channels_);
  channel_->setCurrentIndex(channel_->count() > 0 ? 0 : -1);
  const bool linked = shape_ != Shape::kMotionOnly;
  for (QCheckBox* box : links_) box->setVisible(linked);
  link_group_->setVisible(linked);
  time_group_->setVisible(linked);
  for (QWidget* w : time_widgets_) w->setVisible(linked);
  copy_->setVisible(linked);
  ShowWriteButtons();
  // Set after ShowWriteButtons so that this condition, which also depends on the shape, is the
  // last one applied to Restore.
  RestoreButton()->setVisible(linked && CanWrite());
  if (shape_ == Shape::kInputsOnly) {
    sensitivity_->setEnabled(false);
    area_->setEnabled(false);
  }
  // An empty list reports -1; current_ is kept at 0 or above because it is used as an array index.
  current_ = std::max(channel_->currentIndex(), 0);
}

// Queues the reads in a fixed order (capabilities, motion, inputs, outputs), runs them as one
// series, then takes over each record whose read succeeded. A failed read leaves the page's
// earlier copy and its read flag as they were. The capabilities must come first because the motion
// read uses the channel count they deliver.
void CDlgChannelAlarm::FetchAndShow(bool with_caps) {
  // The device is read from copies on the worker; the page's records
  // change here, on this thread, once the reads are back.
  records::dvr::DevCaps caps;
  std::array<MotionRecord, kMaxEntries> md = md_;
  InputRecord in = in_;
  OutputRecord out = out_;

  bool caps_ok = false;
  // Starts from the known count, so a plain refresh, or a failed capabilities read, still asks for
  // a sensible number of motion records.
  int channels = channels_;
  std::vector<Call> reads;
  if (with_caps)
    reads.push_back([&](void* h) {
      const int r = records::dvr::Read(h, &caps);
      caps_ok = r == 0;
      if (caps_ok) channels = Clamp16(caps.channels);
      return r;
    });
  const bool read_md = shape_ != Shape::kInputsOnly;
  if (read_md)
    reads.push_back([&](void* h) {
      // ReadList gets the address of a copy, so whatever it stores there cannot alter the count
      // that later becomes channels_.
      int count = channels;
      return records::dvr::ReadList(h, std::span<MotionRecord>(md), &count);
    });
  reads.push_back(ReadRecord(&in));
  reads.push_back(ReadRecord(&out));
  const std::vector<int> results = ReadSeries(reads);

  // Walks the results in the order the calls were queued, so the conditions below must mirror
  // those above. A full load has four results, with the inputs at index 2; a refresh in the
  // inputs-only shape has two, with the inputs at index 0.
  std::size_t r = 0;
  if (with_caps) {
    if (results[r++] == 0) {
      channels_ = channels;
      inputs_ = Clamp16(caps.alarm_inputs);
    } else {
      Message("IDS_GETDEVCAPS");
    }
    // Also runs when the capabilities could not be read; the shape is then laid out with the
    // counts held before, which after a reset are 16 channels and no inputs.
    ApplyShape();
  }
  bool failed = false;
  if (read_md) {
    if (results[r++] == 0) {
      md_ = md;
      md_read_ = true;
    } else {
      failed = true;
    }
  }
  const bool in_ok = results[r++] == 0;
  if (in_ok) {
    in_ = in;
    in_read_ = true;
  }
  const bool out_ok = results[r++] == 0;
  if (out_ok) {
    out_ = out;
    out_read_ = true;
  }
  failed = failed || !in_ok || !out_ok;
  if (in_ok) ShowChannelSettings();
  if (out_ok) ShowTimes();
  if (failed) RefreshFailed(QStringLiteral("Channel Alarm:"));
}

int CDlgChannelAlarm::RefreshParams(int from_device) {
  if (!Session()) return -1;
  if (from_device == 1) {
    FetchAndShow(false);
  } else {
    ShowChannelSettings();
    ShowTimes();
  }
  return 0;
}

// Clears the read flags along with the copies, so OnSave refuses to send the blank records until a
// new read succeeds.
void CDlgChannelAlarm::ResetRecords() {
  in_ = {};
  out_ = {};
  for (MotionRecord& m : md_) m = {};
  in_read_ = out_read_ = md_read_ = false;
  current_ = 0;
  channels_ = kMaxEntries;
  inputs_ = 0;
  RefreshParams(0);
}

void CDlgChannelAlarm::ShowLinks(const std::array<bool, kLinks>& on) {
  for (int k = 0; k < kLinks; ++k) links_[static_cast<size_t>(k)]->setChecked(on[static_cast<size_t>(k)]);
  // ESMS brings e-mail with it, so the e-mail box is locked while ESMS is on. OnLink keeps the
  // same rule when the operator clicks.
  links_[kEmail]->setEnabled(!on[kEsms]);
}

// Redraws everything that depends on the selected row and event, from the copies alone. The enable
// list is rebuilt each time because it means different things: three contact modes for an alarm
// input, off and on for motion. The channel list is rebuilt too, since inputs and video channels
// differ in number.
void CDlgChannelAlarm::ShowChannelSettings() {
  if (!Session()) return;
  const int event = Event();
  enable_->clear();
  std::array<bool, kLinks> on{};
  if (event == 1) {
    SetChannelEntries(inputs_);
    // Changing the event can leave current_ past the end of the shorter list: from channel 9
    // (index 8) to a device with 4 inputs it falls back to the first input.
    if (current_ >= inputs_) current_ = 0;
    channel_->setCurrentIndex(inputs_ > 0 ? current_ : -1);
    enable_->addItems({Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
    if (inputs_ > 0) {
      const int mode = in_.input_mode[static_cast<size_t>(current_)];
      // The stored mode is the row number; a value above 2 has no row and shows as no selection.
      enable_->setCurrentIndex(mode <= 2 ? mode : -1);
      for (int k = 0; k < kLinks; ++k)
        on[static_cast<size_t>(k)] =
            (out_.*kInputLinks[static_cast<size_t>(k)])[static_cast<size_t>(current_)] == 1;
    } else {
      enable_->setCurrentIndex(-1);
    }
    sensitivity_->setEnabled(false);
    area_->setEnabled(false);
  } else {
    enable_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
    SetChannelEntries(channels_);
    if (current_ >= channels_) current_ = 0;
    channel_->setCurrentIndex(channels_ > 0 ? current_ : -1);
    // This branch also handles "no event" (-1): the motion lists are then filled but disabled,
    // with nothing selected.
    const bool shown = event == 0 && channels_ > 0;
    sensitivity_->setEnabled(shown);
    area_->setEnabled(shown);
    if (shown) {
      const MotionRecord& m = MotionAt(current_);
      const std::int32_t enabled = m.on, sensitivity = m.sensitivity;
      enable_->setCurrentIndex(enabled == 0 || enabled == 1 ? enabled : -1);
      // Sensitivity is stored from 0 to 7 and listed as 1 to 8, so a stored 3 shows as "4". Values
      // outside the range show no selection and stay in the record.
      sensitivity_->setCurrentIndex(sensitivity >= 0 && sensitivity <= 7 ? sensitivity : -1);
      for (int k = 0; k < kLinks; ++k)
        on[static_cast<size_t>(k)] = m.*kMotionLinks[static_cast<size_t>(k)] == 1;
    } else {
      enable_->setCurrentIndex(-1);
      sensitivity_->setCurrentIndex(-1);
    }
  }
  // With no row to show, the array is still all false, which clears the ticks of the row shown
  // before.
  ShowLinks(on);
}

// Only the display is matched to a list entry. A stored record delay of 100 s shows as "120" but
// stays 100 in the record, and is saved as 100 unless the operator picks a row.
void CDlgChannelAlarm::ShowTimes() {
  record_delay_->setCurrentIndex(AlarmPositionOf(AlarmTimeList::kRecordDelay, out_.record_delay));
  pre_record_->setCurrentIndex(AlarmPositionOf(AlarmTimeList::kPreRecord, out_.pre_record));
  buzzer_delay_->setCurrentIndex(AlarmPositionOf(AlarmTimeList::kBuzzerDelay, out_.buzzer_delay));
  output_time_->setCurrentIndex(AlarmPositionOf(AlarmTimeList::kOutputTime, out_.output_time));
}

// Switching rows reads nothing from the device, so unsaved edits of the other rows are kept.
void CDlgChannelAlarm::OnChannel(int index) {
  if (index < 0 || index >= channel_->count()) return;
  current_ = index;
  RefreshParams(0);
}

// The row number is the stored value for both events. The bounds checks also cover an empty list:
// with no inputs current_ is 0, 0 < 0 fails, and nothing is stored.
void CDlgChannelAlarm::OnEnable(int position) {
  const int event = Event();
  if (position < 0) return;
  if (event == 0 && current_ < channels_)
    MotionAt(current_).on = position;
  else if (event == 1 && current_ < inputs_)
    in_.input_mode[static_cast<size_t>(current_)] = static_cast<std::uint8_t>(position);
}

void CDlgChannelAlarm::OnSensitivity(int position) {
  if (position < 0 || position > 7 || current_ >= channels_ || shape_ == Shape::kInputsOnly) return;
  MotionAt(current_).sensitivity = position;
}

// Stores the clicked link in the motion record or in the input's table, depending on the event.
// Turning ESMS on also turns e-mail on and locks it; turning ESMS off unlocks e-mail but leaves it
// ticked.
void CDlgChannelAlarm::OnLink(int k) {
  const int event = Event();
  auto store = [&](int link, bool on) {
    if (event == 0 && current_ < channels_)
      MotionAt(current_).*kMotionLinks[static_cast<size_t>(link)] = on ? 1 : 0;
    else if (event == 1 && current_ < inputs_)
      (out_.*kInputLinks[static_cast<size_t>(link)])[static_cast<size_t>(current_)] = on ? 1 : 0;
  };
  const bool on = links_[static_cast<size_t>(k)]->isChecked();
  store(k, on);
  if (k == kEsms) {
    if (on) {
      links_[kEmail]->setChecked(true);
      // Ticking the box from code sends no clicked signal, so the record has to be set here as
      // well.
      store(kEmail, true);
    }
    links_[kEmail]->setEnabled(!on);
  }
}

// The timings belong to the device and not to a channel, so current_ plays no part. The record
// receives seconds, not the row: row 2 of the record delay stores 120.
void CDlgChannelAlarm::OnTime(int id, int position) {
  if (position < 0) return;
  switch (id) {
    case kIdOutputTime:
      out_.output_time = AlarmSecondsOf(AlarmTimeList::kOutputTime, position);
      break;
    case kIdBuzzerDelay:
      out_.buzzer_delay = AlarmSecondsOf(AlarmTimeList::kBuzzerDelay, position);
      break;
    case kIdRecordDelay:
      out_.record_delay = AlarmSecondsOf(AlarmTimeList::kRecordDelay, position);
      break;
    case kIdPreRecord:
      out_.pre_record = AlarmSecondsOf(AlarmTimeList::kPreRecord, position);
      break;
    default:
      break;
  }
}

void CDlgChannelAlarm::OnSave() {
  if (!Session()) return;
  const bool motion = shape_ != Shape::kInputsOnly;
  // Saving writes whole records, so one that was never read would overwrite the device's settings
  // with blanks. The motion flag counts only where motion records are sent.
  if (!in_read_ || !out_read_ || (motion && !md_read_)) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  const int channels = channels_;
  std::vector<Call> sets = {WriteRecord(in_), WriteRecord(out_)};
  if (motion)
    sets.push_back([md = md_, channels](void* h) {
      return records::dvr::WriteList(h, std::span<const MotionRecord>(md), channels);
    });
  SaveRecords(sets);
}

// Puts defaults into the copies and redraws; the device changes only on Save. Inputs and channels
// beyond the device's counts are left alone. In the inputs-only shape the motion copies change
// too, but OnSave does not send them.
void CDlgChannelAlarm::OnRestore() {
  for (int n = 0; n < inputs_; ++n) {
    in_.input_mode[static_cast<size_t>(n)] = 0;
    for (auto table : kInputLinks) (out_.*table)[static_cast<size_t>(n)] = 1;
  }
  for (int c = 0; c < channels_; ++c) {
    MotionRecord& m = MotionAt(c);
    m.on = 0;
    // Shown as "4", the list being counted from 1.
    m.sensitivity = 3;
    for (auto link : kMotionLinks) m.*link = 1;
  }
  out_.record_delay = 60;
  out_.pre_record = 0;
  out_.buzzer_delay = 0;
  out_.output_time = 5;
  RefreshParams(0);
}

// Only opens the picker for the selected row; the copying happens in OnCopied when the picker
// notifies the page.
void CDlgChannelAlarm::OnCopy() {
  const int source = channel_->currentIndex();
  if (source < 0 || source >= channel_->count() || source >= kMaxEntries) {
    Message("IDS_INVALIDCHANNEL");
    return;
  }
  picker_.RunForDvr(Session(), source);
}

// Applies one set of ticks twice, to motion channels and to alarm inputs of the same number,
// whichever event is on show. Each half is skipped if the source row lies outside its own count. A
// tick on the source itself copies it onto itself and changes nothing.
void CDlgChannelAlarm::OnCopied() {
  const int from = current_;
  if (shape_ != Shape::kInputsOnly && from < channels_) {
    for (int i = 0; i < channels_; ++i) {
      if (!picker_.Ticked(i)) continue;
      md_[static_cast<size_t>(i)] = md_[static_cast<size_t>(from)];
      // The whole record was copied, including the source's channel number, so the target's own
      // number must be put back.
      MotionAt(i).channel = i;
    }
  }
  if (from < inputs_) {
    for (int i = 0; i < inputs_; ++i) {
      if (!picker_.Ticked(i)) continue;
      in_.input_mode[static_cast<size_t>(i)] = in_.input_mode[static_cast<size_t>(from)];
      for (auto table : kInputLinks)
        (out_.*table)[static_cast<size_t>(i)] = (out_.*table)[static_cast<size_t>(from)];
    }
  }
}

// Reads the video standard before opening the editor, because it sets the height of the grid: 10
// rows for NTSC, 12 for PAL. If that read fails, the editor is not opened.
void CDlgChannelAlarm::OnArea() {
  if (!Session() || current_ >= channels_ || shape_ == Shape::kInputsOnly) return;
  records::dvr::SystemAttr system;
  const std::vector<int> r = ReadSeries({ReadRecord(&system)});
  if (r[0] != 0) {
    Message("IDS_MSGGETVIDEOSTANDARDFAIL");
    return;
  }
  const bool ntsc = system.standard != 0;
  CDlgLocaleDVR editor(Context().op, this);
  editor.SetSession(Session());
  editor.SetChannel(current_);
  editor.SetGrid(1, CDlgLocaleDVR::kColumns, ntsc ? 10 : 12, 0);
  editor.SetAreaMask(MotionAt(current_).area.data());
  // The edited mask is fetched into the motion record only when the dialog is accepted, and
  // reaches the device with the next Save.
  if (editor.DoModal() == QDialog::Accepted) editor.GetAreaMask(MotionAt(current_).area.data());
}

}  // namespace palomer::config
