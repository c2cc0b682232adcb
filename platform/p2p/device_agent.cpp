#include "device_agent.h"

#include <sys/socket.h>

#include <chrono>

namespace p2p {
namespace {

constexpr int kServiceConnectMs = 2000;
constexpr int kServiceAnswerMs = 5000;
constexpr int kRetryMs = 200;
constexpr int kAcceptTickMs = 50;

}  // namespace

DeviceAgent::DeviceAgent(AgentOptions options, DeviceHandler* handler)
    : options_(std::move(options)), handler_(handler) {}

DeviceAgent::~DeviceAgent() { Stop(); }

bool DeviceAgent::Start() {
  if (!ValidUid(options_.uid) || !net::ParseHostPort(options_.service, &service_host_, &service_port_))
    return false;
  if (options_.accept_direct) {
    listener_ = net::Listen(options_.bind_ip, 0, &direct_port_);
    if (!listener_.open()) return false;
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  }
  register_thread_ = std::thread([this] { RegisterLoop(); });
  return true;
}

void DeviceAgent::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (control_fd_ >= 0) ::shutdown(control_fd_, SHUT_RDWR);
  }
  changed_.notify_all();
  if (register_thread_.joinable()) register_thread_.join();
  if (accept_thread_.joinable()) accept_thread_.join();
  listener_.Close();
  std::list<std::shared_ptr<DeviceSession>> sessions;
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  for (auto& s : sessions) s->End(false);
  for (auto& s : sessions) s->Join();
}

bool DeviceAgent::WaitRegistered(int wait_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return registered_; });
}

void DeviceAgent::Pause(int ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void DeviceAgent::RegisterLoop() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    net::Fd fd = net::Connect(service_host_, service_port_, kServiceConnectMs);
    if (!fd.open()) {
      Pause(kRetryMs);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      control_fd_ = fd.get();
    }
    Endpoint me{options_.bind_ip, direct_port_, options_.accept_direct ? kAcceptsDirect : uint8_t{0}};
    Header h;
    h.type = Msg::kRegister;
    const auto body = RegisterBody(options_.uid, me);
    Message m;
    bool ok = net::SendMessage(fd.get(), h, body.data(), body.size(), kServiceAnswerMs) &&
              net::ReadMessage(fd.get(), &m, 64, kServiceAnswerMs) == net::Read::kOk &&
              m.header.type == Msg::kRegistered;
    if (ok) {
      std::lock_guard lock(mutex_);
      registered_ = true;
      changed_.notify_all();
    }
    while (ok) {
      if (!net::WaitReadable(fd.get(), options_.service_ping_ms)) {
        Header ping;
        ping.type = Msg::kServicePing;
        ok = net::SendMessage(fd.get(), ping, nullptr, 0, kServiceAnswerMs);
        continue;
      }
      if (net::ReadMessage(fd.get(), &m, 64, kServiceAnswerMs) != net::Read::kOk) break;
      if (m.header.type != Msg::kIncoming || m.body.size() != kTokenSize) continue;
      // The service holds a client for us: join it on a connection of our own.
      net::Fd relay = net::Connect(service_host_, service_port_, kServiceConnectMs);
      Header accept;
      accept.type = Msg::kAccept;
      if (relay.open() && net::SendMessage(relay.get(), accept, m.body.data(), m.body.size(), kServiceAnswerMs))
        StartSession(std::move(relay));
    }
    {
      std::lock_guard lock(mutex_);
      registered_ = false;
      control_fd_ = -1;
    }
    fd.Close();
    Pause(kRetryMs);
  }
}

void DeviceAgent::AcceptLoop() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    net::Fd fd = net::AcceptWithin(listener_.get(), kAcceptTickMs);
    if (fd.open()) StartSession(std::move(fd));
  }
}

void DeviceAgent::StartSession(net::Fd fd) {
  ReapFinished();
  auto logger = [this](const OpenLog& entry) {
    std::lock_guard lock(log_mutex_);
    opens_.push_back(entry);
  };
  auto session = std::make_shared<DeviceSession>(std::move(fd), options_.uid, handler_, options_.timing, logger);
  std::lock_guard lock(mutex_);
  if (stopping_) return;  // the session closes unstarted
  session->SetSilent(silent_);
  session->Start();
  sessions_.push_back(std::move(session));
}

void DeviceAgent::ReapFinished() {
  std::list<std::shared_ptr<DeviceSession>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if ((*it)->finished()) {
        done.push_back(*it);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : done) s->Join();
}

std::size_t DeviceAgent::SessionCount() {
  ReapFinished();
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::vector<OpenLog> DeviceAgent::Opens() const {
  std::lock_guard lock(log_mutex_);
  return opens_;
}

void DeviceAgent::DropSessions() {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_) s->End(false);
}

void DeviceAgent::EndSessions() {
  std::lock_guard lock(mutex_);
  for (auto& s : sessions_) s->End(true);
}

void DeviceAgent::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
  for (auto& s : sessions_) s->SetSilent(silent);
}

}  // namespace p2p
