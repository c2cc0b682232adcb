// A rendezvous service on an ephemeral loopback port, the client side
// started against it, and device agents with a handler the test drives:
// it answers channel opens for "admin", echoes I/O controls and lets the
// test send frames on the device's channels.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_agent.h"
#include "p2p_api.h"
#include "rendezvous_service.h"

namespace palomer::test {

inline constexpr char kDevicePassword[] = "pass-Word-9";
// The handler echoes I/O control kEchoType back as kEchoType + 1.
inline constexpr uint32_t kEchoType = 0x100;

class TestDevice final : public p2p::DeviceHandler {
 public:
  std::optional<std::string> PasswordFor(const std::string& account) override;
  bool Serves(uint32_t number) override { return number < 200; }
  void OnOpen(const std::shared_ptr<p2p::DeviceChannel>& channel) override;
  void OnIoctrl(const std::shared_ptr<p2p::DeviceChannel>& channel, uint32_t type,
                std::vector<uint8_t> data) override;
  void OnClean(const std::shared_ptr<p2p::DeviceChannel>& channel, uint8_t flags) override;
  void OnClose(const std::shared_ptr<p2p::DeviceChannel>& channel) override;

  // The open channel with this number, waiting for it to open.
  std::shared_ptr<p2p::DeviceChannel> WaitChannel(uint32_t number, int wait_ms = 5000);
  bool WaitClosed(uint32_t number, int wait_ms = 5000);
  // Channels closed so far (of any number), and a wait for that many.
  std::size_t Closes();
  bool WaitCloses(std::size_t count, int wait_ms = 5000);
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Ioctrls();
  std::vector<uint8_t> Cleans();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, std::shared_ptr<p2p::DeviceChannel>> open_;
  std::vector<uint32_t> closed_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ioctrls_;
  std::vector<uint8_t> cleans_;
};

class P2pTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts an agent for `uid` and waits for its registration.
  p2p::DeviceAgent* AddDevice(const std::string& uid, bool accept_direct = true);
  // Connects by UID and opens channel `number` as admin; the channel index.
  int OpenChannel(const std::string& uid, unsigned char number, int* session = nullptr);
  // A new device, a session to it and channel `number` open on both sides:
  // the device's end of it (*index: the client's channel index).
  std::shared_ptr<p2p::DeviceChannel> DeviceWithChannel(const std::string& uid, unsigned char number, int* index);

  // What the relays pass on in place of what they carry (none: all as it came).
  void SetRelayFilter(p2p::RelayFilter filter);

  std::unique_ptr<p2p::RendezvousService> service_;
  TestDevice device_;
  std::vector<std::unique_ptr<p2p::DeviceAgent>> agents_;
  std::vector<int> sessions_;

 private:
  std::mutex filter_mutex_;
  p2p::RelayFilter filter_;
};

// A video frame of `length` bytes whose bytes count up from `seed`.
std::vector<uint8_t> FrameBytes(std::size_t length, uint8_t seed);
p2p::FrameInfo Numbered(uint32_t number, uint64_t timestamp_ms = 0, bool key_frame = false);

// The next video frame of a channel, retrying while there is none yet (up
// to 10 s): the receive result.
int NextVideo(int channel, std::vector<char>& buffer, unsigned* number = nullptr, char* info = nullptr,
              int* actual = nullptr, int* expected = nullptr);
// The same for audio.
int NextAudio(int channel, char* buffer, int size);

}  // namespace palomer::test
