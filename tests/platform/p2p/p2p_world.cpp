#include "p2p_world.h"

#include <chrono>
#include <thread>

namespace palomer::test {

std::optional<std::string> TestDevice::PasswordFor(const std::string& account) {
  if (account == "admin") return std::string(kDevicePassword);
  return std::nullopt;
}

void TestDevice::OnOpen(const std::shared_ptr<p2p::DeviceChannel>& channel) {
  std::lock_guard lock(mutex_);
  open_[channel->number()] = channel;
  changed_.notify_all();
}

void TestDevice::OnIoctrl(const std::shared_ptr<p2p::DeviceChannel>& channel, uint32_t type,
                          std::vector<uint8_t> data) {
  if (type == kEchoType) channel->SendIoctrl(type + 1, data.data(), data.size());
  std::lock_guard lock(mutex_);
  ioctrls_.emplace_back(type, std::move(data));
  changed_.notify_all();
}

void TestDevice::OnClean(const std::shared_ptr<p2p::DeviceChannel>&, uint8_t flags) {
  std::lock_guard lock(mutex_);
  cleans_.push_back(flags);
  changed_.notify_all();
}

void TestDevice::OnClose(const std::shared_ptr<p2p::DeviceChannel>& channel) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(channel->number());
  if (it != open_.end() && it->second == channel) open_.erase(it);
  closed_.push_back(channel->number());
  changed_.notify_all();
}

std::shared_ptr<p2p::DeviceChannel> TestDevice::WaitChannel(uint32_t number, int wait_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return open_.count(number) != 0; });
  const auto it = open_.find(number);
  return it == open_.end() ? nullptr : it->second;
}

bool TestDevice::WaitClosed(uint32_t number, int wait_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
    return std::find(closed_.begin(), closed_.end(), number) != closed_.end();
  });
}

std::size_t TestDevice::Closes() {
  std::lock_guard lock(mutex_);
  return closed_.size();
}

bool TestDevice::WaitCloses(std::size_t count, int wait_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return closed_.size() >= count; });
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> TestDevice::Ioctrls() {
  std::lock_guard lock(mutex_);
  return ioctrls_;
}

std::vector<uint8_t> TestDevice::Cleans() {
  std::lock_guard lock(mutex_);
  return cleans_;
}

void P2pTest::SetUp() {
  p2p::ServiceOptions options;
  options.keep_relayed_bytes = true;
  options.relay_filter = [this](p2p::RelayDirection d, std::vector<uint8_t> bytes) {
    std::lock_guard lock(filter_mutex_);
    return filter_ ? filter_(d, std::move(bytes)) : bytes;
  };
  service_ = std::make_unique<p2p::RendezvousService>(options);
  ASSERT_TRUE(service_->Start());
  ASSERT_TRUE(p2p::SetServiceAddress(service_->address()));
  p2p::SetClientTiming(p2p::ClientTiming{});
  ASSERT_EQ(IOTC_Set_Max_Session_Number(128), 0);
  ASSERT_EQ(IOTC_Initialize2(0), 0);
  ASSERT_EQ(avInitialize(2048), 2048);
}

void P2pTest::TearDown() {
  for (int sid : sessions_) IOTC_Session_Close(sid);
  avDeInitialize();
  IOTC_DeInitialize();
  agents_.clear();
  service_->Stop();
  SetRelayFilter(nullptr);
}

void P2pTest::SetRelayFilter(p2p::RelayFilter filter) {
  std::lock_guard lock(filter_mutex_);
  filter_ = std::move(filter);
}

p2p::DeviceAgent* P2pTest::AddDevice(const std::string& uid, bool accept_direct) {
  p2p::AgentOptions options;
  options.uid = uid;
  options.service = service_->address();
  options.accept_direct = accept_direct;
  auto agent = std::make_unique<p2p::DeviceAgent>(options, &device_);
  EXPECT_TRUE(agent->Start());
  EXPECT_TRUE(agent->WaitRegistered(5000));
  agents_.push_back(std::move(agent));
  return agents_.back().get();
}

int P2pTest::OpenChannel(const std::string& uid, unsigned char number, int* session) {
  const int sid = IOTC_Connect_ByUID(uid.c_str());
  EXPECT_GE(sid, 0);
  if (sid < 0) return sid;
  sessions_.push_back(sid);
  if (session != nullptr) *session = sid;
  unsigned int service_type = 99;
  int resend = 7;
  const int ch = avClientStart2(sid, "admin", kDevicePassword, 5, &service_type, number, &resend);
  EXPECT_GE(ch, 0);
  EXPECT_EQ(resend, 0);
  return ch;
}

std::shared_ptr<p2p::DeviceChannel> P2pTest::DeviceWithChannel(const std::string& uid, unsigned char number,
                                                               int* index) {
  AddDevice(uid);
  *index = OpenChannel(uid, number);
  return *index < 0 ? nullptr : device_.WaitChannel(number);
}

p2p::FrameInfo Numbered(uint32_t number, uint64_t timestamp_ms, bool key_frame) {
  p2p::FrameInfo f;
  f.codec = p2p::kCodecH264;
  f.key_frame = key_frame;
  f.number = number;
  f.timestamp_ms = timestamp_ms;
  return f;
}

namespace {

template <typename Receive>
int RetryWhileNoFrame(Receive receive) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    const int r = receive();
    if (r != AV_ERR_NO_FRAME || std::chrono::steady_clock::now() > deadline) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int NextVideo(int channel, std::vector<char>& buffer, unsigned* number, char* info, int* actual, int* expected) {
  char info_local[32];
  unsigned number_local = 0;
  int a = 0, e = 0, ia = 0;
  return RetryWhileNoFrame([&] {
    return avRecvFrameData2(channel, buffer.data(), static_cast<int>(buffer.size()), actual ? actual : &a,
                            expected ? expected : &e, info ? info : info_local, 32, &ia,
                            number ? number : &number_local);
  });
}

int NextAudio(int channel, char* buffer, int size) {
  char info[32];
  unsigned number = 0;
  return RetryWhileNoFrame([&] { return avRecvAudioData(channel, buffer, size, info, 32, &number); });
}

std::vector<uint8_t> FrameBytes(std::size_t length, uint8_t seed) {
  std::vector<uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(seed + i);
  return out;
}

}  // namespace palomer::test
