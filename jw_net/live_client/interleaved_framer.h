// Cuts RTP packets out of the byte stream of a TCP connection. Each packet
// travels behind a prefix whose size depends on the packing:
//   3: 4 bytes, marker byte, channel byte, 16-bit big-endian length
//   4: 8 bytes, 4 bytes not examined, 32-bit big-endian length
// On an RTSP connection (packing 3 with `rtsp_text`) the camera's answers
// to requests sent while the stream runs travel between the packets: text
// that does not start with the '$' marker is read as an RTSP message and
// passed over.
// The framer owns one receive buffer; packets are handed out as pointers
// into it, valid until the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace jwnet::live {

class InterleavedFramer {
 public:
  static constexpr std::size_t kBufferSize = 614400;
  static constexpr std::size_t kReceiveSize = 65536;
  // Unusable heads in a row after which the stream counts as lost.
  static constexpr int kMaxBadHeads = 100;

  using PacketSink = std::function<void(const uint8_t* packet, std::size_t size)>;

  // Packing 3 or 4; any other value gives a framer that is not valid().
  explicit InterleavedFramer(int packing, std::size_t buffer_size = kBufferSize, bool rtsp_text = false);

  bool valid() const { return prefix_ != 0 && buffer_ != nullptr; }

  // Where the next receive may write: up to kReceiveSize bytes behind the
  // data held (less when an unfinished packet fills the buffer).
  std::span<uint8_t> Space();

  // Takes `count` bytes written into Space() and hands every complete packet
  // to `sink`. Returns false once more than kMaxBadHeads heads in a row
  // announced packets that cannot fit the buffer.
  bool Commit(std::size_t count, const PacketSink& sink);

  // Copies bytes in (for data read before the receiver started).
  bool Append(std::span<const uint8_t> bytes, const PacketSink& sink);

 private:
  // Passes over an RTSP message at begin_: 1 done, 0 more bytes needed,
  // -1 unreadable.
  int SkipText();

  std::size_t prefix_ = 0;
  bool rtsp_text_ = false;
  std::size_t capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t begin_ = 0;  // first byte not parsed
  std::size_t end_ = 0;    // end of the data held
  int bad_heads_ = 0;
};

}  // namespace jwnet::live
