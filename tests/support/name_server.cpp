#include "support/name_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/fixtures.h"
#include "support/netns.h"

namespace palomer::test {
namespace {

constexpr std::size_t kHeader = 12;
constexpr std::uint16_t kTypeA = 1;

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The end of the query's first question (after its type and class), or 0
// when the query holds none whole.
std::size_t QuestionEnd(const std::uint8_t* query, std::size_t size) {
  if (size < kHeader || Be16(query + 4) == 0) return 0;
  std::size_t at = kHeader;
  while (at < size && query[at] != 0) {
    if ((query[at] & 0xC0) != 0) return 0;  // a query names its question in full
    at += 1 + query[at];
  }
  at += 1 + 4;
  return at <= size ? at : 0;
}

}  // namespace

bool InPrivateMountns(std::string* why) {
  const char* flag = std::getenv("PALOMER_PRIVATE_MOUNTNS");
  if (flag != nullptr && std::string(flag) == "1") return true;
  if (why) *why = "not started by mountns-run.sh, or it could not create a namespace";
  return false;
}

FakeNameServer::FakeNameServer(Mode mode, in_addr address) : mode_(mode), address_(address) {}

FakeNameServer::~FakeNameServer() {
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stop_fd_, &one, sizeof(one));
  }
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
}

bool FakeNameServer::Start(std::string* why) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || stop_fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    *why = std::string("cannot listen on 127.0.0.1:53: ") + std::strerror(errno);
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

bool FakeNameServer::WaitForQueries(int n, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (queries_.load() < n) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void FakeNameServer::Serve() {
  std::uint8_t query[512];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t got = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got <= 0) continue;
    ++queries_;
    const std::size_t size = static_cast<std::size_t>(got);
    const std::size_t question_end = QuestionEnd(query, size);
    if (mode_ == Mode::kSilent || question_end == 0) continue;
    const bool give_address = mode_ == Mode::kAddress && Be16(query + question_end - 4) == kTypeA;
    std::vector<std::uint8_t> reply(query, query + 2);  // the query's identifier
    const std::uint16_t recursion_desired = Be16(query + 2) & 0x0100;
    const std::uint16_t no_such_name = mode_ == Mode::kNoSuchName ? 3 : 0;
    PutBe16(reply, static_cast<std::uint16_t>(0x8000 | recursion_desired | 0x0080 | no_such_name));
    PutBe16(reply, 1);                     // the question
    PutBe16(reply, give_address ? 1 : 0);  // the answer
    PutBe16(reply, 0);
    PutBe16(reply, 0);
    reply.insert(reply.end(), query + kHeader, query + question_end);
    if (give_address) {
      PutBe16(reply, 0xC000 | kHeader);  // the name of the question
      PutBe16(reply, kTypeA);
      PutBe16(reply, 1);  // class IN
      PutBe16(reply, 0);
      PutBe16(reply, 60);  // seconds to keep it
      PutBe16(reply, 4);
      const auto* a = reinterpret_cast<const std::uint8_t*>(&address_.s_addr);
      reply.insert(reply.end(), a, a + 4);
    }
    sendto(fd_, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from), from_size);
  }
}

ScopedResolvConf::ScopedResolvConf(const std::string& options) {
  if (!InPrivateMountns(&why_)) return;
  file_ = ScratchDir("resolv_conf") + "/resolv.conf";
  std::ofstream(file_) << "nameserver 127.0.0.1\noptions " << options << "\n";
  if (mount(file_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    why_ = std::string("cannot mount a resolv.conf over /etc/resolv.conf: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ScopedResolvConf::~ScopedResolvConf() {
  if (mounted_) umount2("/etc/resolv.conf", MNT_DETACH);
}

bool ScopedResolvConf::ok(std::string* why) const {
  if (!mounted_ && why) *why = why_;
  return mounted_;
}

}  // namespace palomer::test
