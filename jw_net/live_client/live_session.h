// The live session handle (JW_NET_SESSION) of a camera channel. A direct
// login's session is an object of its own; a peer-to-peer login's session is
// the entry of the login's live table for that channel, told apart by the
// marker in its first word. Handles are registered while they are valid.
#pragma once

#include <cstdint>

#include "jw_net.h"

namespace jwnet {

struct Login;

inline constexpr uint32_t kDirectSessionMarker = 0x4A574C53;  // "JWLS"
inline constexpr uint32_t kPeerEntryMarker = 4444;

struct LiveSession {
  uint32_t marker = kDirectSessionMarker;  // first word: which form of session this is
  Login* login = nullptr;
  int channel = 0;  // 0..255
  int kind = 0;     // 0 main stream, 1 sub-stream, up to 10
};

// Registers a session (or a peer-to-peer live-table entry) as a valid handle.
void RegisterLiveSession(LiveSession* session);
bool UnregisterLiveSession(LiveSession* session);
// The session behind a handle, or null for NULL or a handle not given out.
LiveSession* LiveSessionFromHandle(JW_NET_SESSION handle);

}  // namespace jwnet
