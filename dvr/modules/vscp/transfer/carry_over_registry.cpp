/*
 * Keeps one byte buffer per socket in a process-wide map, so bytes read past the end of one
 * message are there for the next receive. A socket's buffer has to be registered before a find
 * succeeds. The key is the address of the socket object, so register, find and unregister must all
 * be given the same object.
 */
#include "modules/vscp/transfer/carry_over_registry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<const osadpt::TcpSocket*, std::shared_ptr<CarryOverBuffer>> buffers;
};

Registry& TheRegistry() {
  // Created once and never destroyed: connections' threads may still use it
  // while the process exits.
  static Registry& registry = *new Registry;
  return registry;
}

}  // namespace

bool CarryOverBuffer::Append(std::span<const uint8_t> data) {
  if (data.size() > FreeRoom()) return false;
  if (!data.empty()) std::memcpy(bytes_.data() + used_, data.data(), data.size());
  used_ += data.size();
  return true;
}

void CarryOverBuffer::Consume(std::size_t n) {
  n = std::min(n, used_);
  // The two ranges can overlap, hence memmove: with 10 bytes held and n = 4, bytes 4 to 9 move to
  // 0 to 5 and used_ becomes 6.
  std::memmove(bytes_.data(), bytes_.data() + n, used_ - n);
  used_ -= n;
}

int QZ_VSCP_Transfer_RegisterBuffer(const osadpt::TcpSocket& sock, std::size_t capacity) {
  if (!sock.IsOpen() || capacity == 0) return kBadArgument;
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.buffers.count(&sock)) return kBufferExists;
  try {
    r.buffers.emplace(&sock, std::make_shared<CarryOverBuffer>(capacity));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return 0;
}

int QZ_VSCP_Transfer_UnregisterBuffer(const osadpt::TcpSocket& sock) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  // Erasing drops only the registry's reference; a caller still holding the pointer from a find
  // keeps the buffer alive.
  return r.buffers.erase(&sock) ? 0 : kNoBuffer;
}

int QZ_VSCP_Transfer_FindBuffer(const osadpt::TcpSocket& sock, std::shared_ptr<CarryOverBuffer>* buffer) {
  if (!buffer) return kBadArgument;
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  const auto it = r.buffers.find(&sock);
  if (it == r.buffers.end()) return kNoBuffer;
  *buffer = it->second;
  return 0;
}

}  // namespace vscp
