// CDlgIpcImageSet: the camera's picture: brightness, hue, contrast and
// saturation (colour record) and the flip and mirror switches of its image
// record, whose lists stay hidden. A read says which of the two records
// failed ("ColorAttr", "ImageAttr") or that both did; the load is usable
// either way. Save writes the image record, then the colour record, and
// succeeds only when both were taken. Restore puts every colour to 50 and
// both switches off on the page only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "config/ipc_nvr/colour_sliders.h"
#include "config/page/ipc_config_page.h"

class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgIpcImageSet : public CIpcConfigPage {
  Q_OBJECT

 public:
  explicit CDlgIpcImageSet(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgIpcImageSet() override;

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();
  void Restore();

  ColourSliders& Sliders() const { return *sliders_; }
  QComboBox* Flip() const { return flip_; }
  QComboBox* Mirror() const { return mirror_; }

 private:
  enum Slot { kColourRead = 0, kImageRead = 1 };
  void ShowSwitches();

  ColourSliders::Record colour_{};
  devices::records::ipc::ImageCfg image_{};
  std::unique_ptr<ColourSliders> sliders_;
  QComboBox* flip_;
  QComboBox* mirror_;
  QPushButton* restore_;
};

}  // namespace palomer::config
