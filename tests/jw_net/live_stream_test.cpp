// JW_NET_StartStream and JW_NET_StopStream against the camera simulator's
// HTTP live side: argument checks, notifications and callbacks through a
// stream's life (started, lost when the camera dies, stopped), the stream
// number question of data-only streams, and what a start writes back into
// its login.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "mkstream.h"
#include "support/dark_port.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

struct Calls {
  struct Notify {
    void* handle;
    int state;
    bool with_info;
  };
  struct Data {
    void* session;
    int type;
    bool null_data;
    int length;
    uint32_t high;
    bool with_info;
    uint32_t width;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Notify> notifies;
  std::vector<Data> data;
  std::vector<int> messages;
  // Both callbacks in the order they came: "n<state>" and "d<type>", each
  // with its handle. A notification is noted when its callback returns.
  std::vector<std::pair<void*, std::string>> sequence;
  // How long the "started" callback lingers, unless its stream's loss is
  // reported meanwhile (which must not happen before it returns).
  std::chrono::milliseconds linger_on_started{0};

  template <typename F>
  bool WaitFor(F ready, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return ready(); });
  }
  int Count(int type) {
    int n = 0;
    for (const auto& d : data) n += d.type == type;
    return n;
  }
  int States(int state) {
    int n = 0;
    for (const auto& s : notifies) n += s.state == state;
    return n;
  }
};

int OnNotify(void* handle, int state, void* user, const JW_NET_MEDIA_INFO_S* info) {
  auto* c = static_cast<Calls*>(user);
  std::unique_lock lock(c->mutex);
  if (state == 2 && c->linger_on_started.count() > 0) {
    const std::pair<void*, std::string> loss(handle, "d256");
    c->changed.wait_for(lock, c->linger_on_started, [&] {
      return std::find(c->sequence.begin(), c->sequence.end(), loss) != c->sequence.end();
    });
  }
  c->notifies.push_back({handle, state, info != nullptr});
  c->sequence.emplace_back(handle, "n" + std::to_string(state));
  c->changed.notify_all();
  return 0;
}

int OnData(JW_NET_SESSION session, int type, const char* data, int length, uint32_t, uint32_t high,
           const JW_NET_MEDIA_INFO_S* info, void* user) {
  auto* c = static_cast<Calls*>(user);
  std::lock_guard lock(c->mutex);
  c->data.push_back({session, type, data == nullptr, length, high, info != nullptr, info ? info->width : 0});
  c->sequence.emplace_back(session, "d" + std::to_string(type));
  c->changed.notify_all();
  return 0;
}

int OnMessage(JW_NET_SESSION, int type, const char*, int, uint32_t, int, void* user) {
  auto* c = static_cast<Calls*>(user);
  std::lock_guard lock(c->mutex);
  c->messages.push_back(type);
  c->changed.notify_all();
  return 0;
}

class LiveStreamTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    ipcsim::LiveBehaviour b;
    for (auto& u : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) b.video_frames.push_back(u.bytes);
    b.audio = ReadFileBytes(Fixture("g711u_8k"));
    b.fps = 50;
    b.close_at_limit = false;
    behaviour_ = b;
    sim_.live().SetBehaviour(b);
  }

  JW_NET_LOGIN LogInWith(int protocol, int transport = 0) {
    JW_NET_LOGIN login = nullptr;
    EXPECT_EQ(JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim_.port(), JW_NET_MODE_DIRECT, protocol,
                           transport, 0, 1000, OnNotify, login_reply_, &calls_),
              0);
    login_ = login;
    return login;
  }

  int Start(JW_NET_SESSION* out, int channel = 0, int flags = 255, int kind = 0, JW_NET_MEDIA_INFO_S* info = nullptr) {
    return JW_NET_StartStream(out, login_, channel, flags, kind, info, OnData, OnMessage, &calls_);
  }

  ipcsim::LiveBehaviour behaviour_;
  Calls calls_;
};

TEST_F(LiveStreamTest, BadArgumentsAreRefusedWithoutNotice) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  const std::size_t notices = calls_.notifies.size();
  JW_NET_SESSION s = nullptr;
  int not_a_login = 0;
  EXPECT_EQ(JW_NET_StartStream(nullptr, login_, 0, 255, 0, nullptr, OnData, OnMessage, &calls_), -19);
  EXPECT_EQ(JW_NET_StartStream(&s, nullptr, 0, 255, 0, nullptr, OnData, OnMessage, &calls_), -19);
  EXPECT_EQ(JW_NET_StartStream(&s, &not_a_login, 0, 255, 0, nullptr, OnData, OnMessage, &calls_), -19);
  for (const auto& [channel, flags, kind] : std::vector<std::tuple<int, int, int>>{
           {-1, 255, 0}, {256, 255, 0}, {0, 255, -1}, {0, 255, 11}, {0, 0, 0}, {0, 0x100, 0}}) {
    EXPECT_EQ(Start(&s, channel, flags, kind), -19) << channel << " " << flags << " " << kind;
    EXPECT_EQ(s, nullptr);
  }
  EXPECT_EQ(calls_.notifies.size(), notices);
  EXPECT_EQ(JW_NET_StopStream(nullptr), -19);
  EXPECT_EQ(JW_NET_StopStream(&not_a_login), -19);
}

TEST_F(LiveStreamTest, UnknownProtocolIsNotifiedAndRefused) {
  LogInWith(7);
  JW_NET_SESSION s = nullptr;
  EXPECT_EQ(Start(&s), -22);
  EXPECT_EQ(s, nullptr);
  std::lock_guard lock(calls_.mutex);
  ASSERT_EQ(calls_.notifies.size(), 3u);  // the login's "connecting", then the stream's
  EXPECT_EQ(calls_.notifies[1].state, 0);
  EXPECT_NE(calls_.notifies[1].handle, nullptr);
  EXPECT_EQ(calls_.notifies[2].state, 1);
  EXPECT_EQ(calls_.notifies[2].handle, calls_.notifies[1].handle);
}

TEST_F(LiveStreamTest, StreamRunsAndStopsPromptly) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  JW_NET_SESSION s = nullptr;
  JW_NET_MEDIA_INFO_S info{};
  ASSERT_EQ(Start(&s, 2, 255, 1, &info), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(info.video_codec, 4u);
  EXPECT_EQ(info.width, 352u);
  EXPECT_EQ(info.height, 288u);
  EXPECT_EQ(info.audio_codec, 2u);
  EXPECT_NE(sim_.live().Sessions().back().request.find("/livestream/32?"), std::string::npos);
  ASSERT_TRUE(calls_.WaitFor([&] { return calls_.Count(1) >= 10 && calls_.Count(2) >= 5; }));

  EXPECT_EQ(JW_NET_StopStream(s), 0);
  EXPECT_EQ(JW_NET_StopStream(s), -19);  // gone

  std::lock_guard lock(calls_.mutex);
  for (const auto& d : calls_.data) {
    EXPECT_EQ(d.session, s);
    EXPECT_FALSE(d.null_data);
    EXPECT_EQ(d.high, 0u);
    EXPECT_TRUE(d.with_info);
    EXPECT_EQ(d.width, 352u);
  }
  std::vector<int> states;
  for (const auto& n : calls_.notifies) {
    if (n.handle == s) states.push_back(n.state);
  }
  EXPECT_EQ(states, std::vector<int>({0, 2, 4}));
  EXPECT_TRUE(calls_.notifies[2].with_info);
}

TEST_F(LiveStreamTest, CameraDyingIsReportedOnce) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  JW_NET_SESSION s = nullptr;
  ASSERT_EQ(Start(&s), 0);
  ASSERT_TRUE(calls_.WaitFor([&] { return calls_.Count(1) >= 3; }));
  sim_.Stop();
  ASSERT_TRUE(calls_.WaitFor([&] { return calls_.States(3) == 1; }));
  EXPECT_EQ(JW_NET_StopStream(s), 0);
  std::lock_guard lock(calls_.mutex);
  EXPECT_EQ(calls_.Count(JW_NET_FRAME_LOST), 1);
  for (const auto& d : calls_.data) {
    if (d.type != JW_NET_FRAME_LOST) continue;
    EXPECT_TRUE(d.null_data);
    EXPECT_EQ(d.length, 3);
    EXPECT_FALSE(d.with_info);
  }
  EXPECT_EQ(calls_.States(3), 1);
  EXPECT_EQ(calls_.States(4), 0);
}

// A camera that sends one frame with its reply and closes: the stream's
// receiver finds the frame and the end at once, while the start is still
// returning. Round after round, each session's callbacks come in the order
// of the events: connecting, started, the frames, the loss (data callback,
// then notify), and nothing after it. The first rounds linger in the
// "started" callback, giving the receiver every chance to report early.
TEST_F(LiveStreamTest, AStreamDroppedAtOnceReportsStartedBeforeItsFrameAndItsLoss) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  auto b = behaviour_;
  b.fps = 0;
  b.frame_limit = 1;
  b.close_at_limit = true;
  sim_.live().SetBehaviour(b);
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    {
      std::lock_guard lock(calls_.mutex);
      calls_.linger_on_started = std::chrono::milliseconds(round < 3 ? 100 : 0);
    }
    JW_NET_SESSION s = nullptr;
    ASSERT_EQ(Start(&s), 0);
    ASSERT_TRUE(calls_.WaitFor([&] {
      for (const auto& n : calls_.notifies)
        if (n.handle == s && n.state == 3) return true;
      return false;
    }));
    EXPECT_EQ(JW_NET_StopStream(s), 0);
    std::lock_guard lock(calls_.mutex);
    // Frames (video "d1", sound "d2") in a row are written "frames".
    std::string seen;
    for (const auto& [handle, what] : calls_.sequence) {
      if (handle != s) continue;
      const bool frame = what == "d1" || what == "d2";
      if (frame && seen.ends_with("frames ")) continue;
      seen += (frame ? "frames" : what) + " ";
    }
    EXPECT_EQ(seen, "n0 n2 frames d256 n3 ");
    calls_.sequence.clear();
    calls_.notifies.clear();
  }
}

TEST_F(LiveStreamTest, UnreachableCameraAfterLogin) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  sim_.Stop();
  JW_NET_SESSION s = nullptr;
  EXPECT_EQ(Start(&s), -12);
  std::lock_guard lock(calls_.mutex);
  ASSERT_FALSE(calls_.notifies.empty());
  EXPECT_EQ(calls_.notifies.back().state, 1);
  EXPECT_EQ(calls_.notifies.back().handle, nullptr);
}

// A camera whose network went dark after the login: no connection to it is
// ever answered. A start through each stream protocol that speaks to the
// login's port fails within about the login's connect time-out (1 s here),
// not when the kernel gives up.
TEST_F(LiveStreamTest, AStartToACameraGoneDarkEndsWithinItsConnectTimeOut) {
  for (const int protocol : {JW_NET_PROTO_HTTP_LIVE, JW_NET_PROTO_HTTP_TUNNEL}) {
    SCOPED_TRACE(protocol);
    LogInWith(protocol);
    {
      const uint16_t port = sim_.port();
      sim_.Stop();
      DarkPort dark(port);
      ASSERT_TRUE(dark.ok());
      JW_NET_SESSION s = nullptr;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(Start(&s), -12);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(dark.ConnectsUnderWay(), 0);
    }
    EXPECT_EQ(JW_NET_Logout(login_), 0);
    login_ = nullptr;
    ASSERT_TRUE(sim_.Start());
  }
}

// The login of a start under way is logged out (its device was
// disconnected): the logout does not wait for the start, and the start,
// which brings back the camera's choice of transport to the login, ends
// on its own without touching a login that is gone.
TEST_F(LiveStreamTest, ALogoutDuringAStartLeavesTheStartToEndOnItsOwn) {
  auto b = behaviour_;
  b.force_udp = true;
  b.first_frame_with_reply = false;
  b.reply_split = 4;
  b.reply_split_delay_ms = 60;  // the reply takes some 4 s
  sim_.live().SetBehaviour(b);
  LogInWith(JW_NET_PROTO_HTTP_LIVE, 0);
  std::atomic<int> result{1};
  JW_NET_SESSION s = nullptr;
  std::thread start([&] { result = Start(&s); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim_.live().Sessions().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the request never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(JW_NET_Logout(login_), 0);
  login_ = nullptr;
  EXPECT_EQ(result, 1) << "the logout waited for the start";
  start.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(JW_NET_StopStream(s), 0);
}

TEST_F(LiveStreamTest, DataOnlyStreamsAskForTheStreamNumber) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE);
  sim_.SetStreamNumber(77);
  for (int round = 1; round <= 2; ++round) {
    JW_NET_SESSION s = nullptr;
    ASSERT_EQ(Start(&s, 0, JW_NET_STREAM_DATA), 0);
    EXPECT_EQ(CommandsWith(JW_NET_GET_STREAM_NUMBER).size(), static_cast<std::size_t>(round));
    EXPECT_NE(sim_.live().Sessions().back().request.find("/livestream/77?action=play&media=_data "),
              std::string::npos);
    EXPECT_EQ(JW_NET_StopStream(s), 0);
  }
  // Video streams never ask; a receive time-out above 10 s suppresses the question.
  JW_NET_SESSION s = nullptr;
  ASSERT_EQ(Start(&s, 0, JW_NET_STREAM_VIDEO), 0);
  EXPECT_EQ(JW_NET_StopStream(s), 0);
  ASSERT_EQ(JW_NET_SetTimeout(login_, 1000, 20000), 0);
  ASSERT_EQ(Start(&s, 0, JW_NET_STREAM_DATA), 0);
  EXPECT_EQ(JW_NET_StopStream(s), 0);
  EXPECT_EQ(CommandsWith(JW_NET_GET_STREAM_NUMBER).size(), 2u);
  EXPECT_NE(sim_.live().Sessions().back().request.find("/livestream/11?"), std::string::npos);
}

TEST_F(LiveStreamTest, TheCamerasTransportChoiceStaysWithTheLogin) {
  LogInWith(JW_NET_PROTO_HTTP_LIVE, 0);
  auto b = behaviour_;
  b.force_udp = true;
  sim_.live().SetBehaviour(b);
  JW_NET_SESSION s = nullptr;
  ASSERT_EQ(Start(&s), 0);
  EXPECT_EQ(JW_NET_StopStream(s), 0);
  EXPECT_EQ(sim_.live().Sessions().back().request.find("client_port="), std::string::npos);
  // The next start asks for what the camera chose.
  ASSERT_EQ(Start(&s), 0);
  EXPECT_NE(sim_.live().Sessions().back().request.find("client_port="), std::string::npos);
  ASSERT_TRUE(calls_.WaitFor([&] { return calls_.Count(1) >= 3; }));
  EXPECT_EQ(JW_NET_StopStream(s), 0);
}

}  // namespace
}  // namespace palomer::test
