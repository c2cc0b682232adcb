#include "support/rtsp_peer.h"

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

std::string RtspPeer::Url(const std::string& mount) const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + mount;
}

}  // namespace palomer::test
