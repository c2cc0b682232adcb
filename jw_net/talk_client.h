// The talk connection of a login: opened to the device's HTTP port with the
// invite/acknowledge exchange, then carrying the caller's audio frames.
// Stop may come from another thread while a frame is being sent: it shuts
// the connection down first and closes it once the sender has let go.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "socket_io.h"

namespace jwnet {

class TalkClient {
 public:
  ~TalkClient() { Stop(); }
  // Opens the talk session; a session still open is closed first. 0 or -1.
  int Start(const std::string& address, uint16_t port, int connect_timeout_ms);
  // Sends one frame (1..324 bytes). 0 or -1.
  int Send(const char* data, int length, uint32_t timestamp_low, uint32_t timestamp_high);
  void Stop();

 private:
  std::mutex io_mutex_;     // held while the connection is used for I/O
  std::mutex state_mutex_;  // guards the socket value
  Socket socket_;
  uint16_t sequence_ = 0;  // the RTP sequence number every packet carries
};

}  // namespace jwnet
