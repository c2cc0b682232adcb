// How a DVR's query of its user's preview rights ended, from the result of
// the device library's configuration call: answered; denied by the
// device's own reply (a status or return code it sent); or failed on the
// way, which says nothing of the account's rights: no connection, no
// answer in time, the connection cut before the answer, an answer that
// cannot be used, or descriptors that ran out on this computer. A failure
// is told with its cause, as a channel that could not start is; only a
// denial says the account is not allowed.
#pragma once

#include <functional>
#include <string>

namespace palomer {

enum class RightsQueryEnd {
  kAnswered,
  kDenied,         // the device replied with a status or return code of its own
  kNoConnection,   // its command port took no connection (or the session's client is closed)
  kNoAnswer,       // nothing came back within the call's time limit
  kCut,            // the connection ended before the whole answer came
  kUnusable,       // an answer came that cannot be read, or the device does not know the call
  kNoDescriptors,  // this computer could open no connection: its descriptors ran out
};

// The end of a query whose call returned `status` (0 on success), leaving
// `error` (its errno).
RightsQueryEnd RightsQueryEndOf(int status, int error);

// The cause of a failed query in the operator's words: the language text
// of its key (`text` gives the text of a key) or, for kNoDescriptors, the
// system's words with the limit ("Too many open files; limit 48"). Empty
// for kAnswered and kDenied.
std::string RightsQueryFailureReason(RightsQueryEnd end, const std::function<std::string(const char* key)>& text);

}  // namespace palomer
