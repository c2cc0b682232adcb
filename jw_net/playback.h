// A playback by time of a direct login: the handle owns its connection and
// the worker that hands the recorded stream to the playback callback,
// ending with a call of length -1 when the data ran out (not after a stop).
#pragma once

#include <cstdint>

#include "bulk_transfer.h"
#include "jw_net.h"

namespace jwnet {

inline constexpr uint32_t kDirectPlaybackMarker = 0x4A575042;  // "JWPB"

struct Playback {
  // First word: a direct playback handle (peer-to-peer slots carry 4444).
  uint32_t marker = kDirectPlaybackMarker;
  BulkTransfer<JW_NET_PLAYBACKDATA_CALLBACK> transfer;

  // Sends the playback command on a connection of its own and starts the worker.
  int Start(DirectTransport& transport, const JW_NET_TIME_SPAN_S& span);
};

}  // namespace jwnet
