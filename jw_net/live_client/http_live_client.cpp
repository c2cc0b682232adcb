// The set-up of stream protocol 2: the device's own HTTP live request on the
// control connection, whose reply names the session, the transport the
// device chose and the media; the RTP data then follows on the same
// connection or on UDP.
#include "jw_net/live_client/http_live_protocol.h"
#include "jw_net/live_client/stream_session.h"
#include "jw_net/live_client/live_socket.h"
#include "jw_net/live_client/reply_reader.h"

namespace jwnet::live {

int StreamSession::SetupHttp(int flags) {
  started_ = true;
  cseq_ = 1;
  if (login_.transport == 1 && !TakeUdpPortBlock(&ports_)) return kStatusFail;

  HttpPlayRequest request;
  request.address = login_.address;
  request.port = login_.port;
  request.stream_number = stream_number_;
  request.flags = flags;
  request.user = login_.user;
  request.password = login_.password;
  request.transport = login_.transport == 1 ? 1 : 0;
  request.client_port = ports_.base;
  request.cseq = cseq_;
  const auto text = BuildHttpPlayRequest(request);
  if (!text || LiveSendAll(control_fd_, text->data(), text->size()) != 0) return kStatusExchangeFailed;

  ReplyReader reader(control_fd_);
  std::string reply;
  switch (reader.Read(ReplyShape::kHttpLive, &reply)) {
    case ReplyStatus::kOk: break;
    case ReplyStatus::kNoData: return kStatusExchangeFailed;
    case ReplyStatus::kTooLong: return kStatusFail;
    case ReplyStatus::kBadLength: return kStatusBadLength;
    case ReplyStatus::kUnauthorized: return kStatusUnauthorized;
  }
  HttpPlayReply parsed;
  if (const int s = HandleHttpPlayReply(reply, cseq_, &parsed); s != 0) return s;
  ++cseq_;
  session_id_ = parsed.session_id;
  info_ = parsed.info;
  login_.transport = parsed.transport;
  login_.packing = parsed.packing;
  kinds_ = flags;

  const bool udp = parsed.transport == 1;
  // A device that picked UDP on its own gets ports of a fresh block.
  if (udp && ports_.video_fd < 0 && !TakeUdpPortBlock(&ports_)) return kStatusFail;
  return StartReceivers(udp, true, control_fd_, reader.TakeLeftover());
}

}  // namespace jwnet::live
