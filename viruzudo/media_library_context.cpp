#include "viruzudo/media_library_context.h"

#include <algorithm>

#include "viruzudo/channel_player.h"
#include "viruzudo/recording/recorded_file_reader.h"

namespace viruzudo {

MediaLibraryContext& MediaLibraryContext::Get() {
  // Never destroyed (its notifier thread runs until the process ends):
  // decoders fed by other threads may report through it while the process
  // exits.
  static MediaLibraryContext& context = *new MediaLibraryContext;
  return context;
}

MediaLibraryContext::MediaLibraryContext()
    : player_factory_([]() -> std::unique_ptr<ChannelPlayerInput> { return std::make_unique<ChannelPlayer>(); }) {
  notifier_.Start();
}

void MediaLibraryContext::SetLastOldLayoutHeader(const uint8_t* header) {
  std::lock_guard<std::mutex> guard(header_lock_);
  std::copy_n(header, kStreamHeaderSize, last_old_header_.begin());
}

std::array<uint8_t, kStreamHeaderSize> MediaLibraryContext::LastOldLayoutHeader() const {
  std::lock_guard<std::mutex> guard(header_lock_);
  return last_old_header_;
}

// The media library's readers keep the last old-layout header they read.
std::function<void(const uint8_t*)> RecordedFileReader::DefaultOldHeaderSink() {
  return [](const uint8_t* header) { MediaLibraryContext::Get().SetLastOldLayoutHeader(header); };
}

ChannelPlayerFactory& ChannelPlayerFactorySlot() { return MediaLibraryContext::Get().player_factory(); }

namespace {
// The context is built as the library is loaded, not on first use.
[[maybe_unused]] const MediaLibraryContext& loaded_context = MediaLibraryContext::Get();
}  // namespace

}  // namespace viruzudo
