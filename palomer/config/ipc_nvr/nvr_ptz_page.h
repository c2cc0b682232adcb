// CDlgPTZSettingNvrIpc: the PTZ page of NVRs. Per channel the serial line of
// the pan-tilt-zoom decoder (protocol, baud rate, data bits, stop bits,
// parity, decoder address), kept for every channel in memory: a channel
// change shows the channel's copy, a list change writes its value into the
// current channel's copy at once, Save writes every channel and stops at the
// first refusal. A value the device sent that no list item stands for shows
// the nearest item (or none) and goes back unchanged until its list is used.
#pragma once

#include <array>

#include "config/page/ipc_config_page.h"
#include "devices/records/ipc_records.h"

class QComboBox;
class QPushButton;

namespace palomer::config {

// The serial line of one channel's PTZ decoder.
using PtzRecord = records::ipc::PtzCfg;

class CDlgPTZSettingNvrIpc : public CIpcConfigPage {
  Q_OBJECT

 public:
  // The settings lists, in their rows' order after the channel list.
  enum List { kProtocol, kBaud, kDataBits, kStopBits, kParity, kAddress, kListCount };

  explicit CDlgPTZSettingNvrIpc(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Reads every channel from the device (fromDevice) and shows the current
  // one; -1 when a read failed.
  int ShowChannel(bool from_device);
  void Refresh();
  void Save();

  QComboBox* ChannelList() const { return channel_list_; }
  QComboBox* Setting(List list) const { return lists_[list]; }
  QPushButton* SaveButton() const { return save_; }
  const PtzRecord& Record(int channel) const { return records_[static_cast<std::size_t>(channel & 15)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSettingPicked(List list, int index);
  void EnableChannelControls();

  std::array<PtzRecord, records::ipc::kMaxChannels> records_{};
  int current_ = 0;
  int count_ = 0;
  QComboBox* channel_list_ = nullptr;
  std::array<QComboBox*, kListCount> lists_{};
  QPushButton* save_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* copy_ = nullptr;
  bool layout_ready_ = false;
};

}  // namespace palomer::config
