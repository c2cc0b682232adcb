#include "name_lookup/name_lookup.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::name_lookup {
namespace {

// What a lookup on its own thread shares with the caller who may leave it:
// the last of the two to let go closes the descriptor.
struct PendingLookup {
  PendingLookup() : done_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PendingLookup() {
    if (done_fd >= 0) close(done_fd);
  }
  PendingLookup(const PendingLookup&) = delete;
  PendingLookup& operator=(const PendingLookup&) = delete;

  const int done_fd;  // readable once `result` holds the answer
  std::mutex mutex;
  Result result;
};

}  // namespace

Outcome OutcomeOf(int getaddrinfo_status) {
  switch (getaddrinfo_status) {
    case 0:
      return Outcome::kFound;
    case EAI_AGAIN:   // no answer in time, or the name server said to try again
    case EAI_FAIL:    // the name server failed
    case EAI_SYSTEM:  // the system could not make the lookup
    case EAI_MEMORY:
      return Outcome::kNoAnswer;
    default:  // EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY and unusable text
      return Outcome::kNoSuchName;
  }
}

Result LookUpIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  errno = 0;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  Result result;
  result.outcome = OutcomeOf(status);
  if (status == EAI_SYSTEM) result.error = errno;
  if (status == 0) {
    const addrinfo* first = found;
    if (first != nullptr && first->ai_family == AF_INET && first->ai_addr != nullptr)
      result.address = reinterpret_cast<const sockaddr_in*>(first->ai_addr)->sin_addr;
    else
      result.outcome = Outcome::kNoSuchName;
  }
  if (found != nullptr) ::freeaddrinfo(found);
  return result;
}

Result LookUpIpv4(const std::string& host, int wake_fd) {
  if (wake_fd < 0) return LookUpIpv4(host);
  // A lookup whose wake-up or thread cannot be made could not be made: its
  // error number goes with it.
  const auto not_made = [](int error) {
    Result result;
    result.error = error;
    return result;
  };
  std::shared_ptr<PendingLookup> pending;
  try {
    pending = std::make_shared<PendingLookup>();
    if (pending->done_fd < 0) return not_made(errno);
    std::thread([pending, host] {
      const Result found = LookUpIpv4(host);
      {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->result = found;
      }
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(pending->done_fd, &one, sizeof(one));
    }).detach();
  } catch (const std::system_error& e) {
    // No thread for the lookup: it could not be made.
    return not_made(e.code().value());
  } catch (const std::exception&) {
    return not_made(ENOMEM);
  }
  for (;;) {
    pollfd fds[2] = {{pending->done_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return not_made(errno);
    if (fds[0].revents != 0) {
      std::lock_guard<std::mutex> lock(pending->mutex);
      return pending->result;
    }
    if (fds[1].revents != 0) return {Outcome::kAbandoned, {}};
  }
}

}  // namespace platform::name_lookup
