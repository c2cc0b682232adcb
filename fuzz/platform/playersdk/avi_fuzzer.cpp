// The player engine's reading of a file on arbitrary bytes, as it opens an
// AVI: the source chosen by the content and checked by decoding its first
// picture, packets read and decoded (pictures and sound), the first picture
// converted for each kind of window and saved as a snapshot, then seeks to
// the middle, the end and the start with a few packets read after each. No
// window and no sound device: the sound is decoded only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "display/video_sink.h"
#include "memory_file.h"
#include "playersdk/audio_output.h"
#include "playersdk/bmp_snapshot.h"
#include "playersdk/open_media.h"
#include "playersdk/picture_converter.h"

namespace {

// Packets read from the start, and after each seek.
constexpr int kPacketsFromStart = 200;
constexpr int kPacketsAfterSeek = 20;

void Trap(bool failed) {
  if (failed) __builtin_trap();
}

struct Reading {
  playersdk::OpenedMedia media;
  std::unique_ptr<playersdk::AudioOutput> sound;
  std::deque<playersdk::DecodedPicture> pictures;
  bool shown = false;

  void Show(const playersdk::DecodedPicture& picture) {
    playersdk::PictureConverter converter;
    for (unsigned takes : {platform::display::kTakesYuy2, platform::display::kTakesRgb565,
                           platform::display::kTakesYuv420, 0u}) {
      platform::display::Picture out;
      converter.ForSink(picture.frame, takes, &out);
    }
    uint32_t size = 0;
    playersdk::WriteBmp(picture.frame, nullptr, &size);
    if (size == 0 || size > (64u << 20)) return;
    std::vector<unsigned char> bmp(size);
    uint32_t written = size;
    if (playersdk::WriteBmp(picture.frame, bmp.data(), &written) == 0) Trap(written > size);
  }

  void Read(int packets) {
    playersdk::Packet packet;
    for (int n = 0; n < packets && media.source->Read(&packet); ++n) {
      if (packet.kind == playersdk::PacketKind::kAudio) {
        if (sound) sound->Take(packet, false);
        continue;
      }
      if (!media.decoder->Decode(packet, &pictures)) return;
      if (!shown && !pictures.empty()) {
        Show(pictures.front());
        shown = true;
      }
      pictures.clear();
    }
  }

  void SeekAndRead(int64_t target) {
    if (!media.source->Seek(target)) return;
    media.decoder->Flush();
    if (sound) sound->Reset();
    Read(kPacketsAfterSeek);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const palomer::fuzz::MemoryFile file(data, size);
  if (!file.ok()) return 0;
  Reading r;
  if (playersdk::OpenMedia(file.path(), false, 25, &r.media) != 0) return 0;
  const playersdk::SourceInfo& info = r.media.source->info();
  Trap(info.duration_us < 0 || info.byte_size < 0);
  if (info.audio.present()) {
    r.sound = std::make_unique<playersdk::AudioOutput>();
    if (!r.sound->Open(info.audio, false)) r.sound.reset();  // decoded, never heard
  }
  r.Read(kPacketsFromStart);
  std::deque<playersdk::DecodedPicture> rest;
  r.media.decoder->Drain(&rest);
  if (!info.seekable) return 0;
  const int64_t end = info.by_bytes ? info.byte_size : info.duration_us;
  for (int64_t target : {end / 2, end, int64_t{0}}) r.SeekAndRead(target);
  return 0;
}
