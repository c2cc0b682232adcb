#include "clip_download.h"

#include "bulk_receive.h"
#include "command_transport.h"
#include "login.h"
#include "request_records.h"

namespace jwnet {

int ClipDownload::Start(DirectTransport& transport, const JW_NET_CLIP_REQ_S& request) {
  std::lock_guard lock(start_mutex_);
  if (worker_.running()) return 0;
  const auto payload = ClipRequestBytes(request);
  unsigned char reply[kTransferReplySize] = {};
  Socket conn;
  const int st = transport.ExchangeKeepOpen(JW_NET_CMD_CLIP_DOWNLOAD, payload.data(), payload.size(), reply,
                                            sizeof reply, nullptr, &conn);
  if (st != 0) return st;
  const uint64_t total = ReadLe64(reply);
  const auto low = static_cast<uint32_t>(total);
  const auto high = static_cast<uint32_t>(total >> 32);

  auto body = [this, total, low, high](int fd, const std::atomic<bool>& running) {
    if (!callback_.WaitUntilSet(running)) return;
    ReceiveBulk(fd, total, running, [&](const char* data, int length) {
      callback_.Invoke([&](JW_NET_FILEDATA_CALLBACK fn, void* user) {
        const JW_NET_FILE_DATA_S block{length, 0, low, high, data};
        fn(user, &block);
      });
    });
  };
  auto done = [this](bool stopped) {
    if (stopped) return;
    callback_.Invoke([](JW_NET_FILEDATA_CALLBACK fn, void* user) {
      const JW_NET_FILE_DATA_S end{-1, 0, static_cast<uint32_t>(JW_NET_ERR_DOWNLOAD_END),
                                   static_cast<uint32_t>(-1), nullptr};
      fn(user, &end);
    });
  };
  return worker_.Start(std::move(conn), body, done) ? 0 : JW_NET_ERR_THREAD;
}

void ClipDownload::Stop() {
  worker_.RequestStop();
  callback_.Clear();
  worker_.Join();
}

}  // namespace jwnet

// ---- exports ---------------------------------------------------------------

using jwnet::Login;
using jwnet::LoginFromHandle;

JW_NET_API int JW_NET_SetFileDataCallBackVMS(JW_NET_LOGIN handle, void* user,
                                             JW_NET_FILEDATA_CALLBACK callback) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  login->download.SetCallback(callback, user);
  return 0;
}

JW_NET_API int JW_NET_VodDownloadClipVMS(JW_NET_LOGIN handle, JW_NET_CLIP_REQ_S request) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (login->direct == nullptr) return JW_NET_ERR_FAILED;  // peer-to-peer downloads: no path yet
  return login->download.Start(*login->direct, request);
}

JW_NET_API int JW_NET_StopDownLoadVideoFile(JW_NET_LOGIN handle) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  login->download.Stop();
  return 0;
}
