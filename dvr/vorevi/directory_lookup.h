// Directory lookup: asks the directory servers of the library settings, in
// order, for a device's address by its identifier.
//
// Request (72 bytes): little-endian int 50, then the identifier as
// zero-terminated text, zero-padded. Reply (72 bytes) as received; the
// device's IPv4 address is at offset 44, its media and command ports
// (little-endian) at 48 and 50.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorevi {

inline constexpr std::size_t kDirectoryRecordSize = 72;
inline constexpr std::size_t kMaxDirectoryIdentifier = 67;

// True and the full reply in `reply` when a server answered with 72 bytes.
bool LookUpDevice(const std::string& identifier, std::uint8_t reply[kDirectoryRecordSize]);

}  // namespace vorevi
