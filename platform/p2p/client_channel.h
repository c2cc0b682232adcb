// One channel of a client session: what the session's reader thread
// received for it, in bounded queues, and its state. Receivers take from
// the queues; the reader thread adds to them. A queue never grows past its
// bound: frames beyond the channel's window are dropped and reported as a
// lost frame, I/O-control messages beyond kMaxIoctrlQueued drop the oldest.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "channel_auth.h"
#include "wire.h"

namespace p2p {

inline constexpr std::size_t kMaxIoctrlQueued = 64;
// Bytes of frames a device may have on the way to one channel.
inline constexpr uint32_t kChannelWindow = 2u << 20;

class ClientChannel {
 public:
  ClientChannel(uint16_t id, uint32_t number) : id_(id), number_(number) {}

  uint16_t id() const { return id_; }

  // ---- opening
  enum class Phase { kOpening, kOpen, kRefused, kEnded };
  // The device's answer to the open request.
  void OpenAnswered(bool ok, uint32_t value, const Proof& device_proof);
  // Waits for the answer until wait_ms pass. The phase then.
  Phase WaitOpened(int wait_ms, uint32_t* value, Proof* device_proof);

  // ---- from the reader thread
  void AddIoctrl(uint32_t type, std::vector<uint8_t> data);
  void AddFrame(bool audio, uint8_t flags, uint32_t number, std::vector<uint8_t> body);
  void AddLost(uint8_t flags);
  void CleanDone(uint32_t sequence);
  // The channel or its session ended with `code` (an AV_ERR_ or IOTC_ERR_ code).
  void End(int code);

  // ---- receivers
  int RecvIoctrl(uint32_t* type, char* buffer, int size, int wait_ms);
  int RecvVideo(char* buffer, int size, int* actual, int* expected, char* info, int info_size, int* info_actual,
                unsigned int* frame_number);
  int RecvAudio(char* buffer, int size, char* info, int info_size, unsigned int* frame_number);
  // Drops queued data (flags: kVideoFlag, kAudioFlag, kIoctrlFlag) and
  // everything of those kinds that arrives before CleanDone(sequence).
  // Returns the sequence to send to the device.
  uint32_t Clean(uint8_t flags);
  // Bytes of frames consumed or dropped since the last return, to give
  // back to the device as window: once they reach `at_least`, or whenever
  // the frame queues ran empty (so an idle channel owes the device
  // nothing). 0 when nothing is to be returned yet.
  uint32_t TakeConsumed(uint32_t at_least);
  // The code the channel ended with; 0 while it runs.
  int ended() const;

 private:
  struct Frame {
    bool lost = false;  // a marker: frames were dropped here
    uint8_t flags = 0;
    uint32_t number = 0;
    std::vector<uint8_t> body;  // frame information, then the data
  };
  struct Ioctrl {
    uint32_t type = 0;
    std::vector<uint8_t> data;
  };
  int RecvFrame(std::deque<Frame>& queue, char* buffer, int size, int* actual, int* expected, char* info,
                int info_size, int* info_actual, unsigned int* frame_number, bool audio);
  void Consumed(std::size_t bytes);

  const uint16_t id_;
  const uint32_t number_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::kOpening;
  uint32_t open_value_ = 0;
  Proof device_proof_{};
  int end_code_ = 0;
  std::deque<Ioctrl> ioctrl_;
  std::deque<Frame> video_;
  std::deque<Frame> audio_;
  std::size_t queued_bytes_ = 0;
  uint32_t consumed_ = 0;
  uint32_t clean_sequence_ = 0;
  uint32_t clean_pending_ = 0;     // the sequence still awaited, 0 when none
  uint8_t clean_flags_ = 0;        // what is dropped until then
};

}  // namespace p2p
