// The simulated device's text-RPC service: serves the MCTP/1.0 connections
// the simulator accepts on its text-RPC port, answers every configuration
// method from its record store, logs every request and reply, and follows
// per-request scripts (status, Return-Code, silence, early close, replies cut
// into pieces, replies held at a gate) and a trickle of every reply, so tests
// can drive the client's error paths and see it while a call is pending.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mctp_methods.h"
#include "mctp_wire.h"
#include "reply_gate.h"
#include "record_store.h"

namespace dvrsim {

// How the next reply deviates from the normal answer. Scripts are used in the
// order they were pushed, one per request.
struct MctpSimScript {
  std::optional<int> status;                   // reply status instead of 200
  std::optional<std::string> reason;           // reason text instead of the usual one
  std::optional<std::string> return_code;      // Return-Code text instead of "0"
  bool omit_return_code = false;               // no Return-Code field at all
  std::optional<std::vector<Bytes>> segments;  // reply segments instead of the answer's
  std::optional<Bytes> raw;                    // these exact bytes as the whole reply
  bool no_answer = false;                      // read the request, never answer
  std::optional<std::size_t> close_after;      // send this many bytes of the reply, then close
  std::vector<std::size_t> split_at;           // cut the reply into writes at these offsets
  bool split_every_byte = false;               // one write per byte (with pause_ms: a trickle)
  bool one_write = false;                      // header and body in one write (else two)
  int pause_ms = 2;                            // pause between the writes the script cut
  // The reply waits here until the test opens the gate (or the client
  // closes); the request is logged before it waits.
  std::shared_ptr<ReplyGate> hold;
};

class MctpService {
 public:
  explicit MctpService(MctpSimDevice device = {});
  ~MctpService();
  MctpService(const MctpService&) = delete;
  MctpService& operator=(const MctpService&) = delete;

  // Serves one accepted connection on the calling thread until its request
  // is answered or the peer goes away. The caller keeps the socket; shutting
  // it down ends every wait.
  void Serve(int fd);
  // Back to the first contents of a device (also its text-RPC port).
  void ResetDevice(MctpSimDevice device);

  // Appends every request from now on to the file at `path`, one line each:
  // the method, then each segment in hex ("-" for an empty one). False when
  // the file cannot be opened.
  bool SetRequestLog(const std::string& path);

  void PushScript(MctpSimScript script);
  // Every reply from now on goes out `piece_bytes` at a time with `pause_ms`
  // between the pieces (a slow link or device that trickles its replies),
  // unless a script cuts it otherwise; 0 bytes: whole again.
  void SetTrickle(std::size_t piece_bytes, int pause_ms);
  std::vector<MctpSimRequest> Requests() const;
  // The bytes of every reply sent, in order (also the cut ones).
  std::vector<Bytes> Replies() const;
  // How many reply bytes the connections have taken so far, all replies
  // together (a trickled reply counts up as it goes).
  std::size_t ReplyBytesSent() const;
  // The segments of the device's own answer to the last request.
  std::vector<Bytes> LastAnswer() const;
  void ClearLogs();
  int CommandCount(const std::string& method) const;

  // Direct access to the stored configuration, by family and key (index in
  // decimal, interface name, or "" for plain records).
  std::optional<StoredEntry> Stored(const std::string& family, const std::string& key = "") const;
  void Store(const std::string& family, const std::string& key, StoredEntry entry);

 private:
  struct Answer {
    int status = 200;
    std::string reason = "OK";
    uint32_t return_code = 0;
    std::vector<Bytes> segments;
  };

  Answer AnswerRequest(const MctpSimRequest& req);
  // The three kinds of answer, for a request that fits its method.
  void AnswerSet(const MctpSimRequest& req, const MctpMethod& m, const std::string& family,
                 const std::string& key, Answer& a);
  void AnswerGet(const MctpSimRequest& req, const MctpMethod& m, const std::string& family,
                 const std::string& key, Answer& a);
  void AnswerExchange(const MctpSimRequest& req, const MctpMethod& m, Answer& a);
  void SendReply(int fd, const MctpSimRequest& req, const Answer& answer, const MctpSimScript& script);
  std::optional<MctpSimScript> NextScript();

  mutable std::mutex lock_;  // guards everything below
  std::deque<MctpSimScript> scripts_;
  std::vector<MctpSimRequest> requests_;
  std::vector<Bytes> replies_;
  std::vector<Bytes> last_answer_;
  MctpRecordStore store_;
  std::vector<std::pair<std::string, int>> commands_;
  std::FILE* request_log_ = nullptr;
  std::atomic<std::size_t> reply_bytes_sent_{0};
  std::size_t trickle_bytes_ = 0;  // guarded by lock_
  int trickle_pause_ms_ = 0;
};

}  // namespace dvrsim
