// Live entries and device messages of peer-to-peer logins: the start and
// stop requests, frames with their time stamps on the data callback, the
// video thread's reactions to the service's codes, message records mapped
// to their types, and closing a login while all of its threads run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "camera_fixture.h"
#include "p2p_client/peer_session.h"
#include "peer_camera_fixture.h"
#include "recording_helpers.h"
#include "support/threads.h"
#include "wire.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
using jwnet::p2p_client::LiveCallbacks;

struct Frame {
  void* session;
  int type;
  int length;
  uint32_t low;
  uint32_t high;
  uint32_t word1;
  uint32_t word2;
};

struct Message {
  void* session;
  int type;
  std::string text;
  int length;
  uint32_t timestamp;
};

// What the live callbacks of one entry got.
struct LiveLog {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Frame> frames;
  std::vector<Message> messages;

  std::size_t Count(int type) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.type == type; }));
  }
  bool WaitFrames(int type, std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] {
      return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                     [&](const Frame& f) { return f.type == type; })) >= n;
    });
  }
  bool WaitMessages(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return messages.size() >= n; });
  }
};

int OnData(void* session, int type, const char*, int length, uint32_t low, uint32_t high,
           const JW_NET_MEDIA_INFO_S* info, void* user) {
  auto* log = static_cast<LiveLog*>(user);
  std::lock_guard lock(log->mutex);
  log->frames.push_back({session, type, length, low, high, info->width, info->height});
  log->cv.notify_all();
  return 0;
}

int OnMessage(void* session, int type, const char* data, int length, uint32_t timestamp, int reserved,
              void* user) {
  EXPECT_EQ(reserved, 0);
  auto* log = static_cast<LiveLog*>(user);
  std::lock_guard lock(log->mutex);
  log->messages.push_back({session, type, std::string(data, static_cast<std::size_t>(length)), length, timestamp});
  log->cv.notify_all();
  return 0;
}

bool WaitThreadCount(int n) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ThreadCount() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class PeerLiveTest : public PeerCameraTest {
 protected:
  // Callback records outlive the login (the fixture logs out first).
  LiveLog logs_[6];
  jwnet::p2p_client::PeerSession& Peer() { return *Inner()->peer; }
  bool WaitActive(int channel, int threads) {
    return endpoint_->WaitUntil([&] { return Peer().entry(channel)->active_threads() == threads; });
  }
  int Start(int channel, LiveLog* log, int kind = 0) {
    return Peer().StartLive(channel, kind, LiveCallbacks{OnData, OnMessage, log});
  }
};

TEST_F(PeerLiveTest, FramesReachTheCallbackWithTheirTimeStamps) {
  ipcsim::P2pBehaviour b;
  b.first_timestamp_ms = 0xFFFFFFFFull - 79;  // the third frame's time stamp needs the high word
  b.fps = 50;
  endpoint_->SetBehaviour(b);
  Connected();
  LiveLog& log = logs_[0];
  ASSERT_EQ(Start(1, &log, 1), 0);
  ASSERT_TRUE(log.WaitFrames(1, 5));
  ASSERT_TRUE(log.WaitFrames(2, 5));
  std::lock_guard lock(log.mutex);
  auto* entry = Peer().entry(1);
  uint64_t expected_video = b.first_timestamp_ms;
  for (const auto& f : log.frames) {
    EXPECT_EQ(f.session, entry);
    if (f.type != 1) continue;
    const uint64_t ts = static_cast<uint64_t>(f.high) << 32 | f.low;
    EXPECT_EQ(ts, expected_video);
    EXPECT_EQ(f.word1, f.high);  // the frame information's word at 20
    EXPECT_EQ(f.word2, expected_video == b.first_timestamp_ms ? 1u : 0u);  // at 28: the key frame
    EXPECT_EQ(f.length, 2000 + static_cast<int>((expected_video - b.first_timestamp_ms) / 40 % 7) * 100);
    expected_video += 40;
  }
  for (const auto& f : log.frames) {
    if (f.type == 2) {
      EXPECT_EQ(f.length, 320);
    }
  }
  // The requests: 255 with 2 zero bytes, then 511 and 768 with channel and kind
  // (the camera logs what it takes on its own thread).
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return !IoctrlsOfType(768).empty(); }));
  const auto first = IoctrlsOfType(255);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].data, std::vector<uint8_t>(2, 0));
  EXPECT_EQ(first[0].number, 2u);
  for (uint32_t type : {511u, 768u}) {
    const auto starts = IoctrlsOfType(type);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].data, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(starts[0].number, 2u);
  }
}

// Through the relay, the command frames carry the account's password and
// the frames the pictures: a capture at the relay holds neither.
TEST_F(PeerLiveTest, TheRelayCarriesNoPasswordNoCommandAndNoPicture) {
  const std::string password = "Relay-Secret-42";
  ipcsim::Account admin{"admin", password, {}};
  std::fill(std::begin(admin.rights), std::end(admin.rights), 1);
  sim_.SetAccount(0, admin);
  std::vector<uint8_t> picture = {0, 0, 0, 1, 0x65};
  while (picture.size() < 5000) {
    const std::string row = "<<PICTURE-ROW-" + std::to_string(picture.size()) + ">>";
    picture.insert(picture.end(), row.begin(), row.end());
  }
  ipcsim::P2pBehaviour b;
  b.video_frames = {picture};
  endpoint_->SetBehaviour(b);
  StartCamera(false);
  JW_NET_LOGIN wrong = nullptr;
  EXPECT_EQ(LogIn(&wrong, kCameraUid, "Relay-Secret-41"), JW_NET_ERR_UNAUTHORIZED);
  ASSERT_EQ(LogIn(&login_, kCameraUid, password.c_str()), 0);
  LiveLog& log = logs_[0];
  ASSERT_EQ(Start(0, &log), 0);
  ASSERT_TRUE(log.WaitFrames(1, 3));
  {
    std::lock_guard lock(log.mutex);
    for (const auto& f : log.frames) {
      if (f.type == 1) {
        EXPECT_EQ(f.length, static_cast<int>(picture.size()));
      }
    }
  }
  EXPECT_EQ(service_->relays_spliced(), 2);
  // The camera got the login's command frame with the password in it.
  ASSERT_EQ(IoctrlsOfType(0xFF00301E).size(), 1u);
  const auto sent = IoctrlsOfType(0xFF00301E)[0].data;
  auto holds = [](const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  };
  EXPECT_TRUE(holds(sent, password));
  const auto capture = service_->RelayedBytes();
  ASSERT_GT(capture.size(), 3 * picture.size());
  EXPECT_FALSE(holds(capture, password));
  EXPECT_FALSE(holds(capture, "Relay-Secret-41"));
  EXPECT_FALSE(holds(capture, std::string("jwnet01", 7)));  // every command frame starts so
  EXPECT_FALSE(holds(capture, "<<PICTURE-ROW-"));
}

TEST_F(PeerLiveTest, ASecondStartOnlyReplacesTheCallbacks) {
  Connected();
  LiveLog& first = logs_[0];
  LiveLog& second = logs_[1];
  ASSERT_EQ(Start(3, &first), 0);
  ASSERT_TRUE(first.WaitFrames(1, 2));
  ASSERT_EQ(Start(3, &second), 0);
  ASSERT_TRUE(second.WaitFrames(1, 3));
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return !IoctrlsOfType(768).empty(); }));
  for (uint32_t type : {255u, 511u, 768u}) EXPECT_EQ(IoctrlsOfType(type).size(), 1u) << type;
  const std::size_t before = first.Count(1);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(first.Count(1), before);
  EXPECT_EQ(Peer().StartLive(16, 0, LiveCallbacks{OnData, OnMessage, &first}), JW_NET_ERR_FAILED);
  EXPECT_EQ(Peer().StartLive(-1, 0, LiveCallbacks{OnData, OnMessage, &first}), JW_NET_ERR_FAILED);
}

TEST_F(PeerLiveTest, StopAndRestartKeepOneThreadPair) {
  Connected();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LiveLog& log = logs_[round];
    ASSERT_EQ(Start(0, &log), 0);
    EXPECT_TRUE(WaitActive(0, 2));
    ASSERT_TRUE(log.WaitFrames(1, 3));
    Peer().StopLive(0);
    EXPECT_EQ(Peer().entry(0)->active_threads(), 0);  // joined by the stop
    const std::size_t frames = log.Count(1);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(log.Count(1), frames);
    // Every frame came once, in order.
    std::lock_guard lock(log.mutex);
    uint32_t last = 0;
    for (const auto& f : log.frames) {
      if (f.type != 1) continue;
      if (last != 0) {
        EXPECT_GT(f.low, last);
      }
      last = f.low;
    }
  }
  // Stops ask the camera to stop both kinds, with 8 zero bytes; the channel stays open.
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return IoctrlsOfType(767).size() >= 3 && IoctrlsOfType(769).size() >= 3; }));
  for (uint32_t type : {767u, 769u}) {
    const auto stops = IoctrlsOfType(type);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].data, std::vector<uint8_t>(8, 0));
  }
  std::size_t opens_of_live_0 = 0;
  for (const auto& o : endpoint_->agent()->Opens()) opens_of_live_0 += o.number == 1 ? 1 : 0;
  EXPECT_EQ(opens_of_live_0, 1u);
  Peer().StopLive(0);  // a second stop does nothing
  EXPECT_EQ(IoctrlsOfType(767).size(), 3u);
}

// The video thread goes on through incomplete and lost frames and ends on
// the codes of a channel or session that is gone.
TEST_F(PeerLiveTest, VideoThreadReactionsTable) {
  struct Case {
    const char* what;
    std::function<void(ipcsim::P2pEndpoint&)> fault;
  };
  const Case cases[] = {
      {"channel closed (-20015)",
       [](ipcsim::P2pEndpoint& e) { e.WithChannel(1, [](p2p::DeviceChannel& c) { c.Close(); }); }},
      {"session dropped (-20016)", [](ipcsim::P2pEndpoint& e) { e.agent()->DropSessions(); }},
      {"session ended by the camera (-20015)", [](ipcsim::P2pEndpoint& e) { e.agent()->EndSessions(); }},
  };
  StartCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LogIn(&login_), 0);
    LiveLog& log = logs_[&c - cases];
    ASSERT_EQ(Start(0, &log), 0);
    ASSERT_TRUE(log.WaitFrames(1, 2));
    // Odd frames first: an incomplete one, one larger than the buffer, a loss notice.
    endpoint_->WithChannel(1, [](p2p::DeviceChannel& ch) {
      const std::vector<uint8_t> big(300000, 1);
      ch.SendFrame(false, p2p::FrameInfo{}, big.data(), 100, true, p2p::kFrameIncomplete);
      ch.SendFrame(false, p2p::FrameInfo{}, big.data(), big.size(), true);
      ch.SendLost(p2p::kVideoFlag | p2p::kAudioFlag);
    });
    const std::size_t before = log.Count(1);
    ASSERT_TRUE(log.WaitFrames(1, before + 3));  // still running
    EXPECT_EQ(Peer().entry(0)->active_threads(), 2);
    c.fault(*endpoint_);
    // Both threads end by themselves.
    EXPECT_TRUE(WaitActive(0, 0));
    EXPECT_EQ(JW_NET_Logout(login_), 0);
    login_ = nullptr;
  }
}

TEST_F(PeerLiveTest, MessagesMapToTheirTypes) {
  Connected();
  LiveLog& one = logs_[0];
  LiveLog& two = logs_[1];
  ASSERT_EQ(Start(1, &one), 0);
  ASSERT_EQ(Peer().StartMessages(), 0);
  ASSERT_EQ(Peer().StartMessages(), 0);  // once
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return !IoctrlsOfType(0xFF004001).empty(); }));
  const auto subscriptions = IoctrlsOfType(0xFF004001);
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].number, static_cast<uint32_t>(kCameraChannels + 1));
  EXPECT_EQ(subscriptions[0].data, std::vector<uint8_t>(84, 0));
  // The camera has taken the subscription in.
  ASSERT_TRUE(endpoint_->WaitUntil([&] {
    return endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(1, 9, 0, "")) == 1;
  }));

  struct Case {
    uint32_t camera;
    uint32_t kind;
    std::string text;
    std::optional<uint32_t> length;
    int type;  // 0: not delivered
  };
  const Case cases[] = {
      {1, 0, "motion", {}, 4},     {1, 1, "io", {}, 8},         {1, 2, "disk", {}, 32},
      {1, 3, "net", {}, 64},       {1, 4, "video loss", {}, 128}, {1, 7, "other", {}, -1},
      {1, 0, std::string(60, 'x'), 1000u, 4},  // the length stays within the record's text
      {20, 0, "channel 20", {}, 0},            // no such entry
      {2, 0, "not running", {}, 0},            // an entry that does not run
  };
  int expected = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(77, c.camera, c.kind, c.text, c.length)),
              1);
    if (c.type != 0) ++expected;
  }
  // A message of another length is passed over.
  endpoint_->SendMessageRecord(std::vector<uint8_t>(50, 1));
  ASSERT_EQ(endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(78, 1, 0, "last")), 1);
  ++expected;
  ASSERT_TRUE(one.WaitMessages(static_cast<std::size_t>(expected)));
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(one.mutex);
  ASSERT_EQ(one.messages.size(), static_cast<std::size_t>(expected));
  std::size_t i = 0;
  for (const auto& c : cases) {
    if (c.type == 0) continue;
    SCOPED_TRACE(c.text);
    const auto& m = one.messages[i++];
    EXPECT_EQ(m.session, Peer().entry(1));
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.text, c.text.substr(0, 60));
    EXPECT_EQ(m.timestamp, 77u);
  }
  EXPECT_EQ(one.messages.back().text, "last");
  std::lock_guard lock_two(two.mutex);
  EXPECT_TRUE(two.messages.empty());
}

TEST_F(PeerLiveTest, CloseAndLogoutWhileEveryThreadRuns) {
  StartCamera();
  const int idle = ThreadCount();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(LogIn(&login_), 0);
    LiveLog* live = logs_;
    for (int c = 0; c < 4; ++c) ASSERT_EQ(Start(c, &live[c]), 0);
    ASSERT_EQ(Peer().StartMessages(), 0);
    sim_.AddRecording(File("slow.264", 2, 10, 1, 1, 2000000));
    ipcsim::Script paced;
    paced.data_chunk = 8 * 1024;
    paced.data_chunk_delay_ms = 5;
    sim_.SetScript(JW_NET_CMD_CLIP_DOWNLOAD, paced);
    sim_.SetScript(JW_NET_CMD_PLAYBACK, paced);
    Received download, playback[2];
    ASSERT_EQ(JW_NET_SetFileDataCallBackVMS(login_, &download, OnFileData), 0);
    JW_NET_CLIP_REQ_S request{};
    std::snprintf(request.file_name, sizeof request.file_name, "slow.264");
    ASSERT_EQ(JW_NET_VodDownloadClipVMS(login_, request), 0);
    for (auto& p : playback) {
      JW_NET_PLAYBACK handle = nullptr;
      ASSERT_EQ(JW_NET_PlayBackByTime(&handle, login_, WholeDay(2013, 5, 2)), 0);
      ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(handle, &p, OnPlayback), 0);
    }
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(live[c].WaitFrames(1, 2));
    ASSERT_TRUE(download.WaitFor(2));
    for (auto& p : playback) ASSERT_TRUE(p.WaitFor(2));
    endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(1, 0, 0, "now"));

    ASSERT_EQ(JW_NET_Logout(login_), 0);
    login_ = nullptr;
    EXPECT_TRUE(WaitThreadCount(idle));
    // Nothing comes after the logout returned.
    const std::size_t frames = live[0].Count(1);
    const auto blocks = download.Blocks().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(live[0].Count(1), frames);
    EXPECT_EQ(download.Blocks().size(), blocks);
    EXPECT_TRUE(endpoint_->WaitUntil([&] { return endpoint_->OpenChannels() == 0; }));
  }
}

TEST_F(PeerLiveTest, StreamExportsOnAPeerToPeerLogin) {
  Connected();
  LiveLog& log = logs_[0];
  JW_NET_SESSION session = nullptr;
  JW_NET_MEDIA_INFO_S info{};
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(JW_NET_StartStream(&session, login_, 2, 255, 0, &info, OnData, OnMessage, &log), 0);
  EXPECT_EQ(session, static_cast<void*>(static_cast<jwnet::LiveSession*>(Peer().entry(2))));
  uint32_t marker = 0;
  std::memcpy(&marker, session, 4);
  EXPECT_EQ(marker, 4444u);
  EXPECT_EQ(info.width, 0xABABABABu);  // the description is not filled on this path
  ASSERT_TRUE(log.WaitFrames(JW_NET_FRAME_VIDEO, 2));
  // The message channel came with it (its thread subscribes on its own).
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return !IoctrlsOfType(0xFF004001).empty(); }));
  EXPECT_EQ(IoctrlsOfType(0xFF004001).size(), 1u);
  // A second start returns the same session and asks the camera nothing.
  JW_NET_SESSION again = nullptr;
  ASSERT_EQ(JW_NET_StartStream(&again, login_, 2, 255, 0, nullptr, OnData, OnMessage, &log), 0);
  EXPECT_EQ(again, session);
  EXPECT_EQ(IoctrlsOfType(511).size(), 1u);
  // Channels beyond the live table, and the usual refusals.
  JW_NET_SESSION none = reinterpret_cast<JW_NET_SESSION>(0x1);
  EXPECT_EQ(JW_NET_StartStream(&none, login_, 16, 255, 0, nullptr, OnData, OnMessage, &log), JW_NET_ERR_CONNECT);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(JW_NET_StartStream(&none, login_, 2, 0, 0, nullptr, OnData, OnMessage, &log), JW_NET_ERR_HANDLE);
  // A snapshot needs a direct login.
  EXPECT_EQ(JW_NET_Snap(session, JW_NET_SNAP_REQ_S{}, [](JW_NET_SESSION, const char*, int, uint32_t, uint32_t, int,
                                                       void*) { return 0; },
                        nullptr),
            JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_StopStream(session), 0);
  EXPECT_TRUE(endpoint_->WaitUntil([&] { return !IoctrlsOfType(767).empty(); }));
  EXPECT_EQ(IoctrlsOfType(767).size(), 1u);
  const std::size_t frames = log.Count(JW_NET_FRAME_VIDEO);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(log.Count(JW_NET_FRAME_VIDEO), frames);
  // The entry stays a valid handle: it stops again and starts again.
  EXPECT_EQ(JW_NET_StopStream(session), 0);
  ASSERT_EQ(JW_NET_StartStream(&again, login_, 2, 255, 0, nullptr, OnData, OnMessage, &log), 0);
  EXPECT_EQ(again, session);
  ASSERT_TRUE(log.WaitFrames(JW_NET_FRAME_VIDEO, frames + 2));
  // After the logout it is no handle any more.
  ASSERT_EQ(JW_NET_Logout(login_), 0);
  login_ = nullptr;
  EXPECT_EQ(JW_NET_StopStream(session), JW_NET_ERR_HANDLE);
}

struct LogoutAttempt {
  JW_NET_LOGIN login = nullptr;
  std::atomic<int> result{1};  // 1 until tried
  std::atomic<int> calls{0};
};

int LogoutFromCallback(void*, int, const char*, int, uint32_t, uint32_t, const JW_NET_MEDIA_INFO_S*, void* user) {
  auto* attempt = static_cast<LogoutAttempt*>(user);
  ++attempt->calls;
  int untried = 1;
  if (attempt->result.compare_exchange_strong(untried, 2)) attempt->result = JW_NET_Logout(attempt->login);
  return 0;
}

TEST_F(PeerLiveTest, ALoginCannotEndFromItsOwnCallback) {
  Connected();
  LogoutAttempt attempt;
  attempt.login = login_;
  ASSERT_EQ(Peer().StartLive(0, 0, LiveCallbacks{LogoutFromCallback, nullptr, &attempt}), 0);
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return attempt.result.load() <= 0; }));
  EXPECT_EQ(attempt.result.load(), JW_NET_ERR_HANDLE);
  // The login lives on; ended from outside, no callback comes after the logout.
  const int calls = attempt.calls.load();
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return attempt.calls.load() > calls; }));
  ASSERT_EQ(JW_NET_Logout(login_), 0);
  login_ = nullptr;
  const int at_logout = attempt.calls.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(attempt.calls.load(), at_logout);
}

// A stop waits for a message callback that is under way: once it returned
// the caller may free what the callback uses.
TEST_F(PeerLiveTest, AStopWaitsForAMessageCallbackUnderWay) {
  ipcsim::P2pBehaviour b;
  b.frame_limit = 1;  // the receive threads soon have nothing to deliver
  endpoint_->SetBehaviour(b);
  Connected();
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    bool finished = false;
  } gate;
  const auto on_message = [](void*, int, const char*, int, uint32_t, int, void* user) {
    auto* g = static_cast<Gate*>(user);
    std::unique_lock lock(g->mutex);
    g->entered = true;
    g->cv.notify_all();
    g->cv.wait_for(lock, 10s, [&] { return g->open; });
    g->finished = true;
    return 0;
  };
  ASSERT_EQ(Peer().StartLive(1, 0, LiveCallbacks{nullptr, on_message, &gate}), 0);
  ASSERT_EQ(Peer().StartMessages(), 0);
  ASSERT_TRUE(endpoint_->WaitUntil([&] {
    return endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(1, 9, 0, "")) == 1;
  }));
  ASSERT_EQ(endpoint_->SendMessageRecord(ipcsim::P2pEndpoint::MessageRecord(5, 1, 0, "held")), 1);
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.cv.wait_for(lock, 10s, [&] { return gate.entered; }));
  }
  std::thread opener([&] {
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.cv.notify_all();
  });
  Peer().StopLive(1);
  {
    std::lock_guard lock(gate.mutex);
    EXPECT_TRUE(gate.finished);
  }
  opener.join();
}

}  // namespace
}  // namespace palomer::test
