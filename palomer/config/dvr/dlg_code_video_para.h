// CDlgCodeVideoPara: the DVR page of video encoding, per channel: the record
// stream's frame rate, quality and resolution, and the network stream's
// frame rate, bit rate and rate control. Edits that raise the device's
// encoding load (frame rate times resolution weight, summed over the
// channels) are tested against a budget that depends on the model number
// and the video standard; a refused edit names the largest value that fits.
// On a device whose own settings are already above the budget, edits that
// lower or keep the load are taken and a refused one names the load and the
// budget.
// Save writes both streams and makes the DVR store them; records not read
// from this session are never sent.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "devices/records/dvr_records.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgCopyChannelTo;

class CDlgCodeVideoPara : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;
  using VideoAttr = records::dvr::VideoAttr;
  // A field of a stream's record.
  using VideoField = std::int32_t VideoAttr::*;
  static constexpr int kIdChannel = 906, kIdFrameRate = 910, kIdQuality = 286, kIdResolution = 295;
  static constexpr int kIdNetFrameRate = 919, kIdNetBitRate = 287, kIdRateControl = 291;
  static constexpr int kIdCopy = 225, kIdSave = 226, kIdRefresh = 227, kIdRestore = 317;
  static constexpr int kFallbackModel = 0x9612;

  explicit CDlgCodeVideoPara(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgCodeVideoPara() override;

  int LoadParams() override;
  void ResetRecords() override;
  void UpdateVideoStandard() override;
  int RefreshParams(bool from_device);
  // What the picker's notice does: copies the current channel to the ticked
  // ones (1 = ticked) when the budget allows.
  void CopyToChannels(const std::array<std::int32_t, kMaxChannels>& ticked);

  int ChannelCount() const { return count_; }
  int ModelNumber() const { return model_; }
  int Budget() const { return budget_; }
  int HighestFrameRate() const { return max_fps_; }
  // Channel c's record of stream s (0 record, 1 network); a zero record
  // beyond them.
  const VideoAttr& Stream(int stream, int channel) const;

  QComboBox* ChannelList() const { return channel_; }
  QLineEdit* FrameRateEdit() const { return fps_; }
  QComboBox* QualityList() const { return quality_; }
  QComboBox* ResolutionList() const { return resolution_; }
  QComboBox* NetFrameRateList() const { return net_fps_; }
  QComboBox* NetBitRateList() const { return net_rate_; }
  QPushButton* CopyButton() const { return copy_; }
  CDlgCopyChannelTo* Picker() const { return picker_; }

  // Resolution weight in the budget: 1 CIF, 2 HD1, 4 anything else.
  static int Weight(int code);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A field of channel c's record of stream s: 0 beyond them; a channel
  // beyond them is not set.
  std::int32_t Field(int stream, int channel, VideoField field) const;
  void SetField(int stream, int channel, VideoField field, std::int32_t value);
  // Loads in 64 bits: a device's frame rates are any 32-bit numbers.
  long long Load(int channel) const;
  long long OtherLoad(int channel) const;
  // Whether the budget refuses a change that makes the device's load
  // `after`: one that raises the load above the budget. The refusal is
  // shown: `fits` (the largest value that fits) when the device's settings
  // are within the budget; when they are already above it (a device may
  // report so), the load now and after, the budget and what is changed (the
  // text of what_key with the current channel's number). A change that
  // lowers or keeps the load is taken.
  bool RefusedByBudget(long long after, const QString& fits, const char* what_key);
  bool BudgetExempt() const;
  bool SharedResolution() const;
  bool LowRateList() const;
  // The bit rates (best, better, normal) of a resolution code.
  const int* BitRates(int code) const;
  void ShowRecordStream();
  void ShowNetworkStream();
  void FillResolutionList(int channel);

  void OnChannel(int index);
  void OnFrameRateDone();
  void OnResolution(int index);
  void OnQuality(int index);
  void OnSave();
  void OnRestore();
  void OnCopy();

  std::array<std::array<VideoAttr, kMaxChannels>, 2> records_{};
  std::array<bool, 2> read_{};
  int channel_index_ = 0;
  int count_ = kMaxChannels;
  int reported_count_ = kMaxChannels;
  int model_ = 0;
  int standard_ = 0;
  int max_fps_ = 25;
  int budget_ = 200;
  records::dvr::SystemAttr system_{};
  bool updating_ = false;

  QComboBox* channel_;
  QLineEdit* fps_;
  QComboBox* quality_;
  QComboBox* resolution_;
  QComboBox* net_fps_;
  QComboBox* net_rate_;
  QComboBox* rate_control_;
  QPushButton* copy_;
  CDlgCopyChannelTo* picker_;
};

}  // namespace palomer::config
