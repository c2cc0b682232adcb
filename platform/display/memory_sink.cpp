/*
 * Records presented pictures so that other threads can count, read or wait for them. Present runs
 * the observer, copies the picture, then stores the copy and raises the counters, which wakes
 * WaitFor. One mutex guards the observer, counters and copies, but is not held while the observer
 * runs or pixels are copied.
 */
#include "display/memory_sink.h"

#include <cstring>

namespace platform::display {

std::vector<uint8_t> MemorySink::TightPlanes(const Picture& p) {
  std::vector<uint8_t> out;
  if (!p.y || !p.u || !p.v) return out;
  // Chroma sizes round up, so odd edges keep their samples: a 5x3 picture has 3x2 chroma planes,
  // 15 + 2 * 6 = 27 bytes in all.
  const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
  out.reserve(static_cast<std::size_t>(p.width) * p.height + 2u * cw * ch);
  auto add = [&out](const uint8_t* plane, int stride, int w, int h) {
    for (int row = 0; row < h; ++row) {
      const uint8_t* r = plane + static_cast<std::ptrdiff_t>(row) * stride;
      out.insert(out.end(), r, r + w);
    }
  };
  add(p.y, p.y_stride, p.width, p.height);
  add(p.u, p.uv_stride, cw, ch);
  add(p.v, p.uv_stride, cw, ch);
  return out;
}

void MemorySink::Present(const Picture& picture) {
  std::function<void(const Picture&)> observer;
  {
    // The observer is called on a copy, unlocked: the mutex is not recursive, so an observer that
    // calls count() or SetObserver() would otherwise deadlock.
    std::lock_guard<std::mutex> lock(lock_);
    observer = observer_;
  }
  if (observer) observer(picture);
  RecordedPicture r;
  if (keep_ > 0) {
    r.format = picture.format;
    r.width = picture.width;
    r.height = picture.height;
    const std::size_t row = RowBytes(picture.format, picture.width);
    r.pixels.resize(row * static_cast<std::size_t>(picture.height));
    for (int i = 0; i < picture.height && picture.pixels; ++i)
      std::memcpy(r.pixels.data() + row * static_cast<std::size_t>(i), picture.pixels + picture.stride * i, row);
    r.planes = TightPlanes(picture);
  }
  std::lock_guard<std::mutex> lock(lock_);
  ++count_;
  if (picture.repeated) ++repeats_;
  if (keep_ > 0) {
    recent_.push_back(std::move(r));
    while (recent_.size() > keep_) recent_.pop_front();
  }
  changed_.notify_all();
}

void MemorySink::Clear() {}

void MemorySink::SetObserver(std::function<void(const Picture&)> observer) {
  std::lock_guard<std::mutex> lock(lock_);
  observer_ = std::move(observer);
}

int MemorySink::count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return count_;
}

int MemorySink::repeats() const {
  std::lock_guard<std::mutex> lock(lock_);
  return repeats_;
}

bool MemorySink::WaitFor(int n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(lock_);
  // The count is not reset, so `n` is a total: after 3 pictures, waiting for 2 more takes n = 5.
  return changed_.wait_for(lock, limit, [&] { return count_ >= n; });
}

std::deque<RecordedPicture> MemorySink::Recent() const {
  std::lock_guard<std::mutex> lock(lock_);
  return recent_;
}

}  // namespace platform::display
