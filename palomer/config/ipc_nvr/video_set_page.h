// CNvrVideoSet: the video encoding page of cameras and NVRs. Per channel the
// main and sub stream (bit rate from a list or typed, quality, frame rate,
// quality control) and the channel's overlays and name, kept for every
// channel in memory: each edit changes the current channel's copy at once,
// restore defaults and copy to channels change other channels too, and Save
// writes every channel's main stream, sub stream and video record, in that
// order, stopping at the first refusal. A value from the device that no
// list item stands for leaves its list as it was and goes back unchanged.
#pragma once

#include <array>

#include "config/ipc_nvr/stream_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgCopyChannelTo;

// The overlays and name of one channel.
using VideoRecord = records::ipc::VideoCfg;

class CNvrVideoSet : public StreamPage {
  Q_OBJECT

 public:
  // The lists of one stream.
  struct StreamLists {
    QComboBox* bit_rate = nullptr;
    QComboBox* quality = nullptr;
    QComboBox* frame_rate = nullptr;
    QComboBox* quality_control = nullptr;
    QLineEdit* custom = nullptr;  // the typed bit rate
  };
  static constexpr int kCustomItem = 13;
  static constexpr const char* kNameTooLong = "Less than 24 characters";

  explicit CNvrVideoSet(const PageContext& context, QWidget* parent = nullptr);
  ~CNvrVideoSet() override;

  int LoadParams() override;
  void ResetRecords() override;
  // Reads every channel (reading) and shows the current one; -1 when a
  // read failed.
  int Display(bool reading);
  void RestoreDefaults();
  void CopyToChannels();
  void Save();

  QComboBox* ChannelList() const { return channel_list_; }
  const StreamLists& Main() const { return main_; }
  const StreamLists& Sub() const { return sub_; }
  QComboBox* TimeOverlay() const { return time_overlay_; }
  QComboBox* NameOverlay() const { return name_overlay_; }
  QLineEdit* NameEdit() const { return name_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* RestoreButton() const { return restore_; }
  const StreamRecord& MainRecord(int channel) const { return main_records_[static_cast<std::size_t>(channel & 15)]; }
  const StreamRecord& SubRecord(int channel) const { return sub_records_[static_cast<std::size_t>(channel & 15)]; }
  const VideoRecord& Video(int channel) const { return video_[static_cast<std::size_t>(channel & 15)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  StreamLists MakeStreamLists(int first_row_y, int custom_y);
  void ShowStream(const StreamLists& lists, const StreamRecord& record);
  void ShowVideo();
  void MatchCustomEdits();
  void ConnectStream(const StreamLists& lists, StreamRecords& records);
  void OnNameEdited();
  bool HasChannel() const { return current_ >= 0 && current_ < count_; }
  void EnableChannelControls();

  StreamRecords main_records_{};
  StreamRecords sub_records_{};
  std::array<VideoRecord, records::ipc::kMaxChannels> video_{};
  int current_ = 0;
  int count_ = 16;
  QComboBox* channel_list_ = nullptr;
  StreamLists main_, sub_;
  QComboBox* time_overlay_ = nullptr;
  QComboBox* name_overlay_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
  CDlgCopyChannelTo* picker_ = nullptr;
};

}  // namespace palomer::config
