// The channel table of a device: 17 slots (channels 0 to 16), each with its
// live stream or none, its callback (kept while no stream runs), the two
// words of the live reply and an open flag. Start and stop of one channel
// are ordered by the slot's lock, which nothing holds while it waits on the
// device: a start waits for the device outside it, with its stream noted as
// the slot's start under way. A stop never waits for that start: it ends it
// (the start fails as a connect that did not come about), as the device's
// close does, and a second start meanwhile is refused as for a running
// stream.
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
  // Stops the channel's stream, or ends its start under way (without
  // waiting for it).
  int Stop(int channel);
  int SetCallback(int channel, LiveCallbackPair pair);
  int StreamSound(int channel, bool on);
  // Refuses new starts and stops every channel, ending the starts under
  // way without waiting for them.
  void StopAll();

 private:
  struct Slot {
    std::mutex lock;
    LiveCallbackCell callback;
    std::unique_ptr<LiveStream> stream;
    // The stream of a start under way, owned by that start; a stop clears
    // it, which tells the start it was ended.
    LiveStream* starting = nullptr;
    std::uint8_t reply_words[8] = {};
    std::atomic<bool> open{false};
  };

  // Under the slot's lock: ends the start under way, if any, and takes the
  // running stream out (the caller stops it outside the lock).
  static std::unique_ptr<LiveStream> TakeOutLocked(Slot& slot);

  const DeviceBase& device_;
  std::atomic<bool> closing_{false};
  std::array<Slot, kChannels> slots_;
};

}  // namespace vorevi
