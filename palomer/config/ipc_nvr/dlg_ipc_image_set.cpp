/*
 * Keeps two device records, colour and image, and moves them between the camera and the page's
 * sliders and lists. Refresh reads both in one batch and accepts each on its own, while Save needs
 * both to have been read, since it sends both whole. Changes to the controls reach the records
 * only in Save, but Restore sets controls and records together.
 */
#include "config/ipc_nvr/dlg_ipc_image_set.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <string_view>

#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr int kDefaultPosition = 50;

// "on" only when the field says exactly that.
using Switch = devices::records::TextField<32>;

// The comparison is exact, so "ON" or an empty field counts as off.
bool SwitchOn(const Switch& field) { return field.View() == "on"; }

// "on" or "off" with its terminator at the field's start; the device's
// bytes after it stay as they were read.
void PutSwitch(Switch& field, bool on) {
  // The lengths 3 and 4 include the terminator. Writing "on" over "off" without it would leave
  // "onf".
  const std::string_view text = on ? std::string_view("on", 3) : std::string_view("off", 4);
  std::copy(text.begin(), text.end(), field.bytes.begin());
}

}  // namespace

CDlgIpcImageSet::CDlgIpcImageSet(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent), flip_(new QComboBox(this)), mirror_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 290).size());
  sliders_ = std::make_unique<ColourSliders>(this,
                                             std::array<ColourSliders::Row, ColourSliders::kValueCount>{{
                                                 {ColourSliders::kBrightness, "IDS_STA_BRIGHT"},
                                                 {ColourSliders::kHue, "IDS_STA_HUE"},
                                                 {ColourSliders::kContrast, "IDS_STA_CONTRAST"},
                                                 {ColourSliders::kSaturation, "IDS_STA_SAT"},
                                             }},
                                             30, nullptr);
  sliders_->SetAll(kDefaultPosition);
  int y = 150;
  // Index 0 is on and 1 is off, which ShowSwitches and Save rely on. The rows at y 150 and 172
  // overlap the buttons at 160, so showing these lists needs a new layout.
  for (const auto& [list, key] : {std::pair{flip_, "IDS_STA_FLIP"}, std::pair{mirror_, "IDS_STA_MIRRO"}}) {
    AddLabel(key, QRect(30, y, 70, 14))->hide();
    list->addItem(Text("IDS_STROPEN"));
    list->addItem(Text("IDS_STRCLOSE"));
    list->setCurrentIndex(1);
    list->setGeometry(Dlu(105, y, 80, 14));
    list->hide();
    y += 22;
  }
  QPushButton* refresh = AddButton("IDS_DISPLAY_GET", QRect(150, 160, 60, 16));
  QPushButton* save = AddButton("IDS_DISPLAY_SAVE", QRect(220, 160, 60, 16));
  restore_ = AddButton("IDS_RESTORE", QRect(80, 160, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  save->setObjectName(QStringLiteral("save"));
  restore_->setObjectName(QStringLiteral("restore"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
}

CDlgIpcImageSet::~CDlgIpcImageSet() = default;

int CDlgIpcImageSet::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void CDlgIpcImageSet::ResetRecords() {
  colour_ = {};
  image_ = {};
  // Dropping both read marks makes Save refuse until both records are read again.
  ClearRead();
  sliders_->SetAll(kDefaultPosition);
  flip_->setCurrentIndex(1);
  mirror_->setCurrentIndex(1);
}

void CDlgIpcImageSet::Refresh() {
  if (!HasSession()) return;
  // The reads go into copies, so a failed one cannot disturb the record the page holds.
  auto colour = colour_;
  auto image = image_;
  Batch calls;
  calls.Get(colour, 0);
  calls.Get(image, 0);
  Run(calls);
  // Results are numbered in the order the calls were added: colour is 0, image is 1.
  const bool colour_ok = calls.Result(0) == 0;
  const bool image_ok = calls.Result(1) == 0;
  // A record that failed keeps its old values, controls and read mark, so an earlier good read
  // still permits a save.
  if (colour_ok) {
    colour_ = colour;
    MarkRead(kColourRead);
    sliders_->Show(colour_);
  }
  if (image_ok) {
    image_ = image;
    MarkRead(kImageRead);
    ShowSwitches();
  }
  if (colour_ok && image_ok) return;
  if (!colour_ok && !image_ok)
    Message("IDS_MSGREFRESHFAILED");
  else
    MessageText((colour_ok ? QStringLiteral("ImageAttr") : QStringLiteral("ColorAttr")) + Text("IDS_MSGREFRESHFAILED"));
}

void CDlgIpcImageSet::ShowSwitches() {
  // Text other than "on" selects index 1, and a later Save then writes "off" in its place.
  flip_->setCurrentIndex(SwitchOn(image_.flip) ? 0 : 1);
  mirror_->setCurrentIndex(SwitchOn(image_.mirror) ? 0 : 1);
}

// The read marks stay as they are, so restoring does not make an unread page ready to save.
void CDlgIpcImageSet::Restore() {
  sliders_->SetAll(kDefaultPosition);
  for (int v = 0; v < ColourSliders::kValueCount; ++v)
    ColourSliders::Put(colour_, static_cast<ColourSliders::Value>(v), kDefaultPosition);
  PutSwitch(image_.flip, false);
  PutSwitch(image_.mirror, false);
  flip_->setCurrentIndex(1);
  mirror_->setCurrentIndex(1);
}

void CDlgIpcImageSet::Save() {
  if (!HasSession()) return;
  // Sending a record that was never read would overwrite the camera's values that this page does
  // not show with defaults.
  if (!IsRead(kColourRead) || !IsRead(kImageRead)) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  for (int v = 0; v < ColourSliders::kValueCount; ++v) {
    const auto value = static_cast<ColourSliders::Value>(v);
    ColourSliders::Put(colour_, value, sliders_->Slider(value)->value());
  }
  for (const auto& [list, field] : {std::pair{flip_, &image_.flip}, std::pair{mirror_, &image_.mirror}}) {
    const int index = list->currentIndex();
    // A list without a selection gives -1 and leaves the field as it was read.
    if (index >= 0) PutSwitch(*field, index == 0);
  }
  Batch calls;
  calls.Set(image_, 0);
  calls.Set(colour_, 0);
  Message(Run(calls) == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
