/*
 * Keeps a mobile stream record for each channel and shows the quality of the current one. Display
 * is the centre: with true it first reads all channels, and in either case it then shows the
 * current channel from memory. A picked quality goes straight into that channel's record, so edits
 * to several channels survive switching between them until Save writes them together.
 */
#include "config/ipc_nvr/mobile_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace palomer::config {

CDlgIpcMobile::CDlgIpcMobile(const PageContext& context, QWidget* parent) : StreamPage(context, parent) {
  SetSwallowKeys(true);
  resize(Dlu(0, 0, 464, 419).size());
  AddLabel("IDS_STRMOBILE", QRect(60, 30, 200, 14));
  AddLabel("IDS_CHNNAME", QRect(60, 60, 90, 14));
  channel_list_ = new QComboBox(this);
  channel_list_->setGeometry(Dlu(160, 58, 120, 14));
  AddLabel("IDS_STATRECDETAILS", QRect(60, 84, 90, 14));
  resolution_ = new QLineEdit(QStringLiteral("320*240"), this);
  resolution_->setGeometry(Dlu(160, 82, 120, 14));
  resolution_->setEnabled(false);
  AddLabel("IDS_STA_QUALITY", QRect(60, 108, 90, 14));
  quality_ = new QComboBox(this);
  quality_->setGeometry(Dlu(160, 106, 120, 14));
  for (const char* key : {"IDS_MOBILEVERYHIGH", "IDS_MOBILEHIGH", "IDS_MOBILENORMAL", "IDS_MOBILELOW",
                          "IDS_MOBILEVERYLOW"})
    quality_->addItem(Text(key));
  quality_->setCurrentIndex(2);
  read_ = AddButton("IDS_MOBILE_GET", QRect(160, 140, 60, 16));
  save_ = AddButton("IDS_MOBILE_SAVE", QRect(230, 140, 60, 16));
  read_->setObjectName(QStringLiteral("read"));
  save_->setObjectName(QStringLiteral("save"));

  connect(channel_list_, &QComboBox::activated, this, [this](int index) {
    // Switching channels shows what is in memory; reading here would overwrite qualities picked
    // but not yet saved.
    current_ = index;
    Display(false);
  });
  // The record counts qualities from 1, the list from 0: item 0 is stored as 1 and item 4 as 5.
  connect(quality_, &QComboBox::activated, this, [this](int index) {
    if (current_ >= 0 && current_ < count_ && index >= 0)
      records_[static_cast<std::size_t>(current_)].quality = static_cast<std::uint32_t>(index + 1);
  });
  connect(read_, &QPushButton::clicked, this, [this] { Display(true); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

int CDlgIpcMobile::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  FillChannelList(channel_list_);
  // The current channel can be taken only after the list has been filled, and Display depends on
  // it.
  current_ = channel_list_->currentIndex();
  return Display(true);
}

void CDlgIpcMobile::ResetRecords() {
  for (StreamRecord& r : records_) r = {};
  ClearRead();
  current_ = 0;
  Display(false);
}

int CDlgIpcMobile::Display(bool reading) {
  count_ = ChannelCount();
  EnableChannelControls();
  if (reading) {
    if (!HasSession()) return -1;
    // One call fills the records of all channels. On failure the function leaves before MarkRead,
    // so this attempt does not count as a read.
    if (ReadStreams(records_, StreamRecord::kMobile, count_) != 0) {
      Message("IDS_MSGREFRESHFAILED");
      return -1;
    }
    MarkRead();
  }
  // With no channels, or none selected, there is nothing to show, which is not an error.
  if (current_ < 0 || current_ >= count_) return 0;
  const std::uint32_t quality = records_[static_cast<std::size_t>(current_)].quality;
  // A stored 0 is shown as the first item, just like 1. Quality 5 gives item 4, and 6 or more
  // gives -1 instead of a wrong item.
  if (quality == 0)
    SelectItem(quality_, 0);
  else
    SelectItem(quality_, quality <= 5 ? static_cast<int>(quality) - 1 : -1);
  return 0;
}

void CDlgIpcMobile::EnableChannelControls() {
  const bool any = count_ > 0;
  channel_list_->setEnabled(any);
  quality_->setEnabled(any);
  save_->setEnabled(any);
}

void CDlgIpcMobile::Save() {
  // The count is fetched again so that the write covers the channels present now, not those of the
  // last display.
  count_ = ChannelCount();
  if (!HasSession() || count_ <= 0 || !CheckReadForSave()) return;
  const int result = WriteStreams(records_, StreamRecord::kMobile, count_, false);
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
