// The IOTC_* and av* operations: the process's table of sessions and its
// table of channel indexes over ClientSession and ClientChannel.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "client_connect.h"
#include "client_session.h"
#include "p2p_api.h"

namespace p2p {
namespace {

constexpr unsigned kDefaultMaxSessions = 128;
constexpr int kMaxChannelIndexes = 65536;
constexpr unsigned kMaxOpenWaitS = 600;

struct ChannelSlot {
  bool reserved = false;  // an open is in progress
  std::shared_ptr<ClientSession> session;
  std::shared_ptr<ClientChannel> channel;
};

struct Client {
  std::mutex mutex;
  bool started = false;
  bool channels_started = false;
  unsigned max_sessions = kDefaultMaxSessions;
  std::map<int, std::shared_ptr<ClientSession>> sessions;
  std::vector<ChannelSlot> channels;
  ServiceHost service;
  ClientTiming timing;
};

Client& TheClient() {
  // Never destroyed: the sessions' threads use it until the process ends.
  static Client& client = *new Client;
  return client;
}

// The slot behind a channel index, or an empty slot.
ChannelSlot SlotOf(int index) {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= c.channels.size()) return {};
  return c.channels[static_cast<std::size_t>(index)];
}

int SlotError() {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  return c.channels_started ? AV_ERR_INVALID_CHANNEL : AV_ERR_NOT_INITIALIZED;
}

}  // namespace

bool SetServiceAddress(const std::string& host_port) {
  ServiceHost s;
  if (!net::ParseHostPort(host_port, &s.host, &s.port)) return false;
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  c.service = s;
  return true;
}

std::string ServiceAddress() {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  return c.service.host.empty() ? std::string() : c.service.host + ":" + std::to_string(c.service.port);
}

void SetClientTiming(const ClientTiming& timing) {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  c.timing = timing;
}

ClientTiming CurrentClientTiming() {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  return c.timing;
}

}  // namespace p2p

using p2p::Client;
using p2p::TheClient;

int IOTC_Set_Max_Session_Number(unsigned int max_sessions) {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  c.max_sessions = std::max(1u, max_sessions);
  return 0;
}

int IOTC_Initialize2(unsigned short /*port*/) {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  c.started = true;
  return 0;
}

int IOTC_DeInitialize() {
  Client& c = TheClient();
  std::map<int, std::shared_ptr<p2p::ClientSession>> sessions;
  {
    std::lock_guard lock(c.mutex);
    c.started = false;
    sessions.swap(c.sessions);
  }
  for (auto& [sid, s] : sessions) s->Close();
  return 0;
}

int IOTC_Connect_ByUID(const char* uid) {
  Client& c = TheClient();
  p2p::ServiceHost service;
  p2p::ClientTiming timing;
  {
    std::lock_guard lock(c.mutex);
    if (!c.started) return IOTC_ERR_NOT_INITIALIZED;
    if (c.sessions.size() >= c.max_sessions) return IOTC_ERR_TOO_MANY_SESSIONS;
    service = c.service;
    timing = c.timing;
  }
  if (uid == nullptr || !p2p::ValidUid(std::string(uid, ::strnlen(uid, p2p::kUidMax + 1))))
    return IOTC_ERR_INVALID_ARG;
  if (service.host.empty()) return IOTC_ERR_SERVICE_UNREACHABLE;
  const std::string id(uid);

  p2p::Endpoint endpoint;
  int code = p2p::LookupDevice(service, id, timing, &endpoint);
  if (code != 0) return code;
  p2p::net::Fd fd;
  std::optional<p2p::SessionKeys> keys;
  if ((endpoint.flags & p2p::kAcceptsDirect) != 0) {
    fd = p2p::net::Connect(endpoint.ip, endpoint.port, timing.connect_ms);
    if (fd.open() && !(keys = p2p::Handshake(fd.get(), id, timing))) fd.Close();
  }
  if (!fd.open()) {
    fd = p2p::RelayToDevice(service, id, timing, &code);
    if (!fd.open()) return code;
    if (!(keys = p2p::Handshake(fd.get(), id, timing))) return IOTC_ERR_DEVICE_UNREACHABLE;
  }

  auto session = std::make_shared<p2p::ClientSession>(std::move(fd), *keys, timing);
  {
    std::lock_guard lock(c.mutex);
    if (c.started && c.sessions.size() < c.max_sessions) {
      int sid = 0;
      while (c.sessions.count(sid) != 0) ++sid;
      c.sessions[sid] = session;
      return sid;
    }
    code = c.started ? IOTC_ERR_TOO_MANY_SESSIONS : IOTC_ERR_NOT_INITIALIZED;
  }
  session->Close();
  return code;
}

int IOTC_Session_Close(int sid) {
  Client& c = TheClient();
  std::shared_ptr<p2p::ClientSession> session;
  {
    std::lock_guard lock(c.mutex);
    const auto it = c.sessions.find(sid);
    if (it == c.sessions.end()) return IOTC_ERR_SESSION_CLOSED;
    session = it->second;
    c.sessions.erase(it);
  }
  session->Close();
  return 0;
}

int IOTC_Lan_Search(unsigned char* table, int max, int wait_ms) {
  Client& c = TheClient();
  p2p::ServiceHost service;
  {
    std::lock_guard lock(c.mutex);
    if (!c.started) return IOTC_ERR_NOT_INITIALIZED;
    service = c.service;
  }
  if (table == nullptr || max <= 0 || wait_ms < 0) return IOTC_ERR_INVALID_ARG;
  if (service.host.empty()) return IOTC_ERR_SERVICE_UNREACHABLE;
  std::vector<p2p::FoundDevice> found;
  const int code = p2p::SearchDevices(service, max, wait_ms, &found);
  if (code != 0) return code;
  for (std::size_t i = 0; i < found.size(); ++i) {
    unsigned char* r = table + i * IOTC_LAN_RECORD_SIZE;
    std::memset(r, 0, IOTC_LAN_RECORD_SIZE);
    p2p::PutText(r + IOTC_LAN_UID_OFFSET, p2p::kUidField, found[i].uid);
    p2p::PutText(r + IOTC_LAN_IP_OFFSET, p2p::kIpField, found[i].endpoint.ip);
    p2p::Put16(r + IOTC_LAN_PORT_OFFSET, found[i].endpoint.port);
  }
  return static_cast<int>(found.size());
}

int avInitialize(int max_channels) {
  Client& c = TheClient();
  std::lock_guard lock(c.mutex);
  if (max_channels <= 0) return AV_ERR_INVALID_ARG;
  if (!c.channels_started) {
    c.channels.assign(static_cast<std::size_t>(std::min(max_channels, p2p::kMaxChannelIndexes)), {});
    c.channels_started = true;
  }
  return static_cast<int>(c.channels.size());
}

int avDeInitialize() {
  Client& c = TheClient();
  std::vector<p2p::ChannelSlot> slots;
  {
    std::lock_guard lock(c.mutex);
    c.channels_started = false;
    slots.swap(c.channels);
  }
  for (auto& s : slots)
    if (s.session != nullptr) s.session->Stop(s.channel);
  return 0;
}

int avClientStart2(int sid, const char* account, const char* password, unsigned int wait_s,
                   unsigned int* service_type, unsigned char number, int* resend) {
  Client& c = TheClient();
  if (account == nullptr || password == nullptr) return AV_ERR_INVALID_ARG;
  std::shared_ptr<p2p::ClientSession> session;
  std::size_t index = 0;
  {
    std::lock_guard lock(c.mutex);
    if (!c.channels_started) return AV_ERR_NOT_INITIALIZED;
    const auto it = c.sessions.find(sid);
    if (it == c.sessions.end()) return IOTC_ERR_SESSION_CLOSED;
    session = it->second;
    while (index < c.channels.size() && (c.channels[index].reserved || c.channels[index].session != nullptr))
      ++index;
    if (index == c.channels.size()) return AV_ERR_TOO_MANY_CHANNELS;
    c.channels[index].reserved = true;
  }
  if (resend != nullptr) *resend = 0;
  const int wait_ms = static_cast<int>(std::clamp(wait_s, 1u, p2p::kMaxOpenWaitS) * 1000);
  std::shared_ptr<p2p::ClientChannel> channel;
  const int code = session->Open(account, password, wait_ms, number, service_type, &channel);
  {
    std::lock_guard lock(c.mutex);
    const bool kept = c.channels_started && index < c.channels.size();
    if (kept) c.channels[index].reserved = false;
    if (code == 0 && kept) {
      c.channels[index].session = session;
      c.channels[index].channel = channel;
      return static_cast<int>(index);
    }
  }
  if (code != 0) return code;
  session->Stop(channel);
  return AV_ERR_NOT_INITIALIZED;
}

int avClientStop(int index) {
  Client& c = TheClient();
  p2p::ChannelSlot slot;
  {
    std::lock_guard lock(c.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= c.channels.size()) return AV_ERR_INVALID_CHANNEL;
    auto& s = c.channels[static_cast<std::size_t>(index)];
    if (s.session == nullptr) return AV_ERR_INVALID_CHANNEL;
    slot = s;
    s = p2p::ChannelSlot{};
  }
  slot.session->Stop(slot.channel);
  return 0;
}

namespace {

int Clean(int index, uint8_t flags) {
  const auto slot = p2p::SlotOf(index);
  if (slot.session == nullptr) return p2p::SlotError();
  return slot.session->Clean(*slot.channel, flags);
}

}  // namespace

int avClientCleanBuf(int index) { return Clean(index, p2p::kVideoFlag | p2p::kAudioFlag | p2p::kIoctrlFlag); }

int avClientCleanVideoBuf(int index) { return Clean(index, p2p::kVideoFlag); }

int avSendIOCtrl(int index, unsigned int type, const char* data, int length) {
  if (length < 0 || (length > 0 && data == nullptr)) return AV_ERR_INVALID_ARG;
  const auto slot = p2p::SlotOf(index);
  if (slot.session == nullptr) return p2p::SlotError();
  return slot.session->SendIoctrl(*slot.channel, type, data, static_cast<std::size_t>(length));
}

int avRecvIOCtrl(int index, unsigned int* type, char* buffer, int size, unsigned int wait_ms) {
  if (buffer == nullptr || size < 0) return AV_ERR_INVALID_ARG;
  const auto slot = p2p::SlotOf(index);
  if (slot.session == nullptr) return p2p::SlotError();
  const int wait = static_cast<int>(std::min(wait_ms, 3600u * 1000u));
  uint32_t t = 0;
  const int n = slot.channel->RecvIoctrl(&t, buffer, size, wait);
  if (n >= 0 && type != nullptr) *type = t;
  return n;
}

int avRecvFrameData2(int index, char* buffer, int size, int* actual, int* expected, char* info, int info_size,
                     int* info_actual, unsigned int* frame_number) {
  if (buffer == nullptr || size < 0) return AV_ERR_INVALID_ARG;
  const auto slot = p2p::SlotOf(index);
  if (slot.session == nullptr) return p2p::SlotError();
  const int n =
      slot.channel->RecvVideo(buffer, size, actual, expected, info, info_size, info_actual, frame_number);
  slot.session->ReturnWindow(*slot.channel);
  return n;
}

int avRecvAudioData(int index, char* buffer, int size, char* info, int info_size, unsigned int* frame_number) {
  if (buffer == nullptr || size < 0) return AV_ERR_INVALID_ARG;
  const auto slot = p2p::SlotOf(index);
  if (slot.session == nullptr) return p2p::SlotError();
  const int n = slot.channel->RecvAudio(buffer, size, info, info_size, frame_number);
  slot.session->ReturnWindow(*slot.channel);
  return n;
}
