// The address check of device open and directory lookup: dotted IPv4 text
// is normalised, host names are resolved to their first IPv4 address.
#pragma once

#include <string>

namespace vorevi {

// 0 and the dotted text in `*dotted`, or QZ_DVR_NET_E_ADDRESS (invalid
// length, or more than two zero octets), QZ_DVR_NET_E_RESOLVE (no such host
// name) or QZ_DVR_NET_E_NAME_SERVER (the name server did not answer in time
// or failed, or the lookup could not be made).
int ResolveAddress(const std::string& address, std::string* dotted);

}  // namespace vorevi
