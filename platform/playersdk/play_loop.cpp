// The play thread of an open file: reads packets a little ahead, plays the
// sound that belongs to the coming pictures, decodes the pictures (while
// playing, several ahead in one go) and shows each one when it is due at the
// current speed.
#include <chrono>
#include <deque>

#include "display/sink_registry.h"
#include "playersdk/audio_output.h"
#include "playersdk/engine_session.h"
#include "playersdk/picture_converter.h"
#include "playersdk/player_engine.h"
#include "playersdk/video_decoder.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace playersdk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kVideoAhead = 12;       // packets read ahead of the picture shown
constexpr std::size_t kAudioHeld = 4096;      // audio packets held at most
constexpr int64_t kSoundLead = 400000;        // us of sound handed to the device ahead
constexpr int64_t kLateSkip = 40000;          // us: at 4x and 8x a picture this late is not shown
// Pictures decoded ahead while playing: once the queue has run down to one,
// the time before that one is due goes to decoding the next ones until this
// many wait. The decoder then runs for several pictures in a row instead of
// starting again after every wait for a picture's time, with its caches gone
// cold meanwhile, which costs it a tenth more.
constexpr std::size_t kPicturesAhead = 6;

int SpeedOf(int step) { return 1 << step; }

}  // namespace

void PlayerEngine::Run(Session* session) {
  MediaSource& source = *session->media.source;
  VideoDecoder& decoder = *session->media.decoder;
  AudioOutput* audio = session->audio.get();
  const SourceInfo& info = source.info();
  PictureConverter converter;
  std::deque<Packet> video, sound;
  std::deque<DecodedPicture> pictures;
  bool source_end = false, drained = false;
  int64_t drop_before = -1;  // pictures before this (us or bytes) are decoded, not shown
  bool show_one = false;     // a seek's picture is shown although not playing
  bool based = false;
  Clock::time_point base_wall;
  int64_t base_pts = 0;
  bool sound_was = false;
  int speed_seen = 0;
  bool refilling = false;          // decoding ahead until kPicturesAhead wait
  Clock::duration decode_time{};  // one packet's decoding, smoothed
  Packet packet;

  auto picture_before_target = [&](const DecodedPicture& p) {
    if (drop_before < 0) return false;
    return info.by_bytes ? p.position < drop_before : p.pts_us < drop_before;
  };
  // Reads ahead and decodes the next video packet (or drains the decoder at
  // the end); the pictures before a seek's target are dropped.
  auto decode_next = [&] {
    const auto start = Clock::now();
    while (video.size() < kVideoAhead && !source_end) {
      if (!source.Read(&packet)) {
        source_end = true;
      } else if (packet.kind == PacketKind::kVideo) {
        video.push_back(std::move(packet));
      } else if (audio) {
        sound.push_back(std::move(packet));
      }
      packet = Packet{};
    }
    if (!video.empty()) {
      decoder.Decode(video.front(), &pictures);
      video.pop_front();
    } else {
      decoder.Drain(&pictures);
      drained = true;
    }
    while (!pictures.empty() && picture_before_target(pictures.front())) pictures.pop_front();
    decode_time = (3 * decode_time + (Clock::now() - start)) / 4;
  };
  // Hands the device the sound up to `until` (us); drops it when not playing.
  auto pump_sound = [&](int64_t until, bool play) {
    while (!sound.empty() && (sound.front().pts_us <= until || sound.size() > kAudioHeld)) {
      const bool before = drop_before >= 0 && !info.by_bytes && sound.front().pts_us < drop_before;
      if (audio) audio->Take(sound.front(), play && !before);
      sound.pop_front();
    }
  };

  std::unique_lock<std::mutex> lock(lock_);
  while (!session->quit) {
    if (seek_pending_) {
      const int64_t target = seek_target_;
      const bool shows = seek_shows_;
      seek_pending_ = false;
      lock.unlock();
      source.Seek(target);
      decoder.Flush();
      video.clear();
      sound.clear();
      pictures.clear();
      if (audio) audio->Reset();
      source_end = drained = false;
      drop_before = target > 0 ? target : -1;
      lock.lock();
      based = false;
      show_one = shows && state_ != QZ_PLAYER_STATE_PLAYING;
      continue;
    }
    const bool playing = state_ == QZ_PLAYER_STATE_PLAYING;
    const bool sound_on = playing && speed_step_ == 0 && !muted_;
    // Sound stops at once on pause, stop, mute or a speed change; at the end
    // of the file what is queued plays out.
    if (sound_was && !sound_on && !at_end_ && audio) audio->Reset();
    sound_was = sound_on;
    if (speed_step_ != speed_seen) {
      speed_seen = speed_step_;
      based = false;
    }
    if (!playing) based = false;
    if (!playing && steps_ == 0 && !show_one) {
      const uint64_t seen = generation_;
      wake_.wait(lock, [&] { return generation_ != seen || session->quit; });
      continue;
    }

    if (pictures.empty()) {
      if (drained) {
        // The end of the file.
        steps_ = 0;
        show_one = false;
        at_end_ = true;
        drop_before = -1;
        SetStateLocked(QZ_PLAYER_STATE_STOPPED);
        continue;
      }
      lock.unlock();
      while (pictures.empty() && !drained) decode_next();
      lock.lock();
      continue;
    }

    DecodedPicture& picture = pictures.front();
    const int speed = SpeedOf(speed_step_);
    if (playing && steps_ == 0 && !show_one) {
      const auto now = Clock::now();
      if (!based) {
        base_wall = now;
        base_pts = picture.pts_us;
        based = true;
      }
      const auto due = base_wall + std::chrono::microseconds((picture.pts_us - base_pts) / speed);
      // The sound of the coming pictures goes out before the wait.
      lock.unlock();
      pump_sound(picture.pts_us + kSoundLead, sound_on);
      lock.lock();
      if (pictures.size() <= 1) refilling = true;
      if (pictures.size() >= kPicturesAhead || drained) refilling = false;
      if (refilling && now + 2 * decode_time < due) {
        // Time to spare before this picture: the next one is decoded now.
        lock.unlock();
        decode_next();
        lock.lock();
        continue;
      }
      if (now < due) {
        const uint64_t seen = generation_;
        if (wake_.wait_until(lock, due, [&] { return generation_ != seen || session->quit; })) continue;
      } else if (speed >= 4 && now - due > std::chrono::microseconds(kLateSkip) && pictures.size() + video.size() > 1) {
        pictures.pop_front();  // decoded, too late to show
        continue;
      }
    } else {
      lock.unlock();
      pump_sound(picture.pts_us, false);
      lock.lock();
    }

    void* const window = window_;
    drop_before = -1;
    // A single step is taken by the picture shown now, decided before it is
    // shown: a picture already on its way when the step was asked for does
    // not take it.
    if (state_ != QZ_PLAYER_STATE_PLAYING && steps_ > 0) --steps_;
    lock.unlock();
    // The snapshot's picture changes before the sink sees it, so a snapshot
    // taken once a picture is seen is that picture or a later one.
    {
      std::lock_guard<std::mutex> snap(snapshot_lock_);
      av_frame_free(&last_shown_);
      last_shown_ = av_frame_clone(picture.frame);
    }
    platform::display::Picture shown;
    if (window) {
      if (const auto capabilities = platform::display::SinkRegistry::Get().Capabilities(window)) {
        if (converter.ForSink(picture.frame, *capabilities, &shown)) {
          shown.aspect_num = info.sample_aspect_num;
          shown.aspect_den = info.sample_aspect_den;
          platform::display::SinkRegistry::Get().Present(window, shown);
        }
      }
    }
    const int64_t shown_pts = picture.pts_us, shown_position = picture.position;
    pictures.pop_front();
    lock.lock();
    int64_t part = 0, whole = 0;
    if (session->raw_record || info.by_bytes) {
      part = shown_position;
      whole = info.byte_size;
    } else {
      part = shown_pts;
      whole = info.duration_us;
    }
    if (!seek_pending_ && whole > 0 && part >= 0)
      position_ = static_cast<uint32_t>(std::min<int64_t>(100, part * 100 / whole));
    show_one = false;
  }
}

}  // namespace playersdk
