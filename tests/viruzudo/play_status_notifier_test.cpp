// The play-status notifier: order across handles, failing callbacks, records
// of a closed handle, delivery to windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "viruzudo/play_status_notifier.h"

namespace viruzudo {
namespace {

using Record = PlayStatusNotifier::Record;

// Collects (user, code, value) of every delivery; can hold a delivery until
// released and can throw for one code.
struct Sink {
  // Guards got and the two flags, which the delivering thread and the test share. The tests set
  // hold_code and throw_code before posting a record that reads them.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::tuple<void*, int32_t, int32_t>> got;
  int32_t hold_code = -1;
  bool holding = false;
  bool released = false;
  int32_t throw_code = -1;

  static void Callback(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S* info) {
    auto* tag = static_cast<std::pair<Sink*, void*>*>(user);
    Sink& s = *tag->first;
    std::unique_lock<std::mutex> l(s.lock);
    // Stored before any hold or throw, so WaitFor also counts a delivery that is still held or
    // that failed.
    s.got.emplace_back(tag->second, info->code, info->value);
    s.changed.notify_all();
    if (info->code == s.hold_code) {
      s.holding = true;
      s.changed.notify_all();
      // Waiting gives up the lock, so the test can still look at got and call Release. The
      // released flag stays set, so a later record with the same code would pass straight through.
      s.changed.wait(l, [&] { return s.released; });
    }
    if (info->code == s.throw_code) throw std::runtime_error("caller's code failed");
  }
  // Returns false if fewer than n deliveries came within 20 seconds; more than n also satisfies
  // it, so exact counts are checked after Stop.
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(20), [&] { return got.size() >= n; });
  }
  void WaitHolding() {
    std::unique_lock<std::mutex> l(lock);
    changed.wait(l, [&] { return holding; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(lock);
    released = true;
    changed.notify_all();
  }
};

// The tag is the handle that Forget matches, while user points to the pair the callback unpacks.
// The record keeps only that pointer, so the pair has to outlive the delivery.
Record Make(std::pair<Sink*, void*>* user, int32_t code, int32_t value = 0) {
  Record r;
  r.tag = user->second;
  r.callback = &Sink::Callback;
  r.user = user;
  r.code = code;
  r.value = value;
  return r;
}

TEST(PlayStatusNotifier, DeliversInPostingOrderAcrossHandles) {
  PlayStatusNotifier n;
  n.Start();
  Sink sink;
  int a_tag = 0, b_tag = 0;
  std::pair<Sink*, void*> a{&sink, &a_tag}, b{&sink, &b_tag};
  // Every third record, starting with 0, goes to b and the others to a. The value carries the
  // posting index, so a swap between handles shows up as well as one within a handle.
  for (int i = 0; i < 200; ++i) n.Post(Make(i % 3 ? &a : &b, 0x20000002, i));
  ASSERT_TRUE(sink.WaitFor(200));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(std::get<0>(sink.got[static_cast<std::size_t>(i)]), i % 3 ? &a_tag : &b_tag);
    EXPECT_EQ(std::get<2>(sink.got[static_cast<std::size_t>(i)]), i);
  }
  n.Stop();
  EXPECT_EQ(sink.got.size(), 200u) << "each record once";
}

TEST(PlayStatusNotifier, AThrowingCallbackDoesNotStopDelivery) {
  PlayStatusNotifier n;
  n.Start();
  Sink sink;
  sink.throw_code = 0x20000003;
  int tag = 0;
  std::pair<Sink*, void*> a{&sink, &tag};
  n.Post(Make(&a, 0x20000003));
  // Arrives as the second entry only if the notifier's thread outlives the exception from the
  // record before it.
  n.Post(Make(&a, 0x20000001));
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(std::get<1>(sink.got[1]), 0x20000001);
}

TEST(PlayStatusNotifier, ForgettingAHandleDropsItsRecordsAndWaitsForItsDelivery) {
  PlayStatusNotifier n;
  n.Start();
  Sink sink;
  sink.hold_code = 1;
  int a_tag = 0, b_tag = 0;
  std::pair<Sink*, void*> a{&sink, &a_tag}, b{&sink, &b_tag};
  // Once this one is held, the next three stay queued behind it: 2 and 4 for a, 3 for b.
  n.Post(Make(&a, 1));  // held in delivery
  sink.WaitHolding();
  n.Post(Make(&a, 2));
  n.Post(Make(&b, 3));
  n.Post(Make(&a, 4));
  std::atomic<bool> forgotten{false};
  // Forget needs its own thread, because it blocks until the held delivery ends and the test must
  // go on to release it.
  std::thread closer([&] {
    n.Forget(&a_tag);
    forgotten = true;
  });
  // The closer drops a's pending records at once, then waits while a record
  // of its handle is being delivered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Pending falls from 3 to 1 when a's two queued records go; the record in delivery is not
  // counted.
  while (n.Pending() != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(n.Pending(), 1u) << "only b's record is left";
  // Gives a Forget that wrongly does not wait time to return and set the flag before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(forgotten);
  // Has to come before the join: the closer is waiting for this delivery, so joining first would
  // never end.
  sink.Release();
  closer.join();
  EXPECT_TRUE(forgotten);
  ASSERT_TRUE(sink.WaitFor(2));
  n.Stop();
  ASSERT_EQ(sink.got.size(), 2u);
  // The deliveries were codes 1 and 3, so neither 2 nor 4 reached the callback after the handle
  // was forgotten.
  EXPECT_EQ(std::get<1>(sink.got[1]), 3);
  // Forgetting a handle with nothing pending returns at once.
  n.Forget(&b_tag);
}

// Serves as its own tag and user data, so the callback can forget the very handle it is being
// called for.
struct SelfForget {
  PlayStatusNotifier* n;
  std::atomic<int> calls{0};
  static void Callback(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S*) {
    auto* s = static_cast<SelfForget*>(user);
    s->n->Forget(s);  // from the notifier's own thread: must not wait on itself
    ++s->calls;
  }
};

TEST(PlayStatusNotifier, ForgettingFromItsOwnDeliveryDoesNotWait) {
  PlayStatusNotifier n;
  n.Start();
  SelfForget s{&n};
  Record r;
  r.tag = &s;
  r.callback = &SelfForget::Callback;
  r.user = &s;
  n.Post(r);
  n.Post(r);  // may or may not be dropped by the first delivery
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.calls == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  n.Stop();
  // One call if the second record was already queued when the first delivery forgot the handle,
  // two if it was posted afterwards.
  EXPECT_GE(s.calls.load(), 1);
}

// Global because the sender is a plain function with no user pointer through which to reach a
// local collector.
std::vector<std::tuple<void*, uint32_t, int32_t, int32_t>> g_window_records;
std::mutex g_window_lock;
void WindowSender(QZ_MEDIA_WINDOW w, uint32_t message, int32_t code, int32_t value) {
  std::lock_guard<std::mutex> l(g_window_lock);
  g_window_records.emplace_back(w, message, code, value);
}

TEST(PlayStatusNotifier, WindowsEmptyRecordsAndLatePosts) {
  PlayStatusNotifier n;
  Record early;
  early.code = 9;
  n.Post(early);
  EXPECT_EQ(n.Pending(), 0u) << "dropped while no thread runs";
  n.Start();
  n.SetWindowSender(&WindowSender);
  Sink sink;
  int tag = 0;
  std::pair<Sink*, void*> a{&sink, &tag};
  Record to_window;
  // Only a recognisable value: the sender above stores the handle and never uses it as a window.
  to_window.window = reinterpret_cast<QZ_MEDIA_WINDOW>(0x99);
  to_window.message = 0x400;
  to_window.code = 0x20000002;
  to_window.value = 4096;
  n.Post(Record{});  // no window, no callback: taken and nothing happens
  n.Post(to_window);
  sink.hold_code = 1;
  n.Post(Make(&a, 1));
  sink.WaitHolding();
  n.Post(Make(&a, 2));  // posted during a delivery: delivered after it
  sink.Release();
  // Counts callback deliveries only. The window record was posted before both, so posting order
  // puts it ahead of them.
  ASSERT_TRUE(sink.WaitFor(2));
  n.Stop();
  EXPECT_EQ(n.Pending(), 0u);
  std::lock_guard<std::mutex> l(g_window_lock);
  ASSERT_EQ(g_window_records.size(), 1u);
  EXPECT_EQ(g_window_records[0], std::make_tuple(reinterpret_cast<void*>(0x99), 0x400u, 0x20000002, 4096));
  // A stopped notifier treats a post like one that was never started: the record is dropped
  // instead of queued.
  n.Post(early);
  EXPECT_EQ(n.Pending(), 0u) << "dropped after the stop";
}

}  // namespace
}  // namespace viruzudo
