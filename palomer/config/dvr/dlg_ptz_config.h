// CDlgPTZConfig: the DVR page of the pan-tilt-zoom decoders wired to the
// video channels: per channel the control protocol, decoder address, baud
// rate, data bits, stop bits and parity of its serial line. The page reads
// every channel in one call, keeps one entry per channel (16 at most) that
// the lists edit at once, copies a channel to others with the copy picker,
// and writes every channel back in one call, then makes the device store
// them. Bytes of an entry the page does not show go back as read; list
// indexes are stored as they are, for the device to interpret. Nothing is
// sent unless the entries were read from this session.
#pragma once

#include <array>
#include <cstdint>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QGroupBox;

namespace palomer::config {

class CDlgPTZConfig : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  using Entry = records::dvr::PtzAttr;
  static constexpr int kIdChannel = 927, kIdProtocol = 921, kIdAddress = 922, kIdBaud = 923, kIdDataBits = 924,
                       kIdStopBits = 925, kIdParity = 926;
  static constexpr int kIdCopy = 225, kIdApply = 226, kIdRefresh = 490, kIdRestore = 317;
  static constexpr int kLabelSize = 15;  // caption labels

  explicit CDlgPTZConfig(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // Reads every channel first with from_device, then shows the current
  // channel; -1 without a session, else 0.
  int ShowChannel(bool from_device);

  const Entry& EntryOf(int channel) const { return entries_[static_cast<std::size_t>(channel & 15)]; }
  int ChannelCount() const { return count_; }
  // The lists by control number (null for another).
  QComboBox* List(int id) const;
  QPushButton* CopyButton() const { return copy_; }
  CDlgCopyChannelTo& Picker() { return picker_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void FillChannelList();
  // What a read of the entries brought: reported when it failed, taken when
  // it holds one entry per channel, then the current channel shown.
  void TakeEntries(int result, int returned, const std::array<Entry, kMaxChannels>& got);
  void ShowEntry();
  void OnChannel(int index);
  void OnPicked(int id, int index);
  void OnApply();
  void OnRestore();
  void OnCopy();
  void OnCopied();
  void PlaceCopyButton();

  std::array<Entry, kMaxChannels> entries_{};
  bool read_ = false;
  int current_ = 0;
  int count_ = kMaxChannels;
  std::array<std::uint32_t, 4> caps_{};
  bool layout_ready_ = false;
  CDlgCopyChannelTo picker_;
  QComboBox* channel_ = nullptr;
  std::array<QComboBox*, 6> settings_{};  // protocol, address, baud, data bits, stop bits, parity
  QGroupBox* group_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace palomer::config
