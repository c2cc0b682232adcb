// The object behind a talk handle: the microphone capture (talk_capture.h)
// and the device's talk audio, given in pieces of any size, cut into audio
// chunks whose blocks go to a talk decoder of the audio service that plays
// them. A chunk cut between two inputs is carried to the next one.
//
// Threads: Input runs on the caller's thread (the device library's talk
// thread) and touches only the buffers and the talk decoder, under the
// session's input lock; capture runs on the device thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/talk_capture.h"

namespace viruzudo {

// Where received talk blocks go: a decoder of the audio service.
class TalkDecoder {
 public:
  virtual ~TalkDecoder() = default;
  virtual void Input(const uint8_t* block, int length, int kind, uint64_t time_stamp) = 0;
};
// Opens a talk decoder (kind, mode); null when none could be opened.
using TalkDecoderFactory = std::function<std::unique_ptr<TalkDecoder>(int kind, int mode)>;
TalkDecoderFactory AudioServiceTalkDecoders();

class TalkSession {
 public:
  static constexpr std::size_t kBufferBytes = 0x20000;  // work and carry buffers
  static constexpr int kTalkAudioKind = 5;              // what the audio service is told the blocks are
  static constexpr int kDecoderMode = 1;
  static constexpr int kHighestIndex = 15;
  static constexpr std::size_t kKeptWithoutChunk = 9;

  explicit TalkSession(TalkDecoderFactory decoders = AudioServiceTalkDecoders());
  ~TalkSession();
  TalkSession(const TalkSession&) = delete;
  TalkSession& operator=(const TalkSession&) = delete;

  // 0, or -1 for a NULL callback or buffers that cannot be had; a
  // microphone that cannot be opened leaves the session without capture.
  int32_t Open(const QZ_DVR_MEDIA_TALK_ATTR_S& attr, QZ_DVR_MEDIA_TALK_CALLBACK callback, int decoder_kind,
               void* user);
  // The receiving half alone: the buffers and the talk decoder (0, or -1
  // when the buffers cannot be had).
  int32_t OpenReceiving(int decoder_kind);
  // Plays the (empty) playback buffer once through the default sound output.
  void Play();
  void Close();
  int32_t Input(const uint8_t* data, int length, uint64_t time_stamp);

  std::size_t carried() const;

 private:
  // Hands every complete audio chunk of the work buffer to the decoder; the
  // offset of the first byte not consumed.
  std::size_t Parse(std::size_t end, uint64_t time_stamp);

  const TalkDecoderFactory decoders_;
  TalkCapture capture_;
  mutable std::mutex input_lock_;
  std::unique_ptr<TalkDecoder> decoder_;
  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint8_t[]> carry_;
  std::size_t carried_ = 0;
};

}  // namespace viruzudo
