/*
 * Joins the two directions of a talk: Open sets up the receive buffers and the decoder, then
 * starts the microphone capture. Received bytes go from Input through work_ into Parse, which
 * passes complete blocks to decoder_ and reports how far it came; what is left waits in carry_ for
 * the next Input. Without a decoder or buffers, as before opening or after Close, Input discards
 * its data and still returns kOk.
 */
#include "viruzudo/talk_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "audioplayer/audio_player.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"
#include "wave/wave_out.h"

namespace viruzudo {
namespace {

// Owns the audio service handle and closes it on destruction. The factory below creates one only
// for a non-null handle, so the methods do not check it.
class AudioServiceTalkDecoder : public TalkDecoder {
 public:
  explicit AudioServiceTalkDecoder(void* handle) : handle_(handle) {}
  ~AudioServiceTalkDecoder() override { QZ_AUDIO_CloseAudioDecoder(handle_); }
  void Input(const uint8_t* block, int length, int kind, uint64_t time_stamp) override {
    // The 64-bit time is passed as two halves, low one first: 0x100000002 becomes 2 and 1.
    QZ_AUDIO_InputAudioBuffer(handle_, block, length, kind, static_cast<uint32_t>(time_stamp & 0xFFFFFFFF),
                              static_cast<uint32_t>(time_stamp >> 32));
  }

 private:
  void* const handle_;
};

constexpr auto kPlayWait = std::chrono::milliseconds(500);

}  // namespace

TalkDecoderFactory AudioServiceTalkDecoders() {
  return [](int kind, int mode) -> std::unique_ptr<TalkDecoder> {
    void* handle = QZ_AUDIO_OpenAudioDecoder(kind, mode);
    if (!handle) return nullptr;
    return std::make_unique<AudioServiceTalkDecoder>(handle);
  };
}

TalkSession::TalkSession(TalkDecoderFactory decoders) : decoders_(std::move(decoders)) {}

TalkSession::~TalkSession() { Close(); }

std::size_t TalkSession::carried() const {
  std::lock_guard<std::mutex> guard(input_lock_);
  return carried_;
}

int32_t TalkSession::Open(const QZ_DVR_MEDIA_TALK_ATTR_S& /*attr: capture is 16-bit whatever it asks*/,
                          QZ_DVR_MEDIA_TALK_CALLBACK callback, int decoder_kind, void* user) {
  if (OpenReceiving(decoder_kind) != kOk) return -1;
  // Prepare precedes Start so that the callback and the frame are in place when the device thread
  // brings its first block.
  if (!capture_.Prepare(callback, user)) return -1;
  capture_.Start();
  return kOk;
}

int32_t TalkSession::OpenReceiving(int decoder_kind) {
  std::lock_guard<std::mutex> guard(input_lock_);
  // The nothrow form turns a failed allocation into the -1 below instead of an exception. Buffers
  // that already exist are reused.
  if (!work_) work_.reset(new (std::nothrow) uint8_t[kBufferBytes]);
  if (!carry_) carry_.reset(new (std::nothrow) uint8_t[kBufferBytes]);
  if (!work_ || !carry_) return -1;
  // Kept whether or not the audio service gave a decoder.
  if (decoders_) decoder_ = decoders_(decoder_kind, kDecoderMode);
  return kOk;
}

// Blocks the calling thread for kPlayWait once the output is open. It takes no lock, so Input can
// go on meanwhile.
void TalkSession::Play() {
  // The playback buffer holds nothing: the output is opened, given no
  // samples, left for a moment and closed.
  auto out = platform::wave::WaveOut::Open({1, TalkCapture::kSamplesPerSecond}, nullptr);
  if (!out) return;
  std::this_thread::sleep_for(kPlayWait);
  out->Close();
}

void TalkSession::Close() {
  // Stopping can wait for the device thread, so it happens before the input lock is taken and does
  // not hold up Input.
  capture_.Stop();
  std::lock_guard<std::mutex> guard(input_lock_);
  decoder_.reset();
  work_.reset();
  carry_.reset();
  carried_ = 0;
}

int32_t TalkSession::Input(const uint8_t* data, int length, uint64_t time_stamp) {
  std::lock_guard<std::mutex> guard(input_lock_);
  if (!decoder_ || !work_ || !carry_) return kOk;
  if (length < 0 || static_cast<std::size_t>(length) >= kBufferBytes || (length > 0 && !data)) return kOk;
  const auto size = static_cast<std::size_t>(length);
  // On overflow the old tail is given up and the new data kept: 100000 carried plus 40000 new
  // exceeds 131072, so the 40000 are parsed alone.
  if (carried_ + size > kBufferBytes) carried_ = 0;
  std::memcpy(work_.get(), carry_.get(), carried_);
  if (size > 0) std::memcpy(work_.get() + carried_, data, size);
  const std::size_t end = carried_ + size;
  // Parse checks for head and blocks but advances by ChunkSize(), so its result may lie past end.
  // Without the limit the unsigned subtraction below would wrap.
  const std::size_t consumed = std::min(Parse(end, time_stamp), end);
  carried_ = end - consumed;
  std::memcpy(carry_.get(), work_.get() + consumed, carried_);
  return kOk;
}

std::size_t TalkSession::Parse(std::size_t end, uint64_t time_stamp) {
  const uint8_t* buf = work_.get();
  const auto last = static_cast<int64_t>(end);
  int64_t pos = 0;
  // The offsets are signed so that a pos beyond last gives a negative difference and ends the
  // loop.
  while (last - pos >= static_cast<int64_t>(kCandidateSize)) {
    int kind = 0;
    const int64_t found = FindChunk(buf, pos, last, kAudioChunk, &kind);
    if (found < 0) {
      // The last 9 bytes stay, as a head may begin in them: 100 bytes without a chunk give pos 91.
      // The max keeps pos from moving back over chunks already delivered.
      pos = std::max<int64_t>(pos, last - static_cast<int64_t>(kKeptWithoutChunk));
      break;
    }
    // With pos on the head, the break for an incomplete chunk makes Input carry that chunk from
    // its first byte.
    pos = found;
    const AudioChunkHead head = ReadAudioHead(buf + pos);
    // Complete when its blocks are here (a one-block chunk written with
    // total 0 needs its block's bytes too).
    const int total = head.total != 0 ? head.total : head.block_size;
    if (pos + static_cast<int64_t>(kAudioHeadSize) + total > last) break;
    // Guards the division. With block size 160 and total 320, two blocks are delivered, at 0 and
    // 160 after the head; a remainder smaller than a block is not.
    if (head.block_size > 0)
      for (int i = 0; i < total / head.block_size; ++i)
        decoder_->Input(buf + pos + kAudioHeadSize + static_cast<std::size_t>(i) * head.block_size, head.block_size,
                        kTalkAudioKind, time_stamp);
    pos += head.ChunkSize();
  }
  return static_cast<std::size_t>(pos);
}

}  // namespace viruzudo
