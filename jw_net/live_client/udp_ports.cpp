#include "jw_net/live_client/udp_ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "jw_net/live_client/live_socket.h"

namespace jwnet::live {
namespace {

constexpr int kBlockSize = 4;
constexpr int kTriesPerTake = 64;

std::mutex counter_mutex;
uint16_t next_base = kFirstUdpPort;

int BindUdp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t NextBase() {
  std::lock_guard<std::mutex> lock(counter_mutex);
  const uint16_t base = next_base;
  next_base = next_base > 65535 - 2 * kBlockSize ? kFirstUdpPort : static_cast<uint16_t>(next_base + kBlockSize);
  return base;
}

}  // namespace

bool TakeUdpPortBlock(UdpPortBlock* block) {
  for (int attempt = 0; attempt < kTriesPerTake; ++attempt) {
    UdpPortBlock b;
    b.base = NextBase();
    b.video_fd = BindUdp(b.base);
    b.audio_fd = BindUdp(static_cast<uint16_t>(b.base + 2));
    if (b.video_fd >= 0 && b.audio_fd >= 0) {
      *block = b;
      return true;
    }
    ReleaseUdpPortBlock(&b);
  }
  return false;
}

void ReleaseUdpPortBlock(UdpPortBlock* block) {
  CloseSocket(&block->video_fd);
  CloseSocket(&block->audio_fd);
}

}  // namespace jwnet::live
