#include "devices/connect_address.h"

#include <arpa/inet.h>

#include "name_lookup/name_lookup.h"

namespace palomer::devices {

ConnectAddress AddressToConnect(const std::string& address, int stop_fd) {
  if (address.find_first_not_of("0123456789.") == std::string::npos) return {address, ConnectFailure::kNone};
  using platform::name_lookup::Outcome;
  const auto found = platform::name_lookup::LookUpIpv4(address, stop_fd);
  switch (found.outcome) {
    case Outcome::kFound: {
      char text[INET_ADDRSTRLEN] = {};
      if (!inet_ntop(AF_INET, &found.address, text, sizeof text)) break;
      return {text, ConnectFailure::kNone};
    }
    case Outcome::kNoSuchName:
      return {std::string(), ConnectFailure::kNoSuchHost};
    case Outcome::kNoAnswer:
      // A lookup that could not be made for want of descriptors is no
      // silence of the name server.
      return {std::string(), WithDescriptorShortage(ConnectFailure::kNoNameServer, found.error)};
    case Outcome::kAbandoned:
      break;
  }
  return {std::string(), ConnectFailure::kOther};
}

}  // namespace palomer::devices
