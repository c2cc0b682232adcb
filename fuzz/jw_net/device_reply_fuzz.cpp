// What a camera answers to the library's commands, through the library's
// own calls over a loopback connection: the configuration records of any
// size the caller asks for, the recording calendar and file search, the
// Wi-Fi scan, the log download and the login's user record. A stand-in
// camera answers every command with the reply under test.
//   byte 0: the call; byte 1: the caller's record size; the rest: the reply.
// Every record a call hands out lies inside what the camera sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "record_calls.h"

using namespace jwnet;
using namespace jwnet::fuzz;

namespace {

bool ReadExact(int fd, unsigned char* p, std::size_t n) {
  while (n > 0) {
    pollfd w{fd, POLLIN, 0};
    if (poll(&w, 1, 2000) <= 0) return false;
    const ssize_t got = recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// A camera on 127.0.0.1 that answers each command connection with `reply`.
class StandInCamera {
 public:
  StandInCamera() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      __builtin_trap();
    port_ = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  uint16_t port() const { return port_; }
  void SetReply(std::vector<unsigned char> reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The request: its header says how long it is; the login's probe
      // sends nothing.
      unsigned char head[kHeaderSize];
      if (ReadExact(fd, head, sizeof head)) {
        const std::size_t total = ReadLe32(head + kTotalOffset);
        std::vector<unsigned char> rest(total > sizeof head && total <= 8192 ? total - sizeof head : 0);
        if (ReadExact(fd, rest.data(), rest.size())) {
          std::vector<unsigned char> reply;
          {
            std::lock_guard lock(mutex_);
            reply = reply_;
          }
          std::size_t sent = 0;
          while (sent < reply.size()) {
            const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
          }
        }
      }
      close(fd);
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<unsigned char> reply_;
};

StandInCamera& Camera() {
  static auto* camera = new StandInCamera;
  return *camera;
}

JW_NET_LOGIN Login(unsigned char* reply) {
  JW_NET_LOGIN login = nullptr;
  const int st = JW_NET_Login(&login, "admin", "fuzz", "127.0.0.1", Camera().port(), JW_NET_MODE_DIRECT,
                              JW_NET_PROTO_HTTP_LIVE, 0, 0, 2000, nullptr, reply, nullptr);
  return st == 0 ? login : nullptr;
}

// The login every call uses, made once with an accepted user record.
JW_NET_LOGIN SharedLogin() {
  static JW_NET_LOGIN login = [] {
    Camera().SetReply(GoodReply(std::vector<unsigned char>(JW_NET_LOGIN_REPLY_SIZE, 'u')));
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE];
    JW_NET_LOGIN l = Login(reply);
    if (l == nullptr) __builtin_trap();
    JW_NET_SetTimeout(l, 2000, 2000);
    return l;
  }();
  return login;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  JW_NET_LOGIN login = SharedLogin();
  const uint8_t call = data[0];
  const unsigned capacity = kRecordSizes[data[1] % 8];
  Camera().SetReply(std::vector<unsigned char>(data + 2, data + size));
  const std::size_t reply_size = size - 2;

  if (call % 6 == 5) {
    // A login of its own: the user record comes from this reply.
    std::vector<unsigned char> reply(JW_NET_LOGIN_REPLY_SIZE, 0xEE);
    if (JW_NET_LOGIN other = Login(reply.data())) JW_NET_Logout(other);
    return 0;
  }
  // The records of a search follow the answer's header and count.
  const std::size_t records = reply_size > kHeaderSize + 4 ? reply_size - kHeaderSize - 4 : 0;
  RecordCall(login, call % 6, capacity, {reply_size, records});
  return 0;
}
