/*
 * Keeps the queue's frames in two parallel rings: fixed descriptor slots and one anonymous memory
 * mapping for the bytes. A push checks the frame, discards old ones until it fits, may move the
 * held bytes back to the start, and then copies in; a pop copies out and gives consumed pages back
 * to the system. Public methods that change state take the lock, and the private helpers rely on
 * it being held. The frame count and size hint are atomics because they are also read without the
 * lock, as plain numbers that publish no other data.
 */
#include "viruzudo/frame_queue.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

// An exact match on three words, so in video-only mode every other chunk, sound included, is
// refused.
bool IsKeyVideoOfFirstStreams(uint32_t id) {
  return id == IdentifierWord("00dc") || id == IdentifierWord("10dc") || id == IdentifierWord("20dc");
}

std::size_t PageSize() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

FrameQueue::~FrameQueue() { FreeRing(); }

// Leaves the read and write positions and the descriptors alone, so Allocate has to call Empty
// afterwards, even when mapping fails.
void FrameQueue::FreeRing() {
  if (ring_) munmap(ring_, mapped_);
  ring_ = nullptr;
  mapped_ = capacity_ = home_ = 0;
}

bool FrameQueue::Allocate(std::size_t capacity) {
  std::lock_guard<std::mutex> guard(lock_);
  FreeRing();
  if (capacity > 0) {
    // Mapped pages read as zeros until written, and again once given back.
    const std::size_t page = PageSize();
    const std::size_t mapped = (capacity + page - 1) / page * page;
    void* ring = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ring != MAP_FAILED) {
      ring_ = static_cast<uint8_t*>(ring);
      mapped_ = mapped;
      capacity_ = capacity;
      // Rounded down to whole pages, since memory is given back by the page, and never larger than
      // the mapping.
      home_ = std::min(kHomeBytes / page * page, mapped);
    }
  }
  Empty();
  return ring_ != nullptr;
}

void FrameQueue::ReleaseTaken(bool all) {
  if (!ring_) return;
  // Expects Empty to have run first: the start of the ring is then the read position, which
  // matches the zero set here.
  if (all) {
    madvise(ring_, mapped_, MADV_DONTNEED);
    released_ = 0;
    return;
  }
  // Only free bytes go back: those taken since the last release and not
  // written again since (the free bytes end at the read position).
  const std::size_t taken = (read_ + capacity_ - released_) % capacity_;
  // After the writer has wrapped, part of the taken range may hold new frames; the cap by the free
  // bytes keeps those from being zeroed.
  const std::size_t length = std::min(taken, free_);
  if (length < kReleaseStep) return;
  const std::size_t start = (read_ + capacity_ - length) % capacity_;
  if (start < read_) {
    GiveBack(start, read_);
  } else {  // round the end of the ring
    GiveBack(start, mapped_);
    GiveBack(0, read_);
  }
  released_ = read_ / PageSize() * PageSize();  // the page under the read position may still hold bytes
}

void FrameQueue::GiveBack(std::size_t from, std::size_t to) {
  const std::size_t page = PageSize();
  // Rounds inwards, because a page shared with neighbouring bytes may still hold queued data. With
  // 4096-byte pages, 600000 to 900000 becomes 602112 to 897024.
  from = std::max((from + page - 1) / page * page, home_);
  to = to / page * page;
  if (to > from) madvise(ring_ + from, to - from, MADV_DONTNEED);
}

// Push must have made room already. For example, with 20000 bytes held from 480000 to 500000, a
// push of 30000 would pass 524288, so the held bytes move to 0 and writing goes on at 20000.
void FrameQueue::ComeHome(std::size_t length) {
  const std::size_t held = capacity_ - free_;
  const std::size_t was_written_to = write_;
  if (held == 0) {
    if (write_ == 0) return;
  } else {
    // Only bytes in one piece move, and only when the push would leave the
    // home pages and everything then fits there.
    if (read_ >= write_ || write_ + length <= home_ || held + length > home_) return;
    std::memmove(ring_, ring_ + read_, held);
  }
  read_ = 0;
  write_ = held;
  // Pages past home that were written since they were last given back hold
  // no queued bytes any more.
  if (was_written_to > home_) GiveBack(home_, was_written_to + PageSize() - 1);
  released_ = 0;
}

void FrameQueue::Empty() {
  free_ = capacity_;
  read_ = write_ = 0;
  released_ = 0;
  head_ = tail_ = 0;
  count_.store(0, std::memory_order_relaxed);
  size_hint_.store(0, std::memory_order_relaxed);
}

// Needs at least one held frame. The free count grows before the release, which uses it as its
// limit.
void FrameQueue::DiscardOldest() {
  const std::size_t length = static_cast<std::size_t>(descriptors_[head_].length);
  read_ = (read_ + length) % capacity_;
  free_ += length;
  ReleaseTaken(false);
  head_ = (head_ + 1) % kMaxFrames;
  count_.fetch_sub(1, std::memory_order_relaxed);
}

// Needs enough free bytes. With a capacity of 1000 and the write position at 900, 250 bytes split
// into 100 at the end and 150 at the start.
void FrameQueue::CopyIn(const uint8_t* data, std::size_t length) {
  const std::size_t first = std::min(length, capacity_ - write_);
  std::memcpy(ring_ + write_, data, first);
  std::memcpy(ring_, data + first, length - first);
  write_ = (write_ + length) % capacity_;
  free_ -= length;
}

// A null buffer skips the bytes but still frees them, which is how Pop drops a frame that does not
// fit.
void FrameQueue::CopyOut(uint8_t* buffer, std::size_t length) {
  const std::size_t first = std::min(length, capacity_ - read_);
  if (buffer) {
    std::memcpy(buffer, ring_ + read_, first);
    std::memcpy(buffer + first, ring_, length - first);
  }
  read_ = (read_ + length) % capacity_;
  free_ += length;
  ReleaseTaken(false);
}

void FrameQueue::Push(const uint8_t* data, int length, uint32_t identifier, uint64_t time_stamp) {
  std::lock_guard<std::mutex> guard(lock_);
  // Checked before any discarding, so a full descriptor ring loses the new frame, while a shortage
  // of bytes loses the oldest ones.
  if (count_.load(std::memory_order_relaxed) >= kMaxFrames) return;
  if (video_only_ && !IsKeyVideoOfFirstStreams(identifier)) return;
  if (!ring_ || capacity_ == 0 || length < 0 || (length > 0 && !data) || static_cast<std::size_t>(length) > capacity_) return;
  const auto size = static_cast<std::size_t>(length);
  while (free_ < size && count_.load(std::memory_order_relaxed) > 0) DiscardOldest();
  ComeHome(size);
  Descriptor& d = descriptors_[tail_];
  d.identifier = identifier;
  d.time_stamp = time_stamp;
  d.length = length;
  d.number = ++pushed_;
  CopyIn(data, size);
  tail_ = (tail_ + 1) % kMaxFrames;
  count_.fetch_add(1, std::memory_order_relaxed);
  size_hint_.fetch_add(length, std::memory_order_relaxed);
}

bool FrameQueue::Pop(uint8_t* buffer, std::size_t capacity, int* length, uint32_t* identifier,
                     uint64_t* time_stamp, uint64_t* next_time_stamp) {
  std::lock_guard<std::mutex> guard(lock_);
  // An empty queue leaves both time stamps of the caller unwritten.
  if (count_.load(std::memory_order_relaxed) == 0) {
    if (length) *length = 0;
    if (identifier) *identifier = 0;
    return false;
  }
  const Descriptor d = descriptors_[head_];
  last_popped_number_ = d.number;
  if (identifier) *identifier = d.identifier;
  if (time_stamp) {
    *time_stamp = d.time_stamp;
    // The spacing is learned only when the caller asks for the time stamp.
    last_delta_ = static_cast<int64_t>(d.time_stamp - last_popped_);
    last_popped_ = d.time_stamp;
  }
  const auto size = static_cast<std::size_t>(d.length);
  const bool fits = buffer != nullptr && size <= capacity;
  CopyOut(fits ? buffer : nullptr, size);
  if (length) *length = fits ? d.length : 0;
  head_ = (head_ + 1) % kMaxFrames;
  const int left = count_.fetch_sub(1, std::memory_order_relaxed) - 1;
  if (next_time_stamp) {
    if (left > 0) {
      *next_time_stamp = descriptors_[head_].time_stamp;
    } else {
      // Stamps 40000 then 80000 predict 120000. A jump from 80000 to 5000000 exceeds the limit, so
      // the prediction is 5150000.
      if (last_delta_ < 0 || last_delta_ > kLargestDelta) last_delta_ = kInitialDelta;
      *next_time_stamp = last_popped_ + static_cast<uint64_t>(last_delta_);
    }
  }
  size_hint_.store(left > 0 ? descriptors_[head_].length : 0, std::memory_order_relaxed);
  return fits;
}

void FrameQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  Empty();
  ReleaseTaken(true);  // the ring's bytes read as zeros again
}

uint64_t FrameQueue::Pushed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pushed_;
}

// Discarded frames do not change this number, so a gap between two pops tells how many were lost.
uint64_t FrameQueue::LastPoppedNumber() const {
  std::lock_guard<std::mutex> guard(lock_);
  return last_popped_number_;
}

void FrameQueue::SetVideoOnly(bool video_only) {
  std::lock_guard<std::mutex> guard(lock_);
  // Frames queued earlier may not be key frames, so they go; switching the mode off keeps what is
  // held.
  if (video_only) {
    Empty();
    ReleaseTaken(true);
  }
  video_only_ = video_only;
}

}  // namespace viruzudo
