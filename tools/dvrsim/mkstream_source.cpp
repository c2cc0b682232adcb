/*
 * Turns one loaded clip into an endless live stream for each channel. The factory gives every
 * source the same read-only clip but its own position and pass count. A source generates a whole
 * pass of the clip at a time, hands it out chunk by chunk, and generates the next when that one is
 * used up.
 */
#include "mkstream_source.h"

#include <fstream>
#include <iterator>

namespace dvrsim {
namespace {

class MkstreamSource final : public LiveSource {
 public:
  MkstreamSource(std::shared_ptr<const LiveMedia> media, int channel)
      : media_(std::move(media)) {
    options_.stream_number = channel;
    options_.frame_interval = media_->frame_interval_us;
    options_.audio = media_->audio.empty() ? mkstream::AudioCoding::kNone
                                           : mkstream::AudioCoding::kG711Mu;
    // Kept apart because Next overwrites the option on each pass.
    first_time_stamp_ = options_.first_time_stamp;
    // At 40000 us a picture, 250 access units make a pass of 10 s; the audio length does not
    // count.
    loop_length_us_ = static_cast<std::uint64_t>(media_->video.size()) * media_->frame_interval_us;
  }

  std::vector<std::uint8_t> Header() override {
    mkstream::HeaderOptions h;
    // Falls back to the model code alone when the pair is not accepted.
    if (!mkstream::SetModel(h, media_->model_code, media_->stream_type_code))
      mkstream::SetModel(h, media_->model_code);
    const auto bytes = mkstream::MakeStreamHeader(h);
    return {bytes.begin(), bytes.end()};
  }

  bool Next(LiveUnit* unit) override {
    if (media_->video.empty()) return false;
    // Also true on the first call, as loop_ starts empty.
    if (next_chunk_ >= loop_.chunks.size()) {
      // The next pass of the clip, its time stamps following the last.
      options_.first_time_stamp = first_time_stamp_ + loops_ * loop_length_us_;
      loop_ = mkstream::MakeLiveStream(media_->video, media_->audio, options_);
      ++loops_;
      next_chunk_ = 0;
    }
    const mkstream::WrittenChunk& c = loop_.chunks[next_chunk_++];
    unit->bytes.assign(loop_.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                       loop_.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.size));
    // Counted from the start of the first pass, not the current one, so due times keep growing
    // across passes.
    unit->due = std::chrono::microseconds(c.time_stamp - first_time_stamp_);
    return true;
  }

 private:
  std::shared_ptr<const LiveMedia> media_;
  mkstream::StreamOptions options_;
  std::uint64_t first_time_stamp_ = 0;
  std::uint64_t loop_length_us_ = 0;
  std::uint64_t loops_ = 0;
  mkstream::Stream loop_;
  std::size_t next_chunk_ = 0;
};

}  // namespace

std::shared_ptr<LiveMedia> LoadLiveMedia(const std::string& video_path,
                                         const std::string& audio_path) {
  auto media = std::make_shared<LiveMedia>();
  media->video = mkstream::ReadAccessUnits(video_path);
  if (media->video.empty()) return nullptr;
  if (!audio_path.empty()) {
    // A file that cannot be opened reads as zero bytes and does not fail the load.
    std::ifstream in(audio_path, std::ios::binary);
    const std::vector<std::uint8_t> coded{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    media->audio = mkstream::DecodeG711(coded, false);
  }
  return media;
}

LiveSourceFactory MkstreamSourceFactory(std::shared_ptr<const LiveMedia> media) {
  // Capturing the pointer by value keeps the clip alive as long as the factory.
  return [media](int channel, std::uint32_t) -> std::unique_ptr<LiveSource> {
    return std::make_unique<MkstreamSource>(media, channel);
  };
}

}  // namespace dvrsim
