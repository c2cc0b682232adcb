// The channel table of a device: 17 slots (channels 0 to 16), each with its
// live stream or none, its callback (kept while no stream runs), the two
// words of the live reply and an open flag. Start and stop of one channel
// are serialised by the slot's lock.
//
// Stream sound request (command 26, declared length 84): the two kept reply
// words as received, then a little-endian word 0 (on) or 1 (off).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vorevi/live_stream.h"

namespace vorevi {

class DeviceBase;

class LiveChannels {
 public:
  static constexpr int kChannels = 17;

  explicit LiveChannels(const DeviceBase& device) : device_(device) {}
  ~LiveChannels() { StopAll(); }

  int Start(int channel, std::uint32_t word_a, std::uint32_t word_b, const char* user,
            const char* password);
  int Stop(int channel);
  int SetCallback(int channel, LiveCallbackPair pair);
  int StreamSound(int channel, bool on);
  // Refuses new starts and stops every channel.
  void StopAll();

 private:
  struct Slot {
    std::mutex lock;
    LiveCallbackCell callback;
    std::unique_ptr<LiveStream> stream;
    std::uint8_t reply_words[8] = {};
    std::atomic<bool> open{false};
  };

  const DeviceBase& device_;
  std::atomic<bool> closing_{false};
  std::array<Slot, kChannels> slots_;
};

}  // namespace vorevi
