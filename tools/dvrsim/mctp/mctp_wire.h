// The simulated device's side of the MCTP/1.0 wire: reads one request from
// a connection (header to the blank line, "Content-Length" body, HDP
// segments) and renders replies. Written from the device's point of view,
// independent of the library's own message code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dvrsim {

using Bytes = std::vector<uint8_t>;

struct MctpSimRequest {
  Bytes raw;           // every byte of the request as received
  std::string method;  // second word of "REMOTE <method> MCTP/1.0"
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<Bytes> segments;
  bool well_formed = false;  // start line, Content-Length and HDP body all made sense

  std::optional<std::string> Field(const std::string& name) const;
};

enum class ReadOutcome { Request, Closed, Stopped, Malformed };

// Reads one request from fd. Shutting the socket down ends the wait.
ReadOutcome ReadMctpRequest(int fd, MctpSimRequest* out);

// Reads and drops what the peer sends until it closes or the socket is shut
// down.
void WaitForPeerClose(int fd);
// Whether the peer has closed (or the socket was shut down), without waiting.
bool PeerGone(int fd);

// Renders a reply: status line, CSeq (when given), Content-Type,
// Return-Code (when given), Content-Length, blank line; body = HDP segments.
struct RenderedReply {
  std::string header;
  Bytes body;
};
RenderedReply RenderMctpReply(int status, const std::string& reason, const std::optional<std::string>& cseq,
                              const std::optional<std::string>& return_code,
                              const std::vector<Bytes>& segments);

// An HDP body of the given segments.
Bytes RenderHdpBody(const std::vector<Bytes>& segments);

}  // namespace dvrsim
