/*
 * Turns an event of a PTZ pad button into one action on the selected live-view window. OnPtzButton
 * looks the button up, checks the preset number on a press, lets PtzStepFor choose a step from the
 * button, its state, the kind of window and the preset, then carries that step out. A press is
 * logged at the end if the last preview succeeded.
 */
#include "core/live_view/selected_window_ptz.h"

#include "base_services/log_recorder.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/live_preview.h"
#include "core/live_view/video_grid.h"
#include "core/ptz/ptz_page.h"
#include "core/users/operator_context.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

// Gives -1 both for a missing window and for one whose session is neither a DVR's nor a camera's.
int PtzWindowKind(const CDlgVideoOutput* window) {
  if (window == nullptr) return -1;
  switch (window->Kind()) {
    case CDlgVideoOutput::kDvrSession: return kPtzWindowDvr;
    case CDlgVideoOutput::kCameraSession: return kPtzWindowCamera;
    default: return -1;
  }
}

}  // namespace

SelectedWindowPtz::SelectedWindowPtz(const OperatorContext& context, VideoGrid& grid, const LivePreview& preview,
                                     QWidget* window)
    : context_(context), grid_(grid), preview_(preview), window_(window) {}

QString SelectedWindowPtz::LangText(const char* key) const { return context_.GetLangText(key); }

// Returns -1 only when the selected index lies outside the grid; an unknown button or a refused
// preset number gives 0, as a handled event does.
int SelectedWindowPtz::OnPtzButton(CPagePTZCtrl& page, int id, int state) {
  if (grid_.CurrentWindow() < 0 || grid_.CurrentWindow() >= VideoGrid::kWindows) return -1;
  const PtzButton* button = FindPtzButton(id);
  if (button == nullptr) return 0;
  const bool press = state == kPtzPressed;

  // A release skips this check: text spoiled while the button was held must not keep the stop from
  // being sent.
  if (press) {
    const PresetInput in = page.ReadPresetNumber();
    if (in.error != PresetInput::Error::kNone) {
      const QString text = in.error == PresetInput::Error::kNotNumber
                               ? CPagePTZCtrl::NotNumberMessage()
                               : CPagePTZCtrl::RangeMessage(kPresetMin, kPresetMax);
      ui::MessageBox(window_, text, QStringLiteral("Palomer"), ui::kMbOk, ui::kIconWarning);
      return 0;
    }
  }
  CDlgVideoOutput* window = grid_.VideoWindow(grid_.CurrentWindow());
  const PtzStep step = PtzStepFor(*button, state, PtzWindowKind(window), page.PresetNumber());
  using T = PtzStep::Type;
  switch (step.type) {
    case T::kPtz: window->Ptz(step.code, step.value, step.camera_action); break;
    // The sign of `step.step` gives the direction: above 0 is up, anything else is down.
    case T::kBrightness: step.step > 0 ? window->BrightnessUp() : window->BrightnessDown(); break;
    case T::kContrast: step.step > 0 ? window->ContrastUp() : window->ContrastDown(); break;
    case T::kReminder:
      ui::MessageBox(window_, context_.GetLangText("IDS_COLORSETREMINDER"), QStringLiteral("Palomer"));
      break;
    case T::kNothing: break;
  }
  if (press && preview_.LastPreviewSucceeded())
    context_.Log().Write(button->log_key, preview_.CurrentLogSubject().toStdString(), context_.CurrentUser().USERNAME);
  return 0;
}

}  // namespace palomer
