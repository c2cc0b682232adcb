// CDlgChnColorNVR: hue, brightness, contrast and saturation of each channel
// of an NVR. Read fetches every channel's colour record (a failure says so
// once and leaves that channel as it was); moving a slider changes the
// shown channel's record at once; Restore puts the shown channel's four
// values to 50; Save writes the shown channel only. A value beyond 0..100
// shows at the slider's end and goes back unchanged unless its slider is
// moved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "config/ipc_nvr/colour_sliders.h"
#include "config/page/ipc_config_page.h"

class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgChnColorNVR : public CIpcConfigPage {
  Q_OBJECT

 public:
  static constexpr int kMaxChannels = 16;

  explicit CDlgChnColorNVR(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgChnColorNVR() override;

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();
  void Restore();

  ColourSliders& Sliders() const { return *sliders_; }
  QComboBox* Channels() const { return channels_; }
  const ColourSliders::Record& Record(int channel) const {
    return records_[static_cast<std::size_t>(channel) % kMaxChannels];
  }

 private:
  void ShowChannel();
  void OnMoved(ColourSliders::Value value, int position);

  std::array<ColourSliders::Record, kMaxChannels> records_{};
  std::unique_ptr<ColourSliders> sliders_;
  QComboBox* channels_;
  QPushButton* restore_;
  QPushButton* save_;
};

}  // namespace palomer::config
