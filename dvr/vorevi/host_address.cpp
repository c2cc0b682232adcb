/*
 * Turns what a user typed as a device address into dotted IPv4 text. Dotted input is answered
 * directly, a host name goes through a lookup, and other input is an address error. The output is
 * written on success alone.
 */
#include "vorevi/host_address.h"

#include "XJ_VorEvi.h"
#include "modules/osadpt/tcp_socket.h"
#include "name_lookup/name_lookup.h"
#include "vorevi/net_settings.h"

namespace vorevi {

int ResolveAddress(const std::string& address, std::string* dotted) {
  std::string text = address;
  switch (NetSettings::ClassifyAddress(text)) {
    case AddressKind::kDotted:
      *dotted = text;
      return QZ_DVR_NET_OK;
    case AddressKind::kHostName: {
      const auto found = platform::name_lookup::LookUpIpv4(text);
      switch (found.outcome) {
        case platform::name_lookup::Outcome::kFound:
          *dotted = osadpt::Ipv4Text(found.address);
          return QZ_DVR_NET_OK;
        case platform::name_lookup::Outcome::kNoSuchName:
          return QZ_DVR_NET_E_RESOLVE;
        // Kept apart from kNoSuchName: here the name may well exist, so the caller gets the name
        // server error.
        case platform::name_lookup::Outcome::kNoAnswer:
        case platform::name_lookup::Outcome::kAbandoned:
          break;
      }
      return QZ_DVR_NET_E_NAME_SERVER;
    }
    case AddressKind::kInvalidLength:
    case AddressKind::kTooManyZeros:
      break;
  }
  return QZ_DVR_NET_E_ADDRESS;
}

}  // namespace vorevi
