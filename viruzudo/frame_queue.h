// The buffer between the thread that feeds a channel and the channel
// player's thread: up to 500 frames, their bytes in one byte ring, each with
// its identifier word and 64-bit time stamp, and a prediction of the time
// stamp after the last frame so the player can pace itself. No allocation
// per frame; one lock for all members. The ring's memory is mapped for it
// alone: pages whose bytes were all taken go back to the system as the read
// position passes them (in steps of kReleaseStep), so a channel keeps
// resident only about what it holds, however large its ring. The first
// kHomeBytes stay: whenever what the queue holds fits there, a push that
// would leave them first moves the held bytes back to the ring's start (at
// no cost when the queue is empty), so a stream the player keeps up with
// writes over the same resident pages frame after frame instead of taking a
// page fault every few kilobytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace viruzudo {

class FrameQueue {
 public:
  static constexpr int kMaxFrames = 500;
  static constexpr int64_t kInitialDelta = 150000;   // us
  static constexpr int64_t kLargestDelta = 1000000;  // us; larger predictions fall back to the initial delta
  static constexpr std::size_t kReleaseStep = 256 * 1024;
  static constexpr std::size_t kHomeBytes = 512 * 1024;

  FrameQueue() = default;
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Allocates the byte ring (freeing an old one) and empties the queue.
  bool Allocate(std::size_t capacity);
  // Drops the frame when 500 are held, when video only is set and it is no
  // key frame of streams 0..2, or when it is longer than the ring; discards
  // the oldest frames until its bytes fit.
  void Push(const uint8_t* data, int length, uint32_t identifier, uint64_t time_stamp);
  // Takes the oldest frame into `buffer`. False when the queue is empty, or
  // when the frame is longer than `capacity` (it is dropped; length 0).
  bool Pop(uint8_t* buffer, std::size_t capacity, int* length, uint32_t* identifier,
           uint64_t* time_stamp = nullptr, uint64_t* next_time_stamp = nullptr);
  void Clear();
  int Count() const { return count_.load(std::memory_order_relaxed); }
  int64_t SizeHint() const { return size_hint_.load(std::memory_order_relaxed); }
  void SetVideoOnly(bool video_only);
  std::size_t Capacity() const { return capacity_; }
  // Frames are numbered 1, 2, ... as they are taken in (never reset):
  // how many were taken so far, and the number of the frame Pop gave last
  // (0 before the first).
  uint64_t Pushed() const;
  uint64_t LastPoppedNumber() const;

 private:
  struct Descriptor {
    uint32_t identifier = 0;
    int32_t length = 0;
    uint64_t time_stamp = 0;
    uint64_t number = 0;
  };
  void Empty();  // under the lock
  void DiscardOldest();
  void CopyIn(const uint8_t* data, std::size_t length);
  void CopyOut(uint8_t* buffer, std::size_t length);
  void FreeRing();
  // Before a push of `length` bytes: back to the ring's start when the
  // queue is empty, or when the push would leave the home pages and the held
  // bytes (not wrapped) fit there with it.
  void ComeHome(std::size_t length);
  // Gives back the whole pages of [from, to) that lie past the home pages.
  void GiveBack(std::size_t from, std::size_t to);
  // Gives back the pages wholly between the last released place and the
  // read position once they span a release step; `all` gives back (and so
  // zeroes) the whole ring.
  void ReleaseTaken(bool all);

  mutable std::mutex lock_;
  Descriptor descriptors_[kMaxFrames];
  int head_ = 0;
  int tail_ = 0;
  std::atomic<int> count_{0};
  uint8_t* ring_ = nullptr;
  std::size_t mapped_ = 0;    // bytes mapped for the ring (whole pages)
  std::size_t home_ = 0;      // bytes at the start that are never given back one by one
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;  // bytes before this position were given back
  std::size_t read_ = 0;
  std::size_t write_ = 0;
  std::size_t free_ = 0;
  uint64_t last_popped_ = 0;
  int64_t last_delta_ = kInitialDelta;
  std::atomic<int64_t> size_hint_{0};
  bool video_only_ = false;
  uint64_t pushed_ = 0;
  uint64_t last_popped_number_ = 0;
};

}  // namespace viruzudo
