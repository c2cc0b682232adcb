#include "vorevi/host_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "XJ_VorEvi.h"
#include "modules/osadpt/tcp_socket.h"
#include "vorevi/net_settings.h"

namespace vorevi {

int ResolveAddress(const std::string& address, std::string* dotted) {
  std::string text = address;
  switch (NetSettings::ClassifyAddress(text)) {
    case AddressKind::kDotted:
      *dotted = text;
      return QZ_DVR_NET_OK;
    case AddressKind::kHostName: {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* result = nullptr;
      if (::getaddrinfo(text.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return QZ_DVR_NET_E_RESOLVE;
      const auto* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
      *dotted = osadpt::Ipv4Text(sa->sin_addr);
      ::freeaddrinfo(result);
      return QZ_DVR_NET_OK;
    }
    case AddressKind::kInvalidLength:
    case AddressKind::kTooManyZeros:
      break;
  }
  return QZ_DVR_NET_E_ADDRESS;
}

}  // namespace vorevi
