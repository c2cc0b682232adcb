// Per-socket carry-over buffers: bytes a receive took from the socket beyond
// the message it was reading wait here for the next read of that socket.
// Process-wide, guarded by one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "modules/osadpt/tcp_socket.h"

namespace vscp {

class CarryOverBuffer {
 public:
  explicit CarryOverBuffer(std::size_t capacity) : bytes_(capacity) {}

  std::size_t Capacity() const { return bytes_.size(); }
  std::size_t FreeRoom() const { return bytes_.size() - used_; }
  std::span<const uint8_t> Held() const { return {bytes_.data(), used_}; }

  // Appends bytes; false (and nothing appended) when they do not fit.
  bool Append(std::span<const uint8_t> data);
  // Removes the first n held bytes; the rest moves to the front.
  void Consume(std::size_t n);

 private:
  std::vector<uint8_t> bytes_;
  std::size_t used_ = 0;
};

// Registers an empty buffer of capacity bytes for sock: kBadArgument for a
// closed socket or capacity 0, kBufferExists when sock already has one.
int QZ_VSCP_Transfer_RegisterBuffer(const osadpt::TcpSocket& sock, std::size_t capacity);

// Removes and frees sock's buffer; kNoBuffer when it has none.
int QZ_VSCP_Transfer_UnregisterBuffer(const osadpt::TcpSocket& sock);

// sock's buffer, or kNoBuffer. A socket's buffer is used only by the thread
// that owns the socket; the lock guards the registry itself.
int QZ_VSCP_Transfer_FindBuffer(const osadpt::TcpSocket& sock, std::shared_ptr<CarryOverBuffer>* buffer);

}  // namespace vscp
