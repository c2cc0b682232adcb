/*
 * Edits the recording stream (0) and network stream (1) of each channel in records_, a copy of the
 * device's settings. LoadParams settles the channel count, model and video standard first, because
 * the lists, bit rate tables and load budget depend on them, and then RefreshParams reads both
 * streams. Handlers change the copy through SetField, and changes of frame rate, resolution or a
 * copy to other channels must first pass the load budget unless the device is exempt. OnSave
 * writes both streams, and only after both have been read.
 */
#include "config/dvr/dlg_code_video_para.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "config/dvr/dlg_copy_channel_to.h"
#include "base_services/lang_texts.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::VideoAttr;
constexpr CDlgCodeVideoPara::VideoField kChannel = &VideoAttr::channel, kFps = &VideoAttr::frame_rate,
                                        kControl = &VideoAttr::rate_control, kRate = &VideoAttr::bit_rate,
                                        kResolution = &VideoAttr::resolution;

// Bit rates in kbit/s by resolution row (D1, HD1, CIF), each best, better,
// normal.
struct RateTable {
  int d1[3], hd1[3], cif[3];
};
constexpr RateTable k9612{{1536, 1024, 768}, {1024, 768, 512}, {768, 512, 384}};
constexpr RateTable k9611{{2048, 1536, 1024}, {1024, 768, 512}, {768, 512, 384}};
constexpr RateTable k9615{{2048, 1536, 1024}, {2048, 1536, 1024}, {2048, 1536, 1024}};
constexpr RateTable k2108{{1536, 1024, 768}, {1536, 1024, 768}, {1536, 1024, 768}};

// Model numbers without a row of their own use the page's fallback model's.
const RateTable& TableOf(int model) {
  switch (model) {
    case 0x9611: case 0x9617: return k9611;
    case 0x9615: return k9615;
    case 0x2108: case 0x20D4: case 0x3116: return k2108;
    default: return k9612;
  }
}

// Network bit rates in kbit/s. The row of the network rate list is the index here, so LoadParams,
// the list's handler and ShowNetworkStream must all choose between the two arrays through
// LowRateList().
constexpr int kLowRates[5] = {32, 64, 96, 128, 160};
constexpr int kHighRates[5] = {64, 128, 192, 256, 384};

}  // namespace

CDlgCodeVideoPara::CDlgCodeVideoPara(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent), picker_(new CDlgCopyChannelTo(context.op, this)) {
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  auto label = [&](int id, const char* key, int x, int y, int w) { named(AddLabel(key, QRect(x, y + 2, w, 10)), id); };
  label(907, "IDS_STRRECCHANNEL", 12, 12, 70);
  channel_ = new QComboBox(this);
  named(channel_, kIdChannel)->setGeometry(Dlu(86, 12, 80, 14));
  label(909, "IDS_STRRECSTREAMPARA", 12, 36, 150);
  label(913, "IDS_STRFRAMERATE", 20, 54, 62);
  fps_ = new QLineEdit(this);
  named(fps_, kIdFrameRate)->setGeometry(Dlu(86, 54, 60, 14));
  // The frame rate is free text, so it is checked when the field loses focus and not on each key;
  // see eventFilter.
  fps_->installEventFilter(this);
  label(914, "IDS_STATRECTUNING", 20, 74, 62);
  quality_ = new QComboBox(this);
  named(quality_, kIdQuality)->setGeometry(Dlu(86, 74, 80, 14));
  label(908, "IDS_STRRESOLUTION", 20, 94, 62);
  resolution_ = new QComboBox(this);
  named(resolution_, kIdResolution)->setGeometry(Dlu(86, 94, 80, 14));
  label(918, "IDS_STRNETPARA", 200, 36, 150);
  label(476, "IDS_STRFRAMERATE", 208, 54, 62);
  net_fps_ = new QComboBox(this);
  named(net_fps_, kIdNetFrameRate)->setGeometry(Dlu(274, 54, 60, 14));
  label(478, "IDS_STATRECTUNING", 208, 74, 62);
  net_rate_ = new QComboBox(this);
  named(net_rate_, kIdNetBitRate)->setGeometry(Dlu(274, 74, 60, 14));
  label(480, "IDS_STRBPSCTRL", 208, 94, 62);
  rate_control_ = new QComboBox(this);
  named(rate_control_, kIdRateControl)->setGeometry(Dlu(274, 94, 60, 14));
  // Created without a place; resizeEvent positions it from the page size.
  copy_ = AddButton("IDS_STRSETCOPY", QRect());
  named(copy_, kIdCopy);

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  picker_->SetWorker(context.worker);
  connect(picker_, &CDlgCopyChannelTo::configNotify, this, [this](int code, int) {
    if (code == kCfgNotifyCopyChannels) CopyToChannels(picker_->Ticked());
  });
  // The activated signal is sent for the operator's choice and not for setCurrentIndex, so filling
  // the lists from the records does not write back into them.
  connect(channel_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnChannel(i); });
  connect(quality_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnQuality(i); });
  connect(resolution_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnResolution(i); });
  connect(net_fps_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    // The list starts at 5 frames per second, so row 10 stores 15; ShowNetworkStream takes the 5
    // off again.
    if (i >= 0) SetField(1, channel_index_, kFps, i + 5);
  });
  connect(net_rate_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (i >= 0 && i < 5) SetField(1, channel_index_, kRate, (LowRateList() ? kLowRates : kHighRates)[i]);
  });
  connect(rate_control_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (i >= 0) SetField(1, channel_index_, kControl, i);
  });
  connect(copy_, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { RefreshParams(true); });
}

CDlgCodeVideoPara::~CDlgCodeVideoPara() = default;

void CDlgCodeVideoPara::resizeEvent(QResizeEvent* event) {
  CDvrConfigPage::resizeEvent(event);
  // Keeps the button at a fixed distance from the bottom edge and moves it with the width: at a
  // width of 1000 the left edge is 3 * (200 + 2) - 200 = 406.
  copy_->setGeometry(3 * (width() / 5 + 2) - 200, height() - 58, 153, 23);
}

// Relative picture size with CIF as 1, HD1 as 2 and D1 as 4. Any other code, 0 included, counts as
// the largest, so an unknown resolution is not underestimated. The result is never 0, which the
// divisions by weight rely on.
int CDlgCodeVideoPara::Weight(int code) { return code == 1 ? 1 : code == 2 ? 2 : 4; }

// An index out of range gives an empty record instead of an invalid access, so callers may ask for
// channel count_ - 1 even when there are no channels.
const VideoAttr& CDlgCodeVideoPara::Stream(int stream, int channel) const {
  static const VideoAttr kNone{};
  if (stream < 0 || stream > 1 || channel < 0 || channel >= kMaxChannels) return kNone;
  return records_[static_cast<std::size_t>(stream)][static_cast<std::size_t>(channel)];
}

std::int32_t CDlgCodeVideoPara::Field(int stream, int channel, VideoField field) const {
  return Stream(stream, channel).*field;
}

// Only the channel is checked here; the stream must be 0 or 1.
void CDlgCodeVideoPara::SetField(int stream, int channel, VideoField field, std::int32_t value) {
  if (channel < 0 || channel >= kMaxChannels) return;
  records_[static_cast<std::size_t>(stream)][static_cast<std::size_t>(channel)].*field = value;
}

// Load of one recording channel in CIF pictures per second: D1 at 25 frames is 4 * 25 = 100. The
// network stream does not count. The product is formed in 64 bits because the frame rate comes
// unchecked from the device.
long long CDlgCodeVideoPara::Load(int channel) const {
  return static_cast<long long>(Field(0, channel, kFps)) * Weight(Field(0, channel, kResolution));
}

// Sums the loads of all channels but one. Passing -1, which matches no channel, gives the total.
long long CDlgCodeVideoPara::OtherLoad(int channel) const {
  long long sum = 0;
  for (int c = 0; c < count_; ++c)
    if (c != channel) sum += Load(c);
  return sum;
}

// Tests the total load a change would lead to, shows the message itself, and returns true if the
// caller must drop the change. A change passes if it fits the budget or does not raise the present
// load. With a budget of 200 and a present load of 240, going to 220 is allowed and going to 260
// is refused.
bool CDlgCodeVideoPara::RefusedByBudget(long long after, const QString& fits, const char* what_key) {
  const long long now = OtherLoad(-1);
  if (after <= budget_ || after <= now) return false;
  if (now <= budget_) {
    MessageText(fits);
    return true;
  }
  // The device's own settings are above the budget: only a change that
  // raises the load is refused, and the operator is told why.
  const std::string what = FillFormat(Text(what_key).toStdString(), {static_cast<long long>(channel_index_) + 1});
  const std::string refused =
      FillFormat(Text("IDS_MSGVIDEOLOADABOVE").toStdString(), {what, now, after, static_cast<long long>(budget_)});
  MessageText(QString::fromStdString(refused) + QLatin1Char('\n') + Text("IDS_MSGVIDEOLOADRULE"));
  return true;
}

// Stream types on which one resolution holds for all channels: OnResolution writes it to each of
// them, and ShowRecordStream shows it from the last one. Without a session the answer is false.
bool CDlgCodeVideoPara::SharedResolution() const {
  const std::uint32_t t = Session() ? Session()->GetStreamTypeCode() : 0;
  return t == 0x8210001 || t == 0x10009617 || t == 0x11960001 || t == 0x16310001 || t == 0x20D40001;
}

// The frame rate, resolution and copy checks against budget_ are skipped for these devices.
bool CDlgCodeVideoPara::BudgetExempt() const {
  return SharedResolution() || (Session() && Session()->GetStreamTypeCode() == 0x10009615);
}

// Chooses the lower set of network bit rates. The answer depends on count_, so the list may be
// filled only after the capabilities have been taken over.
bool CDlgCodeVideoPara::LowRateList() const {
  const std::uint32_t t = Session() ? Session()->GetStreamTypeCode() : 0;
  return count_ == 16 || t == 0x8210001 || t == 0x10009617 || t == 0x16310001 || t == 0x20D40001;
}

// Returns the three rates of the model's row for a resolution code, indexed by the quality row: 0
// best, 1 better, 2 normal. Codes other than 1 and 2 use the D1 row.
const int* CDlgCodeVideoPara::BitRates(int code) const {
  const RateTable& t = TableOf(model_);
  return code == 1 ? t.cif : code == 2 ? t.hd1 : t.d1;
}

// The order matters: the count and model come first, then the video standard with the budget
// derived from the model, then the lists, and last the records that select rows in those lists.
// Failed reads are reported and replaced by fallbacks, so the page still fills.
int CDlgCodeVideoPara::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  void* handle = Session()->GetLoginHandle();
  records::dvr::DevCaps caps;
  auto info = std::make_unique<records::dvr::DeviceInfo>();
  const std::vector<int> results = RunSeries({[&] { return records::dvr::Read(handle, &caps); },
                                              [&] { return records::dvr::Read(handle, info.get()); }},
                                             &IsTransportFailure);
  const int caps_result = results[0], info_result = results[1];
  if (caps_result == 0) {
    // The unclamped count is kept as well, because RefreshParams compares it with the number of
    // channels each stream reply reports.
    reported_count_ = caps.channels;
    count_ = std::clamp(reported_count_, 0, kMaxChannels);
  } else {
    Message("IDS_GETDEVCAPS");
  }
  if (info_result == 0) {
    // The decimal model number within its field.
    const QString text = TextOf(info->model_number);
    bool ok = false;
    // The text is decimal while the code compares hexadecimal constants: "38418" is 0x9612. Text
    // that is not a number gives 0, which selects the k9612 rates and the middle budget.
    const int model = text.trimmed().toInt(&ok, 10);
    model_ = ok ? model : 0;
  } else if (!IsTransportFailure(caps_result)) {
    Message("IDS_GETDEVINFO");
    model_ = kFallbackModel;
  } else {
    // After a transport failure on the capabilities the operator has already had a message, so the
    // fallback model is taken without a second one.
    model_ = kFallbackModel;
  }
  UpdateVideoStandard();

  channel_->clear();
  for (int c = 0; c < count_; ++c) channel_->addItem(QStringLiteral("%1%2").arg(Text("IDS_CHANNEL")).arg(c + 1));
  channel_->setCurrentIndex(count_ > 0 ? 0 : -1);
  channel_index_ = 0;
  quality_->clear();
  quality_->addItems({Text("IDS_QUALITYBEST"), Text("IDS_QUALITYBETTER"), Text("IDS_QUALITYNORMAL")});
  FillResolutionList(0);
  net_fps_->clear();
  // Runs to the full rate of the video standard, 25 or 30, which is why UpdateVideoStandard comes
  // earlier.
  for (int f = 5; f <= (standard_ == 0 ? 25 : 30); ++f) net_fps_->addItem(QString::number(f));
  rate_control_->clear();
  rate_control_->addItems({Text("IDS_STRVBR"), Text("IDS_STRCBR")});
  rate_control_->setCurrentIndex(0);
  net_rate_->clear();
  for (int r : (LowRateList() ? kLowRates : kHighRates)) net_rate_->addItem(QStringLiteral("%1k").arg(r));
  return RefreshParams(true);
}

// The row plus 1 is the resolution code whatever the captions say. Model 0x9000 names the codes
// differently on its first channel, so OnChannel refills the list for that model.
void CDlgCodeVideoPara::FillResolutionList(int channel) {
  resolution_->clear();
  if (model_ == 0x9000 && channel == 0)
    resolution_->addItems({"CIF", "D1", "HD"});
  else
    resolution_->addItems({"CIF", "HD1", "D1"});
}

// Derives the highest frame rate and the load budget from the video standard and model_, which
// must already be set. If the standard cannot be read, the operator is told and PAL is assumed.
void CDlgCodeVideoPara::UpdateVideoStandard() {
  if (!Session()) return;
  records::dvr::SystemAttr attr;
  void* handle = Session()->GetLoginHandle();
  const int result = RunSeries({[&] { return records::dvr::Read(handle, &attr); }}, &IsTransportFailure)[0];
  if (result == 0) {
    standard_ = attr.standard;
  } else {
    MessageText(QStringLiteral("VideoPara:") + Text("IDS_MSGVIDEOSTANDARDPAL"));
    standard_ = 0;
  }
  const bool big = model_ == 0x3116 || model_ == 0x9611 || model_ == 0x9614 || model_ == 0x9615 ||
                   model_ == 0x9617 || model_ == 0x9000;
  const int pal = big ? 400 : model_ == 0x1513 ? 100 : 200;
  // NTSC gets 6/5 of the PAL figure, the same ratio as 30 to 25 frames, so the same number of
  // channels fits at full rate: 200 holds 8 CIF channels at 25, 240 holds 8 at 30.
  budget_ = standard_ == 0 ? pal : pal * 6 / 5;
  max_fps_ = standard_ == 0 ? 25 : 30;
}

// Optionally reads both streams, then redraws from the records. Each stream is judged by itself: a
// reply that is not accepted leaves that stream's earlier records and read flag alone. The message
// waits until the controls have been redrawn.
int CDlgCodeVideoPara::RefreshParams(bool from_device) {
  if (!Session()) return -1;
  QString message;
  if (from_device) {
    void* handle = Session()->GetLoginHandle();
    // One reply buffer for both streams, as the device's answers share it.
    auto reply = std::make_unique<std::array<VideoAttr, kMaxChannels>>();
    std::array<int, 2> counts{0, 0};
    auto got = std::make_unique<std::array<std::array<VideoAttr, kMaxChannels>, 2>>();
    auto read_stream = [&](int s) {
      return [&, s] {
        const auto si = static_cast<std::size_t>(s);
        counts[si] = count_;
        const int result = records::dvr::ReadVideo(handle, s, *reply, &counts[si]);
        (*got)[si] = *reply;
        return result;
      };
    };
    // One time-out, not two.
    const std::vector<int> results = RunSeries({read_stream(0), read_stream(1)}, &IsTransportFailure);
    for (int s = 0; s < 2; ++s) {
      const auto si = static_cast<std::size_t>(s);
      if (results[si] != 0) {
        message = QStringLiteral("Video para:") + Text("IDS_MSGREFRESHFAILED");
        continue;
      }
      // A device with more channels than the page shows counts them all.
      if (counts[si] != reported_count_) continue;
      // The reply is accepted only if one of its records carries the number of the channel on
      // show.
      bool has_current = false;
      for (int c = 0; c < count_; ++c)
        if ((*got)[si][static_cast<std::size_t>(c)].channel == channel_index_) has_current = true;
      if (!has_current) {
        message = QStringLiteral("Video para:") + Text("IDS_MSGREFRESHFAILED");
        continue;
      }
      records_[si] = (*got)[si];
      read_[si] = true;
    }
  }
  ShowRecordStream();
  ShowNetworkStream();
  if (from_device && !message.isEmpty()) MessageText(message);
  return 0;
}

// Shows nothing until the stream has been read once, so blank records do not appear as settings.
void CDlgCodeVideoPara::ShowRecordStream() {
  if (!read_[0]) return;
  const int c = channel_index_;
  fps_->setText(QString::number(Field(0, c, kFps)));
  const int code = Field(0, c, kResolution);
  const int* rates = BitRates(code);
  const int rate = Field(0, c, kRate);
  // The device stores a bit rate, not a quality, so the rate is sorted into steps: with 1536, 1024
  // and 768, a rate of 1200 shows as better and anything below 1024 as normal.
  quality_->setCurrentIndex(rate >= rates[0] ? 0 : rate >= rates[1] ? 1 : 2);
  // With no channels the index is -1, Stream() answers with its empty record, and the list shows
  // no selection.
  const int shown = SharedResolution() ? Field(0, count_ - 1, kResolution) : code;
  resolution_->setCurrentIndex(shown >= 1 && shown <= 3 ? shown - 1 : -1);
}

void CDlgCodeVideoPara::ShowNetworkStream() {
  if (!read_[1]) return;
  const int c = channel_index_;
  const int fps = Field(1, c, kFps);
  // A rate below 5 or past the end of the list shows as no selection; the record keeps it.
  net_fps_->setCurrentIndex(fps >= 5 && fps - 5 < net_fps_->count() ? fps - 5 : -1);
  const int rate = Field(1, c, kRate);
  const int* rates = LowRateList() ? kLowRates : kHighRates;
  for (int i = 0; i < 5; ++i)
    if (rates[i] == rate) net_rate_->setCurrentIndex(i);
  const int control = Field(1, c, kControl);
  rate_control_->setCurrentIndex(control == 0 || control == 1 ? control : -1);
}

// Shows another channel from the copy, without asking the device, so unsaved edits on other
// channels remain.
void CDlgCodeVideoPara::OnChannel(int index) {
  if (index < 0 || index >= count_) return;
  channel_index_ = index;
  if (model_ == 0x9000) FillResolutionList(index);
  RefreshParams(false);
}

// Takes over the typed frame rate when the field loses focus, then passes the event on so that the
// field still handles it.
bool CDlgCodeVideoPara::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fps_ && event->type() == QEvent::FocusOut && !updating_ && fps_->isEnabled()) OnFrameRateDone();
  return CDvrConfigPage::eventFilter(watched, event);
}

// Stores the typed rate only if it lies within 1 and max_fps_ and passes the budget; otherwise the
// field goes back to the stored value.
void CDlgCodeVideoPara::OnFrameRateDone() {
  const int c = channel_index_;
  // Text that is not a number converts to 0 and is refused by the range check.
  const int v = fps_->text().trimmed().toInt();
  if (v < 1 || v > max_fps_) {
    MessageText(QStringLiteral("%1：%2").arg(v).arg(Text("IDS_INVALIDPARA")));
    fps_->setText(QString::number(Field(0, c, kFps)));
    return;
  }
  if (!BudgetExempt()) {
    const int weight = Weight(Field(0, c, kResolution));
    const long long other = OtherLoad(c);
    // Names the highest rate that still fits. With a budget of 200, 120 used by the other channels
    // and D1 on this one, that is (200 - 120) / 4 = 20. If the others already exceed the budget, 0
    // is named instead of a negative number.
    const QString fits =
        QStringLiteral("%1 %2!").arg(Text("IDS_MAXINFO")).arg(std::max(0LL, (budget_ - other) / weight));
    if (RefusedByBudget(static_cast<long long>(v) * weight + other, fits, "IDS_VIDEOLOAD_FRAMERATE")) {
      fps_->setText(QString::number(Field(0, c, kFps)));
      return;
    }
  }
  SetField(0, c, kFps, v);
}

// Stores the resolution for one channel, or for all where it is shared, and then resets the
// selected channel's bit rate, since the quality steps differ by resolution. A change refused by
// the budget puts the list back and leaves both values alone.
void CDlgCodeVideoPara::OnResolution(int index) {
  if (index < 0) return;
  const int c = channel_index_;
  const int code = index + 1;
  if (SharedResolution()) {
    for (int ch = 0; ch < count_; ++ch) SetField(0, ch, kResolution, code);
  } else if (Session() && Session()->GetStreamTypeCode() == 0x10009615) {
    SetField(0, c, kResolution, code);
  } else {
    const long long fps = Field(0, c, kFps);
    const long long other = OtherLoad(c);
    // A frame rate of 0 leaves no quotient: the smallest resolution is named.
    const long long q = fps > 0 ? (budget_ - other) / fps : 0;
    // The quotient is the largest weight that fits: budget 200, others 150 and 25 frames give 2,
    // so HD1 is named. From 4 upwards D1 fits and the budget does not refuse it.
    const QString fits = QString::fromLatin1(q < 2 ? "%1 CIF!" : "%1 HD1!").arg(Text("IDS_MAXINFO"));
    if (RefusedByBudget(fps * Weight(code) + other, fits, "IDS_VIDEOLOAD_RESOLUTION")) {
      const int old = Field(0, c, kResolution);
      resolution_->setCurrentIndex(old >= 1 && old <= 3 ? old - 1 : -1);
      return;
    }
    SetField(0, c, kResolution, code);
  }
  // Keeps the chosen quality step and looks up its rate for the new resolution: better on the
  // k9612 table goes from 512 at CIF to 1024 at D1. With no step selected, best is used.
  const int column = std::max(0, quality_->currentIndex());
  SetField(0, c, kRate, BitRates(code)[std::min(column, 2)]);
}

// Stores the rate behind the quality step. No budget check is needed, because the load counts
// frames and picture size, not bit rate.
void CDlgCodeVideoPara::OnQuality(int index) {
  if (index < 0 || index > 2) return;
  const int c = channel_index_;
  SetField(0, c, kRate, BitRates(Field(0, c, kResolution))[index]);
}

void CDlgCodeVideoPara::OnSave() {
  if (!Session()) return;
  // Both streams are written as whole arrays, so an unread one would overwrite the device's
  // settings with blanks.
  if (!read_[0] || !read_[1]) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  const int n = count_;
  // Both calls share one snapshot and keep it alive, so they write the settings as they were when
  // Save was clicked.
  auto streams = std::make_shared<std::array<std::array<VideoAttr, kMaxChannels>, 2>>(records_);
  SaveRecords({[streams, n](void* h) { return records::dvr::WriteVideo(h, 0, (*streams)[0], n); },
               [streams, n](void* h) { return records::dvr::WriteVideo(h, 1, (*streams)[1], n); }});
}

// Fills the copy with defaults and redraws; nothing reaches the device before Save. Devices with a
// shared resolution get defaults for both streams, which depend on the channel count and the video
// standard. On the others only the recording stream is changed.
void CDlgCodeVideoPara::OnRestore() {
  if (SharedResolution()) {
    if (!Session()) return;
    records::dvr::DevCaps caps;
    records::dvr::SystemAttr attr;
    const int caps_result = ReadSeries({ReadRecord(&caps), ReadRecord(&attr)})[0];
    system_ = attr;
    // Four-channel devices get the higher network rate; a failed capabilities read counts as any
    // other size.
    const int net_rate = caps_result == 0 && caps.channels == 4 ? 160 : 64;
    const int fps = system_.standard == 1 ? 30 : 25;
    for (int c = 0; c < count_; ++c) {
      SetField(0, c, kChannel, c);
      SetField(0, c, kResolution, 3);
      SetField(0, c, kRate, BitRates(3)[1]);
      SetField(0, c, kFps, fps);
      SetField(1, c, kChannel, c);
      SetField(1, c, kFps, 5);
      SetField(1, c, kControl, 1);
      SetField(1, c, kRate, net_rate);
    }
  } else {
    for (int c = 0; c < count_; ++c) {
      SetField(0, c, kChannel, c);
      SetField(0, c, kResolution, 1);
      SetField(0, c, kFps, 25);
      SetField(0, c, kRate, BitRates(1)[1]);
    }
  }
  RefreshParams(false);
}

// Opens the picker for the selected channel; its notification leads to CopyToChannels.
void CDlgCodeVideoPara::OnCopy() {
  const int source = channel_->currentIndex();
  if (source < 0 || source >= count_) {
    Message("IDS_INVALIDCHANNEL");
    return;
  }
  picker_->RunForDvr(Session(), source);
}

// Copies both streams of the selected channel to the ticked ones, all or none: the budget is
// tested for the whole result before the first record changes.
void CDlgCodeVideoPara::CopyToChannels(const std::array<std::int32_t, kMaxChannels>& ticked) {
  const int c = channel_index_;
  if (!BudgetExempt()) {
    // Counts the channels that will end up with the source's settings, the source included. The
    // channels left alone add their present load to other.
    int k = 1;
    long long other = 0;
    for (int ch = 0; ch < count_; ++ch) {
      if (ch == c) continue;
      if (ticked[static_cast<std::size_t>(ch)] == 1)
        ++k;
      else
        other += Load(ch);
    }
    const int weight = Weight(Field(0, c, kResolution));
    // Names the frame rate at which the copy would fit. With a budget of 200, 60 on the channels
    // left alone, four channels sharing the settings and HD1, that is 140 / 4 / 2 = 17.
    const QString fits =
        QStringLiteral("%1 %2!").arg(Text("IDS_MAXINFO")).arg(std::max(0LL, (budget_ - other) / k / weight));
    const long long after = static_cast<long long>(Field(0, c, kFps)) * k * weight + other;
    if (RefusedByBudget(after, fits, "IDS_VIDEOLOAD_COPY")) return;
  }
  for (int ch = 0; ch < count_; ++ch) {
    if (ch == c || ticked[static_cast<std::size_t>(ch)] != 1) continue;
    for (int s = 0; s < 2; ++s) {
      records_[static_cast<std::size_t>(s)][static_cast<std::size_t>(ch)] =
          records_[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
      // The copied record carries the source's channel number, so the target's own number is put
      // back.
      SetField(s, ch, kChannel, ch);
    }
  }
}

// Blanks the records and the controls. Clearing read_ keeps OnSave from sending the blanks and the
// Show methods from displaying them until the streams have been read again.
void CDlgCodeVideoPara::ResetRecords() {
  for (auto& r : records_) r = {};
  read_ = {false, false};
  channel_index_ = 0;
  fps_->clear();
  for (QComboBox* list : {quality_, resolution_, net_fps_, net_rate_, rate_control_}) list->setCurrentIndex(-1);
}

}  // namespace palomer::config
