#include "support/rtsp_peer.h"

#include <algorithm>

#include "support/fixtures.h"

namespace palomer::test {

bool RtspPeer::Start(const Options& options) {
  const std::string file = options.file.empty() ? Fixture("h264_352x288") : options.file;
  // Debian's python3 carries the GObject bindings the server needs.
  std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/tools/rtsp_peer/rtsp_peer.py",
                                   "--file", file};
  if (options.port != 0) argv.insert(argv.end(), {"--port", std::to_string(options.port)});
  if (options.camera_mounts) argv.push_back("--camera-mounts");
  argv.insert(argv.end(), {"--audio-law", options.audio_law});
  if (options.session_timeout > 0) argv.insert(argv.end(), {"--session-timeout", std::to_string(options.session_timeout)});
  if (options.log_requests) argv.push_back("--log-requests");
  log_.clear();
  if (!options.user.empty()) {
    argv.insert(argv.end(), {"--user", options.user, "--password", options.password});
  }
  if (!child_.Start(argv)) return false;
  while (auto line = child_.ReadLine(std::chrono::seconds(20))) {
    if (line->rfind("READY ", 0) == 0) {
      port_ = std::stoi(line->substr(6));
      return port_ > 0;
    }
  }
  child_.Stop();
  return false;
}

bool RtspPeer::WaitForLog(const std::string& line, std::chrono::milliseconds timeout) {
  if (std::find(log_.begin(), log_.end(), line) != log_.end()) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const auto next = child_.ReadLine(left);
    if (!next) return false;
    log_.push_back(*next);
    if (*next == line) return true;
  }
}

std::string RtspPeer::Url(const std::string& mount) const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + mount;
}

}  // namespace palomer::test
