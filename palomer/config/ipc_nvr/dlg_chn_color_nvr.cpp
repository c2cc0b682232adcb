/*
 * Edits the colour values of each channel through one set of sliders. Refresh reads the channels
 * in one batch, and ShowChannel puts the selected channel's record on the sliders. A moved slider
 * comes back through OnMoved into that same record. Edits to several channels can wait in memory,
 * but Save sends only the selected one, and a successful Refresh replaces unsaved edits.
 */
#include "config/ipc_nvr/dlg_chn_color_nvr.h"

#include <QComboBox>
#include <QPushButton>
#include <vector>

#include "ui/label.h"

namespace palomer::config {
namespace {
constexpr int kDefaultPosition = 50;
}  // namespace

CDlgChnColorNVR::CDlgChnColorNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent), channels_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 290).size());
  SetSwallowKeys(true);
  AddLabel("IDS_STRRECCHANNEL", QRect(30, 20, 70, 14));
  channels_->setGeometry(Dlu(105, 20, 90, 14));
  sliders_ = std::make_unique<ColourSliders>(this,
                                             std::array<ColourSliders::Row, ColourSliders::kValueCount>{{
                                                 {ColourSliders::kHue, "IDS_STA_HUE"},
                                                 {ColourSliders::kBrightness, "IDS_STA_BRIGHT"},
                                                 {ColourSliders::kContrast, "IDS_STA_CONTRAST"},
                                                 {ColourSliders::kSaturation, "IDS_STA_SAT"},
                                             }},
                                             50, [this](ColourSliders::Value v, int p) { OnMoved(v, p); });
  // The numbers read 0 until a record is first shown.
  for (int v = 0; v < ColourSliders::kValueCount; ++v)
    sliders_->Number(static_cast<ColourSliders::Value>(v))->SetText(QStringLiteral("0"));
  QPushButton* refresh = AddButton("IDS_DISPLAY_GET", QRect(150, 180, 60, 16));
  save_ = AddButton("IDS_DISPLAY_SAVE", QRect(220, 180, 60, 16));
  restore_ = AddButton("IDS_RESTORE", QRect(80, 180, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  restore_->setObjectName(QStringLiteral("restore"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
  connect(channels_, &QComboBox::currentIndexChanged, this, [this] { ShowChannel(); });
}

CDlgChnColorNVR::~CDlgChnColorNVR() = default;

int CDlgChnColorNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  {
    // Without the block, filling the list would run ShowChannel on records not yet read; Refresh
    // shows the channel afterwards.
    const QSignalBlocker block(channels_);
    FillChannelList(channels_);
  }
  save_->setEnabled(ChannelCount() > 0);
  Refresh();
  return 0;
}

void CDlgChnColorNVR::ResetRecords() {
  for (auto& r : records_) r = {};
  ClearRead();
  ShowChannel();
}

void CDlgChnColorNVR::Refresh() {
  if (!HasSession()) return;
  const int count = ChannelCount();
  // Answers go into a copy, so a channel that fails keeps its old record. Each request is reset
  // first, so no earlier values are sent with it.
  auto fresh = records_;
  Batch calls;
  for (int ch = 0; ch < count; ++ch) {
    auto& rec = fresh[static_cast<std::size_t>(ch)];
    rec = {};
    calls.Get(rec, ch);
  }
  Run(calls);
  bool failed = false;
  for (int ch = 0; ch < count; ++ch) {
    if (calls.Result(static_cast<std::size_t>(ch)) != 0) {
      failed = true;
      continue;
    }
    records_[static_cast<std::size_t>(ch)] = fresh[static_cast<std::size_t>(ch)];
    // Save checks this mark for its channel alone, so one failed channel does not block saving the
    // others.
    MarkRead(ch);
  }
  ShowChannel();
  if (failed) Message("IDS_MSGREFRESHFAILED");
}

void CDlgChnColorNVR::ShowChannel() {
  const int ch = channels_->currentIndex();
  // An empty list gives -1, which must not be used as an index.
  if (ch < 0 || ch >= kMaxChannels) return;
  sliders_->Show(records_[static_cast<std::size_t>(ch)]);
}

// Writes only the value that moved, which leaves the record's other values exactly as they were
// read.
void CDlgChnColorNVR::OnMoved(ColourSliders::Value value, int position) {
  const int ch = channels_->currentIndex();
  if (ch < 0 || ch >= kMaxChannels) return;
  ColourSliders::Put(records_[static_cast<std::size_t>(ch)], value, position);
}

void CDlgChnColorNVR::Restore() {
  const int ch = channels_->currentIndex();
  // The sliders move even with no channel selected. The loop below then writes the record itself,
  // so the result does not depend on SetAll reporting through OnMoved.
  sliders_->SetAll(kDefaultPosition);
  if (ch < 0 || ch >= kMaxChannels) return;
  for (int v = 0; v < ColourSliders::kValueCount; ++v)
    ColourSliders::Put(records_[static_cast<std::size_t>(ch)], static_cast<ColourSliders::Value>(v),
                       kDefaultPosition);
}

void CDlgChnColorNVR::Save() {
  if (!HasSession()) return;
  const int ch = channels_->currentIndex();
  // The whole record is sent, so a channel that was never read is refused rather than overwritten
  // with zeros.
  if (!CheckChannel(ch) || !CheckReadForSave(ch)) return;
  auto& rec = records_[static_cast<std::size_t>(ch)];
  const int result = SetRecord(rec, ch);
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
