// Delivers the file players' play-status records to windows and callbacks on
// one thread of its own, in posting order for all file handles together, so
// the players' timer and reader threads never wait for the caller's code.
// Records carry the handle that posted them: closing a handle drops its
// pending records and waits for one of them that is being delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "viruzudo/include/xj_viruzudo.h"

namespace viruzudo {

class PlayStatusNotifier {
 public:
  struct Record {
    const void* tag = nullptr;  // the handle that posted it
    QZ_MEDIA_WINDOW window = nullptr;
    uint32_t message = 0;
    QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback = nullptr;
    void* user = nullptr;
    int32_t code = 0;
    int32_t value = 0;
  };
  // Hands a record to a window: (window, message, code, value).
  using WindowSender = void (*)(QZ_MEDIA_WINDOW window, uint32_t message, int32_t code, int32_t value);

  PlayStatusNotifier() = default;
  ~PlayStatusNotifier();
  PlayStatusNotifier(const PlayStatusNotifier&) = delete;
  PlayStatusNotifier& operator=(const PlayStatusNotifier&) = delete;

  void Start();
  // Ends the thread after the record being delivered; pending records are dropped.
  void Stop();

  // Queues a record; dropped when the thread is not running.
  void Post(const Record& record);
  // Drops the pending records of `tag` and waits until none of its records is
  // being delivered (except when called from a delivery itself).
  void Forget(const void* tag);
  // Windows get records only through a sender; without one they are skipped.
  void SetWindowSender(WindowSender sender);
  std::size_t Pending() const;

 private:
  void Run();
  static void Deliver(const Record& record, WindowSender sender);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable delivered_;
  std::deque<Record> queue_;
  std::thread thread_;
  bool stop_ = false;
  bool running_ = false;
  const void* in_flight_ = nullptr;
  bool delivering_ = false;
  WindowSender window_sender_ = nullptr;
};

}  // namespace viruzudo
