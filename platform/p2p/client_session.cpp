#include "client_session.h"

#include <chrono>

namespace p2p {
namespace {

using Clock = std::chrono::steady_clock;

// Window is given back in pieces of at least this much (or when idle).
constexpr uint32_t kWindowReturn = 256 * 1024;
constexpr int kByeWaitMs = 500;

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

ClientSession::ClientSession(net::Fd fd, const SessionKeys& keys, const ClientTiming& timing)
    : fd_(std::move(fd)),
      transcript_(keys.transcript),
      sealer_(keys.client_to_device, kClientToDevice),
      opener_(keys.device_to_client, kDeviceToClient),
      timing_(timing) {
  reader_ = std::thread([this] { ReaderLoop(); });
}

ClientSession::~ClientSession() { Close(); }

bool ClientSession::Send(const Header& h, const void* body, std::size_t length) {
  std::lock_guard lock(send_mutex_);
  if (!fd_.open() || end_code_.load() != 0) return false;
  if (SendRecord(fd_.get(), sealer_, h, body, length, timing_.answer_ms)) return true;
  fd_.Shutdown();  // the reader wakes and ends the session
  return false;
}

void ClientSession::End(int code) {
  int expected = 0;
  end_code_.compare_exchange_strong(expected, code);
  std::map<uint16_t, std::shared_ptr<ClientChannel>> channels;
  {
    std::lock_guard lock(channels_mutex_);
    channels = channels_;
  }
  for (auto& [id, ch] : channels) ch->End(end_code_.load());
}

std::shared_ptr<ClientChannel> ClientSession::Find(uint16_t id) {
  std::lock_guard lock(channels_mutex_);
  const auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : it->second;
}

void ClientSession::ReaderLoop() {
  auto last_rx = Clock::now();
  auto last_ping = Clock::now();
  uint32_t ping_number = 0;
  const int tick = std::max(10, timing_.keepalive_ms / 2);
  while (end_code_.load() == 0) {
    if (!net::WaitReadable(fd_.get(), tick)) {
      if (ElapsedMs(last_rx) >= timing_.session_dead_ms) {
        End(AV_ERR_SESSION_LOST);
        break;
      }
      if (ElapsedMs(last_ping) >= timing_.keepalive_ms) {
        last_ping = Clock::now();
        Header ping;
        ping.type = Msg::kPing;
        ping.value = ++ping_number;
        Send(ping);
      }
      continue;
    }
    Message m;
    // A record that does not open (altered, replayed, out of order) ends it too.
    if (ReadRecord(fd_.get(), opener_, &m, timing_.session_dead_ms) != RecordRead::kOk) {
      End(AV_ERR_SESSION_LOST);
      fd_.Shutdown();  // the device sees the end too
      break;
    }
    last_rx = Clock::now();
    Dispatch(m);
  }
}

void ClientSession::Dispatch(Message& m) {
  const Header& h = m.header;
  if (h.type == Msg::kBye) {
    End(AV_ERR_CHANNEL_CLOSED);
    return;
  }
  if (h.type == Msg::kIoctrl && m.body.size() > kMaxIoctrlBody) {
    End(AV_ERR_SESSION_LOST);  // not our protocol
    return;
  }
  const auto ch = Find(h.channel);
  if (ch == nullptr) return;  // a channel stopped here; its last messages drop
  switch (h.type) {
    case Msg::kOpenOk: {
      Proof proof{};
      if (m.body.size() == kProofSize) std::copy(m.body.begin(), m.body.end(), proof.begin());
      ch->OpenAnswered(m.body.size() == kProofSize, h.value, proof);
      break;
    }
    case Msg::kOpenFail:
      ch->OpenAnswered(false, h.value, Proof{});
      break;
    case Msg::kClose:
      ch->End(AV_ERR_CHANNEL_CLOSED);
      break;
    case Msg::kIoctrl:
      ch->AddIoctrl(h.value, std::move(m.body));
      break;
    case Msg::kVideo:
    case Msg::kAudio:
      ch->AddFrame(h.type == Msg::kAudio, h.flags, h.value, std::move(m.body));
      ReturnWindow(*ch);
      break;
    case Msg::kLost:
      ch->AddLost(h.flags);
      break;
    case Msg::kCleanDone:
      ch->CleanDone(h.value);
      break;
    default:
      break;
  }
}

int ClientSession::Open(const std::string& account, const std::string& password, int wait_ms, uint32_t number,
                        uint32_t* service_type, std::shared_ptr<ClientChannel>* channel) {
  if (const int code = end_code_.load(); code != 0) return code;
  std::shared_ptr<ClientChannel> ch;
  {
    std::lock_guard lock(channels_mutex_);
    for (int tries = 0; tries < 65536 && ch == nullptr; ++tries) {
      const uint16_t id = next_id_++;
      if (id != 0 && channels_.count(id) == 0) ch = std::make_shared<ClientChannel>(id, number);
    }
    if (ch == nullptr) return AV_ERR_TOO_MANY_CHANNELS;
    channels_[ch->id()] = ch;
  }
  auto forget = [&] {
    std::lock_guard lock(channels_mutex_);
    channels_.erase(ch->id());
  };

  OpenRequest request;
  request.number = number;
  request.account = account.substr(0, kAccountField - 1);
  request.client_nonce = RandomNonce();
  request.window = kChannelWindow;
  const ProofInput input{transcript_, request.client_nonce, ch->id(), number, request.account};
  request.proof = MakeProof(ProofSide::kClient, password, input);
  const auto body = OpenBody(request);
  Header h;
  h.type = Msg::kOpen;
  h.channel = ch->id();
  if (!Send(h, body.data(), body.size())) {
    forget();
    return end_code_.load() != 0 ? end_code_.load() : AV_ERR_SESSION_LOST;
  }

  uint32_t value = 0;
  Proof device_proof{};
  const auto phase = ch->WaitOpened(wait_ms, &value, &device_proof);
  if (phase == ClientChannel::Phase::kOpen &&
      SameProof(device_proof, MakeProof(ProofSide::kDevice, password, input))) {
    if (service_type != nullptr) *service_type = value;
    *channel = ch;
    return 0;
  }
  forget();
  switch (phase) {
    case ClientChannel::Phase::kOpen:  // the device could not prove the password
      Stop(ch);
      return AV_ERR_WRONG_PASSWORD;
    case ClientChannel::Phase::kOpening:
      Stop(ch);
      return IOTC_ERR_TIMEOUT;
    case ClientChannel::Phase::kRefused:
      return value == kReasonBadProof ? AV_ERR_WRONG_PASSWORD : AV_ERR_NO_SERVICE;
    case ClientChannel::Phase::kEnded:
      break;
  }
  return end_code_.load() != 0 ? end_code_.load() : AV_ERR_SESSION_LOST;
}

void ClientSession::Stop(const std::shared_ptr<ClientChannel>& channel) {
  {
    std::lock_guard lock(channels_mutex_);
    channels_.erase(channel->id());
  }
  Header h;
  h.type = Msg::kClose;
  h.channel = channel->id();
  Send(h);
  channel->End(AV_ERR_INVALID_CHANNEL);
}

int ClientSession::SendIoctrl(const ClientChannel& channel, uint32_t type, const void* data, std::size_t length) {
  if (length > kMaxIoctrlBody) return AV_ERR_INVALID_ARG;
  if (const int code = channel.ended(); code != 0) return code;
  Header h;
  h.type = Msg::kIoctrl;
  h.channel = channel.id();
  h.value = type;
  if (Send(h, data, length)) return 0;
  return end_code_.load() != 0 ? end_code_.load() : AV_ERR_SESSION_LOST;
}

int ClientSession::Clean(ClientChannel& channel, uint8_t flags) {
  if (const int code = channel.ended(); code != 0) return code;
  Header h;
  h.type = Msg::kClean;
  h.channel = channel.id();
  h.flags = flags;
  h.value = channel.Clean(flags);
  if (!Send(h)) return end_code_.load() != 0 ? end_code_.load() : AV_ERR_SESSION_LOST;
  ReturnWindow(channel);
  return 0;
}

void ClientSession::ReturnWindow(ClientChannel& channel) {
  const uint32_t n = channel.TakeConsumed(kWindowReturn);
  if (n == 0) return;
  Header h;
  h.type = Msg::kWindow;
  h.channel = channel.id();
  h.value = n;
  Send(h);
}

void ClientSession::Close() {
  std::lock_guard close_lock(close_mutex_);
  if (closed_) return;
  closed_ = true;
  // The end is ours before the goodbye goes: the device closing on it must
  // not read as a lost session.
  const bool running = end_code_.load() == 0;
  End(IOTC_ERR_SESSION_CLOSED);
  if (running) {
    std::lock_guard lock(send_mutex_);
    Header bye;
    bye.type = Msg::kBye;
    if (fd_.open()) SendRecord(fd_.get(), sealer_, bye, nullptr, 0, kByeWaitMs);
  }
  fd_.Shutdown();
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(send_mutex_);
  fd_.Close();
}

}  // namespace p2p
