// CDlgCopyChannelTo: the small modal picker with which a per-channel page
// copies its current channel's settings to other channels. One check box per
// channel of the device, an all-channels toggle, Apply and Cancel. It never
// touches the device's configuration: Apply tells the owner (the
// configNotify signal, connected directly, so the owner has copied before
// the picker closes) how many ticks were made, and the owner reads the
// ticked flags during that call.
//
// A click on a channel box never unticks it; the tick count counts clicks,
// so a box clicked twice counts twice. The source channel's box is ticked
// and disabled, its flag set only by the all-channels button.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class CDevice;
class CDeviceIpcam;
class QCheckBox;
class QPushButton;

namespace palomer {
class OperatorContext;
}

namespace palomer::config {

class CallWorker;

class CDlgCopyChannelTo : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kKindCamera = 2;
  static constexpr int kKindDvr = 0xFFFF;
  static constexpr int kIdAll = 225;
  static constexpr int kIdApply = 226;
  static constexpr int kIdCancel = 228;
  static constexpr int kIdFirstChannel = 8000;  // box of channel i (0-based): 8000 + i

  explicit CDlgCopyChannelTo(const OperatorContext* op, QWidget* parent = nullptr);

  // Set by the owner before each run.
  void SetSourceChannel(int channel) { source_ = channel; }
  void SetKind(int kind) { kind_ = kind; }
  void SetCameraSession(CDeviceIpcam* session) { camera_ = session; }
  void SetDvrSession(CDevice* session) { dvr_ = session; }
  // The device read of a DVR session runs here (directly without one).
  void SetWorker(CallWorker* worker) { worker_ = worker; }

  // Builds the boxes from the device's channel count and runs the dialog.
  int DoModal();
  // Runs the dialog for `source` of a DVR session (its channel count read
  // on the worker set before).
  int RunForDvr(CDevice* session, int source);
  // What DoModal does before it runs the dialog: captions, the boxes of the
  // current channel count, nothing ticked but the source.
  void Prepare();

  int SourceChannel() const { return source_; }
  int ChannelCount() const { return channel_count_; }
  int TickCount() const { return tick_count_; }
  // 1 = ticked, for channels 0..15.
  const std::array<std::int32_t, kMaxChannels>& Ticked() const { return ticked_; }
  bool Ticked(int channel) const {
    return channel >= 0 && channel < kMaxChannels && ticked_[static_cast<size_t>(channel)] == 1;
  }

  // Controls by number (null when absent), for the page driver and tests.
  QCheckBox* ChannelBox(int channel) const;
  QPushButton* Button(int id) const;

 signals:
  // kCfgNotify's code kCfgNotifyCopyChannels with the tick count.
  void configNotify(int code, int value);

 private:
  void CreateChannelBoxes();
  int ReadChannelCount(bool* shown_message);
  void OnChannelClicked(int channel);
  void OnAll();
  void OnApply();
  QString Text(const char* key) const;

  const OperatorContext* op_;
  int source_ = 0;
  int kind_ = kKindDvr;
  CDeviceIpcam* camera_ = nullptr;
  CDevice* dvr_ = nullptr;
  CallWorker* worker_ = nullptr;

  int channel_count_ = kMaxChannels;
  std::array<std::int32_t, kMaxChannels> ticked_{};
  int tick_count_ = 0;
  int all_toggle_ = 0;

  std::array<QCheckBox*, kMaxChannels> boxes_{};
  QPushButton* all_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace palomer::config
