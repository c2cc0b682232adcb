#include "bulk_receive.h"

#include <algorithm>
#include <vector>

#include "socket_io.h"

namespace jwnet {

uint64_t ReceiveBulk(int fd, uint64_t total, const std::atomic<bool>& running,
                     const std::function<void(const char* data, int length)>& block) {
  std::vector<char> buffer(kBulkBlockSize);
  uint64_t received = 0;
  int empty = 0;
  while (running.load() && received < total) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(total - received, kBulkBlockSize));
    const std::size_t n = TcpRecvSome(fd, buffer.data(), want);
    if (n == 0) {
      if (++empty > 3) break;
      continue;
    }
    empty = 0;
    received += n;
    block(buffer.data(), static_cast<int>(n));
  }
  return received;
}

}  // namespace jwnet
