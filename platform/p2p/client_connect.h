// How a client reaches a device through the rendezvous service: the
// look-up of a device's endpoint, the relay for devices that only connect
// outward, the session handshake, and the search of registered devices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "channel_auth.h"
#include "net.h"
#include "p2p_api.h"
#include "session_keys.h"
#include "wire.h"

namespace p2p {

struct ServiceHost {
  std::string host;
  uint16_t port = 0;
};

// 0 and the endpoint the device registered, or IOTC_ERR_SERVICE_UNREACHABLE,
// IOTC_ERR_TIMEOUT, IOTC_ERR_UNKNOWN_DEVICE.
int LookupDevice(const ServiceHost& service, const std::string& uid, const ClientTiming& timing,
                 Endpoint* out);
// A connection the service has spliced to the device, or empty with *code set.
net::Fd RelayToDevice(const ServiceHost& service, const std::string& uid, const ClientTiming& timing,
                      int* code);
// Greets the device on a fresh connection with a new public key and agrees
// the session's keys with the key it answers; nothing when it did not
// answer as the protocol says.
std::optional<SessionKeys> Handshake(int fd, const std::string& uid, const ClientTiming& timing);

struct FoundDevice {
  std::string uid;
  Endpoint endpoint;
};
// The devices the service knows, at most `max`, all within wait_ms.
// 0 or a negative code.
int SearchDevices(const ServiceHost& service, int max, int wait_ms, std::vector<FoundDevice>* out);

}  // namespace p2p
