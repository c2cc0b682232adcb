#include "p2p_client/peer_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "command_header.h"
#include "handle_registry.h"
#include "login.h"
#include "p2p_api.h"
#include "p2p_client/control_lock.h"
#include "p2p_client/ioctrl_types.h"

namespace jwnet::p2p_client {
namespace {

using Clock = std::chrono::steady_clock;

// The account every channel is opened with.
constexpr char kChannelAccount[] = "admin";
// A receive time-out of 0 or less ("none") still ends a wait for a command's answer after this long.
constexpr int kLongestAnswerWaitMs = 60000;
// Stale answers drained from a channel before a command goes out.
constexpr int kMaxStaleAnswers = 64;
constexpr int kMessageWaitMs = 100;
constexpr auto kMessagePause = std::chrono::milliseconds(5);

HandleRegistry& Slots() {
  // Never destroyed: the peer sessions' threads may still look slots up
  // while the process exits.
  static HandleRegistry& registry = *new HandleRegistry;
  return registry;
}

void PutText32(unsigned char* field, const std::string& text) {
  std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 32));
}

}  // namespace

PlaybackSlot* PlaybackSlotFromHandle(const void* handle) {
  return Slots().Contains(handle) ? static_cast<PlaybackSlot*>(const_cast<void*>(handle)) : nullptr;
}

int MessageTypeForKind(uint32_t kind) {
  switch (kind) {
    case 0:
      return 4;
    case 1:
      return 8;
    case 2:
      return 32;
    case 3:
      return 64;
    case 4:
      return 128;
    default:
      return -1;
  }
}

PeerSession::PeerSession(Login* login) : login_(login) {
  for (int c = 0; c < kLiveEntries; ++c) {
    live_[static_cast<std::size_t>(c)].login = login;
    live_[static_cast<std::size_t>(c)].channel = c;
  }
  for (int s = 0; s < kPlaybackSlots; ++s) {
    slots_[static_cast<std::size_t>(s)].index = s;
    slots_[static_cast<std::size_t>(s)].login = login;
  }
}

PeerSession::~PeerSession() { Close(); }

unsigned PeerSession::WaitSeconds() const {
  const int ms = login_->endpoint.connect_timeout_ms.load();
  return ms <= 0 ? 0u : static_cast<unsigned>(ms / 1000);
}

int PeerSession::receive_timeout_ms() const { return login_->receive_timeout_ms.load(); }

int PeerSession::OpenChannel(uint32_t number, unsigned wait_s) {
  if (session_ < 0 || number > 255) return JW_NET_ERR_FAILED;
  unsigned int service_type = 0;
  int resend = 0;
  const int ch = avClientStart2(session_, kChannelAccount, login_->endpoint.password.c_str(), wait_s, &service_type,
                                static_cast<unsigned char>(number), &resend);
  if (ch == AV_ERR_WRONG_PASSWORD) return JW_NET_ERR_UNAUTHORIZED;
  return ch < 0 ? JW_NET_ERR_FAILED : ch;
}

int PeerSession::ExchangeWhole(int channel, uint32_t code, const void* payload, std::size_t length,
                               std::vector<unsigned char>* answer) {
  if (channel < 0) return JW_NET_ERR_FAILED;
  std::vector<unsigned char> request(kCommandBufferSize);
  const std::size_t total =
      BuildRequest(request.data(), code, login_->endpoint.user, login_->endpoint.password, payload, length);
  std::vector<unsigned char> buffer(kCommandBufferSize);
  char* raw = reinterpret_cast<char*>(buffer.data());
  unsigned int type = 0;
  // Answers that came after their command gave up are not this one's.
  for (int i = 0; i < kMaxStaleAnswers; ++i) {
    const int n = avRecvIOCtrl(channel, &type, raw, static_cast<int>(buffer.size()), 0);
    if (n < 0 && n != AV_ERR_BUFFER_TOO_SMALL) break;
  }
  if (avSendIOCtrl(channel, IoctrlTypeFor(code), reinterpret_cast<const char*>(request.data()),
                   static_cast<int>(total)) < 0)
    return JW_NET_ERR_FAILED;

  const int receive_ms = receive_timeout_ms();
  const int wait_ms = receive_ms > 0 ? receive_ms : kLongestAnswerWaitMs;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int n = avRecvIOCtrl(channel, &type, raw, static_cast<int>(buffer.size()),
                               static_cast<unsigned>(std::max<long long>(left, 0)));
    if (n < 0) return JW_NET_ERR_FAILED;
    const auto size = static_cast<std::size_t>(n);
    // An answer naming another command is a late one of an earlier command.
    if (size >= kHeaderSize) {
      const uint32_t answered = ReadLe32(buffer.data() + kCodeOffset);
      if (answered != 0 && answered != code && Clock::now() < deadline) continue;
    }
    if (size < kHeaderSize || !ReplyAccepted(buffer.data(), size)) return JW_NET_ERR_FAILED;
    answer->assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
    return 0;
  }
}

int PeerSession::Exchange(int channel, uint32_t code, const void* payload, std::size_t length, void* reply,
                          std::size_t capacity, std::size_t* copied) {
  std::vector<unsigned char> answer;
  if (ExchangeWhole(channel, code, payload, length, &answer) != 0) return JW_NET_ERR_FAILED;
  const std::size_t total = ReadLe32(answer.data() + kTotalOffset);
  const std::size_t n = std::min(total - kHeaderSize, reply == nullptr ? 0 : capacity);
  if (n > 0) std::memcpy(reply, answer.data() + kHeaderSize, n);
  if (copied != nullptr) *copied = n;
  return 0;
}

int PeerCommandTransport::Exchange(uint32_t code, const void* payload, std::size_t length, void* reply,
                                   std::size_t reply_capacity, std::size_t* copied) {
  std::lock_guard lock(session_.command_mutex());
  return session_.Exchange(session_.command_channel(), code, payload, length, reply, reply_capacity, copied);
}

int PeerSession::ReadUserRecord(unsigned char* reply) {
  unsigned char record[kLoginRecordSize] = {};
  WriteLe32(record, kLoginRecordSize);
  PutText32(record + 8, login_->endpoint.user);
  PutText32(record + 40, login_->endpoint.password);
  // The answer lands in a clean area, so nothing of the request (the
  // password) can come back as the user record.
  unsigned char answer[kLoginRecordSize] = {};
  std::lock_guard lock(command_mutex_);
  if (Exchange(command_channel_, JW_NET_GET_USER_CFG, record, sizeof record, answer, sizeof answer, nullptr) != 0)
    return JW_NET_ERR_FAILED;
  if (reply != nullptr) std::memcpy(reply, answer + 8, JW_NET_LOGIN_REPLY_SIZE);
  return 0;
}

void PeerSession::ReadChannelCount() {
  std::lock_guard lock(command_mutex_);
  unsigned char answer[kChannelCountAnswer] = {};
  unsigned int type = 0;
  const int receive_ms = receive_timeout_ms();
  const int n = avRecvIOCtrl(command_channel_, &type, reinterpret_cast<char*>(answer), sizeof answer,
                             static_cast<unsigned>(receive_ms > 0 ? receive_ms : kLongestAnswerWaitMs));
  const uint32_t count = n >= 52 ? ReadLe32(answer + 48) : 0;
  channel_count_ = count <= kMaxChannelCount ? count : 0;
}

int PeerSession::Connect(unsigned char* reply) {
  if (session_ >= 0) Close();
  const std::string& uid = login_->endpoint.address;
  session_ = IOTC_Connect_ByUID(uid.c_str());
  if (session_ < 0) {
    session_ = -1;
    return JW_NET_ERR_FAILED;
  }
  command_channel_ = OpenChannel(0, WaitSeconds());
  if (command_channel_ == JW_NET_ERR_UNAUTHORIZED) {
    // The device did not take the password's proof: nothing was sent.
    Close();
    return JW_NET_ERR_UNAUTHORIZED;
  }
  bool ok = command_channel_ >= 0 && ReadUserRecord(reply) == 0;
  if (ok) {
    const unsigned char zeros[4] = {};
    ok = avSendIOCtrl(command_channel_, kIoctrlChannelCount, reinterpret_cast<const char*>(zeros), 4) >= 0;
  }
  if (!ok) {
    Close();
    return JW_NET_ERR_FAILED;
  }
  ReadChannelCount();
  for (auto& e : live_) RegisterLiveSession(&e);
  for (auto& s : slots_) Slots().Add(&s);
  connected_ = true;
  return 0;
}

void PeerSession::Close() {
  connected_ = false;
  for (auto& e : live_) UnregisterLiveSession(&e);
  for (auto& s : slots_) Slots().Remove(&s);
  {
    std::lock_guard lock(command_mutex_);
    if (command_channel_ >= 0) avClientStop(command_channel_);
    command_channel_ = -1;
  }
  StopMessages();
  for (auto& e : live_) e.Close(*this);
  download_.Close(*this, JW_NET_CMD_STOP_CLIP_DOWNLOAD);
  for (auto& s : slots_) s.transfer.Close(*this, JW_NET_CMD_STOP_PLAYBACK);
  if (session_ >= 0) IOTC_Session_Close(session_);
  session_ = -1;
}

int PeerSession::StartLive(int c, int kind, const LiveCallbacks& callbacks) {
  PeerLiveEntry* e = entry(c);
  if (e == nullptr || !connected_.load()) return JW_NET_ERR_FAILED;
  return e->Start(*this, c, kind, callbacks);
}

void PeerSession::StopLive(int c) {
  if (PeerLiveEntry* e = entry(c)) e->Stop(*this);
}

int PeerSession::StartMessages() {
  const auto lock = LockForControl(messages_mutex_, IsOwnThread());
  if (!lock.owns_lock()) return JW_NET_ERR_FAILED;
  if (messages_running_.load()) return 0;
  if (!connected_.load()) return JW_NET_ERR_FAILED;
  message_channel_ = OpenChannel(channel_count_ + 1, WaitSeconds());
  if (message_channel_ < 0) {
    message_channel_ = -1;
    return JW_NET_ERR_FAILED;
  }
  const char zeros[kMessageRecordSize] = {};
  if (avSendIOCtrl(message_channel_, kIoctrlSubscribe, zeros, sizeof zeros) < 0) {
    avClientStop(message_channel_);
    message_channel_ = -1;
    return JW_NET_ERR_FAILED;
  }
  auto go = std::make_shared<std::atomic<bool>>(true);
  try {
    message_thread_ = std::thread([this, go] { MessageLoop(*go); });
  } catch (const std::system_error&) {
    avClientStop(message_channel_);
    message_channel_ = -1;
    return JW_NET_ERR_FAILED;
  }
  messages_go_ = go;
  messages_running_ = true;
  return 0;
}

void PeerSession::MessageLoop(const std::atomic<bool>& go) {
  message_thread_id_ = std::this_thread::get_id();
  const int ch = message_channel_;
  unsigned char record[kMessageRecordSize];
  while (go.load()) {
    std::memset(record, 0, sizeof record);
    unsigned int type = 0;
    const int n = avRecvIOCtrl(ch, &type, reinterpret_cast<char*>(record), sizeof record, kMessageWaitMs);
    if (n == AV_ERR_NO_MESSAGE) {
      std::this_thread::sleep_for(kMessagePause);
      continue;
    }
    // A message longer than a record was dropped like other lengths.
    if (n == AV_ERR_BUFFER_TOO_SMALL) continue;
    if (n < 0) break;
    if (n != 0 && static_cast<std::size_t>(n) != kMessageRecordSize) continue;
    const uint32_t camera = ReadLe32(record + 12);
    if (camera >= static_cast<uint32_t>(kLiveEntries)) continue;
    const uint32_t length = std::min<uint32_t>(ReadLe32(record + 80), kMessageTextMax);
    live_[camera].DeliverMessage(MessageTypeForKind(ReadLe32(record + 16)),
                                 reinterpret_cast<const char*>(record + kMessageTextOffset),
                                 static_cast<int>(length), ReadLe32(record + 8));
  }
}

void PeerSession::StopMessages() {
  std::lock_guard lock(messages_mutex_);
  if (messages_go_ != nullptr) messages_go_->store(false);
  if (message_thread_.joinable()) message_thread_.join();
  message_thread_id_ = std::thread::id();
  if (message_channel_ >= 0) avClientStop(message_channel_);
  message_channel_ = -1;
  messages_running_ = false;
}

bool PeerSession::IsOwnThread() const {
  if (message_thread_id_.load() == std::this_thread::get_id()) return true;
  if (download_.IsWorkerThread()) return true;
  for (const auto& e : live_)
    if (e.IsOwnThread()) return true;
  for (const auto& s : slots_)
    if (s.transfer.IsWorkerThread()) return true;
  return false;
}

}  // namespace jwnet::p2p_client
