// The address a device connection goes to. A host name is looked up here,
// on the thread that connects, in a lookup a stop can leave (the device
// libraries' own lookups cannot be left, so a stop would wait for a name
// server that never answers); the libraries then get the address found.
// Text of digits and dots goes to the libraries as typed: they check it.
#pragma once

#include <string>

#include "devices/connect_failure.h"

namespace palomer::devices {

struct ConnectAddress {
  std::string text;  // what the libraries connect to (empty on failure)
  // kNone, or why there is no address: kNoSuchHost (the name does not
  // exist), kNoNameServer (no answer about it), kNoDescriptors (the lookup
  // could not be made for want of descriptors), kOther (the lookup was left).
  ConnectFailure failure = ConnectFailure::kNone;
};

// The address to connect to for the typed `address`; the lookup of a host
// name ends at once (kOther) when `stop_fd` (not -1) becomes readable.
ConnectAddress AddressToConnect(const std::string& address, int stop_fd);

}  // namespace palomer::devices
