// SelectedWindowPtz: the PTZ page's host. Each press and release of a pad
// button becomes the matching action of the selected live-view window (a
// PTZ command to the DVR or camera, or a picture step of a DVR window), and
// each press that was acted on is written to the operation log with the
// device the last preview named.
//
// The preset number is checked before anything is sent: a press with text
// that is no number or a number outside 0 to 256 shows the standard message
// of a number field and sends nothing. A release stops with the last valid
// number. Window's thread only.
#pragma once

#include "core/ptz/ptz_page_host.h"

class QWidget;

namespace palomer {

class LivePreview;
class OperatorContext;
class VideoGrid;

class SelectedWindowPtz : public PtzPageHost {
 public:
  // `window` is the parent of the messages.
  SelectedWindowPtz(const OperatorContext& context, VideoGrid& grid, const LivePreview& preview, QWidget* window);

  int OnPtzButton(CPagePTZCtrl& page, int id, int state) override;
  QString LangText(const char* key) const override;

 private:
  const OperatorContext& context_;
  VideoGrid& grid_;
  const LivePreview& preview_;
  QWidget* window_;
};

}  // namespace palomer
