// The RTSP peer: GStreamer's RTSP server (tools/rtsp_peer/rtsp_peer.py) on
// 127.0.0.1 and an ephemeral port, serving
//   /live  a live test pattern, H.264 (payload 96) and a 440 Hz tone in
//          PCMU (payload 0) or PCMA (payload 8)
//   /file  the H.264 fixture file given at start, looped
// and, when asked, the addresses a camera client uses.
// Optional Basic authorization with a user and password, a short session
// time-out, and a log of the requests the server handles.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace palomer::test {

class RtspPeer {
 public:
  struct Options {
    std::string file;      // H.264 Annex-B file for /file; a fixture when empty
    std::string user;      // Basic authorization when not empty
    std::string password;
    int port = 0;                // 0: an ephemeral port
    bool camera_mounts = false;  // also /11, /12 and /axis-media/media.amp (see rtsp_peer.py)
    std::string audio_law = "pcmu";  // the live tone's G.711 law: "pcmu" or "pcma"
    int session_timeout = 0;         // seconds; 0: the server's default (60)
    bool log_requests = false;       // for WaitForLog / Log
  };
  RtspPeer() = default;
  // Starts the server and waits until it reports its port (false on failure).
  bool Start(const Options& options);
  bool Start() { return Start(Options{}); }
  void Stop() { child_.Stop(); }
  int port() const { return port_; }
  std::string Url(const std::string& mount) const;
  // With log_requests: waits until the server has printed `line`
  // ("REQUEST TEARDOWN", "EXPIRED"); false when it does not within `timeout`.
  bool WaitForLog(const std::string& line, std::chrono::milliseconds timeout);
  // The log lines read so far.
  const std::vector<std::string>& Log() const { return log_; }

 private:
  ChildProcess child_;
  int port_ = 0;
  std::vector<std::string> log_;
};

}  // namespace palomer::test
