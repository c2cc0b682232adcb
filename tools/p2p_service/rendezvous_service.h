// The rendezvous service of our peer-to-peer connection service. Devices
// keep a connection open to register their identifier (UID) and the port
// they accept direct sessions on; clients look an identifier up, ask for
// the devices it knows (the LAN search), or ask for a relay: the service
// tells the device over its registration connection, the device joins on
// a new outward connection and the service splices the two, byte for byte.
//
// Choices of this service (the clients leave them open):
// - The address of a registered device is the address its registration
//   connection came from, with the port it named.
// - A newer registration of an identifier replaces the older one.
// - A registration ends when its connection closes or stays silent for
//   idle_ms (devices ping every few seconds).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "wire.h"

namespace p2p {

enum class RelayDirection { kClientToDevice, kDeviceToClient };
// Tests: sees each piece of bytes a relay carries and returns what to pass
// on in its place (a party that alters, replays, holds back or swaps what
// it relays). Runs on the relay's thread.
using RelayFilter = std::function<std::vector<uint8_t>(RelayDirection, std::vector<uint8_t>)>;

struct ServiceOptions {
  std::string bind_ip = "127.0.0.1";
  uint16_t port = 0;  // 0: an ephemeral port
  int relay_wait_ms = 5000;    // for the device to join a relay
  int idle_ms = 30000;         // a silent registration ends
  int first_message_ms = 5000; // for a new connection to say what it wants
  std::size_t max_connections = 512;
  std::size_t max_search_records = 1024;
  bool keep_relayed_bytes = false;  // tests: keep what relays carried (RelayedBytes)
  RelayFilter relay_filter;         // tests: none passes everything as it came
};

class RendezvousService {
 public:
  explicit RendezvousService(ServiceOptions options = {});
  ~RendezvousService();
  RendezvousService(const RendezvousService&) = delete;
  RendezvousService& operator=(const RendezvousService&) = delete;

  bool Start();
  void Stop();
  uint16_t port() const { return port_; }
  // "bind_ip:port", what clients and devices are given as the service's address.
  std::string address() const;

  // ---- what happened, for tests
  std::vector<std::string> Registered() const;
  bool WaitRegistered(std::size_t count, int wait_ms) const;
  // Waits until every connection's thread has ended and joins them; false
  // when some still ran after `wait_ms`.
  bool WaitIdle(int wait_ms);
  int relays_spliced() const { return relays_spliced_.load(); }
  int lookups() const { return lookups_.load(); }
  // Every byte the relays carried, in both directions (keep_relayed_bytes).
  std::vector<uint8_t> RelayedBytes() const;

 private:
  struct Connection {
    net::Fd fd;
    std::mutex send_mutex;  // the registration connection is written from relay threads
    std::thread thread;
    std::atomic<bool> done{false};
    std::string peer_ip;
  };
  struct Registration {
    std::shared_ptr<Connection> control;
    Endpoint endpoint;
  };
  struct PendingRelay {
    std::array<uint8_t, kTokenSize> token{};
    net::Fd device;  // set when the device joined
  };

  void AcceptLoop();
  // Joins and forgets the connections whose thread has ended (under mutex_).
  void JoinFinished();
  void Serve(const std::shared_ptr<Connection>& c);
  void ServeRegistration(const std::shared_ptr<Connection>& c, const Message& first);
  void ServeLookup(Connection& c, const Message& first);
  void ServeSearch(Connection& c, const Message& first);
  void ServeRelay(Connection& c, const Message& first);
  void JoinRelay(Connection& c, const Message& first);
  // Copies bytes both ways between the client's and the device's connections.
  void Splice(int client, int device);
  void SpliceUntilEnd(int client, int device);
  bool Reply(Connection& c, Msg type, uint32_t value, const std::vector<uint8_t>& body = {});
  bool Stopping() const { return stopping_.load(); }

  ServiceOptions options_;
  net::Fd listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::list<std::shared_ptr<Connection>> connections_;
  std::map<std::string, Registration> registry_;
  std::list<std::shared_ptr<PendingRelay>> relays_;
  std::atomic<int> relays_spliced_{0};
  std::atomic<int> lookups_{0};
  std::vector<uint8_t> relayed_;
};

}  // namespace p2p
