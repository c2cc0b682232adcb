#include "clip_download.h"

#include "login.h"
#include "p2p_client/peer_recordings.h"

namespace jwnet {

int ClipDownload::Start(DirectTransport& transport, const JW_NET_CLIP_REQ_S& request) {
  std::lock_guard lock(start_mutex_);
  if (transfer_.running()) return JW_NET_ERR_BUSY;
  const auto payload = ClipRequestBytes(request);
  return transfer_.Start(
      transport, JW_NET_CMD_CLIP_DOWNLOAD, payload.data(), payload.size(),
      [this](JW_NET_FILEDATA_CALLBACK fn, void* user, const char* data, int length) {
        const uint64_t total = transfer_.total();
        const JW_NET_FILE_DATA_S block{length, 0, static_cast<uint32_t>(total),
                                       static_cast<uint32_t>(total >> 32), data};
        fn(user, &block);
      },
      [](JW_NET_FILEDATA_CALLBACK fn, void* user) {
        const JW_NET_FILE_DATA_S end{-1, 0, static_cast<uint32_t>(JW_NET_ERR_DOWNLOAD_END),
                                     static_cast<uint32_t>(-1), nullptr};
        fn(user, &end);
      });
}

}  // namespace jwnet

// ---- exports ---------------------------------------------------------------

using jwnet::Login;
using jwnet::LoginFromHandle;

JW_NET_API int JW_NET_SetFileDataCallBackVMS(JW_NET_LOGIN handle, void* user,
                                             JW_NET_FILEDATA_CALLBACK callback) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (login->peer != nullptr) {
    login->peer->download().SetCallback(callback, user);
    return 0;
  }
  login->download.SetCallback(callback, user);
  return 0;
}

JW_NET_API int JW_NET_VodDownloadClipVMS(JW_NET_LOGIN handle, JW_NET_CLIP_REQ_S request) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (login->peer != nullptr) return jwnet::p2p_client::StartDownload(*login->peer, request);
  if (login->direct == nullptr) return JW_NET_ERR_FAILED;
  return login->download.Start(*login->direct, request);
}

JW_NET_API int JW_NET_StopDownLoadVideoFile(JW_NET_LOGIN handle) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (login->peer != nullptr) {
    login->peer->download().Stop(*login->peer, JW_NET_CMD_STOP_CLIP_DOWNLOAD);
    return 0;
  }
  login->download.Stop();
  return 0;
}
