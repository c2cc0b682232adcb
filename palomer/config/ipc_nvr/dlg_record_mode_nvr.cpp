/*
 * Edits the recording settings of an NVR's channels on copies held in records_, with current_
 * naming the one on show. Display fills the lists from that copy and DrawGrid hands its week to
 * the schedule grid, so the two are called together whenever the channel or its data changes. The
 * list handlers write straight back into the copies. Nothing reaches the device before Save, which
 * first levels the shared settings across the channels.
 */
#include "config/ipc_nvr/dlg_record_mode_nvr.h"

#include <QComboBox>
#include <QPushButton>
#include <QResizeEvent>

#include "config/ipc_nvr/channel_copy.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::config {

const QColor CDlgRecordModeNVR::kMotionColour(255, 154, 53);
const QColor CDlgRecordModeNVR::kNormalColour(12, 129, 3);

CDlgRecordModeNVR::CDlgRecordModeNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent), window_(palette().color(QPalette::Base)), picker_(context.op, this) {
  resize(760, 560);
  RecordModeForm::Options options;
  // All three values get a colour so that motion hours from the device can be seen, though the
  // buttons below paint only two.
  options.values = {{kNone, window_}, {kMotion, kMotionColour}, {kNormal, kNormalColour}};
  options.buttons = {{kIdPaintNone, "IDS_STRRADIONO", kNone, false, QRect(180, 278, 100, 20)},
                     {kIdPaintNormal, "IDS_STRRADIONORMAL", kNormal, true, QRect(280, 278, 100, 20)}};
  options.grid_font_pixels = 14;
  form_.Build(*this, options);
  SetSwallowKeys(true);

  // activated fires for a user's choice and not for a selection made in code, so Display can set
  // the lists without writing back into the records.
  connect(form_.channel, &QComboBox::activated, this, [this](int i) { OnChannel(i); });
  connect(form_.enable, &QComboBox::activated, this,
          [this](int i) { OnSetting(&NvrRecordCfg::enable, false, i); });
  connect(form_.taping, &QComboBox::activated, this,
          [this](int i) { OnSetting(&NvrRecordCfg::taping, false, i); });
  connect(form_.pack, &QComboBox::activated, this,
          [this](int i) { OnSetting(&NvrRecordCfg::pack, true, i); });
  connect(form_.mode, &QComboBox::activated, this, [this](int i) { OnMode(i); });
  connect(form_.copy_day, &QPushButton::clicked, this, [this] { OnCopyDay(); });
  connect(form_.copy_channels, &QPushButton::clicked, this, [this] { OnCopyChannels(); });
  connect(form_.restore, &QPushButton::clicked, this, [this] { Restore(); });
  connect(form_.save, &QPushButton::clicked, this, [this] { Save(); });
  connect(form_.refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  picker_.SetWorker(context.worker);
  // count_ is still 0 here, so the controls stay disabled until a load finds channels.
  EnableChannelControls();
}

void CDlgRecordModeNVR::resizeEvent(QResizeEvent* event) {
  CIpcConfigPage::resizeEvent(event);
  form_.Place(size());
}

int CDlgRecordModeNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  FillChannelList(form_.channel);
  // -1 makes HasChannel false, which guards the uses of current_ as an index.
  current_ = count_ > 0 ? 0 : -1;
  const int result = Display(true);
  DrawGrid();
  return result == 0 ? 0 : -1;
}

void CDlgRecordModeNVR::ResetRecords() {
  for (NvrRecordCfg& r : records_) r = {};
  ClearRead();
  // Selecting item 0 in code does not run OnChannel, so current_ is set here.
  current_ = count_ > 0 ? 0 : -1;
  if (form_.channel->count() > 0) form_.channel->setCurrentIndex(0);
  Display(false);
  DrawGrid();
}

int CDlgRecordModeNVR::Display(bool from_device) {
  if (!HasSession()) return -1;
  if (from_device) {
    // Every channel's whole record; a failure leaves the page unable to
    // save until a read succeeds.
    if (GetEachChannel(records_, count_) != 0) {
      // Dropping the read mark is what blocks Save after a failed read.
      ClearRead();
      EnableChannelControls();
      MessageText(QStringLiteral("Record Cfg:") + Text("IDS_MSGREFRESHFAILED"));
      return -1;
    }
    MarkRead();
  }
  EnableChannelControls();
  if (!HasChannel()) return 0;
  // If no record carries the current channel's number, the lists keep what they showed and the
  // call still returns 0.
  bool listed = false;
  for (int i = 0; i < count_; ++i)
    listed = listed || records_[static_cast<std::size_t>(i)].number == current_;
  if (!listed) return 0;
  const NvrRecordCfg& r = records_[static_cast<std::size_t>(current_)];
  SelectItem(form_.enable, r.enable);
  SelectItem(form_.taping, r.taping);
  SelectItem(form_.mode, r.mode);
  SelectItem(form_.pack, r.pack);
  // Only item 0, the scheduled mode, opens the grid. A mode byte without a list item gives -1 and
  // locks it.
  form_.EnableSchedule(form_.mode->currentIndex() == 0);
  return 0;
}

void CDlgRecordModeNVR::DrawGrid() {
  // The grid gets the channel's own week array, or null without a channel, so this must run again
  // after current_ changes.
  form_.schedule->Show(HasChannel() ? records_[static_cast<std::size_t>(current_)].week.data() : nullptr);
}

void CDlgRecordModeNVR::EnableChannelControls() {
  // Without channels there is nothing to edit or save.
  const bool any = count_ > 0;
  // The refresh button is not in this list and stays usable.
  for (QWidget* w :
       std::initializer_list<QWidget*>{form_.channel, form_.enable, form_.taping, form_.pack, form_.mode,
                                       form_.copy_day, form_.copy_channels, form_.restore, form_.save})
    w->setEnabled(any);
  if (!any) form_.EnableSchedule(false);
}

void CDlgRecordModeNVR::OnChannel(int index) {
  // Picking the channel already shown does nothing. Edits to the channel being left stay in its
  // record.
  if (index == current_ || index < 0 || index >= count_) return;
  current_ = index;
  Display(false);
  DrawGrid();
}

void CDlgRecordModeNVR::OnSetting(std::uint8_t NvrRecordCfg::*field, bool every_channel, int index) {
  // The check for a negative index comes before the cast, which would turn -1 into 255.
  if (!HasChannel() || index < 0) return;
  const auto value = static_cast<std::uint8_t>(index);
  if (!every_channel) {
    records_[static_cast<std::size_t>(current_)].*field = value;
    return;
  }
  // With 4 channels, picking item 2 stores 2 in records 0 to 3.
  for (int i = 0; i < count_; ++i) records_[static_cast<std::size_t>(i)].*field = value;
}

void CDlgRecordModeNVR::OnMode(int index) {
  OnSetting(&NvrRecordCfg::mode, true, index);
  form_.EnableSchedule(index == 0);
}

void CDlgRecordModeNVR::OnCopyDay() {
  if (HasChannel()) form_.schedule->CopyDay(form_.copy_from->currentIndex(), form_.copy_to->currentIndex());
}

void CDlgRecordModeNVR::OnCopyChannels() {
  if (!CheckChannel(form_.channel->currentIndex())) return;
  RunChannelCopy(picker_, Session(), current_, count_, [this](int target) {
    NvrRecordCfg& to = records_[static_cast<std::size_t>(target)];
    // The whole record is copied, channel number included, so Prepare must come after it with the
    // target's channel.
    to = records_[static_cast<std::size_t>(current_)];
    Prepare(to, target);
  });
}

void CDlgRecordModeNVR::Refresh() {
  if (!HasSession()) return;
  Display(true);
  DrawGrid();
}

void CDlgRecordModeNVR::Restore() {
  for (int i = 0; i < count_; ++i) {
    // Fields are set one by one because clearing the record would lose its channel number, which
    // Display looks for.
    NvrRecordCfg& r = records_[static_cast<std::size_t>(i)];
    r.enable = 1;
    r.taping = 0;
    r.mode = 0;
    r.pack = 3;
    // 0 is kNone, so every hour is left without recording.
    r.week.fill(0);
  }
  Display(false);
  DrawGrid();
}

void CDlgRecordModeNVR::Save() {
  if (!HasSession() || !HasChannel() || !CheckReadForSave()) return;
  // Mode, pack length and taping switch go to every channel as the shown
  // channel has them.
  const NvrRecordCfg& shown = records_[static_cast<std::size_t>(current_)];
  // If taping is 1 on channel 0 but 0 on the shown channel 2, every channel is sent 0. Enable and
  // week are not in the list and stay each channel's own.
  for (int i = 0; i < count_; ++i)
    for (auto field : {&NvrRecordCfg::taping, &NvrRecordCfg::pack, &NvrRecordCfg::mode})
      records_[static_cast<std::size_t>(i)].*field = shown.*field;
  // The callback sets the write flag on each channel's record as part of the send.
  const int result = SetEachChannel<NvrRecordCfg>(records_, count_,
                                                  [](NvrRecordCfg& record, int) { record.write_flag = 1; });
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
