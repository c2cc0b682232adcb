/*
 * Turns compressed audio blocks into 16-bit samples and passes them to a reader through a byte
 * ring. Decode fills a scratch buffer under decode_lock_ and hands it to Write, which takes lock_
 * for the copy, so Read waits only for copies and not for decoding. Both ends move all of the
 * requested bytes or none, and a decoded block that does not fit is dropped whole.
 */
#include "viruzudo/audio_decode_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "amr/amr.h"
#include "viruzudo/ima_adpcm.h"

namespace viruzudo {

AudioDecodeRing::~AudioDecodeRing() { Release(); }

bool AudioDecodeRing::Allocate(std::size_t a, std::size_t b) {
  std::lock_guard<std::mutex> guard(lock_);
  ring_.clear();
  ring_.shrink_to_fit();
  try {
    ring_.assign(a * b, 0);
  } catch (const std::bad_alloc&) {
    free_ = read_ = write_ = 0;
    return false;
  }
  // free_ tells a full ring from an empty one, since read_ equals write_ in both cases.
  free_ = ring_.size();
  read_ = write_ = 0;
  return true;
}

void AudioDecodeRing::Release() {
  {
    // This lock is released before lock_ is taken. Decode nests them as decode_lock_ then lock_,
    // so nesting them the other way round could deadlock.
    std::lock_guard<std::mutex> decode(decode_lock_);
    if (amr_) AMR_Decode_Exit(&amr_);
    decoded_.clear();
    decoded_.shrink_to_fit();
  }
  std::lock_guard<std::mutex> guard(lock_);
  ring_.clear();
  ring_.shrink_to_fit();
  free_ = read_ = write_ = 0;
}

void AudioDecodeRing::Decode(const uint8_t* block, int length, int kind, uint64_t) {
  if (!block || length <= 0) return;
  std::lock_guard<std::mutex> decode(decode_lock_);
  if (kind == kAmr) {
    if (!amr_ && AMR_Decode_Init(&amr_) != 0) return;
    const int n = AMR_Get_Length(0, block[0]);
    // The block must hold its header byte plus the n bytes that follow it.
    if (length < n + 1) return;
    decoded_.resize(kAmrSamplesPerFrame);
    if (AMR_Decode_Frame(amr_, block, decoded_.data(), 0) == 0)
      Write(reinterpret_cast<const uint8_t*>(decoded_.data()), kAmrSamplesPerFrame * sizeof(int16_t));
  } else if (kind == kAdpcm) {
    if (!enabled_ || length < kAdpcmHeadBytes) return;
    decoded_.resize(AdpcmSamples(length));
    const std::size_t samples = DecodeAdpcmBlock(block, length, decoded_.data());
    Write(reinterpret_cast<const uint8_t*>(decoded_.data()), samples * sizeof(int16_t));
  }
}

bool AudioDecodeRing::Write(const uint8_t* pcm, std::size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // The empty check also protects the modulo below from a zero size.
  if (!pcm || ring_.empty() || free_ < length) return false;
  // With 10 bytes, write_ at 8 and length 5, 2 bytes go to the end, 3 to the start, and write_
  // becomes 3.
  const std::size_t first = std::min(length, ring_.size() - write_);
  std::memcpy(ring_.data() + write_, pcm, first);
  std::memcpy(ring_.data(), pcm + first, length - first);
  write_ = (write_ + length) % ring_.size();
  free_ -= length;
  return true;
}

std::size_t AudioDecodeRing::Read(uint8_t* buffer, std::size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  last_read_ = length;
  if (!buffer || ring_.empty() || ring_.size() - free_ < length) return 0;
  const std::size_t first = std::min(length, ring_.size() - read_);
  std::memcpy(buffer, ring_.data() + read_, first);
  std::memcpy(buffer + first, ring_.data(), length - first);
  read_ = (read_ + length) % ring_.size();
  free_ += length;
  return length;
}

void AudioDecodeRing::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  free_ = ring_.size();
  read_ = write_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0);
}

std::size_t AudioDecodeRing::held() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ring_.size() - free_;
}

std::size_t AudioDecodeRing::capacity() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ring_.size();
}

}  // namespace viruzudo
