// Status codes of the message and HDP segment layer (dataproc) and of the
// socket transfer. 0 is success everywhere; the MCTP client adds its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vscp {

constexpr int Code(uint32_t c) { return static_cast<int>(c); }

// Message and segment layer.
inline constexpr int kNoMemory = Code(0xA1006001);       // out of memory
inline constexpr int kBadArgument = Code(0xA1006002);    // missing argument; HDP body shorter than announced
inline constexpr int kNoSuchField = Code(0xA1528001);    // no header field of that name
inline constexpr int kBadStartLine = Code(0xA1528200);   // neither request nor reply line for the token
inline constexpr int kNoMoreLines = Code(0xA1528201);    // end of the header line walk
inline constexpr int kNoHeaderLines = Code(0xA1528202);  // no header lines at all
inline constexpr int kBadHeaderLine = Code(0xA1528203);  // line without ":" or with an empty name
inline constexpr int kNoSegmentForField = Code(0xA1528205);  // segment field added before any segment
inline constexpr int kBadSegmentNum = Code(0xA1528206);      // no valid "Segment-Num" line
inline constexpr int kSegmentBeyondCount = Code(0xA1528207);
inline constexpr int kSegmentNotFound = Code(0xA1528208);  // segment number 0 or not found

// Transfer (socket framing).
inline constexpr int kRecvTimedOut = Code(0xA1528101);   // no data within the time-out
inline constexpr int kRecvFailed = Code(0xA1528102);     // receive error or connection closed
inline constexpr int kHeaderTooLong = Code(0xA1528104);  // 2048 bytes without a blank line
inline constexpr int kCarryOverFull = Code(0xA1528105);  // bytes after the header do not fit
inline constexpr int kBufferExists = Code(0xA1528106);   // carry-over buffer already registered
inline constexpr int kNoBuffer = Code(0xA1528107);       // no carry-over buffer for the socket
inline constexpr int kBodyTooLong = Code(0xA1528108);    // Content-Length above kMaxBodyLength
inline constexpr int kSendTimedOut = Code(0xA8002201);
inline constexpr int kSendFailed = Code(0xA8002203);

inline constexpr int kSendBadArgument = Code(0x80000005);  // no socket, no data or nothing to send

// Limits of a message on the wire.
inline constexpr std::size_t kHeaderBufferSize = 2048;   // a header is at most 2047 bytes
inline constexpr std::size_t kMaxBodyLength = 4u << 20;  // largest body accepted (4 MiB)

}  // namespace vscp
