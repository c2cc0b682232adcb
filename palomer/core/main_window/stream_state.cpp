// The main window's side of a lost live stream: the windows of the channel
// dim their last picture under the reconnection text, the device tree shows
// the device as disconnected, and the notice list and the operation log get
// one line when a device loses its first stream and one when its last lost
// stream runs again.
#include <QDateTime>

#include "core/device_tree/device_names.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/users/app_context.h"
#include "core/live_view/dlg_video_output.h"
#include "core/main_window/main_window.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"

using palomer::_devInfo;

QString CBrenvikDlg::DeviceLabel(const _devInfo& device) {
  return QString::fromStdString(palomer::DeviceNameAndAddress(device));
}

void CBrenvikDlg::OnStreamState(const palomer::DeviceSession* session, int channel, bool lost) {
  _devInfo* device = directory_->FindDeviceBySession(session);
  if (!device || !device->session) return;  // ended meanwhile
  // The session's own state decides: a late report of a loss that already
  // ended changes nothing.
  const bool device_lost = device->session->HasLostStream();
  const QString text = GetLangText("IDS_STREAM_LOST_RECONNECTING");
  for (int i = 0; i < kVideoWindows; ++i) {
    CDlgVideoOutput* window = grid_->VideoWindow(i);
    if (!window || window->Session() != session || window->ChannelNumber() != channel) continue;
    window->SetStreamLost(lost && device_lost, text);
  }
  if (CDoubleClkTreeCtrl* tree = directory_->DeviceTree()) tree->UpdateItemStates();

  const bool was_lost = devices_with_lost_streams_.count(device->id) != 0;
  if (device_lost == was_lost) return;
  const char* what = device_lost ? "IDS_DEVICE_STREAM_LOST" : "IDS_DEVICE_STREAM_BACK";
  if (device_lost)
    devices_with_lost_streams_.insert(device->id);
  else
    devices_with_lost_streams_.erase(device->id);
  const QString label = DeviceLabel(*device);
  ShowNotice(QString::fromStdString(palomer::devices::DeviceNotice(palomer::devices::LocalTimeNow(),
                                                                   GetLangText("IDS_DEVICE").toStdString(),
                                                                   label.toStdString(),
                                                                   GetLangText(what).toStdString())));
  log_.Write(GetLangText(what).toStdString(), label.toStdString(), app_.CurrentUser().USERNAME);
}
