/*
 * Sorts received datagrams: each is parsed into a message and goes to a handler by status code or
 * method, which turns it into a device record or into the answer to waiting queries. Search
 * replies and query replies both arrive as "200", so the CSeq decides between them. The receive
 * thread shares two things with the sending threads: the atomic CSeq of the latest search and the
 * pending queries under their mutex. A query must be pending before its reply is handled, or the
 * reply finds nothing to answer.
 */
#include "devs/client/dev_search_dispatch.h"

#include <cstring>
#include <optional>

#include "common/devs_status.h"
#include "common/qz_vscp_devs_common_internal.h"
#include "modules/vscp/dataproc/hdp_segment_list.h"

namespace devs {
namespace {

// A failed lookup gives nullopt, while a field that is found without a value gives empty text, so
// callers can tell absent from empty.
std::optional<std::string_view> Field(const vscp::VscpMessage& msg, std::string_view name) {
  std::optional<std::string_view> value;
  if (vscp::QZ_VSCP_DataProc_Msg_GetHeadField(msg, name, &value) != 0) return std::nullopt;
  return value.value_or(std::string_view{});
}

// Makes a view without copying; it must not outlive `bytes`.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The description (segment 1) and camera-count text (segment 2) of a
// "text/HDP" body; nullopt when the body is missing, does not parse, has
// no segment, or its first segment is not plain text.
struct DeviceBody {
  std::string description;
  std::optional<std::string> camera_text;
};
std::optional<DeviceBody> ReadDeviceBody(const vscp::VscpMessage& msg) {
  const auto type = Field(msg, "Content-Type");
  // A substring match, so parameters after the type do not hurt, but the letter case must agree.
  if (!type || type->find("text/HDP") == std::string_view::npos) return std::nullopt;
  if (!msg.body || msg.body->empty()) return std::nullopt;
  vscp::HdpSegmentList segments;
  if (vscp::QZ_VSCP_Hdp_ParserPacket(*msg.body, &segments) != 0 || segments.Count() < 1) return std::nullopt;
  const std::string_view first = AsText(segments.Segments()[0].Data());
  // One NUL anywhere in the segment, even as its last byte, rejects the whole body.
  if (first.find('\0') != std::string_view::npos) return std::nullopt;
  // Copied into strings because `segments` ends with this function.
  DeviceBody body{std::string(first), std::nullopt};
  if (segments.Count() >= 2) body.camera_text = std::string(AsText(segments.Segments()[1].Data()));
  return body;
}

}  // namespace

DevSearchDispatcher::DevSearchDispatcher(std::string client_id, ResultFn on_result, InfoFn on_info)
    : client_id_(std::move(client_id)), on_result_(std::move(on_result)), on_info_(std::move(on_info)) {
  // The handler tables are filled here and only read afterwards, so HandleDatagram looks them up
  // without a lock.
  response_handlers_.emplace("200", &DevSearchDispatcher::OnSearchReply);
  default_response_handler_ = &DevSearchDispatcher::OnOtherResponse;
  request_handlers_.emplace("REGISTER", &DevSearchDispatcher::OnRegister);
}

void DevSearchDispatcher::AddPendingQuery(PendingQuery query) {
  std::lock_guard lock(pending_lock_);
  pending_.push_back(std::move(query));
}

std::size_t DevSearchDispatcher::PendingQueryCount() const {
  std::lock_guard lock(pending_lock_);
  return pending_.size();
}

int DevSearchDispatcher::HandleDatagram(std::span<const std::uint8_t> datagram) {
  vscp::VscpMessage msg;
  if (const int r = ParseDovDatagram(datagram, &msg); r != kOk) return r;
  // Responses go by their status code, requests by their method (both present: the parse checked).
  const std::string& key = msg.kind == vscp::VscpMessageKind::Reply ? *msg.words[1] : *msg.words[0];
  if (msg.kind == vscp::VscpMessageKind::Reply) {
    const auto h = response_handlers_.find(key);
    return (this->*(h != response_handlers_.end() ? h->second : default_response_handler_))(msg);
  }
  const auto h = request_handlers_.find(key);
  // Requests have no default handler, unlike responses: a method other than "REGISTER" is dropped.
  if (h == request_handlers_.end()) return kNotFound;
  return (this->*h->second)(msg);
}

bool DevSearchDispatcher::FromThisClient(const vscp::VscpMessage& msg) const {
  const auto id = Field(msg, "Client-ID");
  // An empty own identifier matches nothing, so a message with an empty "Client-ID" cannot pass as
  // an answer to this client.
  return id && !client_id_.empty() && *id == client_id_;
}

// Compares as text, so with current search 7 the CSeq "7" matches but "07" does not. A late reply
// to an earlier search is not current either and is then tried against the pending queries.
bool DevSearchDispatcher::AnswersCurrentSearch(std::string_view cseq) const {
  const std::uint32_t current = search_cseq_.load();
  return current != 0 && cseq == std::to_string(current);
}

// Takes the matching queries out under the lock and reports them after releasing it, so the
// callback may itself add a query without deadlocking on `pending_lock_`. A null `device_id`
// matches every query with this CSeq.
void DevSearchDispatcher::AnswerQueries(std::string_view cseq, const std::string* device_id, const char* status,
                                        std::string_view reply) {
  std::vector<PendingQuery> answered;
  {
    std::lock_guard lock(pending_lock_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->cseq == cseq && (!device_id || it->device_id == *device_id)) {
        answered.push_back(std::move(*it));
        // erase returns the element after the removed one, so only the other branch advances.
        it = pending_.erase(it);
        if (device_id) break;  // a device's reply answers its first matching query only
      } else {
        ++it;
      }
    }
  }
  const std::string reply_text(reply);
  for (const auto& q : answered) {
    // Both pointers belong to strings of this call and are valid only during the callback.
    if (on_info_) on_info_(status, DevSearchQueryReply{q.query.c_str(), reply_text.c_str()});
  }
}

int DevSearchDispatcher::OnSearchReply(const vscp::VscpMessage& msg) {
  if (!FromThisClient(msg)) return kNotHandled;
  const auto body = ReadDeviceBody(msg);
  if (!body) return kNotHandled;
  const auto cseq = Field(msg, "CSeq");
  if (!cseq) return kNotHandled;
  // With search CSeq 5 and a query sent as 6, a reply carrying "5" becomes a record and one
  // carrying "6" goes on to the pending queries.
  if (AnswersCurrentSearch(*cseq)) {
    if (!HasDescriptionLine(body->description)) return kNotHandled;
    DevSearchDeviceRecord record;
    FillDeviceRecord(body->description, body->camera_text, &record);
    if (on_result_) on_result_("200", record);
    return kOk;
  }
  const auto device = Field(msg, "Device-ID");
  // A query is matched by device as well as CSeq, so a reply without a full 32-character
  // identifier cannot be assigned.
  if (!device || device->size() != kDeviceIdLength) return kPartMissing;
  const std::string device_id(*device);
  AnswerQueries(*cseq, &device_id, "200", body->description);
  return kOk;
}

int DevSearchDispatcher::OnOtherResponse(const vscp::VscpMessage& msg) {
  if (!FromThisClient(msg)) return kNotHandled;
  const auto cseq = Field(msg, "CSeq");
  if (!cseq) return kNotHandled;
  if (AnswersCurrentSearch(*cseq)) return kOk;  // a search that failed on a device: nothing to report
  // "Device-ID" is not consulted here: every query with this CSeq ends, with the received status
  // code and an empty reply.
  AnswerQueries(*cseq, nullptr, msg.words[1]->c_str(), {});
  return kOk;
}

// An announcement answers no request, so "Client-ID" is not checked; "CSeq" must be present, but
// its value is not used.
int DevSearchDispatcher::OnRegister(const vscp::VscpMessage& msg) {
  const auto body = ReadDeviceBody(msg);
  if (!body || !Field(msg, "CSeq")) return kNotHandled;
  DevSearchDeviceRecord record;
  FillDeviceRecord(body->description, body->camera_text, &record);
  if (on_result_) on_result_("REGISTER", record);
  return kOk;
}

}  // namespace devs
