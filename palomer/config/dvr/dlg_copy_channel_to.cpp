/*
 * Lets the operator pick the channels that receive a copy of one channel's settings. A run first
 * gets the channel count, rebuilds the check boxes from it and clears the flags of the run before.
 * Clicks and the all-channels button only change flags and a count held here; Apply passes the
 * count on by signal. Source, kind and session have to be set before a run, since building the
 * boxes uses them.
 */
#include "config/dvr/dlg_copy_channel_to.h"

#include <QCheckBox>
#include <QPushButton>

#include "config/page/call_worker.h"
#include "config/page/config_page.h"
#include "core/users/operator_context.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "devices/records/dvr_calls.h"
#include "ui/caption_fit.h"
#include "ui/message_box.h"

namespace palomer::config {
namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 230;
constexpr int kBoxLeft = 60, kBoxTop = 60, kBoxWidth = 42, kBoxHeight = 22;
// Channel index 7 lands in column 2 of row 1, at x 60 + 2 * 60 = 180 and y 60 + 25 = 85. Sixteen
// boxes take four rows and end at y 157, above the buttons at 192.
constexpr int kBoxStepX = 60, kBoxStepY = 25, kBoxesPerRow = 5;
constexpr int kButtonWidth = 90, kButtonHeight = 26, kButtonBottom = 12;

// The boxes keep their size: a caption that would be cut off is drawn in a
// smaller font (down to 8 pixels), the same for every box, so that the
// widest one fits beside its tick.
constexpr int kSmallestBoxCaption = 8;

}  // namespace

CDlgCopyChannelTo::CDlgCopyChannelTo(const OperatorContext* op, QWidget* parent) : QDialog(parent), op_(op) {
  setFixedSize(kClientWidth, kClientHeight);
  all_ = new QPushButton(this);
  all_->setObjectName(QString::number(kIdAll));
  apply_ = new QPushButton(this);
  apply_->setObjectName(QString::number(kIdApply));
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QString::number(kIdCancel));
  // Push buttons in a QDialog are auto-default, so without this Enter could press one of them.
  for (QPushButton* b : {all_, apply_, cancel_}) b->setAutoDefault(false);
  const int y = kClientHeight - kButtonBottom - kButtonHeight;
  apply_->setGeometry(kClientWidth / 2 - kButtonWidth - 10, y, kButtonWidth, kButtonHeight);
  cancel_->setGeometry(kClientWidth / 2 + 10, y, kButtonWidth, kButtonHeight);
  connect(all_, &QPushButton::clicked, this, [this] { OnAll(); });
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

QString CDlgCopyChannelTo::Text(const char* key) const { return op_ ? op_->GetLangText(key) : QString(); }

int CDlgCopyChannelTo::DoModal() {
  Prepare();
  return exec();
}

int CDlgCopyChannelTo::RunForDvr(CDevice* session, int source) {
  SetSourceChannel(source);
  SetKind(kKindDvr);
  SetDvrSession(session);
  return DoModal();
}

void CDlgCopyChannelTo::Prepare() {
  all_->setText(Text("IDS_STRALLCHANNEL"));
  apply_->setText(Text("IDS_STRAPPLY"));
  cancel_->setText(Text("IDS_STR_MDAREA_CANCEL"));
  setWindowTitle(Text("IDS_STRSETCOPY"));
  CreateChannelBoxes();
  // Cleared over the whole array, so no flag survives for a channel that a smaller device lacks.
  ticked_.fill(0);
  tick_count_ = 0;
}

// Falls back to the last known count when there is no session or no usable answer; before the
// first successful read that is 16.
int CDlgCopyChannelTo::ReadChannelCount(bool* shown_message) {
  *shown_message = false;
  if (kind_ == kKindCamera) {
    // The camera session knows its count; no more boxes than flags.
    const int n = camera_ ? camera_->GetChannelCount() : channel_count_;
    return n < 0 ? 0 : (n > kMaxChannels ? kMaxChannels : n);
  }
  if (!dvr_) {
    palomer::ui::MessageBox(this, Text("IDS_GETDEVCAPS"), QString());
    *shown_message = true;
    return channel_count_;
  }
  devices::records::dvr::DevCaps caps;
  caps.channels = kMaxChannels;
  // Starts as a failure, so only a read that returned 0 is accepted. The lambda writes to locals
  // by reference, so it must have finished when Run returns.
  int result = -1;
  void* const handle = dvr_->GetLoginHandle();
  auto read = [&] { result = devices::records::dvr::Read(handle, &caps); };
  if (worker_)
    worker_->Run(read);
  else
    read();
  if (result != 0) {
    palomer::ui::MessageBox(this, Text("IDS_GETDEVCAPS"), QString());
    *shown_message = true;
    return channel_count_;
  }
  const std::int32_t count = caps.channels;
  // The camera's count is clamped, but a DVR's count outside 0 to 16 is refused: 17 shows the
  // message and keeps the former count.
  if (count > kMaxChannels || count < 0) {
    palomer::ui::MessageBox(this, Text("IDS_INVALIDCHANNEL"), QString());
    *shown_message = true;
    return channel_count_;
  }
  return count;
}

void CDlgCopyChannelTo::CreateChannelBoxes() {
  const QRect client = rect();
  all_->setGeometry(client.left() + 45, client.top() + 18, client.width() - 90, 23);

  bool shown = false;
  channel_count_ = ReadChannelCount(&shown);

  for (QCheckBox*& box : boxes_) {
    delete box;
    box = nullptr;
  }
  QFont box_font = font();
  for (int i = 0; i < channel_count_; ++i) {
    auto* box = new QCheckBox(QStringLiteral("%1%2").arg(QStringLiteral("CH")).arg(i + 1), this);
    box->setObjectName(QString::number(kIdFirstChannel + i));
    box->setGeometry(client.left() + kBoxLeft + (i % kBoxesPerRow) * kBoxStepX,
                     client.top() + kBoxTop + (i / kBoxesPerRow) * kBoxStepY, kBoxWidth, kBoxHeight);
    if (i == 0)
      box_font.setPixelSize(
          palomer::ui::FittingCaptionSize(*box, QStringLiteral("CH%1").arg(channel_count_), kSmallestBoxCaption));
    box->setFont(box_font);
    // A click shows the box ticked whatever it showed before.
    connect(box, &QCheckBox::clicked, this, [this, i] { OnChannelClicked(i); });
    box->show();
    boxes_[static_cast<size_t>(i)] = box;
    ticked_[static_cast<size_t>(i)] = 0;
  }
  if (QCheckBox* source = ChannelBox(source_)) {
    source->setChecked(true);
    source->setEnabled(false);
  }
  all_toggle_ = 0;
}

void CDlgCopyChannelTo::OnChannelClicked(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  // The box has already toggled itself when clicked arrives, so a second click would leave it
  // unticked without this. setChecked does not emit clicked, so the handler is not entered again.
  if (QCheckBox* box = ChannelBox(channel)) box->setChecked(true);
  ticked_[static_cast<size_t>(channel)] = 1;
  ++tick_count_;
}

// With 8 channels the first press sets 8 flags and a count of 7, leaving out the source; the next
// press clears the flags and the count.
void CDlgCopyChannelTo::OnAll() {
  const bool tick = all_toggle_ == 0;
  for (int i = 0; i < channel_count_; ++i) {
    if (QCheckBox* box = ChannelBox(i)) box->setChecked(tick);
    ticked_[static_cast<size_t>(i)] = tick ? 1 : 0;
  }
  all_toggle_ = tick ? 1 : 0;
  tick_count_ = tick ? channel_count_ - 1 : 0;
  // The loop may have unticked the source's box, which has to stay ticked.
  if (QCheckBox* source = ChannelBox(source_)) source->setChecked(true);
}

void CDlgCopyChannelTo::OnApply() {
  // With no ticks the dialog still closes as accepted, but no signal is sent.
  if (tick_count_ > 0) emit configNotify(kCfgNotifyCopyChannels, tick_count_);
  accept();
}

QCheckBox* CDlgCopyChannelTo::ChannelBox(int channel) const {
  if (channel < 0 || channel >= kMaxChannels) return nullptr;
  return boxes_[static_cast<size_t>(channel)];
}

QPushButton* CDlgCopyChannelTo::Button(int id) const {
  switch (id) {
    case kIdAll: return all_;
    case kIdApply: return apply_;
    case kIdCancel: return cancel_;
    default: return nullptr;
  }
}

}  // namespace palomer::config
