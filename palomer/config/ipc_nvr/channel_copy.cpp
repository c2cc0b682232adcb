/*
 * Sets up the channel picker, runs it, and turns its apply notification into one copy call per
 * chosen target.
 */
#include "config/ipc_nvr/channel_copy.h"

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/page/config_page.h"

namespace palomer::config {

void RunChannelCopy(CDlgCopyChannelTo& picker, CDeviceIpcam* session, int source, int count,
                    const std::function<void(int target)>& copy) {
  picker.SetKind(CDlgCopyChannelTo::kKindCamera);
  picker.SetCameraSession(session);
  picker.SetSourceChannel(source);
  const QMetaObject::Connection applied =
      QObject::connect(&picker, &CDlgCopyChannelTo::configNotify, &picker, [&](int code, int) {
        if (code != kCfgNotifyCopyChannels || !copy) return;
        for (int target = 0; target < count && target < CDlgCopyChannelTo::kMaxChannels; ++target)
          if (target != source && picker.Ticked(target)) copy(target);
      });
  picker.DoModal();
  // The handler refers to this call's arguments, so it must not outlive the call; a picker used
  // again would otherwise run the old copy too.
  QObject::disconnect(applied);
}

}  // namespace palomer::config
