// The login handle: one logged-in camera or NVR with its account, time-outs,
// command transport and the state of the operations that hang off it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clip_download.h"
#include "command_transport.h"
#include "jw_net.h"
#include "p2p_client/peer_session.h"
#include "snapshot.h"
#include "talk_client.h"

namespace jwnet {

inline constexpr std::size_t kCalendarAreaSize = 500;
inline constexpr std::size_t kFileListBufferSize = 1 << 20;
inline constexpr std::size_t kWifiBufferSize = 2048;
inline constexpr std::size_t kMaxUserLength = 63;
inline constexpr std::size_t kMaxAddressLength = 255;

struct Login {
  int mode = JW_NET_MODE_DIRECT;
  int protocol = JW_NET_PROTO_HTTP_LIVE;
  std::atomic<int> transport_preference{0};
  int reserved = 0;
  std::atomic<int> packing{0};
  // Address (or UID), port, account and connect time-out.
  DirectEndpoint endpoint;
  std::atomic<int> receive_timeout_ms{5000};

  JW_NET_NOTIFY_CALLBACK notify = nullptr;
  void* notify_user = nullptr;

  std::unique_ptr<CommandTransport> commands;
  DirectTransport* direct = nullptr;  // the same object on direct logins, else null

  std::mutex recordings_mutex;  // guards the calendar area and the list buffer
  unsigned char calendar[kCalendarAreaSize] = {};
  std::unique_ptr<unsigned char[]> file_list;  // the last search's reply, header included

  std::mutex wifi_mutex;
  std::unique_ptr<unsigned char[]> wifi;  // kWifiBufferSize bytes, from login to logout

  ClipDownload download;
  SnapshotWorkers snapshots;
  TalkClient talk;

  // The peer-to-peer session table of a peer-to-peer login, else null.
  std::unique_ptr<p2p_client::PeerSession> peer;

  bool peer_to_peer() const { return mode == JW_NET_MODE_P2P; }
  void Notify(void* handle, int state) const {
    if (notify != nullptr) notify(handle, state, notify_user, nullptr);
  }
};

// The connect time-out a login keeps from the time-out given to it: the
// value when it lies in 1..60000 ms, else 5000 ms.
int ConnectTimeout(int timeout_ms);

// Registers a new login, which the registry then owns; Unregister takes the
// registry's hold back (null when the handle was not registered). A login
// goes when its last hold does: a stream start under way keeps the login it
// runs on (LoginHold) past its logout.
void RegisterLogin(std::unique_ptr<Login> login);
std::shared_ptr<Login> UnregisterLogin(Login* login);
// The login behind a handle, or null for NULL or a handle not given out.
Login* LoginFromHandle(JW_NET_LOGIN handle);
// The same, held until the caller lets it go.
std::shared_ptr<Login> LoginHold(JW_NET_LOGIN handle);

}  // namespace jwnet
