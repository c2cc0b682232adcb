/*
 * Answers each connection on a thread of its own, where the first message picks the Serve function
 * and the thread ends when that function returns. A relay ties two such threads together: the
 * client's thread lists a PendingRelay, sends its token over the device's registration connection
 * and waits; the device's new connection presents the token and hands over its socket, and the
 * client's thread then carries the bytes. mutex_ guards the connections, registrations, pending
 * relays and kept bytes, and changed_ wakes those who wait for them to change. Network sends are
 * made without holding mutex_, so a slow peer does not stall the others.
 */
#include "rendezvous_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "channel_auth.h"

namespace p2p {
namespace {

// The longest the accept and relay loops wait before they look at stopping_ again.
constexpr int kTickMs = 100;
constexpr int kSendMs = 5000;
constexpr std::size_t kSpliceChunk = 64 * 1024;
constexpr uint32_t kMaxRequestBody = 256;

// IPv4 only; empty when the socket has no peer any more.
std::string PeerIp(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

RendezvousService::RendezvousService(ServiceOptions options) : options_(std::move(options)) {}

// Destroying a std::thread that is still joinable would end the process, so the threads are
// stopped and joined first.
RendezvousService::~RendezvousService() { Stop(); }

// port_ is filled in by Start(), so with port 0 the address is of use only after that.
std::string RendezvousService::address() const { return options_.bind_ip + ":" + std::to_string(port_); }

bool RendezvousService::Start() {
  listener_ = net::Listen(options_.bind_ip, options_.port, &port_);
  if (!listener_.open()) return false;
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void RendezvousService::Stop() {
  // Makes a second Stop(), or one without a Start(), return at once.
  if (!accept_thread_.joinable()) return;
  stopping_ = true;
  changed_.notify_all();
  // The accept thread goes first, so that no connection can be added after the list is taken
  // below.
  accept_thread_.join();
  listener_.Close();
  std::list<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    // Shutting down wakes threads blocked on their sockets. The list is swapped out so that the
    // joins run without mutex_, which every connection thread still needs for its last step.
    for (auto& c : connections_) c->fd.Shutdown();
    connections.swap(connections_);
  }
  // Needed besides the first notice: a relay may have tested stopping_ just before it was set.
  // Since mutex_ was taken in between, that relay is waiting by now and gets this one.
  changed_.notify_all();
  for (auto& c : connections) c->thread.join();
  std::lock_guard lock(mutex_);
  registry_.clear();
  relays_.clear();
}

void RendezvousService::AcceptLoop() {
  while (!Stopping()) {
    net::Fd fd = net::AcceptWithin(listener_.get(), kTickMs);
    if (!fd.open()) continue;
    std::lock_guard lock(mutex_);
    // Runs before the count below, so that finished connections do not use up max_connections.
    JoinFinished();
    if (connections_.size() >= options_.max_connections) continue;  // refused: closes here
    auto c = std::make_shared<Connection>();
    c->peer_ip = PeerIp(fd.get());
    c->fd = std::move(fd);
    // The thread holds its own reference to the connection. It starts under mutex_ and so cannot
    // report itself done before c->thread is set and the connection is listed.
    c->thread = std::thread([this, c] {
      Serve(c);
      // Marked done under mutex_ as the last step: whoever sees it while holding mutex_ can join
      // without waiting for a thread that wants the same lock.
      std::lock_guard done_lock(mutex_);
      c->done = true;
      changed_.notify_all();
    });
    connections_.push_back(c);
  }
}

bool RendezvousService::Reply(Connection& c, Msg type, uint32_t value, const std::vector<uint8_t>& body) {
  Header h;
  h.type = type;
  h.value = value;
  // Keeps messages whole when a relay's kIncoming and the registration's own reply go out on one
  // connection.
  std::lock_guard lock(c.send_mutex);
  return net::SendMessage(c.fd.get(), h, body.data(), body.size(), kSendMs);
}

void RendezvousService::Serve(const std::shared_ptr<Connection>& c) {
  Message first;
  // A connection that sends no readable message in time ends without an answer.
  if (net::ReadMessage(c->fd.get(), &first, kMaxRequestBody, options_.first_message_ms) != net::Read::kOk) return;
  switch (first.header.type) {
    case Msg::kRegister:
      ServeRegistration(c, first);
      break;
    case Msg::kLookup:
      ServeLookup(*c, first);
      break;
    case Msg::kSearch:
      ServeSearch(*c, first);
      break;
    case Msg::kRelay:
      ServeRelay(*c, first);
      break;
    case Msg::kAccept:
      JoinRelay(*c, first);
      break;
    default:
      Reply(*c, Msg::kRefused, kReasonBadRequest);
      break;
  }
}

void RendezvousService::ServeRegistration(const std::shared_ptr<Connection>& c, const Message& first) {
  std::string uid;
  Endpoint said;
  if (!ReadRegisterBody(first.body, &uid, &said)) {
    Reply(*c, Msg::kRefused, kReasonBadRequest);
    return;
  }
  // The address comes from the connection, not from the body, and flags other than kAcceptsDirect
  // are dropped.
  Endpoint endpoint{c->peer_ip, said.port, static_cast<uint8_t>(said.flags & kAcceptsDirect)};
  {
    std::lock_guard lock(mutex_);
    registry_[uid] = Registration{c, endpoint};
  }
  changed_.notify_all();
  if (Reply(*c, Msg::kRegistered, 0)) {
    // Held open: pings keep it, silence or a close ends it.
    while (!Stopping()) {
      // Any message starts the idle time anew; its type is not looked at and it gets no answer.
      if (!net::WaitReadable(c->fd.get(), options_.idle_ms)) break;
      Message m;
      if (net::ReadMessage(c->fd.get(), &m, kMaxRequestBody, kSendMs) != net::Read::kOk) break;
    }
  }
  std::lock_guard lock(mutex_);
  const auto it = registry_.find(uid);
  // If the device registered again meanwhile, the entry belongs to the newer connection, and this
  // older thread must leave it alone.
  if (it != registry_.end() && it->second.control == c) registry_.erase(it);
  changed_.notify_all();
}

void RendezvousService::ServeLookup(Connection& c, const Message& first) {
  ++lookups_;
  const auto uid = ReadUidBody(first.body);
  Endpoint e;
  bool found = false;
  if (uid) {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(*uid);
    if (it != registry_.end()) {
      e = it->second.endpoint;
      found = true;
    }
  }
  // An unreadable body is answered like an unknown identifier, with 0 and no endpoint.
  Reply(c, Msg::kLookupReply, found ? 1 : 0, found ? EndpointBody(e) : std::vector<uint8_t>{});
}

void RendezvousService::ServeSearch(Connection& c, const Message& first) {
  // A client asking for 5000 gets at most 1024 by default, and one asking for 0 gets an empty
  // reply. The map is sorted, so the lowest identifiers are the ones kept.
  const std::size_t most = std::min<std::size_t>(first.header.value, options_.max_search_records);
  std::vector<uint8_t> body;
  uint32_t count = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [uid, reg] : registry_) {
      if (count >= most) break;
      const auto record = RegisterBody(uid, reg.endpoint);
      body.insert(body.end(), record.begin(), record.end());
      ++count;
    }
  }
  Reply(c, Msg::kSearchReply, count, body);
}

void RendezvousService::ServeRelay(Connection& c, const Message& first) {
  const auto uid = ReadUidBody(first.body);
  std::shared_ptr<Connection> control;
  if (uid) {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(*uid);
    // The shared pointer keeps the connection object alive even if the registration ends while the
    // relay is set up.
    if (it != registry_.end()) control = it->second.control;
  }
  if (control == nullptr) {
    Reply(c, Msg::kRefused, kReasonUnknownDevice);
    return;
  }
  auto relay = std::make_shared<PendingRelay>();
  const Nonce a = RandomNonce();
  std::copy(a.begin(), a.end(), relay->token.begin());
  {
    std::lock_guard lock(mutex_);
    // Listed before the token is sent; otherwise a quick device could join before JoinRelay can
    // find the entry.
    relays_.push_back(relay);
  }
  bool joined = false;
  if (Reply(*control, Msg::kIncoming, 0, std::vector<uint8_t>(relay->token.begin(), relay->token.end()))) {
    std::unique_lock lock(mutex_);
    joined = changed_.wait_for(lock, std::chrono::milliseconds(options_.relay_wait_ms),
                               [&] { return relay->device.open() || Stopping(); }) &&
             relay->device.open();
  }
  net::Fd device;
  {
    // Removing the entry and taking the socket under one lock leaves no gap for a late device to
    // join in.
    std::lock_guard lock(mutex_);
    relays_.remove(relay);
    device = std::move(relay->device);
  }
  if (!joined || !device.open()) {
    Reply(c, Msg::kRefused, kReasonDeviceAway);
    return;
  }
  if (!Reply(c, Msg::kRelayReady, 0)) return;
  ++relays_spliced_;
  Splice(c.fd.get(), device.get());
}

void RendezvousService::JoinRelay(Connection& c, const Message& first) {
  // The size has to be checked first, because the comparison below reads kTokenSize bytes from the
  // body.
  if (first.body.size() != kTokenSize) return;
  std::lock_guard lock(mutex_);
  for (auto& relay : relays_) {
    // A relay that already has its device is passed over, so a token works once.
    if (!relay->device.open() && std::equal(relay->token.begin(), relay->token.end(), first.body.begin())) {
      // The relay's thread owns the connection from here; this one ends.
      relay->device = net::Fd(::dup(c.fd.get()));
      changed_.notify_all();
      return;
    }
  }
}

void RendezvousService::Splice(int client, int device) {
  SpliceUntilEnd(client, device);
  // Either end leaving ends the relay for the other at once. (The device's
  // side is a duplicate of its joining connection: closing it alone would
  // leave the connection open.)
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(device, SHUT_RDWR);
}

void RendezvousService::SpliceUntilEnd(int client, int device) {
  std::vector<uint8_t> buffer(kSpliceChunk);
  while (!Stopping()) {
    pollfd p[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
    const int r = ::poll(p, 2, kTickMs);
    if (r < 0) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors count too: recv then reports them as 0 or a failure, which ends the
      // relay.
      if (p[i].revents == 0) continue;
      const ssize_t n = ::recv(p[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n == 0) return;
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return;
      }
      std::vector<uint8_t> piece(buffer.begin(), buffer.begin() + n);
      // Kept as received, before the filter can change it.
      if (options_.keep_relayed_bytes) {
        std::lock_guard lock(mutex_);
        relayed_.insert(relayed_.end(), piece.begin(), piece.end());
      }
      if (options_.relay_filter)
        piece = options_.relay_filter(i == 0 ? RelayDirection::kClientToDevice : RelayDirection::kDeviceToClient,
                                      std::move(piece));
      // An empty result from the filter drops the piece. p[1 - i] is the other side: 0 sends to 1,
      // and 1 to 0.
      if (!piece.empty() && !net::SendAll(p[1 - i].fd, piece.data(), piece.size(), kSendMs)) return;
    }
  }
}

std::vector<std::string> RendezvousService::Registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [uid, reg] : registry_) out.push_back(uid);
  return out;
}

std::vector<uint8_t> RendezvousService::RelayedBytes() const {
  std::lock_guard lock(mutex_);
  return relayed_;
}

// A registered device keeps its thread running, so this times out while one is connected. Threads
// that did finish are joined even then.
bool RendezvousService::WaitIdle(int wait_ms) {
  std::unique_lock lock(mutex_);
  const bool idle = changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
    return std::all_of(connections_.begin(), connections_.end(), [](const auto& c) { return c->done.load(); });
  });
  JoinFinished();
  return idle;
}

void RendezvousService::JoinFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

// Counts distinct identifiers, so a device that registers twice counts once.
bool RendezvousService::WaitRegistered(std::size_t count, int wait_ms) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return registry_.size() >= count; });
}

}  // namespace p2p
