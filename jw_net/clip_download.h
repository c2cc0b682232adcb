// The clip download of a login: one recorded file at a time, received on
// the connection the download command left open and handed to the
// file-data callback, ending with the end block.
#pragma once

#include <mutex>

#include "bulk_transfer.h"
#include "jw_net.h"

namespace jwnet {

class ClipDownload {
 public:
  void SetCallback(JW_NET_FILEDATA_CALLBACK callback, void* user) { transfer_.SetCallback(callback, user); }
  // 0 also when a download already runs (nothing more is started); the
  // command's status when it failed; -35 when the worker cannot start.
  int Start(DirectTransport& transport, const JW_NET_CLIP_REQ_S& request);
  // Stops a running download without an end block and forgets the callback.
  void Stop() { transfer_.Stop(); }
  bool running() const { return transfer_.running(); }

 private:
  std::mutex start_mutex_;
  BulkTransfer<JW_NET_FILEDATA_CALLBACK> transfer_;
};

}  // namespace jwnet
