// CDlgIpcMobile: the mobile stream page of cameras and NVRs. Per channel the
// quality of the mobile stream, kept for every channel in memory; Read
// fetches every channel's mobile stream record in one batch, Save writes
// each channel's record as read with only the quality changed, stopping at
// the first refusal. The resolution is a fixed text.
#pragma once

#include "config/ipc_nvr/stream_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgIpcMobile : public StreamPage {
  Q_OBJECT

 public:
  explicit CDlgIpcMobile(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Reads (reading) or only shows the current channel; -1 when the read
  // failed.
  int Display(bool reading);
  void Save();

  QComboBox* ChannelList() const { return channel_list_; }
  QComboBox* QualityList() const { return quality_; }
  QLineEdit* Resolution() const { return resolution_; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  void EnableChannelControls();

  StreamRecords records_{};
  int current_ = 0;
  int count_ = 0;
  QComboBox* channel_list_ = nullptr;
  QComboBox* quality_ = nullptr;
  QLineEdit* resolution_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
