// A device of the multicast search, seen from the device's side: it joins
// the search group on the devices' port, answers each SEARCH with a
// "DOV/1.0 200" reply whose segmented body describes it, and can announce
// itself with "REGISTER". Tests script what it answers; it keeps every
// datagram it received. Written from the device's side of the protocol,
// independent of the client's message code.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dovsim {

inline constexpr char kSearchGroup[] = "239.255.255.250";
inline constexpr std::uint16_t kDevicePort = 8002;
inline constexpr std::uint16_t kClientPort = 8004;

// What the device says about itself (empty texts are left out).
struct DeviceDescription {
  std::string ip, mask, mac, gateway, device_id, model, software_version, name, http_port;
  std::optional<int> camera_count;  // second segment "cam-count=N" when set
};

// One datagram as the device read it.
struct ReceivedRequest {
  std::string raw;
  std::string method, target, version;  // start line
  std::vector<std::pair<std::string, std::string>> headers;
  sockaddr_in from{};
  std::optional<std::string> Header(const std::string& name) const;
};

// Given a request and the reply the device would send, returns the
// datagrams to send instead, in order (none: no answer).
using ReplyScript = std::function<std::vector<std::string>(const ReceivedRequest&, const std::string&)>;

class DovDeviceSim {
 public:
  explicit DovDeviceSim(DeviceDescription description);
  ~DovDeviceSim();
  DovDeviceSim(const DovDeviceSim&) = delete;
  DovDeviceSim& operator=(const DovDeviceSim&) = delete;

  // Binds `port` (address reuse on, so several devices share it) and joins
  // the group. False when the socket cannot be set up.
  bool Start(std::uint16_t port = kDevicePort, const char* group = kSearchGroup);
  void Stop();

  void SetReplyScript(ReplyScript script);
  std::vector<ReceivedRequest> Requests() const;
  // Waits until at least `count` requests arrived; false after `timeout_ms`.
  bool WaitForRequests(std::size_t count, int timeout_ms) const;

  // Sends a "REGISTER" announcement to the group's client port.
  bool Announce(const std::string& cseq, std::uint16_t port = kClientPort, const char* group = kSearchGroup);

  const DeviceDescription& description() const { return description_; }

  // The key=value lines of a description.
  static std::string DescriptionText(const DeviceDescription& d);
  // The segmented body: the description, then "cam-count=N" when set.
  static std::string Body(const DeviceDescription& d);
  // A search reply with the given head values and body.
  static std::string Reply(const std::string& cseq, const std::string& client_id, const std::string& body,
                           const std::string& content_type = "text/HDP", const std::string& status = "200 OK");

 private:
  void Loop();
  void Answer(const ReceivedRequest& request);

  DeviceDescription description_;
  int fd_ = -1;
  int wake_fd_ = -1;
  std::thread thread_;
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<ReceivedRequest> requests_;
  ReplyScript script_;
};

// Sends one datagram from a socket of its own; false when it could not.
bool SendDatagram(const std::string& bytes, const char* address, std::uint16_t port);

}  // namespace dovsim
