// What a camera answers to the library's commands on a peer-to-peer login:
// the answers come as I/O-control messages on the command channel and a
// search's records as a frame behind its answer. A device agent registered
// with an in-process rendezvous service on loopback plays the camera.
//   byte 0: the call; byte 1: the caller's record size; bytes 2..3: the
//   answer's length n (little-endian); then the answer (n bytes, or what is
//   left); the rest: the records frame of a search (none when empty).
// Every record a call hands out lies inside what the camera sent.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_agent.h"
#include "p2p_api.h"
#include "record_calls.h"
#include "rendezvous_service.h"

using namespace jwnet;
using namespace jwnet::fuzz;

namespace {

constexpr char kUid[] = "FUZZ-CAM-000001";
constexpr char kPassword[] = "fuzz";
constexpr uint32_t kChannelCountType = 816;

// The camera: answers the login's user record and channel count as a
// camera does, then every command with the answer under test.
class Camera final : public p2p::DeviceHandler {
 public:
  void Set(std::vector<uint8_t> answer, std::vector<uint8_t> records) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    records_ = std::move(records);
    fuzzing_ = true;
  }

  std::optional<std::string> PasswordFor(const std::string& account) override {
    if (account == "admin") return std::string(kPassword);
    return std::nullopt;
  }
  bool Serves(uint32_t) override { return true; }
  void OnOpen(const std::shared_ptr<p2p::DeviceChannel>&) override {}
  void OnIoctrl(const std::shared_ptr<p2p::DeviceChannel>& channel, uint32_t type,
                std::vector<uint8_t> data) override {
    if (channel->number() != 0) return;
    if (type == kChannelCountType) {
      std::vector<uint8_t> count(60, 0);
      count[48] = 4;
      channel->SendIoctrl(type, count.data(), count.size());
      return;
    }
    std::vector<uint8_t> answer, records;
    {
      std::lock_guard lock(mutex_);
      if (!fuzzing_) {
        answer = GoodReply(std::vector<unsigned char>(164, 'u'));
      } else {
        answer = answer_;
        records = records_;
      }
    }
    channel->SendIoctrl(type, answer.data(), answer.size());
    if (!records.empty()) {
      p2p::FrameInfo info;
      info.length = static_cast<uint32_t>(records.size());
      channel->SendFrame(false, info, records.data(), records.size(), false);
    }
  }
  void OnClean(const std::shared_ptr<p2p::DeviceChannel>&, uint8_t) override {}
  void OnClose(const std::shared_ptr<p2p::DeviceChannel>&) override {}

 private:
  std::mutex mutex_;
  bool fuzzing_ = false;
  std::vector<uint8_t> answer_;
  std::vector<uint8_t> records_;
};

struct World {
  p2p::RendezvousService service;
  Camera camera;
  std::unique_ptr<p2p::DeviceAgent> agent;
  JW_NET_LOGIN login = nullptr;

  World() {
    if (!service.Start()) __builtin_trap();
    JW_NET_Init();
    p2p::SetServiceAddress(service.address());
    p2p::AgentOptions options;
    options.uid = kUid;
    options.service = service.address();
    agent = std::make_unique<p2p::DeviceAgent>(options, &camera);
    if (!agent->Start() || !agent->WaitRegistered(5000)) __builtin_trap();
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE];
    if (JW_NET_Login(&login, "admin", kPassword, kUid, 0, JW_NET_MODE_P2P, JW_NET_PROTO_HTTP_LIVE, 0, 0, 5000,
                     nullptr, reply, nullptr) != 0)
      __builtin_trap();
    // Answers that do not come are waited for this long.
    JW_NET_SetTimeout(login, 2000, 150);
  }
};

// Made by the first input, ended at exit so that no thread of it is left.
World* g_world = nullptr;

World& TheWorld() {
  if (g_world == nullptr) {
    g_world = new World;
    std::atexit([] {
      JW_NET_Logout(g_world->login);
      g_world->agent->Stop();
      g_world->service.Stop();
      JW_NET_DeInit();
    });
  }
  return *g_world;
}

}  // namespace

// The agent's and the login's threads last as long as the target; OpenSSL
// keeps per-thread state for them (the nonces' random generator) where the
// leak checker does not look, so what OpenSSL allocates is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  World& world = TheWorld();
  const uint8_t call = data[0];
  const unsigned capacity = kRecordSizes[data[1] % 8];
  const std::size_t n = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
  std::vector<uint8_t> answer(data + 4, data + 4 + n);
  std::vector<uint8_t> records(data + 4 + n, data + size);
  const Sent sent{answer.size(), records.size()};
  world.camera.Set(std::move(answer), std::move(records));
  RecordCall(world.login, call, capacity, sent);
  return 0;
}
