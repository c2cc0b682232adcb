#include "playersdk/player_engine.h"

#include <algorithm>
#include <cmath>

#include "display/sink_registry.h"
#include "playersdk/audio_output.h"
#include "playersdk/bmp_snapshot.h"
#include "playersdk/engine_session.h"
#include "playersdk/open_media.h"
#include "playersdk/video_decoder.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace playersdk {

PlayerEngine::PlayerEngine() = default;

PlayerEngine::~PlayerEngine() {
  Shutdown();
  av_frame_free(&last_shown_);
}

int32_t PlayerEngine::Start() { return notifier_.Start() ? QZ_PLAYER_OK : QZ_PLAYER_E_RESOURCES; }

int32_t PlayerEngine::Shutdown() {
  if (notifier_.OnNotifierThread()) return QZ_PLAYER_E_REFUSED;
  {
    std::lock_guard<std::mutex> file(file_lock_);
    CloseFileLocked();
    std::lock_guard<std::mutex> guard(lock_);
    shut_down_ = true;
  }
  std::lock_guard<std::mutex> stop(stop_lock_);
  notifier_.Stop();
  return QZ_PLAYER_OK;
}

void PlayerEngine::SetStateLocked(uint32_t state) {
  if (state == state_) return;
  state_ = state;
  notifier_.Post(state);
}

void PlayerEngine::Wake() {
  ++generation_;
  wake_.notify_all();
}

int32_t PlayerEngine::CheckOpen() const {
  if (shut_down_) return QZ_PLAYER_E_BAD_HANDLE;
  if (!session_) return QZ_PLAYER_E_NO_FILE;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetStateCallback(QZ_PLAYER_STATE_CALLBACK callback, void* user) {
  notifier_.SetCallback(callback, user);
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::GetVolume(uint32_t* left, uint32_t* right) {
  if (!left || !right) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  *left = volume_[0];
  *right = volume_[1];
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetVolume(uint32_t left, uint32_t right) {
  if (left > 0xFFFF || right > 0xFFFF) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  volume_[0] = static_cast<uint16_t>(left);
  volume_[1] = static_cast<uint16_t>(right);
  if (session_ && session_->audio) session_->audio->SetVolume(volume_[0], volume_[1]);
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetMute(int mute) {
  if (mute != 0 && mute != 1) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  muted_ = mute == 1;
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::GetMediaAttr(PLAYER_MEDIA_ATTR* attr) {
  if (!attr) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  *attr = media_;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetMediaAttr(const PLAYER_MEDIA_ATTR* attr) {
  if (!attr) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  media_ = *attr;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetWindow(void* window) {
  if (!platform::display::SinkRegistry::Get().Capabilities(window)) return QZ_PLAYER_E_NO_WINDOW;
  std::lock_guard<std::mutex> guard(lock_);
  window_ = window;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::OpenFile(const char* path) {
  if (!path) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> file(file_lock_);
  bool raw = false;
  int fps = 25;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shut_down_) return QZ_PLAYER_E_BAD_HANDLE;
    if (session_) return QZ_PLAYER_E_REFUSED;
    raw = media_.words[0] == QZ_PLAYER_MEDIA_RAW_H264;
    fps = media_.words[4] >= 1 && media_.words[4] <= 120 ? static_cast<int>(media_.words[4]) : 25;
  }
  auto session = std::make_unique<Session>();
  const int32_t status = OpenMedia(path, raw, fps, &session->media);
  if (status != QZ_PLAYER_OK) return status;
  session->raw_record = raw;
  session->by_bytes = session->media.source->info().by_bytes;
  const SourceInfo& info = session->media.source->info();
  if (info.audio.present()) {
    session->audio = std::make_unique<AudioOutput>();
    if (!session->audio->Open(info.audio)) session->audio.reset();
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (shut_down_) return QZ_PLAYER_E_BAD_HANDLE;
  if (session_) return QZ_PLAYER_E_REFUSED;
  if (session->audio) session->audio->SetVolume(volume_[0], volume_[1]);
  session_ = std::move(session);
  speed_step_ = 0;
  steps_ = 0;
  seek_pending_ = false;
  at_end_ = false;
  position_ = 0;
  try {
    thread_ = std::thread([this, s = session_.get()] { Run(s); });
  } catch (const std::system_error&) {
    session_.reset();
    return QZ_PLAYER_E_RESOURCES;
  }
  {
    std::lock_guard<std::mutex> snap(snapshot_lock_);
    av_frame_free(&last_shown_);
  }
  SetStateLocked(QZ_PLAYER_STATE_OPENED);
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::GetFileAttr(PLAYER_FILE_ATTR* attr) {
  if (!attr) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  *attr = PLAYER_FILE_ATTR{};
  const SourceInfo& info = session_->media.source->info();
  if (session_->raw_record) {
    attr->seconds = static_cast<uint32_t>(std::min<int64_t>(info.byte_size, 0x7FFFFFFF));
  } else {
    const int64_t seconds = (info.duration_us + 500000) / 1000000;
    attr->hours = static_cast<uint32_t>(seconds / 3600);
    attr->minutes = static_cast<uint32_t>(seconds / 60 % 60);
    attr->seconds = static_cast<uint32_t>(seconds % 60);
  }
  attr->seekable = info.seekable ? 1 : 0;
  return QZ_PLAYER_OK;
}

void PlayerEngine::ClearWindow() {
  void* window;
  {
    std::lock_guard<std::mutex> guard(lock_);
    window = window_;
  }
  if (window) platform::display::SinkRegistry::Get().Clear(window);
}

int32_t PlayerEngine::CloseFile() {
  std::lock_guard<std::mutex> file(file_lock_);
  return CloseFileLocked();
}

int32_t PlayerEngine::CloseFileLocked() {
  std::unique_ptr<Session> session;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (const int32_t s = CheckOpen()) return s;
    session_->quit = true;
    Wake();
  }
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> guard(lock_);
    session = std::move(session_);
    SetStateLocked(QZ_PLAYER_STATE_NONE);
  }
  session.reset();  // outside the lock: closing the sound waits for the device
  ClearWindow();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (const int32_t s = CheckOpen()) return s;
    seek_pending_ = true;
    seek_shows_ = false;
    seek_target_ = 0;
    steps_ = 0;
    at_end_ = false;
    position_ = 0;
    SetStateLocked(QZ_PLAYER_STATE_STOPPED);
    Wake();
  }
  ClearWindow();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::Pause() {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (state_ == QZ_PLAYER_STATE_STOPPED) return QZ_PLAYER_E_REFUSED;
  steps_ = 0;
  SetStateLocked(QZ_PLAYER_STATE_PAUSED);
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::Play() {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (at_end_) {
    // At the end: from the beginning again.
    seek_pending_ = true;
    seek_shows_ = false;
    seek_target_ = 0;
    at_end_ = false;
    position_ = 0;
  }
  steps_ = 0;
  SetStateLocked(QZ_PLAYER_STATE_PLAYING);
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::Fast() {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (speed_step_ >= kFastestStep) return QZ_PLAYER_E_REFUSED;
  ++speed_step_;
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::Slow() {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (speed_step_ <= 0) return QZ_PLAYER_E_REFUSED;
  --speed_step_;
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::OneByOne() {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (state_ == QZ_PLAYER_STATE_STOPPED) return QZ_PLAYER_E_REFUSED;
  if (state_ != QZ_PLAYER_STATE_SINGLE_FRAME) steps_ = 0;
  ++steps_;
  SetStateLocked(QZ_PLAYER_STATE_SINGLE_FRAME);
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::GetPlayPos(uint32_t* position) {
  if (!position) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  *position = position_;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SetPlayPos(uint32_t position) {
  std::lock_guard<std::mutex> guard(lock_);
  if (const int32_t s = CheckOpen()) return s;
  if (position > 100) return QZ_PLAYER_E_BAD_ARGUMENT;
  const SourceInfo& info = session_->media.source->info();
  if (!info.seekable) return QZ_PLAYER_E_NOT_SEEKABLE;
  const int64_t whole = info.by_bytes ? info.byte_size : info.duration_us;
  seek_pending_ = true;
  seek_shows_ = true;
  seek_target_ = whole / 100 * position + whole % 100 * position / 100;
  at_end_ = false;
  position_ = position;
  Wake();
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::GetState(uint32_t* state) {
  if (!state) return QZ_PLAYER_E_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  if (shut_down_) return QZ_PLAYER_E_BAD_HANDLE;
  *state = state_;
  return QZ_PLAYER_OK;
}

int32_t PlayerEngine::SnapBmp(unsigned char* buffer, uint32_t* size) {
  if (!buffer || !size) return QZ_PLAYER_E_BAD_ARGUMENT;
  AVFrame* frame = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (const int32_t s = CheckOpen()) return s;
  }
  {
    std::lock_guard<std::mutex> snap(snapshot_lock_);
    if (last_shown_) frame = av_frame_clone(last_shown_);
  }
  if (!frame) return QZ_PLAYER_E_NO_PICTURE;
  const int32_t status = WriteBmp(frame, buffer, size);
  av_frame_free(&frame);
  return status;
}

}  // namespace playersdk
