/*
 * Runs one download or playback stream of a peer-to-peer login on its own AV channel. Begin opens
 * or reuses the channel, sends the command and starts a worker; the worker's job normally pulls
 * frames through ReceiveTransferFrames and hands them on. End sends the stop command, lowers the
 * worker's flag and drops the callback, and Close also gives up the channel. control_ serialises
 * these calls, and threads of the session never join the worker.
 */
#include "p2p_client/peer_transfer.h"

#include <chrono>
#include <new>
#include <system_error>

#include "command_header.h"
#include "p2p_api.h"
#include "p2p_client/control_lock.h"
#include "p2p_client/peer_session.h"

namespace jwnet::p2p_client {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(5);
constexpr std::size_t kStopArea = 16;

}  // namespace

bool ReceiveTransferFrames(int channel, const std::atomic<bool>& running,
                           const std::function<bool(const std::atomic<bool>&)>& wait_ready,
                           const std::function<void(const char*, int, uint64_t)>& deliver) {
  // Nothing is taken off the channel before a callback is there; the
  // device's data waits meanwhile.
  if (!wait_ready(running)) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kTransferFrameBuffer]);
  // Without memory the transfer counts as ended by its data, so the end call still follows unless
  // a stop came first.
  if (!buffer) return running.load();
  bool total_known = false;
  uint64_t total = 0;
  uint64_t received = 0;
  while (running.load()) {
    int actual = 0, expected = 0, info_size = 0;
    unsigned int number = 0;
    char info[32];
    const int r = avRecvFrameData2(channel, buffer.get(), static_cast<int>(kTransferFrameBuffer), &actual,
                                   &expected, info, sizeof info, &info_size, &number);
    if (r == AV_ERR_NO_MESSAGE || r == AV_ERR_NO_FRAME || r == AV_ERR_INCOMPLETE_FRAME) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (r < 0) break;
    if (!total_known) {
      // The first frame starts with the total; a shorter one carries none.
      if (r < 8) break;
      // With a first frame of 1008 bytes announcing 3000, 1000 bytes are delivered here and later
      // frames bring the other 2000. An announced total of 0 ends the loop after this frame.
      total = std::min(ReadLe64(reinterpret_cast<const unsigned char*>(buffer.get())), kMaxTransferTotal);
      total_known = true;
      if (r > 8) {
        deliver(buffer.get() + 8, r - 8, total);
        received += static_cast<uint64_t>(r - 8);
      }
    } else if (r > 0) {
      deliver(buffer.get(), r, total);
      received += static_cast<uint64_t>(r);
    }
    if (received >= total) break;
  }
  return running.load();
}

PeerTransferBase::~PeerTransferBase() { JoinWorker(); }

bool PeerTransferBase::IsWorkerThread() const { return worker_id_.load() == std::this_thread::get_id(); }

void PeerTransferBase::JoinWorker() {
  // A thread cannot join itself, so a stop made from the worker's own callback leaves worker_
  // joinable.
  if (!worker_.joinable() || IsWorkerThread()) return;
  worker_.join();
  // Thread ids may be reused after a join; a stale one could make a stranger pass for the worker.
  worker_id_ = std::thread::id();
}

int PeerTransferBase::Begin(PeerSession& session, uint32_t number, unsigned wait_s, uint32_t code,
                            const unsigned char* payload, std::size_t length,
                            std::function<void(const std::atomic<bool>&)> work) {
  // A callback of the session cannot wait for a worker: it starts a
  // transfer only when no old worker is left.
  const bool table_thread = session.IsOwnThread();
  const auto lock = LockForControl(control_, table_thread);
  if (!lock.owns_lock()) return JW_NET_ERR_FAILED;
  // A second start while marked running succeeds without sending the command again.
  if (running_.load()) return 0;
  // End on a session thread leaves its worker unjoined, and waiting for it here is not allowed.
  if (table_thread && worker_.joinable()) return JW_NET_ERR_FAILED;
  JoinWorker();
  if (channel_ < 0) {
    channel_ = session.OpenChannel(number, wait_s);
    if (channel_ < 0) {
      channel_ = -1;
      return JW_NET_ERR_FAILED;
    }
  }
  // Frames left from an earlier transfer would be read as the new total. Clearing comes before the
  // command so that it cannot discard the new stream.
  avClientCleanBuf(channel_);
  unsigned char answer[kStopArea] = {};
  if (session.Exchange(channel_, code, payload, length, answer, sizeof answer, nullptr) != 0)
    return JW_NET_ERR_FAILED;
  // Each worker keeps its own flag alive, so a later start cannot set an old worker going again.
  auto go = std::make_shared<std::atomic<bool>>(true);
  try {
    worker_ = std::thread([this, go, work = std::move(work)] {
      worker_id_ = std::this_thread::get_id();
      work(*go);
    });
  } catch (const std::system_error&) {
    return JW_NET_ERR_FAILED;
  }
  go_ = go;
  running_ = true;
  return 0;
}

void PeerTransferBase::End(PeerSession& session, uint32_t stop_code, const std::function<void(bool)>& forget) {
  const bool table_thread = session.IsOwnThread();
  // From a callback: unless another thread is already stopping it.
  const auto lock = LockForControl(control_, table_thread);
  if (!lock.owns_lock()) return;
  if (running_.load()) {
    const unsigned char area[kStopArea] = {};
    session.Exchange(channel_, stop_code, area, sizeof area, nullptr, 0, nullptr);
    running_ = false;
  }
  // The receive loop tests this flag before each receive; joining with it still up would wait for
  // the data to end.
  if (go_ != nullptr) go_->store(false);
  forget(!table_thread);
  // Threads of the session leave the joining to the next start or the close.
  if (!table_thread) JoinWorker();
}

void PeerTransferBase::Close(PeerSession& session, uint32_t stop_code, const std::function<void(bool)>& forget) {
  // End must come first: its stop command needs the open channel, and it releases control_, which
  // is not recursive, before the lock below.
  End(session, stop_code, forget);
  std::lock_guard lock(control_);
  if (channel_ >= 0) avClientStop(channel_);
  channel_ = -1;
}

}  // namespace jwnet::p2p_client
