// A video sink that records what it is shown, for tests: the number of
// pictures (and of those handed again unchanged), a copy of the last few (pixels and planes, rows tight), and an
// optional observer called with every picture as it is presented.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "display/video_sink.h"

namespace platform::display {

struct RecordedPicture {
  PixelFormat format = PixelFormat::kBgr24BottomUp;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows as presented, each row tight
  std::vector<uint8_t> planes;  // Y, U, V one after the other, rows tight
};

class MemorySink : public VideoSink {
 public:
  explicit MemorySink(unsigned capabilities = kTakesYuy2, std::size_t keep = 2)
      : capabilities_(capabilities), keep_(keep) {}

  unsigned Capabilities() const override { return capabilities_; }
  void Present(const Picture& picture) override;
  void Clear() override;

  // Called on the presenting thread with each picture, before it is recorded.
  void SetObserver(std::function<void(const Picture&)> observer);
  int count() const;
  // Of count(), the pictures handed again unchanged (Picture::repeated).
  int repeats() const;
  // Waits until at least `n` pictures came; false on time-out.
  bool WaitFor(int n, std::chrono::milliseconds limit);
  // The last pictures, oldest first (at most `keep`).
  std::deque<RecordedPicture> Recent() const;

  // The tight I420 planes of a picture.
  static std::vector<uint8_t> TightPlanes(const Picture& picture);

 private:
  const unsigned capabilities_;
  const std::size_t keep_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::function<void(const Picture&)> observer_;
  std::deque<RecordedPicture> recent_;
  int count_ = 0;
  int repeats_ = 0;
};

}  // namespace platform::display
