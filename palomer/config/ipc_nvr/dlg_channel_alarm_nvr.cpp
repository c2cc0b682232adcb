/*
 * Builds the channel alarm page and moves values between its controls, the records in memory and
 * the device. LoadParams comes first, because it sets count_, which bounds the device loops and
 * the edits. Refresh reads into local copies and keeps those that succeeded, and ShowChannel fills
 * the controls for the current channel and event. From then on the change handlers write each edit
 * into the same records, which Save sends. Filling a control must therefore not look like an edit,
 * which is why signals are blocked or user-only signals are used.
 */
#include "config/ipc_nvr/dlg_channel_alarm_nvr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/dlg_locale.h"
#include "config/dvr/dlg_schedule.h"
#include "config/ipc_nvr/channel_copy.h"
#include "devices/camera_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

// EditPlan passes the schedule editor a bare pointer without a length, so the plan sizes have to
// agree at compile time: 7 * 24 = 168 bytes.
static_assert(CDlgChannelAlarmNVR::kPlanBytes == CDlgSchedule::kPlanSize);
static_assert(sizeof(CDlgChannelAlarmNVR::MotionRecord{}.plan) == CDlgSchedule::kPlanSize &&
              sizeof(CDlgChannelAlarmNVR::AlarmInRecord{}.plan) == CDlgSchedule::kPlanSize);
// EditArea passes the mask as a bare pointer too, so its size is pinned here in the same way.
static_assert(sizeof(CDlgChannelAlarmNVR::MotionRecord{}.area) == kMotionMaskBytes);

constexpr int kTopPx = 50;
constexpr int kRowPx = 28;
constexpr int kLabelXPx = 80;
constexpr int kLabelWidthPx = 150;
constexpr int kFieldXPx = kLabelXPx + kLabelWidthPx + 10;
constexpr int kFieldWidthPx = 150;
constexpr int kRowHeightPx = 22;

// Shows a stored value without running the change handler. A value outside the list selects
// nothing, and because no handler runs the record keeps it: a sensitivity of 7 in a list of four
// shows blank and stays 7.
void Select(QComboBox* list, int value) {
  const QSignalBlocker block(list);
  list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

// Clearing and refilling a list changes its current index. Without the block, refilling the enable
// list would call OnEnable and overwrite the record being shown. The caller selects the right
// entry afterwards.
void Fill(QComboBox* list, const QStringList& items) {
  const QSignalBlocker block(list);
  list->clear();
  list->addItems(items);
}

}  // namespace

// The buttons are created with empty rectangles; the row layout below and PlaceButtons give them
// their places.
CDlgChannelAlarmNVR::CDlgChannelAlarmNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent),
      channels_(new QComboBox(this)),
      events_(new QComboBox(this)),
      enable_(new QComboBox(this)),
      sensitivity_(new QComboBox(this)),
      output_(new QCheckBox(Text("IDS_ALARMOUTFLAG"), this)),
      email_(new QCheckBox(QStringLiteral("EMAIL"), this)),
      picture_(new QCheckBox(Text("IDS_WITHPICTURE"), this)),
      output_time_(new QComboBox(this)),
      buzzer_time_(new QComboBox(this)),
      record_time_(new QComboBox(this)),
      pre_record_(new QComboBox(this)),
      area_(AddButton("IDS_MOTIONDETECTIONREC", QRect())),
      plan_(AddButton("IDS_ALARMPLAN", QRect())),
      copy_(AddButton("IDS_STRSETCOPY", QRect())),
      restore_(AddButton("IDS_RESTORE", QRect())),
      save_(AddButton("IDS_STRMAIN_SETUP", QRect())),
      refresh_(AddButton("IDS_CHLREFRESH", QRect())),
      picker_(new CDlgCopyChannelTo(context.op, this)) {
  resize(Dlu(0, 0, 576, 400).size());
  SetSwallowKeys(true);
  picker_->SetWorker(context.worker);
  // Rows of a caption and a field, 28 pixels apart.
  int y = kTopPx;
  // Places one row and then moves y to the next, so a control that belongs beside the row just
  // made has to use y - kRowPx.
  const auto row = [&](const char* key, QWidget* field, const char* unit = nullptr) {
    auto* label = new CLabel(this);
    StyleLabel(*label, key);
    label->setGeometry(kLabelXPx, y, kLabelWidthPx, kRowHeightPx);
    if (field) field->setGeometry(kFieldXPx, y, kFieldWidthPx, kRowHeightPx);
    if (unit) {
      auto* u = new CLabel(this);
      StyleLabel(*u, unit);
      u->setGeometry(kFieldXPx + kFieldWidthPx + 8, y, 90, kRowHeightPx);
    }
    y += kRowPx;
  };
  row("IDS_STRRECCHANNEL", channels_);
  row("IDS_ALARMTYPE", events_);
  row("IDS_ENABLE", enable_);
  row("IDS_SHUNTINGSENSITIVITY", sensitivity_);
  // Four rows have moved y from 50 to 162, so the area button lands at 134, level with the
  // sensitivity list.
  area_->setGeometry(kFieldXPx + kFieldWidthPx + 8, y - kRowPx, 120, kRowHeightPx);
  plan_->setGeometry(kFieldXPx, y, kFieldWidthPx, kRowHeightPx);
  copy_->setGeometry(kFieldXPx + kFieldWidthPx + 8, y, 120, kRowHeightPx);
  y += kRowPx;
  auto* group = new QGroupBox(Text("IDS_ALARMOUTPUT"), this);
  // The width is 240 + 150 + 128 - 80 = 438, which ends the box at 518, the right edge of the area
  // and copy buttons (398 + 120).
  group->setGeometry(kLabelXPx, y, kFieldXPx + kFieldWidthPx + 128 - kLabelXPx, kRowPx + 18);
  output_->setGeometry(kLabelXPx + 10, y + 18, 140, kRowHeightPx);
  email_->setGeometry(kLabelXPx + 160, y + 18, 100, kRowHeightPx);
  picture_->setGeometry(kLabelXPx + 270, y + 18, 140, kRowHeightPx);
  // The check boxes are children of the page, not of the group box, and were created before it.
  // Unless raised they would lie beneath it.
  for (QWidget* w : {static_cast<QWidget*>(output_), static_cast<QWidget*>(email_), static_cast<QWidget*>(picture_)})
    w->raise();
  y += kRowPx + 24;
  row("IDS_ALARMOUTTIME", output_time_, "IDS_SECOND");
  row("IDS_BUZZERDELAY", buzzer_time_, "IDS_SECOND");
  row("IDS_STR_ALARM_RECDELAY", record_time_, "IDS_SECOND");
  row("IDS_PRERECORDTIME", pre_record_);

  // The entries follow the order of the Event enum, because the list index is compared with
  // kMotion and kAlarmInput directly.
  Fill(events_, {Text("IDS_STRMOTION"), Text("IDS_IOSTATUSALARM")});
  Fill(enable_, {Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
  Fill(sensitivity_, {Text("IDS_STRHIGHEST"), Text("IDS_STRHIGHER"), Text("IDS_STRNORMAL"), Text("IDS_STRLOW")});
  // The timing record stores the index into these lists, not the seconds: output_time 3 means 30.
  // Reordering or inserting entries would change what stored values mean.
  Fill(output_time_, {"0", "5", "10", "30", "60"});
  Fill(buzzer_time_, {"0", "5", "10", "30", "60"});
  Fill(record_time_, {"30", "60", "120", "300"});
  Fill(pre_record_, {Text("IDS_CLOSE"), Text("IDS_OPEN")});
  for (QComboBox* list : {events_, enable_, sensitivity_, output_time_, buzzer_time_, record_time_, pre_record_})
    Select(list, 0);
  // These start disabled; ShowChannel enables them for the motion event, and Refresh enables the
  // three timing lists for an NVR.
  sensitivity_->setEnabled(false);
  area_->setEnabled(false);
  for (QComboBox* list : {buzzer_time_, record_time_, pre_record_}) list->setEnabled(false);

  for (const auto& [button, name] : {std::pair{refresh_, "refresh"}, std::pair{save_, "save"}, std::pair{copy_, "copy"},
                              std::pair{restore_, "restore"}, std::pair{area_, "area"}, std::pair{plan_, "plan"}})
    button->setObjectName(QString::fromLatin1(name));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(copy_, &QPushButton::clicked, this, [this] { Copy(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
  connect(area_, &QPushButton::clicked, this, [this] { EditArea(); });
  connect(plan_, &QPushButton::clicked, this, [this] { EditPlan(); });
  connect(channels_, &QComboBox::currentIndexChanged, this, [this](int i) { OnChannel(i); });
  connect(events_, &QComboBox::currentIndexChanged, this, [this] { ShowChannel(); });
  connect(enable_, &QComboBox::currentIndexChanged, this, [this](int i) { OnEnable(i); });
  connect(sensitivity_, &QComboBox::currentIndexChanged, this, [this](int i) { OnSensitivity(i); });
  // The clicked signal comes from the user and not from setChecked, so ShowChannel can set the
  // boxes without writing back to the record.
  connect(output_, &QCheckBox::clicked, this, [this](bool on) { OnLink(&Link::output, on); });
  connect(picture_, &QCheckBox::clicked, this, [this](bool on) { OnLink(&Link::picture, on); });
  // The picture option is offered only along with e-mail. Unticking e-mail hides the box but
  // leaves the picture flag in the record as it was.
  connect(email_, &QCheckBox::clicked, this, [this](bool on) {
    OnLink(&Link::email, on);
    picture_->setVisible(on);
  });
  connect(output_time_, &QComboBox::currentIndexChanged, this,
          [this](int i) { OnTiming(&TimingRecord::output_time, i); });
  connect(buzzer_time_, &QComboBox::currentIndexChanged, this,
          [this](int i) { OnTiming(&TimingRecord::buzzer_time, i); });
  connect(record_time_, &QComboBox::currentIndexChanged, this,
          [this](int i) { OnTiming(&TimingRecord::record_time, i); });
  connect(pre_record_, &QComboBox::currentIndexChanged, this,
          [this](int i) { OnTiming(&TimingRecord::pre_record, i); });
  // resizeEvent leaves the buttons alone until this is set. The direct call places them for the
  // size chosen above without waiting for an event.
  layout_ready_ = true;
  PlaceButtons();
}

CDlgChannelAlarmNVR::~CDlgChannelAlarmNVR() = default;

void CDlgChannelAlarmNVR::resizeEvent(QResizeEvent* event) {
  CIpcConfigPage::resizeEvent(event);
  if (layout_ready_) PlaceButtons();
}

// With a width of 1000, x is 3 * (200 + 2) = 606 and the row ends at 606 + 188 + 90 = 884.
void CDlgChannelAlarmNVR::PlaceButtons() {
  // Restore, save and read in one row near the bottom.
  const int x = 3 * (width() / 5 + 2);
  const int top = height() - 58;
  restore_->setGeometry(x, top, 90, 30);
  save_->setGeometry(x + 94, top, 90, 30);
  refresh_->setGeometry(x + 188, top, 90, 30);
}

// Returns -1 and leaves the page untouched when there is no login handle. count_ has to be set
// before Refresh, which sizes its batch by it, and must stay within kMaxChannels because it bounds
// the array indexes.
int CDlgChannelAlarmNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  QStringList events{Text("IDS_STRMOTION")};
  // Without the second entry a camera's event index cannot become kAlarmInput, so its alarm-input
  // records cannot be edited through the linkage boxes or the enable list.
  if (Session()->GetKindCode() != CDeviceIpcam::kKindCamera) events << Text("IDS_IOSTATUSALARM");
  Fill(events_, events);
  Select(events_, 0);
  {
    // Blocked so that filling the list does not run OnChannel; Refresh shows channel 0 once the
    // records are in.
    const QSignalBlocker block(channels_);
    FillChannelList(channels_);
  }
  current_ = 0;
  Refresh();
  return 0;
}

void CDlgChannelAlarmNVR::ResetRecords() {
  for (auto& r : motion_) r = {};
  for (auto& r : alarm_in_) r = {};
  timing_ = {};
  // Dropping the read marks makes Save refuse these zeroed records until they have been read
  // again.
  ClearRead();
  ShowChannel();
}

void CDlgChannelAlarmNVR::Refresh() {
  if (!HasSession()) return;
  // The batch writes its answers into these locals, so a failed read cannot damage the page's
  // records. They have to stay alive until Run has returned.
  auto motion = motion_;
  auto alarm_in = alarm_in_;
  // The timing request carries zeros after its size.
  TimingRecord timing{};
  Batch calls;
  // The order of queueing fixes the result indexes used below. With 4 channels, motion is 0 to 3,
  // alarm input 4 to 7 and timing 8, so the alarm input of channel 2 is result 4 + 2 = 6.
  for (int ch = 0; ch < count_; ++ch) calls.Get(motion[static_cast<std::size_t>(ch)], ch);
  for (int ch = 0; ch < count_; ++ch) calls.Get(alarm_in[static_cast<std::size_t>(ch)], ch);
  calls.Get(timing);
  Run(calls);

  bool failed = false;
  for (int ch = 0; ch < count_; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    // Each record is judged separately. On failure the old record stays, together with any mark
    // from an earlier read, so one bad channel does not discard the others.
    if (calls.Result(i) == 0) {
      motion_[i] = motion[i];
      MarkRead(ch);
    } else {
      failed = true;
    }
    if (calls.Result(static_cast<std::size_t>(count_) + i) == 0) {
      alarm_in_[i] = alarm_in[i];
      MarkRead(kInputSlot + ch);
    } else {
      failed = true;
    }
  }
  if (calls.Result(calls.Size() - 1) == 0) {
    timing_ = timing;
    MarkRead(kTimingSlot);
  } else {
    failed = true;
  }
  ShowChannel();
  const std::uint32_t kind = Session()->GetKindCode();
  // Only these two kinds change the state of the lists; with another kind they stay as they are.
  if (kind == CDeviceIpcam::kKindCamera || kind == CDeviceIpcam::kKindNvr)
    for (QComboBox* list : {record_time_, buzzer_time_, pre_record_}) list->setEnabled(kind == CDeviceIpcam::kKindNvr);
  // The timing record belongs to the whole device, so ShowChannel does not touch its lists and
  // they are set here.
  Select(record_time_, timing_.record_time);
  Select(pre_record_, timing_.pre_record);
  Select(buzzer_time_, timing_.buzzer_time);
  Select(output_time_, timing_.output_time);
  if (failed) Message("IDS_MSGREFRESHFAILED");
}

// Redraws the per-channel controls from memory and sends nothing to the device. It serves channel
// changes, event changes, reads, resets and Restore alike.
void CDlgChannelAlarmNVR::ShowChannel() {
  if (!HasSession()) return;
  {
    const QSignalBlocker block(channels_);
    channels_->setCurrentIndex(current_ < channels_->count() ? current_ : -1);
  }
  const auto ch = static_cast<std::size_t>(current_) % kMaxChannels;
  const int event = events_->currentIndex();
  const Link* link = nullptr;
  // The enable list has a double role: three input types for an alarm input, off and on for
  // motion. It is refilled on each call so that its index equals the stored value in either case.
  if (event == kAlarmInput) {
    Fill(enable_, {Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
    Select(enable_, alarm_in_[ch].type);
    link = &alarm_in_[ch].link;
  } else {
    Fill(enable_, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
    if (event == kMotion) {
      Select(enable_, motion_[ch].enable);
      Select(sensitivity_, motion_[ch].sensitivity);
      link = &motion_[ch].link;
    }
  }
  sensitivity_->setEnabled(event == kMotion);
  area_->setEnabled(event == kMotion);
  // With no event selected the linkage boxes keep their last state.
  if (!link) return;
  output_->setChecked(link->output != 0);
  email_->setChecked(link->email != 0);
  picture_->setChecked(link->picture != 0);
  picture_->setVisible(link->email != 0);
}

void CDlgChannelAlarmNVR::OnChannel(int index) {
  // The index is -1 when the list has no selection; current_ then keeps the last real channel.
  if (index < 0) return;
  current_ = index;
  ShowChannel();
}

// Points into the page's own arrays, so writing through it edits the record. Before LoadParams
// count_ is 0, so the result is null and linkage edits are dropped.
CDlgChannelAlarmNVR::Link* CDlgChannelAlarmNVR::ShownLink() {
  if (current_ < 0 || current_ >= count_) return nullptr;
  const auto ch = static_cast<std::size_t>(current_);
  switch (events_->currentIndex()) {
    case kMotion:
      return &motion_[ch].link;
    case kAlarmInput:
      return &alarm_in_[ch].link;
    default:
      return nullptr;
  }
}

// Writes to the field that ShowChannel displayed: enable for motion, type for an alarm input.
void CDlgChannelAlarmNVR::OnEnable(int index) {
  if (index < 0 || current_ < 0 || current_ >= count_) return;
  const auto ch = static_cast<std::size_t>(current_);
  const auto value = static_cast<std::uint8_t>(index);
  if (events_->currentIndex() == kMotion) motion_[ch].enable = value;
  if (events_->currentIndex() == kAlarmInput) alarm_in_[ch].type = value;
}

void CDlgChannelAlarmNVR::OnSensitivity(int index) {
  if (index < 0 || current_ < 0 || current_ >= count_ || events_->currentIndex() != kMotion) return;
  motion_[static_cast<std::size_t>(current_)].sensitivity = static_cast<std::uint8_t>(index);
}

// The member pointer lets one handler serve all three linkage boxes.
void CDlgChannelAlarmNVR::OnLink(std::uint8_t Link::*field, bool on) {
  if (Link* link = ShownLink()) link->*field = on ? 1 : 0;
}

// Stores the list index; -1 means no selection and must not be cast, as it would become 255.
void CDlgChannelAlarmNVR::OnTiming(std::uint8_t TimingRecord::*field, int index) {
  if (index >= 0) timing_.*field = static_cast<std::uint8_t>(index);
}

void CDlgChannelAlarmNVR::EditArea() {
  if (!HasSession() || current_ < 0 || current_ >= count_) return;
  CDlgLocale editor(Context().op, this);
  editor.SetDeviceKind(CDlgLocale::kKindCamera);
  editor.SetCameraSession(Session());
  editor.SetChannel(current_);
  editor.SetGrid(1, CDlgLocale::kColumns, 12, 0);
  auto& rec = motion_[static_cast<std::size_t>(current_)];
  editor.SetAreaMask(rec.area.data());
  // The mask is fetched back only when the dialog is accepted, and it reaches the device with the
  // next Save.
  if (editor.DoModal() == QDialog::Accepted) editor.GetAreaMask(rec.area.data());
}

void CDlgChannelAlarmNVR::EditPlan() {
  // The schedule editor takes op by reference, so a null one has to be turned away here.
  if (!HasSession() || !Context().op || current_ < 0 || current_ >= count_) return;
  const auto ch = static_cast<std::size_t>(current_);
  std::uint8_t* plan =
      events_->currentIndex() != kMotion ? alarm_in_[ch].plan.data() : motion_[ch].plan.data();
  CDlgSchedule editor(*Context().op, this);
  editor.SetSchedule(plan);
  if (editor.DoModal() == QDialog::Accepted) editor.GetSchedule(plan);
}

void CDlgChannelAlarmNVR::Copy() {
  if (!HasSession()) return;
  const int source = channels_->currentIndex();
  if (!CheckChannel(source) || source >= count_) return;
  // The read marks travel with the records. A channel whose own read failed counts as read once it
  // holds copies of records that were read, while an unread source adds no mark to its target.
  RunChannelCopy(*picker_, Session(), source, count_, [this, source](int target) {
    const auto from = static_cast<std::size_t>(source), to = static_cast<std::size_t>(target);
    motion_[to] = motion_[from];
    alarm_in_[to] = alarm_in_[from];
    if (IsRead(source)) MarkRead(target);
    if (IsRead(kInputSlot + source)) MarkRead(kInputSlot + target);
  });
}

// Changes memory only, for all 16 slots, and leaves areas and week plans alone. The read marks
// stay as they are, so restoring does not make unread records ready to save.
void CDlgChannelAlarmNVR::Restore() {
  const auto clear = [](Link& link) { link.output = link.picture = link.email = 0; };
  for (auto& rec : alarm_in_) {
    rec.type = 0;
    clear(rec.link);
  }
  for (auto& rec : motion_) {
    rec.enable = 0;
    rec.sensitivity = 0;
    clear(rec.link);
  }
  // These are list indexes: record time 1 is 60 seconds and output time 1 is 5 seconds.
  timing_.record_time = 1;
  timing_.pre_record = 0;
  timing_.buzzer_time = 0;
  timing_.output_time = 1;
  ShowChannel();
  Select(record_time_, timing_.record_time);
  Select(pre_record_, timing_.pre_record);
  Select(buzzer_time_, timing_.buzzer_time);
  Select(output_time_, timing_.output_time);
}

void CDlgChannelAlarmNVR::Save() {
  if (!HasSession()) return;
  // Records are sent whole, so an unread one would overwrite the device's plan and area with
  // zeros. With 4 channels the marks needed are 0 to 3, 16 to 19 and 32.
  for (int ch = 0; ch < count_; ++ch)
    if (!IsRead(ch) || !IsRead(kInputSlot + ch)) {
      Message("IDS_GET_PARA_FAIL");
      return;
    }
  if (!CheckReadForSave(kTimingSlot)) return;
  int result =
      SetEachChannel<MotionRecord>(motion_, count_, [](MotionRecord& rec, int) { rec.link.cleared = 0; });
  // A failure skips the remaining writes, but records already accepted are not taken back.
  if (result == 0)
    result = SetEachChannel<AlarmInRecord>(alarm_in_, count_,
                                           [](AlarmInRecord& rec, int) { rec.link.cleared = 0; });
  if (result == 0) {
    timing_.cleared = 0;
    result = SetRecord(timing_);
  }
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
