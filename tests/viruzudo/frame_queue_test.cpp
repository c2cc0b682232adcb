// The frame queue: limits, eviction, wrapping, time-stamp prediction, and a
// producer and a consumer on two threads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <condition_variable>
#include <numeric>
#include <thread>
#include <vector>

#include "viruzudo/frame_queue.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

std::vector<uint8_t> Bytes(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

struct Popped {
  bool ok;
  std::vector<uint8_t> bytes;
  uint32_t id;
  uint64_t ts, next;
};

Popped PopOne(FrameQueue& q, std::size_t capacity = 4096) {
  std::vector<uint8_t> buf(capacity);
  int len = -1;
  Popped p{};
  p.ok = q.Pop(buf.data(), capacity, &len, &p.id, &p.ts, &p.next);
  p.bytes.assign(buf.begin(), buf.begin() + std::max(len, 0));
  return p;
}

TEST(FrameQueue, HoldsAtMost500FramesInOrder) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(4194304));
  for (int i = 0; i < 501; ++i) q.Push(Bytes(100, static_cast<uint8_t>(i)).data(), 100, 1, static_cast<uint64_t>(i));
  EXPECT_EQ(q.Count(), 500);
  EXPECT_EQ(q.SizeHint(), 500 * 100);
  for (int i = 0; i < 500; ++i) {
    const Popped p = PopOne(q);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ts, static_cast<uint64_t>(i));
    EXPECT_EQ(p.bytes, Bytes(100, static_cast<uint8_t>(i)));
  }
  EXPECT_EQ(q.Count(), 0);
  const Popped empty = PopOne(q);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.id, 0u);
}

TEST(FrameQueue, FullRingDiscardsTheOldestAndWrapsIntact) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(1000));
  for (int i = 0; i < 3; ++i) q.Push(Bytes(300, static_cast<uint8_t>(i)).data(), 300, 1, static_cast<uint64_t>(i));
  EXPECT_EQ(q.Count(), 3);
  // 400 more bytes with 100 free: frame 0 goes, frame 3 wraps round the end.
  q.Push(Bytes(400, 3).data(), 400, 1, 3);
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(PopOne(q).bytes, Bytes(300, 1));
  EXPECT_EQ(PopOne(q).bytes, Bytes(300, 2));
  const Popped wrapped = PopOne(q);
  EXPECT_EQ(wrapped.ts, 3u);
  EXPECT_EQ(wrapped.bytes, Bytes(400, 3));
  // 700 bytes with 600 free: the frame held goes although it is the only one.
  q.Push(Bytes(400, 5).data(), 400, 1, 5);
  q.Push(Bytes(700, 4).data(), 700, 1, 4);
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(PopOne(q).bytes, Bytes(700, 4));
  // Longer than the ring: dropped.
  q.Push(Bytes(1001, 9).data(), 1001, 1, 9);
  EXPECT_EQ(q.Count(), 0);
  // Exactly the ring: kept.
  q.Push(Bytes(1000, 9).data(), 1000, 1, 9);
  EXPECT_EQ(PopOne(q).bytes, Bytes(1000, 9));
}

// The ring gives taken pages back as its read position passes them; frames
// still held, and frames written again over given-back pages, stay intact,
// also after a clear has given back the whole ring.
TEST(FrameQueue, GivingPagesBackKeepsHeldFramesIntact) {
  FrameQueue q;
  constexpr std::size_t kRing = 1000 * 1000 + 123;  // not a whole number of pages
  ASSERT_TRUE(q.Allocate(kRing));
  std::vector<std::vector<uint8_t>> held;
  std::size_t next = 0;
  uint8_t seed = 0;
  // Sizes round a few release steps, the ring kept between nearly empty and
  // nearly full, many times round.
  const std::size_t sizes[] = {FrameQueue::kReleaseStep + 5000, 70000, 4096, 333333, 1, 190000, 250000};
  for (int i = 0; i < 400; ++i) {
    const std::size_t n = sizes[i % 7];
    held.push_back(Bytes(n, ++seed));
    q.Push(held.back().data(), static_cast<int>(n), 1, static_cast<uint64_t>(i));
    std::size_t bytes = 0;
    for (std::size_t k = next; k < held.size(); ++k) bytes += held[k].size();
    while (bytes > kRing) bytes -= held[next++].size();  // discarded by the push
    ASSERT_EQ(static_cast<std::size_t>(q.Count()), held.size() - next) << i;
    const int pops = (i % 3 == 0) ? 2 : (i % 5 == 0 ? 0 : 1);
    for (int k = 0; k < pops && next < held.size(); ++k) {
      const Popped p = PopOne(q, 400000);
      ASSERT_TRUE(p.ok) << i;
      ASSERT_EQ(p.bytes, held[next]) << "frame " << next << " at round " << i;
      ++next;
    }
  }
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  const std::vector<uint8_t> ones(300000, 1);
  q.Push(ones.data(), 300000, 1, 1);
  EXPECT_EQ(PopOne(q, 400000).bytes, ones);
}

long MinorFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// A live stream the player keeps up with (the queue empties, or holds a few
// frames) goes round the same home pages: far fewer page faults than frames,
// where a ring that moved on through its whole size took one every 4 kB. Every
// frame still arrives intact, also when frames larger than the home pages
// come between.
TEST(FrameQueue, AStreamKeptUpWithReusesItsFirstPages) {
  struct Case {
    const char* name;
    int held;  // frames left in the queue after each pop
  };
  for (const Case c : {Case{"emptied", 0}, Case{"a few held", 5}}) {
    FrameQueue q;
    ASSERT_TRUE(q.Allocate(4 * 1024 * 1024));
    constexpr int kFrames = 20000;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 7; ++i) frames.push_back(Bytes(3000 + 1111 * static_cast<std::size_t>(i), static_cast<uint8_t>(i)));
    const std::vector<uint8_t> large = Bytes(FrameQueue::kHomeBytes + 4321, 99);
    int next_out = 0;
    auto expected = [&](int i) -> const std::vector<uint8_t>& { return i == kFrames / 2 ? large : frames[i % 7]; };
    // Popped into one buffer: the test itself takes no fresh pages per frame.
    std::vector<uint8_t> out(large.size());
    auto pop_checked = [&] {
      int len = 0;
      uint32_t id = 0;
      uint64_t ts = 0;
      ASSERT_TRUE(q.Pop(out.data(), out.size(), &len, &id, &ts)) << c.name;
      ASSERT_EQ(ts, static_cast<uint64_t>(next_out)) << c.name;
      const std::vector<uint8_t>& want = expected(next_out);
      ASSERT_EQ(static_cast<std::size_t>(len), want.size()) << c.name << " frame " << next_out;
      ASSERT_EQ(std::memcmp(out.data(), want.data(), want.size()), 0) << c.name << " frame " << next_out;
      ++next_out;
    };
    // The first round touches the pages once.
    for (int i = 0; i < 100; ++i) {
      q.Push(expected(i).data(), static_cast<int>(expected(i).size()), 1, static_cast<uint64_t>(i));
      while (q.Count() > c.held) pop_checked();
    }
    const long faults_before = MinorFaultsOfThisThread();
    for (int i = 100; i < kFrames; ++i) {
      q.Push(expected(i).data(), static_cast<int>(expected(i).size()), 1, static_cast<uint64_t>(i));
      while (q.Count() > c.held) pop_checked();
      if (HasFatalFailure()) return;
    }
    const long faults = MinorFaultsOfThisThread() - faults_before;
    while (q.Count() > 0) pop_checked();
    EXPECT_EQ(next_out, kFrames) << c.name;
    // About 130 MB went through the ring: a fault every 4 kB would be 30000.
    EXPECT_LT(faults, kFrames / 20) << c.name;
  }
}

TEST(FrameQueue, TooSmallBufferLosesTheFrame) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(4096));
  q.Push(Bytes(200, 1).data(), 200, 7, 1);
  q.Push(Bytes(50, 2).data(), 50, 8, 2);
  const Popped lost = PopOne(q, 100);
  EXPECT_FALSE(lost.ok);
  EXPECT_TRUE(lost.bytes.empty());
  EXPECT_EQ(lost.id, 7u);
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(q.SizeHint(), 50);
  EXPECT_EQ(PopOne(q, 100).bytes, Bytes(50, 2));
}

TEST(FrameQueue, PredictsTheNextTimeStamp) {
  struct Case {
    uint64_t first, second, expect_next_after_second;
  };
  const Case cases[] = {
      {1000000, 1040000, 1080000},  // the last delta
      {1000000, 3000000, 3150000},  // delta above 1 s: 150 ms
      {3000000, 1000000, 1150000},  // negative delta: 150 ms
  };
  for (const auto& c : cases) {
    FrameQueue q;
    ASSERT_TRUE(q.Allocate(4096));
    q.Push(Bytes(10, 1).data(), 10, 1, c.first);
    q.Push(Bytes(10, 2).data(), 10, 1, c.second);
    const Popped a = PopOne(q);
    EXPECT_EQ(a.next, c.second) << "a frame is still held: its own time stamp";
    const Popped b = PopOne(q);
    EXPECT_EQ(b.next, c.expect_next_after_second);
  }
  // Without the time stamp asked for, the delta is not updated.
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(4096));
  uint8_t buf[16];
  int len;
  uint32_t id;
  uint64_t next = 0;
  q.Push(buf, 4, 1, 500000);
  ASSERT_TRUE(q.Pop(buf, sizeof buf, &len, &id, nullptr, &next));
  EXPECT_EQ(next, 0u + 150000u);
}

TEST(FrameQueue, VideoOnlyKeepsKeyFramesOfTheFirstThreeStreams) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(4096));
  q.Push(Bytes(10, 1).data(), 10, 1, 1);
  q.SetVideoOnly(true);
  EXPECT_EQ(q.Count(), 0) << "setting video only clears the queue";
  for (const char* id : {"00dc", "10dc", "20dc", "30dc", "01dc", "01wb", "05wb"})
    q.Push(Bytes(10, 1).data(), 10, IdentifierWord(id[0], id[1], id[2], id[3]), 1);
  EXPECT_EQ(q.Count(), 3);
  q.SetVideoOnly(false);
  EXPECT_EQ(q.Count(), 3) << "clearing video only keeps the frames";
  q.Push(Bytes(10, 1).data(), 10, IdentifierWord("01wb"), 1);
  EXPECT_EQ(q.Count(), 4);
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.SizeHint(), 0);
}

TEST(FrameQueue, RefusesWithoutARing) {
  FrameQueue q;
  q.Push(Bytes(10, 1).data(), 10, 1, 1);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_FALSE(q.Allocate(0));
  q.Push(Bytes(10, 1).data(), 10, 1, 1);
  EXPECT_EQ(q.Count(), 0);
  ASSERT_TRUE(q.Allocate(64));
  q.Push(nullptr, 10, 1, 1);
  q.Push(Bytes(1, 1).data(), -1, 1, 1);
  EXPECT_EQ(q.Count(), 0);
}

// A million frames of varying sizes through a small ring, one thread pushing
// (waiting while the queue is full) and one popping: every frame arrives whole
// and in order. The two threads sleep while they wait rather than spin, so on
// a busy machine a waiting thread leaves the processor to the one it waits for.
TEST(FrameQueue, MillionFramesAcrossTwoThreads) {
  constexpr int kFrames = 1000000;
  constexpr int kKeepBelow = 60;  // well below the ring, so nothing is discarded
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(64 * 1024));
  auto size_of = [](int i) { return 1 + (i * 131) % 700; };
  auto fill = [](int i, uint8_t* p, int n) {
    for (int k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(i * 31 + k);
  };
  // The queue counts under its own lock; `wait_lock` only orders a change of
  // the count against a waiter's look at it, so no wake-up is lost.
  std::mutex wait_lock;
  std::condition_variable changed;
  auto announce = [&] {
    { std::lock_guard<std::mutex> g(wait_lock); }
    changed.notify_one();
  };
  std::thread producer([&] {
    uint8_t frame[1024];
    for (int i = 0; i < kFrames; ++i) {
      const int n = size_of(i);
      fill(i, frame, n);
      if (q.Count() >= kKeepBelow) {
        std::unique_lock<std::mutex> l(wait_lock);
        changed.wait(l, [&] { return q.Count() < kKeepBelow; });
      }
      q.Push(frame, n, static_cast<uint32_t>(i), static_cast<uint64_t>(i) * 40000);
      announce();
    }
  });
  uint8_t buf[1024], expect[1024];
  uint64_t checksum_in = 0, checksum_out = 0;
  int received = 0;
  bool ordered = true;
  while (received < kFrames) {
    int len = 0;
    uint32_t id = 0;
    uint64_t ts = 0;
    if (!q.Pop(buf, sizeof buf, &len, &id, &ts)) {
      std::unique_lock<std::mutex> l(wait_lock);
      changed.wait(l, [&] { return q.Count() > 0; });
      continue;
    }
    announce();
    const int i = received++;
    const int n = size_of(i);
    fill(i, expect, n);
    ordered = ordered && id == static_cast<uint32_t>(i) && ts == static_cast<uint64_t>(i) * 40000 && len == n &&
              std::memcmp(buf, expect, static_cast<std::size_t>(n)) == 0;
    checksum_in = std::accumulate(expect, expect + n, checksum_in * 31);
    checksum_out = std::accumulate(buf, buf + len, checksum_out * 31);
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(checksum_in, checksum_out);
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
}  // namespace viruzudo
