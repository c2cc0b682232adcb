// A device's playback sessions: at most 16 at a time, each with an
// identifier that no other open session of the device has. Playback
// handles are tokens of their own registry, found again by the exports.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "XJ_VorEvi.h"
#include "vorevi/handle_registry.h"
#include "vorevi/playback_session.h"

namespace vorevi {

class DeviceBase;

// The registry of open playback sessions.
HandleRegistry<PlaybackSession>& Playbacks();

class PlaybackSlots {
 public:
  static constexpr int kSlots = 16;
  static constexpr int kMaxChannel = 15;
  static constexpr std::uint32_t kIdRange = 100000;

  explicit PlaybackSlots(const DeviceBase& device) : device_(device) {}
  ~PlaybackSlots() { StopAll(); }

  QZ_DVR_NET_PLAYBACK_HANDLE Open(int channel, const QZ_DVR_NET_TIME_S& start,
                                  const QZ_DVR_NET_TIME_S& end, int word);
  // Ends and releases the session; 0, also for a session no slot holds.
  int Stop(QZ_DVR_NET_PLAYBACK_HANDLE handle);
  // Ends every session; no new one opens afterwards.
  void StopAll();

 private:
  // Under the lock: an identifier from the clock that no other session of
  // the device has.
  std::uint32_t DrawIdentifier() const;

  const DeviceBase& device_;
  std::mutex lock_;
  struct Slot {
    bool taken = false;
    std::uint32_t id = 0;
    std::shared_ptr<PlaybackSession> session;
  };
  std::array<Slot, kSlots> slots_;
  bool closing_ = false;  // the device closes: no new session
};

}  // namespace vorevi
