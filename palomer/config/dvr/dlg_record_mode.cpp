/*
 * Edits how each DVR channel records, working on page copies of the device's records. A read fills
 * attrs_ and weeks_, current_ picks the channel that ShowAttributes and DrawSchedule put on
 * screen, and the list handlers write choices straight into the copies. Save sends those copies to
 * the device. The read flags tie both ends together: a good read sets them, ResetRecords clears
 * them, and Save refuses when one it needs is clear.
 */
#include "config/dvr/dlg_record_mode.h"

#include <QComboBox>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::uint32_t kNoTapingModel = 0x1000402, kNoTapingStream = 0x4000009;
constexpr std::int32_t kMinutes[] = {15, 30, 45, 60};

// Device day d (0 Monday) in grid row 2 + d, Sunday last; hour byte h under
// the header (h + 1) mod 24.
int DeviceDayRow(int day) { return (day + 1) % 7 + 1; }
// Column 0 holds the day names, so byte 0 lands in column 2 under hour 1, and byte 23 wraps to
// column 1 under hour 0. Rows wrap alike: day 6 gives (6 + 1) % 7 + 1 = 1, the Sunday row.
int DeviceHourColumn(int hour) { return (hour + 1) % 24 + 1; }

// A value outside the list leaves it blank with index -1 and does not touch the record, so an
// unknown device value stays until the user picks an item.
void Select(QComboBox* list, std::int32_t value) {
  list->setCurrentIndex(value >= 0 && value < list->count() ? static_cast<int>(value) : -1);
}

}  // namespace

const QColor CDlgRecordMode::kNormalColour(12, 129, 3);
const QColor CDlgRecordMode::kMotionColour(255, 154, 53);
const QColor CDlgRecordMode::kAlarmColour(255, 0, 0);
const QColor CDlgRecordMode::kMotionAlarmColour(128, 64, 64);

CDlgRecordMode::CDlgRecordMode(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent), window_(palette().color(QPalette::Base)), picker_(context.op, this) {
  resize(760, 560);
  picker_.SetWorker(context.worker);
  RecordModeForm::Options options;
  options.values = {{kNone, window_},
                    {kNormal, kNormalColour},
                    {kMotion, kMotionColour},
                    {kAlarm, kAlarmColour},
                    {kMotionAlarm, kMotionAlarmColour}};
  options.layout = {&DeviceDayRow, &DeviceHourColumn};
  options.buttons = {{kIdPaintMotion, "IDS_STRMOTION", kMotion, true, QRect(180, 278, 100, 20)},
                     {kIdPaintNormal, "IDS_STRRADIONORMAL", kNormal, true, QRect(280, 278, 100, 20)},
                     {kIdPaintAlarm, "IDS_IOSTATUSALARM", kAlarm, true, QRect(400, 278, 115, 20)},
                     {kIdPaintMotionAlarm, "IDS_STRRADIOMDIO", kMotionAlarm, true, QRect(520, 278, 141, 20)},
                     {kIdPaintNone, "IDS_STRRADIONO", kNone, false, QRect(660, 278, 100, 20)}};
  options.grid_font_pixels = 12;
  options.own_button_row = false;
  form_.Build(*this, options);
  AddButtonRow(RecordModeForm::kRestore, RecordModeForm::kSave, RecordModeForm::kRefresh);

  // activated fires on a user's choice, not on setCurrentIndex. The handlers rely on it: OnTaping,
  // OnPack and OnMode write to every channel, so with currentIndexChanged merely showing another
  // channel would spread its values over all the others.
  connect(form_.channel, &QComboBox::activated, this, [this](int i) { OnChannel(i); });
  connect(form_.enable, &QComboBox::activated, this, [this](int i) { OnEnable(i); });
  connect(form_.taping, &QComboBox::activated, this, [this](int i) { OnTaping(i); });
  connect(form_.pack, &QComboBox::activated, this, [this](int i) { OnPack(i); });
  connect(form_.mode, &QComboBox::activated, this, [this](int i) { OnMode(i); });
  connect(form_.copy_day, &QPushButton::clicked, this, [this] { OnCopyDay(); });
  connect(form_.copy_channels, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { Restore(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { Save(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  connect(
      &picker_, &CDlgCopyChannelTo::configNotify, this,
      [this](int code, int) {
        if (code == kCfgNotifyCopyChannels) OnCopied();
      },
      Qt::DirectConnection);
}

void CDlgRecordMode::resizeEvent(QResizeEvent* event) {
  CDvrConfigPage::resizeEvent(event);
  form_.Place(size());
}

// Picks the nearest of 15, 30, 45 and 60, the limits lying at the midpoints 22.5, 37.5 and 52.5. A
// length of 40 shows as item 2 (45 minutes), but the record keeps 40 until the user picks an item.
int CDlgRecordMode::PackItem(std::int32_t minutes) {
  if (minutes < 23) return 0;
  if (minutes <= 37) return 1;
  if (minutes <= 52) return 2;
  return 3;
}

std::int32_t CDlgRecordMode::PackMinutes(int item) { return kMinutes[std::clamp(item, 0, 3)]; }

int CDlgRecordMode::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  return Read(true);
}

int CDlgRecordMode::Refresh() {
  if (!Session()) return -1;
  return Read(false);
}

int CDlgRecordMode::Read(bool with_caps) {
  // The device is read into copies on the worker; the page's records change
  // here once the reads are back, and only when the device sent one record
  // per channel.
  records::dvr::DevCaps caps;
  auto attrs = attrs_;
  auto weeks = weeks_;
  int channels = channels_;
  int attr_count = -1, week_count = -1;
  std::vector<Call> reads;
  if (with_caps)
    reads.push_back([&](void* h) {
      const int r = records::dvr::Read(h, &caps);
      // The arrays hold 16 records, so a device that reports 20 channels is treated as having 16,
      // and a negative count as none.
      if (r == 0) channels = std::clamp<std::int32_t>(caps.channels, 0, kMaxChannels);
      return r;
    });
  reads.push_back([&](void* h) {
    // Set inside the call, not when it is queued, because the capabilities read before it may just
    // have changed channels.
    attr_count = channels;
    return records::dvr::ReadList(h, std::span<DvrRecordAttr>(attrs), &attr_count);
  });
  reads.push_back([&](void* h) {
    week_count = channels;
    return records::dvr::ReadList(h, std::span<DvrRecordSchedule>(weeks), &week_count);
  });
  const std::vector<int> results = ReadSeries(reads);

  std::size_t r = 0;
  if (with_caps) {
    if (results[r++] == 0)
      channels_ = channels;
    else
      Message("IDS_GETDEVCAPS");
    form_.channel->clear();
    const QString channel = Text("IDS_CHANNEL");
    for (int i = 1; i <= channels_; ++i) form_.channel->addItem(QStringLiteral("%1%2").arg(channel).arg(i));
    form_.channel->setCurrentIndex(channels_ > 0 ? 0 : -1);
    current_ = channels_ > 0 ? 0 : -1;
    const bool taping =
        !(Session()->GetModelCode() == kNoTapingModel && Session()->GetStreamTypeCode() == kNoTapingStream);
    form_.taping_label->setVisible(taping);
    form_.taping->setVisible(taping);
  }
  // Compared with channels_ after the capabilities were taken. A short list is rejected as a whole
  // and the earlier records stay, so 3 records for 4 channels change nothing.
  const bool attrs_ok = results[r++] == 0 && attr_count == channels_;
  const bool weeks_ok = results[r++] == 0 && week_count == channels_;
  if (attrs_ok) {
    attrs_ = attrs;
    attrs_read_ = true;
  }
  if (weeks_ok) {
    weeks_ = weeks;
    weeks_read_ = true;
  }
  // Comes before ShowAttributes, which then sets the schedule part by mode. With no channels
  // ShowAttributes returns early and the schedule stays disabled.
  EnableChannelControls();
  if (attrs_ok)
    ShowAttributes();
  else
    MessageText(QStringLiteral("Record Cfg:") + Text("IDS_MSGREFRESHFAILED"));
  DrawSchedule();
  if (!weeks_ok) {
    MessageText(Text("IDS_RECORDPLAN") + QStringLiteral(":  ") + Text("IDS_MSGREFRESHFAILED"));
    return -1;
  }
  return 0;
}

// Clearing the read flags blocks Save until the next good read. The blank records still show for
// channel 0: enable, taping and mode at item 0, and 0 minutes as the 15 minute item.
void CDlgRecordMode::ResetRecords() {
  for (DvrRecordAttr& a : attrs_) a = {};
  for (DvrRecordSchedule& w : weeks_) w = {};
  attrs_read_ = weeks_read_ = false;
  current_ = channels_ > 0 ? 0 : -1;
  if (form_.channel->count() > 0) form_.channel->setCurrentIndex(0);
  ShowAttributes();
  DrawSchedule();
}

void CDlgRecordMode::EnableChannelControls() {
  // Without channels there is nothing to edit or save.
  const bool any = channels_ > 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{form_.channel, form_.enable, form_.taping, form_.pack, form_.mode,
                                       form_.copy_day, form_.copy_channels, RestoreButton(), SaveButton()})
    w->setEnabled(any);
  if (!any) form_.EnableSchedule(false);
}

void CDlgRecordMode::ShowAttributes() {
  if (!HasChannel()) return;
  bool listed = false;
  for (int i = 0; i < channels_; ++i)
    listed = listed || attrs_[static_cast<std::size_t>(i)].channel == current_;
  if (!listed) return;
  const DvrRecordAttr& a = attrs_[static_cast<std::size_t>(current_)];
  Select(form_.enable, a.enable);
  Select(form_.taping, a.taping);
  Select(form_.mode, a.mode);
  form_.pack->setCurrentIndex(PackItem(a.minutes));
  // Item 0 is recording by schedule. A mode the list does not have leaves index -1, which disables
  // the schedule too.
  form_.EnableSchedule(form_.mode->currentIndex() == 0);
}

// The grid gets the address of the channel's own bytes, or null without a channel. A later read
// assigns into the same array, so that address stays valid.
void CDlgRecordMode::DrawSchedule() {
  form_.schedule->Show(HasChannel() ? weeks_[static_cast<std::size_t>(current_)].week.data() : nullptr);
}

void CDlgRecordMode::OnChannel(int index) {
  if (index < 0 || index >= channels_) {
    Message("IDS_INVALIDCHANNEL");
    return;
  }
  current_ = index;
  ShowAttributes();
  DrawSchedule();
}

void CDlgRecordMode::OnEnable(int index) {
  if (HasChannel() && index >= 0) attrs_[static_cast<std::size_t>(current_)].enable = index;
}

void CDlgRecordMode::OnTaping(int index) {
  if (index < 0) return;
  for (int i = 0; i < channels_; ++i) attrs_[static_cast<std::size_t>(i)].taping = index;
}

void CDlgRecordMode::OnPack(int index) {
  if (index < 0) return;
  for (int i = 0; i < channels_; ++i) attrs_[static_cast<std::size_t>(i)].minutes = PackMinutes(index);
}

void CDlgRecordMode::OnMode(int index) {
  if (index < 0) return;
  for (int i = 0; i < channels_; ++i) attrs_[static_cast<std::size_t>(i)].mode = index;
  form_.EnableSchedule(index == 0);
  if (HasChannel()) weeks_[static_cast<std::size_t>(current_)].flag = index == 0 ? 1 : 0;
}

void CDlgRecordMode::OnCopyDay() {
  if (HasChannel()) form_.schedule->CopyDay(form_.copy_from->currentIndex(), form_.copy_to->currentIndex());
}

// Changes the page's copies alone and leaves the read flags as they are, so Save still refuses
// when nothing was read before.
void CDlgRecordMode::Restore() {
  for (int i = 0; i < channels_; ++i) {
    DvrRecordAttr& a = attrs_[static_cast<std::size_t>(i)];
    a.enable = 1;
    a.taping = 1;
    a.mode = 0;
    a.minutes = 60;
    weeks_[static_cast<std::size_t>(i)].week.fill(0);
  }
  ShowAttributes();
  DrawSchedule();
}

void CDlgRecordMode::OnCopy() {
  const int source = form_.channel->currentIndex();
  if (source < 0 || source >= channels_) {
    Message("IDS_INVALIDCHANNEL");
    return;
  }
  picker_.RunForDvr(Session(), source);
}

void CDlgRecordMode::OnCopied() {
  if (!HasChannel()) return;
  const auto from = static_cast<std::size_t>(current_);
  for (int i = 0; i < channels_; ++i) {
    if (i == current_ || !picker_.Ticked(i)) continue;
    const auto to = static_cast<std::size_t>(i);
    // The whole record is copied, its channel number too, so the target's own number must be put
    // back. With channel 2 shown and 2 and 5 ticked, 2 is skipped and record 5 gets the values of
    // record 2 with channel 5.
    attrs_[to] = attrs_[from];
    attrs_[to].channel = i;
    weeks_[to] = weeks_[from];
    weeks_[to].channel = i;
  }
}

void CDlgRecordMode::Save() {
  if (!Session() || !HasChannel()) return;
  // The schedules go only while the shown channel records by schedule.
  const bool schedules = attrs_[static_cast<std::size_t>(current_)].mode == 0;
  // Writing unread records would overwrite the device's settings with blanks, so the attributes
  // must have been read, and the schedules as well when they are to go.
  if (!attrs_read_ || (schedules && !weeks_read_)) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  const int n = channels_;
  std::vector<Call> sets;
  sets.push_back([attrs = attrs_, n](void* h) {
    return records::dvr::WriteList(h, std::span<const DvrRecordAttr>(attrs), n);
  });
  if (schedules)
    sets.push_back([weeks = weeks_, n](void* h) {
      return records::dvr::WriteList(h, std::span<const DvrRecordSchedule>(weeks), n);
    });
  SaveRecords(sets);
}

}  // namespace palomer::config
