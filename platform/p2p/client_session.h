// One client session to a device: a TCP connection (direct or spliced by
// the relay) carrying the messages of every channel, each sealed as one
// record under the session's keys (sealed_record.h). Its reader thread
// hands each message to its channel's queues, answers nothing itself but
// sends a ping after a quiet second and ends the session when the device
// stays silent too long. Callers send on their own threads under the send
// lock. A record that does not open ends the session. Close() wakes and
// joins the reader; channels then report the end.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "channel_auth.h"
#include "client_channel.h"
#include "net.h"
#include "p2p_api.h"
#include "sealed_record.h"
#include "session_keys.h"

namespace p2p {

class ClientSession {
 public:
  // Takes a connection on which the greetings were exchanged and the keys
  // agreed from them.
  ClientSession(net::Fd fd, const SessionKeys& keys, const ClientTiming& timing);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Opens channel `number`; on success *channel is the new channel.
  // 0 or an AV_ERR_ / IOTC_ERR_ code.
  int Open(const std::string& account, const std::string& password, int wait_ms, uint32_t number,
           uint32_t* service_type, std::shared_ptr<ClientChannel>* channel);
  // Tells the device the channel ends and forgets it.
  void Stop(const std::shared_ptr<ClientChannel>& channel);
  int SendIoctrl(const ClientChannel& channel, uint32_t type, const void* data, std::size_t length);
  int Clean(ClientChannel& channel, uint8_t flags);
  // Returns the window a receiver freed to the device (now and then).
  void ReturnWindow(ClientChannel& channel);

  // Says goodbye, stops the reader and closes the connection.
  void Close();
  // 0 while the session runs, else the code its channels report.
  int end_code() const { return end_code_.load(); }

 private:
  void ReaderLoop();
  void Dispatch(Message& m);
  bool Send(const Header& h, const void* body = nullptr, std::size_t length = 0);
  // Ends the session with `code` for every channel.
  void End(int code);
  std::shared_ptr<ClientChannel> Find(uint16_t id);

  net::Fd fd_;
  const Digest transcript_;
  RecordSealer sealer_;  // under send_mutex_
  RecordOpener opener_;  // the reader thread's
  const ClientTiming timing_;
  std::atomic<int> end_code_{0};
  std::mutex send_mutex_;
  std::mutex channels_mutex_;
  std::map<uint16_t, std::shared_ptr<ClientChannel>> channels_;
  uint16_t next_id_ = 1;
  std::mutex close_mutex_;
  bool closed_ = false;
  std::thread reader_;
};

}  // namespace p2p
