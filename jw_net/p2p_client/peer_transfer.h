// A download or a playback of a peer-to-peer login: a channel of its own,
// one command sent on it, then the recorded stream as frames (the first
// frame starts with the 64-bit total) handed to the caller's callback on a
// worker thread. The transfer stays marked running after its data ended,
// until its stop call. The worker is joined by Stop and Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "callback_slot.h"

namespace jwnet::p2p_client {

class PeerSession;

// Largest total a first frame may announce; more counts as this much.
inline constexpr uint64_t kMaxTransferTotal = uint64_t{1} << 40;
inline constexpr std::size_t kTransferFrameBuffer = 204800;

// Receives frames on `channel` until the total arrived, a receive ends it
// or `running` turns false. deliver(data, length, total) gets each piece.
// True when the data ended by itself (not stopped).
bool ReceiveTransferFrames(int channel, const std::atomic<bool>& running,
                           const std::function<bool(const std::atomic<bool>&)>& wait_ready,
                           const std::function<void(const char*, int, uint64_t)>& deliver);

// The part of a transfer that does not depend on its callback's type.
class PeerTransferBase {
 public:
  ~PeerTransferBase();
  bool running() const { return running_.load(); }
  bool IsWorkerThread() const;
  int channel() const { return channel_; }

 protected:
  // Opens the channel when closed, clears it, sends the command and starts
  // `work` on the worker thread. 0 or -1.
  int Begin(PeerSession& session, uint32_t number, unsigned wait_s, uint32_t code, const unsigned char* payload,
            std::size_t length, std::function<void(const std::atomic<bool>&)> work);
  // When running: sends `stop_code` on the channel and marks it idle; then
  // the worker is told to stop, `forget(may_wait)` runs and the worker is
  // joined. A thread of the session may not wait: neither for a callback
  // under way on another of its threads nor for the worker.
  void End(PeerSession& session, uint32_t stop_code, const std::function<void(bool)>& forget);
  // End, then the channel is stopped.
  void Close(PeerSession& session, uint32_t stop_code, const std::function<void(bool)>& forget);

 private:
  void JoinWorker();

  std::mutex control_;
  std::atomic<bool> running_{false};
  int channel_ = -1;
  std::shared_ptr<std::atomic<bool>> go_;  // the worker's own run flag
  std::thread worker_;
  std::atomic<std::thread::id> worker_id_{};  // set by the worker itself
};

template <typename Fn>
class PeerTransfer : public PeerTransferBase {
 public:
  // block(fn, user, data, length, total); end(fn, user) or none.
  using Block = std::function<void(Fn, void*, const char*, int, uint64_t)>;
  using EndCall = std::function<void(Fn, void*)>;

  void SetCallback(Fn fn, void* user) { callback_.Set(fn, user); }

  int Start(PeerSession& session, uint32_t number, unsigned wait_s, uint32_t code, const unsigned char* payload,
            std::size_t length, Block block, EndCall end) {
    return Begin(session, number, wait_s, code, payload, length,
                 [this, block = std::move(block), end = std::move(end)](const std::atomic<bool>& go) {
                   const bool ended = ReceiveTransferFrames(
                       channel(), go, [this](const std::atomic<bool>& g) { return callback_.WaitUntilSet(g); },
                       [&](const char* data, int n, uint64_t total) {
                         callback_.Invoke([&](Fn fn, void* user) { block(fn, user, data, n, total); });
                       });
                   if (ended && end) callback_.Invoke([&](Fn fn, void* user) { end(fn, user); });
                 });
  }
  // Stops without a further block or end call and forgets the callback.
  void Stop(PeerSession& session, uint32_t stop_code) {
    End(session, stop_code, [this](bool may_wait) { Forget(may_wait); });
  }
  void Close(PeerSession& session, uint32_t stop_code) {
    PeerTransferBase::Close(session, stop_code, [this](bool may_wait) { Forget(may_wait); });
  }

 private:
  void Forget(bool may_wait) {
    if (may_wait) {
      callback_.Clear();
    } else {
      callback_.Drop();
    }
  }

  CallbackSlot<Fn> callback_;
};

}  // namespace jwnet::p2p_client
