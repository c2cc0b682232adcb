// The device side of our peer-to-peer service, as a camera runs it: keeps
// its identifier registered with the rendezvous service (registering again
// whenever the service connection drops), accepts direct sessions on its
// own port when it offers one, and joins the relays the service asks it
// to. Each session is a DeviceSession serving the device's handler.
//
// For tests it can also misbehave on purpose: drop every session at once,
// end them politely, or go silent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_session.h"
#include "net.h"

namespace p2p {

struct AgentOptions {
  std::string uid;
  std::string service;  // "host:port" of the rendezvous service
  // Listen for direct sessions on bind_ip (an ephemeral port); false: the
  // device only connects outward and is reached through the relay.
  bool accept_direct = true;
  std::string bind_ip = "127.0.0.1";
  int service_ping_ms = 2000;
  DeviceTiming timing;
};

class DeviceAgent {
 public:
  DeviceAgent(AgentOptions options, DeviceHandler* handler);
  ~DeviceAgent();
  DeviceAgent(const DeviceAgent&) = delete;
  DeviceAgent& operator=(const DeviceAgent&) = delete;

  // Starts listening (when direct) and registering. False when the
  // options are unusable or the listener cannot be made.
  bool Start();
  void Stop();
  // Waits until the service has confirmed the registration.
  bool WaitRegistered(int wait_ms);
  uint16_t direct_port() const { return direct_port_; }

  std::size_t SessionCount();
  std::vector<OpenLog> Opens() const;

  // ---- faults
  void DropSessions();  // connections cut at once
  void EndSessions();   // a goodbye, then the connections close
  void SetSilent(bool silent);

 private:
  void RegisterLoop();
  void AcceptLoop();
  void StartSession(net::Fd fd);
  void ReapFinished();
  void Pause(int ms);

  AgentOptions options_;
  DeviceHandler* handler_;
  std::string service_host_;
  uint16_t service_port_ = 0;
  net::Fd listener_;
  uint16_t direct_port_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool registered_ = false;
  bool silent_ = false;
  int control_fd_ = -1;  // the registration connection while it is open
  std::list<std::shared_ptr<DeviceSession>> sessions_;
  mutable std::mutex log_mutex_;
  std::vector<OpenLog> opens_;
  std::thread register_thread_;
  std::thread accept_thread_;
};

}  // namespace p2p
