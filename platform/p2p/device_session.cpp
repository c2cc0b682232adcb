#include "device_session.h"

#include <chrono>

namespace p2p {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 100;
// The client's greeting is small; anything larger is not our client.
constexpr uint32_t kMaxGreeting = 256;
// The most frames the device may have on the way to one channel.
constexpr uint32_t kMaxWindow = 64u << 20;

}  // namespace

// ---- channel ------------------------------------------------------------------

DeviceChannel::DeviceChannel(std::weak_ptr<DeviceSession> session, uint16_t id, uint32_t number,
                             std::string account, uint32_t window)
    : session_(std::move(session)), id_(id), number_(number), account_(std::move(account)), window_(window) {}

bool DeviceChannel::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool DeviceChannel::SendRawBytes(const std::vector<uint8_t>& bytes) {
  const auto s = session_.lock();
  return s != nullptr && s->SendBytes(bytes);
}

bool DeviceChannel::SendIoctrl(uint32_t type, const void* data, std::size_t length) {
  if (!open()) return false;
  const auto s = session_.lock();
  Header h;
  h.type = Msg::kIoctrl;
  h.channel = id_;
  h.value = type;
  return s != nullptr && s->Send(h, data, length);
}

bool DeviceChannel::SendLost(uint8_t flags) {
  if (!open()) return false;
  const auto s = session_.lock();
  Header h;
  h.type = Msg::kLost;
  h.channel = id_;
  h.flags = flags;
  h.value = 1;
  return s != nullptr && s->Send(h);
}

DeviceChannel::Sent DeviceChannel::SendFrame(bool audio, const FrameInfo& info, const void* data,
                                             std::size_t length, bool wait_for_window, uint8_t flags,
                                             int wait_ms) {
  const uint8_t kind = audio ? kAudioFlag : kVideoFlag;
  const std::size_t size = kFrameInfoSize + length;
  uint8_t lost = 0;
  {
    std::unique_lock lock(mutex_);
    auto fits = [&] { return !open_ || outstanding_ == 0 || outstanding_ + size <= window_; };
    if (wait_for_window) room_.wait_for(lock, std::chrono::milliseconds(wait_ms), fits);
    if (!open_) return Sent::kClosed;
    if (!fits()) {
      pending_lost_ |= kind;
      return Sent::kDropped;
    }
    outstanding_ += size;
    lost = pending_lost_ & kind;
    pending_lost_ &= static_cast<uint8_t>(~kind);
  }
  if (lost != 0) SendLost(lost);
  const auto s = session_.lock();
  if (s == nullptr) return Sent::kClosed;
  std::vector<uint8_t> body(size);
  const auto encoded = EncodeFrameInfo(info);
  std::copy(encoded.begin(), encoded.end(), body.begin());
  if (length > 0) std::copy_n(static_cast<const uint8_t*>(data), length, body.begin() + kFrameInfoSize);
  Header h;
  h.type = audio ? Msg::kAudio : Msg::kVideo;
  h.channel = id_;
  h.flags = flags;
  h.value = info.number;
  return s->Send(h, body.data(), body.size()) ? Sent::kSent : Sent::kClosed;
}

void DeviceChannel::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
  }
  Header h;
  h.type = Msg::kClose;
  h.channel = id_;
  if (const auto s = session_.lock()) s->Send(h);
  Ended();
}

void DeviceChannel::Credit(uint32_t bytes) {
  std::lock_guard lock(mutex_);
  outstanding_ = bytes >= outstanding_ ? 0 : outstanding_ - bytes;
  room_.notify_all();
}

void DeviceChannel::Ended() {
  std::lock_guard lock(mutex_);
  open_ = false;
  room_.notify_all();
}

// ---- session ------------------------------------------------------------------

DeviceSession::DeviceSession(net::Fd fd, std::string uid, DeviceHandler* handler, DeviceTiming timing,
                             OpenLogger log)
    : fd_(std::move(fd)), uid_(std::move(uid)), handler_(handler), timing_(timing), log_(std::move(log)) {}

DeviceSession::~DeviceSession() {
  End(false);
  Join();
}

void DeviceSession::Start() {
  reader_ = std::thread([this] {
    ReaderLoop();
    finished_ = true;
  });
}

bool DeviceSession::Send(const Header& h, const void* body, std::size_t length) {
  return SendBytes(Encode(h, body, length));
}

bool DeviceSession::SendBytes(const std::vector<uint8_t>& message) {
  std::lock_guard lock(send_mutex_);
  // Nothing goes out before the keys are agreed.
  if (!fd_.open() || ending_.load() || !crypto_.ready()) return false;
  const auto record = crypto_.Seal(message);
  if (!record.empty() && net::SendAll(fd_.get(), record.data(), record.size(), timing_.send_ms)) return true;
  ending_ = true;
  fd_.Shutdown();
  return false;
}

void DeviceSession::End(bool polite) {
  if (polite) {
    Header bye;
    bye.type = Msg::kBye;
    Send(bye);
  }
  // No send lock: a send stuck on a stalled client must not hold this up.
  ending_ = true;
  fd_.Shutdown();
}

void DeviceSession::Join() {
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(send_mutex_);
  fd_.Close();
}

bool DeviceSession::Greet() {
  Message m;
  if (net::ReadMessage(fd_.get(), &m, kMaxGreeting, timing_.answer_ms) != net::Read::kOk) return false;
  ConnectRequest request;
  if (m.header.type != Msg::kConnect || m.header.value != kProtocolVersion || !ReadConnectBody(m.body, &request) ||
      request.uid != uid_)
    return false;
  std::lock_guard lock(send_mutex_);
  const auto hello = crypto_.Answer(m.body);
  if (!hello || ending_.load()) return false;
  Header h;
  h.type = Msg::kHello;
  h.value = kProtocolVersion;
  return net::SendMessage(fd_.get(), h, hello->data(), hello->size(), timing_.send_ms);
}

void DeviceSession::ReaderLoop() {
  if (Greet()) {
    auto last_rx = Clock::now();
    while (!ending_.load()) {
      if (!net::WaitReadable(fd_.get(), kTickMs)) {
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_rx).count();
        if (quiet >= timing_.session_dead_ms) break;
        continue;
      }
      // A record that does not open (altered, replayed, out of order) ends the session.
      std::vector<uint8_t> plain;
      if (crypto_.Receive(fd_.get(), &plain, timing_.session_dead_ms) != DeviceCrypto::Got::kMessage) break;
      Message m;
      m.header = ReadHeader(plain.data());
      m.body.assign(plain.begin() + static_cast<std::ptrdiff_t>(kHeaderSize), plain.end());
      last_rx = Clock::now();
      if (m.header.type == Msg::kBye) break;
      if (!silent_.load()) Dispatch(m);
    }
  }
  {
    std::lock_guard lock(send_mutex_);
    ending_ = true;
    // The client sees the end now, not when the agent reaps the session.
    fd_.Shutdown();
  }
  EndChannels();
}

void DeviceSession::EndChannels() {
  std::map<uint16_t, std::shared_ptr<DeviceChannel>> channels;
  {
    std::lock_guard lock(channels_mutex_);
    channels.swap(channels_);
  }
  for (auto& [id, ch] : channels) {
    ch->Ended();
    handler_->OnClose(ch);
  }
}

void DeviceSession::Open(const Message& m) {
  OpenRequest r;
  const uint16_t id = m.header.channel;
  OpenLog entry;
  Header answer;
  answer.channel = id;
  answer.type = Msg::kOpenFail;
  if (!ReadOpenBody(m.body, &r)) {
    answer.value = kReasonBadRequest;
    Send(answer);
    return;
  }
  entry.number = r.number;
  entry.account = r.account;
  const DeviceCrypto::ProofFields fields{r.client_nonce.data(), id, r.number, m.body.data() + kOpenAccountAt};
  const auto password = handler_->PasswordFor(r.account);
  bool busy;
  {
    std::lock_guard lock(channels_mutex_);
    busy = channels_.count(id) != 0;
  }
  if (busy) {
    entry.refused = kReasonBusy;
  } else if (!password || !crypto_.ClientProofHolds(*password, fields, r.proof.data())) {
    entry.refused = kReasonBadProof;
  } else if (!handler_->Serves(r.number)) {
    entry.refused = kReasonNoService;
  }
  if (log_) log_(entry);
  if (entry.refused != 0) {
    answer.value = entry.refused;
    Send(answer);
    return;
  }
  const uint32_t window = r.window == 0 ? kMaxWindow : std::min(r.window, kMaxWindow);
  auto ch = std::make_shared<DeviceChannel>(weak_from_this(), id, r.number, r.account, window);
  {
    std::lock_guard lock(channels_mutex_);
    channels_[id] = ch;
  }
  const auto proof = crypto_.DeviceProof(*password, fields);
  answer.type = Msg::kOpenOk;
  answer.value = 0;
  Send(answer, proof.data(), proof.size());
  handler_->OnOpen(ch);
}

void DeviceSession::Dispatch(Message& m) {
  const Header& h = m.header;
  if (h.type == Msg::kPing) {
    Header pong;
    pong.type = Msg::kPong;
    pong.value = h.value;
    Send(pong);
    return;
  }
  if (h.type == Msg::kOpen) {
    Open(m);
    return;
  }
  std::shared_ptr<DeviceChannel> ch;
  {
    std::lock_guard lock(channels_mutex_);
    const auto it = channels_.find(h.channel);
    if (it == channels_.end()) return;
    ch = it->second;
    if (h.type == Msg::kClose) channels_.erase(it);
  }
  switch (h.type) {
    case Msg::kClose:
      ch->Ended();
      handler_->OnClose(ch);
      break;
    case Msg::kIoctrl:
      if (m.body.size() <= kMaxIoctrlBody) handler_->OnIoctrl(ch, h.value, std::move(m.body));
      break;
    case Msg::kClean: {
      handler_->OnClean(ch, h.flags);
      Header done;
      done.type = Msg::kCleanDone;
      done.channel = h.channel;
      done.value = h.value;
      Send(done);
      break;
    }
    case Msg::kWindow:
      ch->Credit(h.value);
      break;
    default:
      break;
  }
}

}  // namespace p2p
