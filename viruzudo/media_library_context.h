// What the library keeps once per process: the show-info default, the header
// of the last old-layout file, the channel player factory and the play-status
// notifier. (What the play controls leave for a file and the audio option are
// kept by each decoder handle.) Built when the library is loaded (the
// notifier's thread starts) and never destroyed: the library stays loaded
// and the notifier runs until the process ends.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "viruzudo/channel_player_input.h"
#include "viruzudo/play_status_notifier.h"
#include "viruzudo/recording/stream_header.h"

namespace viruzudo {

class MediaLibraryContext {
 public:
  static MediaLibraryContext& Get();

  std::atomic<int> show_info_default{0};

  void SetLastOldLayoutHeader(const uint8_t* header);
  std::array<uint8_t, kStreamHeaderSize> LastOldLayoutHeader() const;

  ChannelPlayerFactory& player_factory() { return player_factory_; }
  PlayStatusNotifier& notifier() { return notifier_; }

 private:
  MediaLibraryContext();
  ~MediaLibraryContext() = delete;

  mutable std::mutex header_lock_;
  std::array<uint8_t, kStreamHeaderSize> last_old_header_{};
  ChannelPlayerFactory player_factory_;
  PlayStatusNotifier notifier_;
};

}  // namespace viruzudo
