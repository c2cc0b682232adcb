// The live stream of one channel: its own connection, the live-stream
// request (command 3) and a receive thread that hands every piece it reads
// to the channel's callback unchanged and reports a lost stream once: a
// connection the device closed, or one that brought no whole picture for
// the silence wait (LiveLossRule).
//
// Live-stream request body (84 bytes, declared length 104):
//   0 1, 4 16, 8 channel mask (1 << channel), 12 word A, 16 word B (all
//   big-endian), 20 user name and 52 password, zero-padded to 32 bytes.
// Reply: the reply head; error 5 refuses; reply bytes 8 to 15 are kept for
// the stream sound command. The stream follows on the same connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "XJ_VorEvi.h"
#include "vorevi/dev_connection.h"

namespace vorevi {

struct LiveCallbackPair {
  QZ_DVR_NET_REALDATA_CALLBACK fn = nullptr;
  void* user = nullptr;
};

// A channel's callback and user value; the receive thread takes a copy for
// each delivery, so a change applies from the next read on.
class LiveCallbackCell {
 public:
  void Set(LiveCallbackPair pair) {
    std::lock_guard<std::mutex> guard(lock_);
    pair_ = pair;
  }
  LiveCallbackPair Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pair_;
  }

 private:
  mutable std::mutex lock_;
  LiveCallbackPair pair_;
};

struct LiveStreamOwner {
  QZ_DVR_NET_HANDLE device = nullptr;  // handed to the callback
  int channel = 0;
  std::uint32_t model_code = 0;
};

// The loss rule of the receive thread, apart from the thread so it can be
// checked on its own. A watched stream is lost when no whole picture (video
// chunk) came for the silence wait, whether the connection fell silent or
// kept bringing bytes that complete none; and, for every model, after more
// than kMaxEmptyRounds empty rounds (failed or timed-out read, or 0 bytes)
// in a row on a connection the device closed. Any data ends a row of empty
// rounds.
class LiveLossRule {
 public:
  static constexpr int kMaxEmptyRounds = 10;
  static constexpr std::int64_t kMaxSilenceMs = 5000;

  explicit LiveLossRule(std::uint32_t model_code);
  // Whether data of this model goes to the callback.
  bool delivers() const { return delivers_; }
  // Whether the silence wait applies to this model: only then does the
  // receive thread need to look for whole pictures.
  bool watches() const { return watches_; }
  // A read that brought bytes completing at least one picture.
  void OnData(std::int64_t now_ms);
  // A read that brought bytes but completed no picture.
  void OnDataWithoutPicture(std::int64_t now_ms);
  // `closed`: the peer closed the connection or the read failed.
  void OnEmpty(std::int64_t now_ms, bool closed);
  bool Lost(std::int64_t now_ms) const;

 private:
  bool delivers_ = false;  // one of the models whose streams the library hands on
  bool watches_ = false;   // those models, except the one exempt from the silence rule
  std::int64_t last_picture_ms_ = 0;
  int empty_rounds_ = 0;
  int closed_rounds_ = 0;
};

class LiveStream {
 public:
  static constexpr std::size_t kReceiveBufferSize = 102400;
  static constexpr int kReceiveWaitSeconds = 5;
  static constexpr int kEmptyPauseMs = 10;

  LiveStream(const std::string& address, std::uint16_t port, LiveStreamOwner owner,
             const LiveCallbackCell& callback);
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  // Sends the live-stream request, reads the reply and starts the receive
  // thread; returns once the thread runs. `reply_words` gets reply bytes
  // 8 to 15 (zeros where the reply is shorter).
  int Open(std::uint32_t word_a, std::uint32_t word_b, const char* user, const char* password,
           std::uint8_t reply_words[8]);
  // Stops the receive thread (wakes it, joins it, also after a loss) and
  // closes the connection.
  void Stop();
  // From another thread, while Open runs: Open returns at once, failing
  // (whatever it waits for: the connect, the send, the reply), or has its
  // connection shut down if it has just succeeded; its owner stops it.
  void Abort() { conn_.Abort(); }

 private:
  int ReadReply(std::uint8_t reply_words[8]);
  void ReceiveLoop();
  void ReportLoss(std::uint8_t* buffer);

  LiveStreamOwner owner_;
  const LiveCallbackCell& callback_;
  DevConnection conn_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// The device and channel whose live callback the calling thread is running
// (nullptr and -1 elsewhere): a stop or close from inside that callback would
// wait for its own thread.
QZ_DVR_NET_HANDLE CurrentLiveDevice();
int CurrentLiveChannel();

}  // namespace vorevi
