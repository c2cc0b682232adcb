// A playback by time of a direct login: the handle owns its connection and
// the worker that hands the recorded stream to the playback callback,
// ending with a call of length -1 when the data ran out (not after a stop).
#pragma once

#include <cstdint>

#include "callback_slot.h"
#include "jw_net.h"
#include "socket_worker.h"

namespace jwnet {

class DirectTransport;

inline constexpr uint32_t kDirectPlaybackMarker = 0x4A575042;  // "JWPB"

class Playback {
 public:
  // Sends the playback command on a connection of its own and starts the
  // worker. 0, the command's status, or -35.
  int Start(DirectTransport& transport, const JW_NET_TIME_SPAN_S& span);
  void SetCallback(JW_NET_PLAYBACKDATA_CALLBACK callback, void* user) { callback_.Set(callback, user); }
  // Stops the worker without an end call.
  void Stop();
  bool running() const { return worker_.running(); }
  bool IsWorkerThread() const { return worker_.IsWorkerThread(); }
  uint64_t total() const { return total_; }

  const uint32_t marker = kDirectPlaybackMarker;  // first word: a direct playback handle

 private:
  CallbackSlot<JW_NET_PLAYBACKDATA_CALLBACK> callback_;
  SocketWorker worker_;
  uint64_t total_ = 0;
};

}  // namespace jwnet
