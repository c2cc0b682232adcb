/*
 * Takes microphone blocks from the wave device, codes each one into a single reused frame and
 * hands it to the stored callback. Prepare belongs before Start: without it Deliver finds no
 * callback and drops every block. A filled buffer goes through OnFilled to Deliver and back to the
 * device, until Stop clears capturing_ and the next OnFilled answers through stopped_.
 */
#include "viruzudo/talk_capture.h"

#include <cstring>

namespace viruzudo {
namespace {

constexpr uint8_t kFrameIdentifier[4] = {'0', '3', 'w', 'b'};

}  // namespace

TalkCapture::~TalkCapture() { Stop(); }

bool TalkCapture::capturing() const {
  std::lock_guard<std::mutex> guard(lock_);
  return capturing_;
}

bool TalkCapture::Prepare(QZ_DVR_MEDIA_TALK_CALLBACK callback, void* user) {
  encoder_.Reset();
  if (!frame_) frame_.reset(new uint8_t[kFrameBytes]());
  // Written once per session, since Deliver rewrites only the bytes from offset 4 on.
  std::memcpy(frame_.get(), kFrameIdentifier, sizeof kFrameIdentifier);
  if (!callback) return false;
  callback_ = callback;
  user_ = user;
  return true;
}

bool TalkCapture::Start() {
  if (capturing()) return true;
  device_ = platform::wave::WaveIn::Open({1, kSamplesPerSecond}, [this](platform::wave::WaveBuffer* b) { OnFilled(b); },
                                         kBlockSamples);
  if (!device_) return false;
  if (!buffer_bytes_) buffer_bytes_.reset(new uint8_t[2 * kBlockBytes]());
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    // Both buffers share one allocation: the first covers bytes 0 to 319, the second 320 to 639.
    buffers_[i] = {buffer_bytes_.get() + i * kBlockBytes, kBlockBytes};
    device_->Add(&buffers_[i]);
  }
  {
    // Set before the device starts; otherwise the first filled buffer would be taken for a stop
    // and not added again.
    std::lock_guard<std::mutex> guard(lock_);
    capturing_ = true;
    stopped_ = false;
  }
  device_->Start();
  return true;
}

void TalkCapture::OnFilled(platform::wave::WaveBuffer* buffer) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!capturing_) {
      stopped_ = true;
      stopped_wake_.notify_all();
      return;  // the buffer is not added again
    }
  }
  Deliver(buffer->data, buffer->size);
  device_->Add(buffer);
}

void TalkCapture::Deliver(const uint8_t* pcm, std::size_t bytes) {
  // The copy below reads a fixed 320 bytes, so a block of another size is dropped here.
  if (!callback_ || !user_ || bytes != kBlockBytes) return;
  int16_t samples[kBlockSamples];
  std::memcpy(samples, pcm, sizeof samples);
  uint8_t* frame = frame_.get();
  const int n = encoder_.Encode(samples, kBlockSamples, frame + kFrameHeadBytes);
  if (n <= 0) return;  // the block is dropped
  const int length = FrameLength(n);
  // Block size and total are equal because the frame carries one block, low byte first. With n =
  // 20 the length is 32, so 4 zero bytes follow the block.
  frame[4] = frame[6] = static_cast<uint8_t>(n & 0xFF);
  frame[5] = frame[7] = static_cast<uint8_t>(n >> 8);
  std::memset(frame + kFrameHeadBytes + n, 0, static_cast<std::size_t>(length) - kFrameHeadBytes - n);
  try {
    callback_(user_, reinterpret_cast<const char*>(frame), length,
              static_cast<uint32_t>(time_ & 0xFFFFFFFF), static_cast<uint32_t>(time_ >> 32));
  } catch (...) {
    // The caller's exception stays out of the capture.
  }
  // Dropped blocks return earlier and do not advance the time; a throwing callback does.
  time_ += kBlockMs;
}

void TalkCapture::Stop() {
  {
    // The wait releases this lock, which lets OnFilled enter, see capturing_ cleared and set
    // stopped_.
    std::unique_lock<std::mutex> guard(lock_);
    if (!capturing_) return;
    capturing_ = false;
    // The device thread confirms on its next buffer; a device that stopped
    // delivering is not waited for longer.
    stopped_wake_.wait_for(guard, kStopWait, [this] { return stopped_; });
  }
  // The device goes before buffer_bytes_, because the buffers queued on it point into that memory.
  device_->Reset();
  device_->Close();
  device_.reset();
  buffer_bytes_.reset();
  time_ = 0;
}

}  // namespace viruzudo
