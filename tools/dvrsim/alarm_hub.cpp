#include "alarm_hub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "dvr_sim.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(20);

}  // namespace

AlarmRecord MakeAlarmRecord(std::uint16_t motion, std::uint16_t sensor, std::uint8_t filler) {
  AlarmRecord r;
  r.fill(filler);
  for (int c = 0; c < 16; ++c) {
    r[16 + c] = (motion >> c & 1) != 0 ? 1 : 0;
    r[32 + c] = (sensor >> c & 1) != 0 ? 1 : 0;
  }
  return r;
}

std::vector<std::uint8_t> AlarmMessage(const AlarmRecord& record, bool short_form,
                                       std::uint16_t kind, std::size_t size) {
  const std::size_t form_size = short_form ? 91 : 96;
  std::vector<std::uint8_t> m(std::max(size, form_size), 0);
  if (short_form) {
    m[0] = static_cast<std::uint8_t>(kind);
    std::copy(record.begin(), record.end(), m.begin() + 3);
  } else {
    m[0] = static_cast<std::uint8_t>(kind);
    m[1] = static_cast<std::uint8_t>(kind >> 8);
    std::copy(record.begin(), record.end(), m.begin() + 8);
  }
  return m;
}

bool UsesShortAlarmForm(std::uint8_t type, std::uint8_t sub_type) {
  return (type == 33 && sub_type == 8) || (type == 49 && sub_type == 22) ||
         (type == 32 && sub_type == 212);
}

bool SendDatagram(const std::string& from, const std::string& to, std::uint16_t port,
                  const std::vector<std::uint8_t>& datagram) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_port = htons(port);
  const bool ok = ::inet_pton(AF_INET, from.c_str(), &local.sin_addr) == 1 &&
                  ::inet_pton(AF_INET, to.c_str(), &dest.sin_addr) == 1 &&
                  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                  ::sendto(fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&dest),
                           sizeof dest) == static_cast<ssize_t>(datagram.size());
  ::close(fd);
  return ok;
}

void AlarmHub::Push(std::vector<std::uint8_t> bytes, std::vector<std::size_t> split_at,
                    std::chrono::milliseconds pause) {
  std::vector<Piece> pieces;
  std::sort(split_at.begin(), split_at.end());
  std::size_t from = 0;
  split_at.push_back(bytes.size());
  for (std::size_t cut : split_at) {
    if (cut <= from || cut > bytes.size()) continue;
    pieces.push_back({std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + cut),
                      from == 0 ? std::chrono::milliseconds(0) : pause});
    from = cut;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [id, s] : subscribers_) s.queue.insert(s.queue.end(), pieces.begin(), pieces.end());
  }
  changed_.notify_all();
}

void AlarmHub::CloseAll() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [id, s] : subscribers_) s.close = true;
  }
  changed_.notify_all();
}

int AlarmHub::Subscribers() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(subscribers_.size());
}

bool AlarmHub::WaitForSubscribers(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout,
                           [&] { return static_cast<int>(subscribers_.size()) == n; });
}

int AlarmHub::Starts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return starts_;
}

int AlarmHub::Stops() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stops_;
}

void AlarmHub::CountStop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++stops_;
  }
  changed_.notify_all();
}

void AlarmHub::Serve(Session& session) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    subscribers_[session.id()] = Subscriber{};
    ++starts_;
  }
  changed_.notify_all();
  while (!session.sim().stopping()) {
    std::optional<Piece> piece;
    bool close = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      Subscriber& s = subscribers_[session.id()];
      close = s.close;
      if (!close && !s.queue.empty()) {
        piece = std::move(s.queue.front());
        s.queue.pop_front();
      }
    }
    if (close) break;
    if (piece) {
      if (piece->pause_before.count() > 0) std::this_thread::sleep_for(piece->pause_before);
      if (!session.peer().WriteAll(piece->bytes.data(), piece->bytes.size())) break;
      continue;
    }
    // Nothing to send: watch for the client's close meanwhile.
    if (session.peer().WaitForClose(kSlice)) break;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    subscribers_.erase(session.id());
  }
  changed_.notify_all();
  session.End();
}

}  // namespace dvrsim
