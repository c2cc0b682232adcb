// What a live stream reports to its owner. The stream's threads call these;
// the bytes given are valid only during the call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jw_net/live_client/media_info.h"

namespace jwnet::live {

// Notification states of a live stream.
constexpr int kNotifyConnecting = 0;
constexpr int kNotifyFailed = 1;
constexpr int kNotifyStarted = 2;
constexpr int kNotifyLost = 3;
constexpr int kNotifyStopped = 4;

class LiveEvents {
 public:
  virtual ~LiveEvents() = default;
  // A video (type 1) or audio (type 2) frame with its RTP time stamp.
  virtual void OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
                      const LiveMediaInfo& info) = 0;
  // A device message (types 4..128) or an unknown payload (type 255).
  virtual void OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) = 0;
  // The stream broke (the data callback's type 256).
  virtual void OnLost() = 0;
  // A state change of the stream. `for_session` is false where the state
  // concerns no session yet (a connection that could not be made).
  virtual void OnNotify(int state, bool for_session, const LiveMediaInfo* info) = 0;
};

}  // namespace jwnet::live
