// The multicast socket of the device search client: an IPv4 UDP socket
// bound to a local port on every address, with address reuse, multicast
// loop and membership of the search group.
#pragma once

#include <cstdint>

namespace devs {

// Opens and sets up the socket; -1 when a step that the search cannot do
// without fails (creation, address reuse, bind, the broadcast option).
// Multicast loop and group membership failures are reported on the
// standard error and the set-up goes on.
int OpenSearchSocket(const char* group, std::uint16_t local_port);

}  // namespace devs
