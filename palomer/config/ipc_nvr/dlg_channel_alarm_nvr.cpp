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

static_assert(CDlgChannelAlarmNVR::kPlanBytes == CDlgSchedule::kPlanSize);
static_assert(CDlgChannelAlarmNVR::kMotionPlanAt + CDlgChannelAlarmNVR::kPlanBytes ==
              CDlgChannelAlarmNVR::kMotionLinkAt);
static_assert(CDlgChannelAlarmNVR::kInputPlanAt + CDlgChannelAlarmNVR::kPlanBytes ==
              CDlgChannelAlarmNVR::kInputLinkAt);
static_assert(CDlgChannelAlarmNVR::kMotionLinkAt + 37 == kMotionRecordSize);
static_assert(CDlgChannelAlarmNVR::kInputLinkAt + 37 + 1 == kAlarmInRecordSize);

constexpr int kTopPx = 50;
constexpr int kRowPx = 28;
constexpr int kLabelXPx = 80;
constexpr int kLabelWidthPx = 150;
constexpr int kFieldXPx = kLabelXPx + kLabelWidthPx + 10;
constexpr int kFieldWidthPx = 150;
constexpr int kRowHeightPx = 22;

void Select(QComboBox* list, int value) {
  const QSignalBlocker block(list);
  list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

void Fill(QComboBox* list, const QStringList& items) {
  const QSignalBlocker block(list);
  list->clear();
  list->addItems(items);
}

}  // namespace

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
  area_->setGeometry(kFieldXPx + kFieldWidthPx + 8, y - kRowPx, 120, kRowHeightPx);
  plan_->setGeometry(kFieldXPx, y, kFieldWidthPx, kRowHeightPx);
  copy_->setGeometry(kFieldXPx + kFieldWidthPx + 8, y, 120, kRowHeightPx);
  y += kRowPx;
  auto* group = new QGroupBox(Text("IDS_ALARMOUTPUT"), this);
  group->setGeometry(kLabelXPx, y, kFieldXPx + kFieldWidthPx + 128 - kLabelXPx, kRowPx + 18);
  output_->setGeometry(kLabelXPx + 10, y + 18, 140, kRowHeightPx);
  email_->setGeometry(kLabelXPx + 160, y + 18, 100, kRowHeightPx);
  picture_->setGeometry(kLabelXPx + 270, y + 18, 140, kRowHeightPx);
  for (QWidget* w : {static_cast<QWidget*>(output_), static_cast<QWidget*>(email_), static_cast<QWidget*>(picture_)})
    w->raise();
  y += kRowPx + 24;
  row("IDS_ALARMOUTTIME", output_time_, "IDS_SECOND");
  row("IDS_BUZZERDELAY", buzzer_time_, "IDS_SECOND");
  row("IDS_STR_ALARM_RECDELAY", record_time_, "IDS_SECOND");
  row("IDS_PRERECORDTIME", pre_record_);

  Fill(events_, {Text("IDS_STRMOTION"), Text("IDS_IOSTATUSALARM")});
  Fill(enable_, {Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
  Fill(sensitivity_, {Text("IDS_STRHIGHEST"), Text("IDS_STRHIGHER"), Text("IDS_STRNORMAL"), Text("IDS_STRLOW")});
  Fill(output_time_, {"0", "5", "10", "30", "60"});
  Fill(buzzer_time_, {"0", "5", "10", "30", "60"});
  Fill(record_time_, {"30", "60", "120", "300"});
  Fill(pre_record_, {Text("IDS_CLOSE"), Text("IDS_OPEN")});
  for (QComboBox* list : {events_, enable_, sensitivity_, output_time_, buzzer_time_, record_time_, pre_record_})
    Select(list, 0);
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
  connect(output_, &QCheckBox::clicked, this, [this](bool on) { OnLink(kLinkOutput, on); });
  connect(picture_, &QCheckBox::clicked, this, [this](bool on) { OnLink(kLinkPicture, on); });
  connect(email_, &QCheckBox::clicked, this, [this](bool on) {
    OnLink(kLinkEmail, on);
    picture_->setVisible(on);
  });
  connect(output_time_, &QComboBox::currentIndexChanged, this, [this](int i) { OnTiming(kOutputTimeAt, i); });
  connect(buzzer_time_, &QComboBox::currentIndexChanged, this, [this](int i) { OnTiming(kBuzzerTimeAt, i); });
  connect(record_time_, &QComboBox::currentIndexChanged, this, [this](int i) { OnTiming(kRecordTimeAt, i); });
  connect(pre_record_, &QComboBox::currentIndexChanged, this, [this](int i) { OnTiming(kPreRecordAt, i); });
  layout_ready_ = true;
  PlaceButtons();
}

CDlgChannelAlarmNVR::~CDlgChannelAlarmNVR() = default;

void CDlgChannelAlarmNVR::resizeEvent(QResizeEvent* event) {
  CIpcConfigPage::resizeEvent(event);
  if (layout_ready_) PlaceButtons();
}

void CDlgChannelAlarmNVR::PlaceButtons() {
  // Restore, save and read in one row near the bottom.
  const int x = 3 * (width() / 5 + 2);
  const int top = height() - 58;
  restore_->setGeometry(x, top, 90, 30);
  save_->setGeometry(x + 94, top, 90, 30);
  refresh_->setGeometry(x + 188, top, 90, 30);
}

int CDlgChannelAlarmNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  QStringList events{Text("IDS_STRMOTION")};
  if (Session()->GetKindCode() != CDeviceIpcam::kKindCamera) events << Text("IDS_IOSTATUSALARM");
  Fill(events_, events);
  Select(events_, 0);
  {
    const QSignalBlocker block(channels_);
    FillChannelList(channels_);
  }
  current_ = 0;
  Refresh();
  return 0;
}

void CDlgChannelAlarmNVR::ResetRecords() {
  for (auto& r : motion_) r.fill(0);
  for (auto& r : alarm_in_) r.fill(0);
  timing_.fill(0);
  ClearRead();
  ShowChannel();
}

void CDlgChannelAlarmNVR::Refresh() {
  if (!HasSession()) return;
  auto motion = motion_;
  auto alarm_in = alarm_in_;
  auto timing = timing_;
  std::vector<RecordCall> calls;
  for (int ch = 0; ch < count_; ++ch) {
    auto& rec = motion[static_cast<std::size_t>(ch)];
    PrepareRecord(rec.data(), kMotionRecordSize, NumberField::kByte, ch);
    calls.push_back({RecordCall::kGet, JW_NET_GET_MD_CFG, rec.data(), kMotionRecordSize});
  }
  for (int ch = 0; ch < count_; ++ch) {
    auto& rec = alarm_in[static_cast<std::size_t>(ch)];
    PrepareRecord(rec.data(), kAlarmInRecordSize, NumberField::kByte, ch);
    calls.push_back({RecordCall::kGet, JW_NET_GET_ALARMIN_CFG, rec.data(), kAlarmInRecordSize});
  }
  std::fill(timing.begin() + 4, timing.end(), 0);
  PrepareRecord(timing.data(), kAlarmTimingSize, NumberField::kNone, 0);
  calls.push_back({RecordCall::kGet, JW_NET_GET_CHN_ALARM_CFG, timing.data(), kAlarmTimingSize});
  Exchange(calls);

  bool failed = false;
  for (int ch = 0; ch < count_; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    if (calls[i].result == 0) {
      motion_[i] = motion[i];
      MarkRead(ch);
    } else {
      failed = true;
    }
    if (calls[static_cast<std::size_t>(count_) + i].result == 0) {
      alarm_in_[i] = alarm_in[i];
      MarkRead(kInputSlot + ch);
    } else {
      failed = true;
    }
  }
  if (calls.back().result == 0) {
    timing_ = timing;
    MarkRead(kTimingSlot);
  } else {
    failed = true;
  }
  ShowChannel();
  const std::uint32_t kind = Session()->GetKindCode();
  if (kind == CDeviceIpcam::kKindCamera || kind == CDeviceIpcam::kKindNvr)
    for (QComboBox* list : {record_time_, buzzer_time_, pre_record_}) list->setEnabled(kind == CDeviceIpcam::kKindNvr);
  Select(record_time_, timing_[kRecordTimeAt]);
  Select(pre_record_, timing_[kPreRecordAt]);
  Select(buzzer_time_, timing_[kBuzzerTimeAt]);
  Select(output_time_, timing_[kOutputTimeAt]);
  if (failed) Message("IDS_MSGREFRESHFAILED");
}

void CDlgChannelAlarmNVR::ShowChannel() {
  if (!HasSession()) return;
  {
    const QSignalBlocker block(channels_);
    channels_->setCurrentIndex(current_ < channels_->count() ? current_ : -1);
  }
  const auto ch = static_cast<std::size_t>(current_) % kMaxChannels;
  const int event = events_->currentIndex();
  const std::uint8_t* link = nullptr;
  if (event == kAlarmInput) {
    Fill(enable_, {Text("IDS_STROFFENOPEN"), Text("IDS_STROFFENCLOSE"), Text("IDS_OFF")});
    Select(enable_, alarm_in_[ch][kInputTypeAt]);
    link = alarm_in_[ch].data() + kInputLinkAt;
  } else {
    Fill(enable_, {Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
    if (event == kMotion) {
      Select(enable_, motion_[ch][kMotionEnableAt]);
      Select(sensitivity_, motion_[ch][kMotionSensitivityAt]);
      link = motion_[ch].data() + kMotionLinkAt;
    }
  }
  sensitivity_->setEnabled(event == kMotion);
  area_->setEnabled(event == kMotion);
  if (!link) return;
  output_->setChecked(link[kLinkOutput] != 0);
  email_->setChecked(link[kLinkEmail] != 0);
  picture_->setChecked(link[kLinkPicture] != 0);
  picture_->setVisible(link[kLinkEmail] != 0);
}

void CDlgChannelAlarmNVR::OnChannel(int index) {
  if (index < 0) return;
  current_ = index;
  ShowChannel();
}

std::uint8_t* CDlgChannelAlarmNVR::Link() {
  if (current_ < 0 || current_ >= count_) return nullptr;
  const auto ch = static_cast<std::size_t>(current_);
  switch (events_->currentIndex()) {
    case kMotion:
      return motion_[ch].data() + kMotionLinkAt;
    case kAlarmInput:
      return alarm_in_[ch].data() + kInputLinkAt;
    default:
      return nullptr;
  }
}

void CDlgChannelAlarmNVR::OnEnable(int index) {
  if (index < 0 || current_ < 0 || current_ >= count_) return;
  const auto ch = static_cast<std::size_t>(current_);
  const auto value = static_cast<std::uint8_t>(index);
  if (events_->currentIndex() == kMotion) motion_[ch][kMotionEnableAt] = value;
  if (events_->currentIndex() == kAlarmInput) alarm_in_[ch][kInputTypeAt] = value;
}

void CDlgChannelAlarmNVR::OnSensitivity(int index) {
  if (index < 0 || current_ < 0 || current_ >= count_ || events_->currentIndex() != kMotion) return;
  motion_[static_cast<std::size_t>(current_)][kMotionSensitivityAt] = static_cast<std::uint8_t>(index);
}

void CDlgChannelAlarmNVR::OnLink(std::size_t field, bool on) {
  if (std::uint8_t* link = Link()) link[field] = on ? 1 : 0;
}

void CDlgChannelAlarmNVR::OnTiming(std::size_t at, int index) {
  if (index >= 0) timing_[at] = static_cast<std::uint8_t>(index);
}

void CDlgChannelAlarmNVR::EditArea() {
  if (!HasSession() || current_ < 0 || current_ >= count_) return;
  CDlgLocale editor(Context().op, this);
  editor.SetDeviceKind(CDlgLocale::kKindCamera);
  editor.SetCameraSession(Session());
  editor.SetChannel(current_);
  editor.SetGrid(1, CDlgLocale::kColumns, 12, 0);
  auto& rec = motion_[static_cast<std::size_t>(current_)];
  editor.SetAreaMask(rec.data() + kMotionAreaAt);
  if (editor.DoModal() == QDialog::Accepted) editor.GetAreaMask(rec.data() + kMotionAreaAt);
}

void CDlgChannelAlarmNVR::EditPlan() {
  if (!HasSession() || !Context().op || current_ < 0 || current_ >= count_) return;
  const auto ch = static_cast<std::size_t>(current_);
  std::uint8_t* plan = events_->currentIndex() != kMotion ? alarm_in_[ch].data() + kInputPlanAt
                                                          : motion_[ch].data() + kMotionPlanAt;
  CDlgSchedule editor(*Context().op, this);
  editor.SetSchedule(plan);
  if (editor.DoModal() == QDialog::Accepted) editor.GetSchedule(plan);
}

void CDlgChannelAlarmNVR::Copy() {
  if (!HasSession()) return;
  const int source = channels_->currentIndex();
  if (!CheckChannel(source) || source >= count_) return;
  RunChannelCopy(*picker_, Session(), source, count_, [this, source](int target) {
    const auto from = static_cast<std::size_t>(source), to = static_cast<std::size_t>(target);
    motion_[to] = motion_[from];
    alarm_in_[to] = alarm_in_[from];
    if (IsRead(source)) MarkRead(target);
    if (IsRead(kInputSlot + source)) MarkRead(kInputSlot + target);
  });
}

void CDlgChannelAlarmNVR::Restore() {
  for (auto& rec : alarm_in_) {
    rec[kInputTypeAt] = 0;
    for (std::size_t f : {kLinkOutput, kLinkPicture, kLinkEmail}) rec[kInputLinkAt + f] = 0;
  }
  for (auto& rec : motion_) {
    rec[kMotionEnableAt] = 0;
    rec[kMotionSensitivityAt] = 0;
    for (std::size_t f : {kLinkOutput, kLinkPicture, kLinkEmail}) rec[kMotionLinkAt + f] = 0;
  }
  timing_[kRecordTimeAt] = 1;
  timing_[kPreRecordAt] = 0;
  timing_[kBuzzerTimeAt] = 0;
  timing_[kOutputTimeAt] = 1;
  ShowChannel();
  Select(record_time_, timing_[kRecordTimeAt]);
  Select(pre_record_, timing_[kPreRecordAt]);
  Select(buzzer_time_, timing_[kBuzzerTimeAt]);
  Select(output_time_, timing_[kOutputTimeAt]);
}

void CDlgChannelAlarmNVR::Save() {
  if (!HasSession()) return;
  for (int ch = 0; ch < count_; ++ch)
    if (!IsRead(ch) || !IsRead(kInputSlot + ch)) {
      Message("IDS_GET_PARA_FAIL");
      return;
    }
  if (!CheckReadForSave(kTimingSlot)) return;
  int result = SetEachChannel(JW_NET_SET_MD_CFG, motion_[0].data(), kMotionRecordSize, sizeof(MotionRecord),
                              NumberField::kByte, count_,
                              [](std::uint8_t* rec, int) { rec[kMotionLinkAt + kLinkCleared] = 0; });
  if (result == 0)
    result = SetEachChannel(JW_NET_SET_ALARMIN_CFG, alarm_in_[0].data(), kAlarmInRecordSize, sizeof(AlarmInRecord),
                            NumberField::kByte, count_,
                            [](std::uint8_t* rec, int) { rec[kInputLinkAt + kLinkCleared] = 0; });
  if (result == 0) {
    timing_[kTimingClearedAt] = 0;
    result = SetRecord(JW_NET_SET_CHN_ALARM_CFG, timing_.data(), kAlarmTimingSize);
  }
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
