// What the search client does with each received datagram: it parses the
// message and hands it to the handler of its status code (responses) or
// method (requests). Search replies to this client's most recent SEARCH and
// "REGISTER" announcements become device records; replies to device
// queries answer the pending queries. Everything else is dropped. No
// sockets here: the receive thread feeds it, and so can a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devs/client/dev_search_record.h"
#include "modules/vscp/dataproc/vscp_message.h"

struct DevSearchQueryReply {
  const char* query;  // the query's body text
  const char* reply;  // the reply's description text, or empty
};

namespace devs {

inline constexpr std::size_t kDeviceIdLength = 32;

struct PendingQuery {
  std::string cseq;
  std::string device_id;
  std::string query;
};

class DevSearchDispatcher {
 public:
  // Called on the receive thread: kind is "200" for a search reply and
  // "REGISTER" for an announcement.
  using ResultFn = std::function<void(const char* kind, const DevSearchDeviceRecord& record)>;
  using InfoFn = std::function<void(const char* status, const DevSearchQueryReply& pair)>;

  DevSearchDispatcher(std::string client_id, ResultFn on_result, InfoFn on_info);

  // The CSeq of the most recent SEARCH (0: none yet); replies are matched
  // against it alone. Safe to call from any thread.
  void SetSearchCseq(std::uint32_t cseq) { search_cseq_.store(cseq); }
  void AddPendingQuery(PendingQuery query);
  std::size_t PendingQueryCount() const;

  // Handles one datagram: 0 when a handler took it, else why it was dropped.
  int HandleDatagram(std::span<const std::uint8_t> datagram);

 private:
  using Handler = int (DevSearchDispatcher::*)(const vscp::VscpMessage&);
  int OnSearchReply(const vscp::VscpMessage& msg);
  int OnOtherResponse(const vscp::VscpMessage& msg);
  int OnRegister(const vscp::VscpMessage& msg);
  bool FromThisClient(const vscp::VscpMessage& msg) const;
  bool AnswersCurrentSearch(std::string_view cseq) const;
  void AnswerQueries(std::string_view cseq, const std::string* device_id, const char* status,
                     std::string_view reply);

  const std::string client_id_;
  ResultFn on_result_;
  InfoFn on_info_;
  std::map<std::string, Handler, std::less<>> response_handlers_;
  Handler default_response_handler_;
  std::map<std::string, Handler, std::less<>> request_handlers_;
  std::atomic<std::uint32_t> search_cseq_{0};
  mutable std::mutex pending_lock_;
  std::vector<PendingQuery> pending_;
};

}  // namespace devs
