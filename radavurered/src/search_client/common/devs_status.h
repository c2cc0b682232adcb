// Status numbers of the multicast device search client. 0 is success. Only
// the call-level numbers reach a caller; what the receive thread meets is
// handled by dropping the datagram.
#pragma once

#include <cstdint>

namespace devs {

constexpr int Code(std::uint32_t c) { return static_cast<int>(c); }

inline constexpr int kOk = 0;
inline constexpr int kNoMemory = Code(0xA1006001);
inline constexpr int kBadArgument = Code(0xA1006002);    // missing or bad argument, no context
inline constexpr int kSocketSetupFailed = Code(0xA1006004);
inline constexpr int kThreadNotStarted = Code(0xA1006009);
inline constexpr int kAlreadyInitialised = 12293;         // 0x3005
inline constexpr int kNotInitialised = 12294;             // 0x3006
inline constexpr int kNotHandled = 12291;                 // 0x3003: a handler did not take the message
inline constexpr int kPartMissing = 12292;                // 0x3004: body or device identifier missing
inline constexpr int kNotFound = 0x1001;                  // header or handler not found
inline constexpr int kTimedOut = 0x1101;                  // no data or socket not writable in time
inline constexpr int kReceiveFailed = 0x1102;             // ends the receive thread
inline constexpr int kSendFailed = 0x1103;
inline constexpr int kHeadTooLong = 0x1104;               // a head of 2,048 bytes or more
inline constexpr int kBadStartLine = 0x1200;              // neither request nor response of the protocol
inline constexpr int kBadHeaderLine = 0x1203;
inline constexpr int kBadBody = 0x1206;                   // no usable "Segment-Num" line or segments

}  // namespace devs
