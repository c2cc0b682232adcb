// The main window's side of the PTZ page: each press and release of a pad
// button becomes the matching action of the selected live-view window (a
// PTZ command to the DVR or camera, or a picture step of a DVR window), and
// each press that was acted on is written to the operation log.
//
// The preset number is checked before anything is sent: a press with text
// that is no number or a number outside 0 to 256 shows the standard message
// of a number field and sends nothing. A release stops with the last valid
// number.
#include "core/users/app_context.h"
#include "core/live_view/dlg_video_output.h"
#include "core/main_window/main_window.h"
#include "core/ptz/ptz_page.h"
#include "ui/message_box.h"

namespace {

int PtzWindowKind(const CDlgVideoOutput* window) {
  if (window == nullptr) return -1;
  switch (window->Kind()) {
    case CDlgVideoOutput::kDvrSession: return palomer::kPtzWindowDvr;
    case CDlgVideoOutput::kCameraSession: return palomer::kPtzWindowCamera;
    default: return -1;
  }
}

}  // namespace

CPagePTZCtrl* CBrenvikDlg::CreatePtzPage(QWidget* parent) {
  ptz_page_ = new CPagePTZCtrl(1.0, 1.0, parent);
  // Sent, not posted: the press is acted on before the button's own handling.
  connect(ptz_page_, &CPagePTZCtrl::ptzButtonState, this, [this](int id, int state) { OnPtzButton(id, state); },
          Qt::DirectConnection);
  return ptz_page_;
}

int CBrenvikDlg::OnPtzButton(int id, int state) {
  if (grid_->CurrentWindow() < 0 || grid_->CurrentWindow() >= kVideoWindows) return -1;
  const palomer::PtzButton* button = palomer::FindPtzButton(id);
  if (button == nullptr || ptz_page_ == nullptr) return 0;
  const bool press = state == palomer::kPtzPressed;

  if (press) {
    const palomer::PresetInput in = ptz_page_->ReadPresetNumber();
    if (in.error != palomer::PresetInput::Error::kNone) {
      const QString text = in.error == palomer::PresetInput::Error::kNotNumber
                               ? CPagePTZCtrl::NotNumberMessage()
                               : CPagePTZCtrl::RangeMessage(palomer::kPresetMin, palomer::kPresetMax);
      palomer::ui::MessageBox(this, text, QStringLiteral("Palomer"), palomer::ui::kMbOk,
                              palomer::ui::kIconWarning);
      return 0;
    }
  }
  CDlgVideoOutput* window = grid_->VideoWindow(grid_->CurrentWindow());
  const palomer::PtzStep step =
      palomer::PtzStepFor(*button, state, PtzWindowKind(window), ptz_page_->PresetNumber());
  using T = palomer::PtzStep::Type;
  switch (step.type) {
    case T::kPtz: window->Ptz(step.code, step.value, step.camera_action); break;
    case T::kBrightness: step.step > 0 ? window->BrightnessUp() : window->BrightnessDown(); break;
    case T::kContrast: step.step > 0 ? window->ContrastUp() : window->ContrastDown(); break;
    case T::kReminder:
      palomer::ui::MessageBox(this, GetLangText("IDS_COLORSETREMINDER"), QStringLiteral("Palomer"));
      break;
    case T::kNothing: break;
  }
  if (press && preview_->LastPreviewSucceeded())
    log_.Write(button->log_key, preview_->CurrentLogSubject().toStdString(), app_.CurrentUser().USERNAME);
  return 0;
}
