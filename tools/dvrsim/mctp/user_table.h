// The simulated device's accounts as its configuration calls see them: the
// 240-byte user table (eight slots of a 9-byte name, a 7-byte password, a
// local and a remote rights mask; the password switch at 205) and the
// 240-byte live-view rights record (the eight names, its switch at 72, one
// byte per slot and channel from 80).
//
// How this device answers, where the calls leave it open:
// - Adding a user answers Return-Code 0 when all eight slots are taken, 1
//   when the name is taken (an empty name is taken by every free slot), 2
//   for an empty password and 3 when the user was added, in the first free
//   slot, with no rights and every channel in the live-view record. The
//   reply is the table after the call.
// - Deleting clears the slots of the mask's bits 1..7 (bit 0, the
//   administrator, is never deleted) and moves the remaining users up so
//   that they stay in consecutive slots from 0, their live-view bytes with
//   them; Return-Code 0, the reply the table after the call.
// - A change of the user information replaces the whole table.
#pragma once

#include <cstdint>

#include "mctp_wire.h"

namespace dvrsim {

inline constexpr std::size_t kUserTableSize = 240;
inline constexpr std::size_t kUserAddRequestSize = 728;
inline constexpr std::size_t kUserDelRequestSize = 248;

// The first contents: "Admin" in slot 0 and one more user, every right of
// the administrator, the password switch on; the live-view record on, every
// channel allowed for both.
Bytes SeedUserTable();
Bytes SeedPreviewRecord();
// Puts `channels` (the first 16 at most, any byte values) into the
// live-view bytes of every slot, as a device that keeps other values than
// 0 and 1 there, or values in the bytes of channels it does not have,
// serves them.
void SetPreviewChannelBytes(Bytes& preview, const Bytes& channels);

// Return-Codes of an add.
enum UserAddResult : uint32_t { kAddFull = 0, kAddNameTaken = 1, kAddEmptyPassword = 2, kAddDone = 3 };

// Adds the user of an add request (728 bytes) to the table and the
// live-view record (both 240 bytes).
uint32_t AddUserTo(Bytes& table, Bytes& preview, const Bytes& request);
// Deletes the users of a delete request's mask (248 bytes).
void DeleteUsersFrom(Bytes& table, Bytes& preview, const Bytes& request);

// Positions of the password bytes in a request of these methods, for
// keeping them out of the request log: [begin, end) or {0, 0}.
struct ByteRange {
  std::size_t begin = 0, end = 0;
};
ByteRange PasswordBytesOf(const std::string& method);

}  // namespace dvrsim
