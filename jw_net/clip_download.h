// The clip download of a login: one recorded file at a time, received on
// the connection the download command left open, on a worker that hands
// each block to the file-data callback and ends with the end block.
#pragma once

#include <mutex>

#include "callback_slot.h"
#include "jw_net.h"
#include "socket_worker.h"

namespace jwnet {

class DirectTransport;

class ClipDownload {
 public:
  ~ClipDownload() { Stop(); }

  void SetCallback(JW_NET_FILEDATA_CALLBACK callback, void* user) { callback_.Set(callback, user); }
  // Sends the download command and starts the worker. 0 also when a
  // download already runs (nothing more is started); the command's status
  // when it failed; -35 when the worker cannot start.
  int Start(DirectTransport& transport, const JW_NET_CLIP_REQ_S& request);
  // Stops a running download without an end block and forgets the callback.
  void Stop();
  bool running() const { return worker_.running(); }

 private:
  std::mutex start_mutex_;
  CallbackSlot<JW_NET_FILEDATA_CALLBACK> callback_;
  SocketWorker worker_;
};

}  // namespace jwnet
