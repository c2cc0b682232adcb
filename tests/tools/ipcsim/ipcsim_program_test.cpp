// The ipcsim program as run by hand without a clip: the live stream carries
// the pictures and sound of the clip it made at start, --alarm-every sends a
// motion alarm by itself, and lines on standard input send the alarms they
// name on the running stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jw_net.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;

struct Seen {
  std::atomic<int> video{0}, audio{0};
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> messages;  // (type, text)
  int Count(int type, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& [t, m] : messages) n += t == type && m == text;
    return n;
  }
};

int OnData(JW_NET_SESSION, int type, const char*, int length, std::uint32_t, std::uint32_t, const JW_NET_MEDIA_INFO_S*,
           void* user) {
  auto* seen = static_cast<Seen*>(user);
  if (length > 0 && type == JW_NET_FRAME_VIDEO) ++seen->video;
  if (length > 0 && type == JW_NET_FRAME_AUDIO) ++seen->audio;
  return 0;
}

int OnMessage(JW_NET_SESSION, int type, const char* data, int length, std::uint32_t, int, void* user) {
  auto* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->messages.emplace_back(type, data && length > 0 ? std::string(data, static_cast<std::size_t>(length)) : "");
  return 0;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(IpcsimProgram, AMadeClipStreamsLiveAndAlarmsComeOnCommand) {
  palomer::test::ChildProcess sim;
  ASSERT_TRUE(sim.Start({IPCSIM_PROGRAM, "--port", "0", "--channels", "2", "--user", "admin", "--password", "admin1",
                         "--alarm-every", "1"},
                        true));
  const auto line = sim.ReadLine(60s);  // after ffmpeg made the clip
  ASSERT_TRUE(line.has_value());
  unsigned port = 0;
  ASSERT_EQ(std::sscanf(line->c_str(), "ipcsim: camera with 2 channel(s) listening on 127.0.0.1:%u", &port), 1)
      << *line;

  JW_NET_Init();
  JW_NET_LOGIN login = nullptr;
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  ASSERT_EQ(JW_NET_Login(&login, "admin", "admin1", "127.0.0.1", static_cast<std::uint16_t>(port), JW_NET_MODE_DIRECT,
                         JW_NET_PROTO_HTTP_LIVE, 0, 0, 2000, nullptr, reply, nullptr),
            0);
  Seen seen;
  JW_NET_SESSION stream = nullptr;
  JW_NET_MEDIA_INFO_S info{};
  ASSERT_EQ(JW_NET_StartStream(&stream, login, 1, JW_NET_STREAM_ALL, 0, &info, OnData, OnMessage, &seen), 0);
  // More pictures than one round of the clip holds: it is sent without end.
  EXPECT_TRUE(WaitFor([&] { return seen.video >= 260; }, 60s)) << seen.video;
  EXPECT_GT(seen.audio.load(), 0);
  // The timed alarm: motion of channel 1, as the alarm text.
  EXPECT_TRUE(WaitFor([&] { return seen.Count(4, "1-MOTION|on") > 0; }, 20s));
  // Lines on standard input: bad ones are refused, good ones sent.
  ASSERT_TRUE(sim.WriteInput("alarm motion 3\nalarm smoke 1\nalarm motion 2\nalarm sensor 1\n"));
  EXPECT_TRUE(WaitFor([&] { return seen.Count(4, "2-MOTION|on") > 0 && seen.Count(8, "1-INPUT|on") > 0; }, 20s));
  EXPECT_EQ(seen.Count(4, "3-MOTION|on"), 0) << "the camera has 2 channels";
  EXPECT_EQ(JW_NET_StopStream(stream), 0);
  JW_NET_Logout(login);
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
