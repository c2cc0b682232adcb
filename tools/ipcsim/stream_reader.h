// Buffered reading of one connection for the simulator's HTTP side: lines
// up to a delimiter and exact byte counts, each byte logged once as it
// arrives, every wait bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ipcsim {

class StreamReader {
 public:
  using Recorder = std::function<void(const uint8_t*, std::size_t)>;
  StreamReader(int fd, int wait_ms, Recorder record)
      : fd_(fd), wait_ms_(wait_ms), record_(std::move(record)) {}

  // Text up to and including `delimiter`, at most max bytes; nothing on
  // close, silence or overflow.
  std::optional<std::string> ReadUntil(const std::string& delimiter, std::size_t max);
  // Exactly n bytes, or nothing.
  std::optional<std::vector<uint8_t>> ReadExact(std::size_t n);
  void set_wait_ms(int wait_ms) { wait_ms_ = wait_ms; }
  // Bytes already read but not yet handed out.
  std::size_t buffered() const { return buffer_.size(); }

 private:
  bool Fill();
  int fd_;
  int wait_ms_;
  Recorder record_;
  std::vector<uint8_t> buffer_;
};

}  // namespace ipcsim
