/*
 * Finds devices on the local network by sending one probe and listening for replies on a worker
 * thread. Start prepares the socket and launches Run, which fills the shared record from each
 * valid reply and passes it to the callback through Report, then reports once more at the end.
 * SearchObject and DestroySearch manage the single instance under their own global lock.
 */
#include "vorevi/lan_search.h"

#include <cstring>
#include <memory>

#include "vorevi/net_settings.h"

namespace vorevi {
namespace {

constexpr std::uint8_t kProbe[4] = {0x06, 0x04, 0x04, 0x00};  // 1030, 4 (little-endian)

std::mutex g_object_lock;
// Never destroyed: a search's thread may still run while the process exits.
std::shared_ptr<LanSearch>& g_object = *new std::shared_ptr<LanSearch>;

}  // namespace

// Reads the reply up to byte 37 without a length check, so the caller must have checked its size,
// as Run does.
void FillSearchRecord(const std::uint8_t* reply, const in_addr& sender,
                      std::uint8_t record[kSearchRecordSize]) {
  std::memcpy(record + 4, reply + 4, 13);
  std::memcpy(record + 17, &sender.s_addr, 4);  // network order: first octet first
  std::memcpy(record + 22, reply + 24, 4);
  std::memcpy(record + 30, reply + 32, 6);
}

int LanSearch::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (thread_.running()) return kStarted;  // one search at a time, one probe
  // An earlier search that ended by itself still has to be joined before the thread object is used
  // again.
  thread_.Join();
  const NetSettings& settings = NetSettings::Instance();
  in_addr destination{};
  if (!osadpt::ParseIpv4(settings.SearchAddress().c_str(), &destination)) return kFailed;
  if (!socket_.Open() || !socket_.EnableBroadcast()) {
    socket_.Close();
    return kFailed;
  }
  socket_.SetBufferSizes(0, kSocketBufferBytes);
  const std::uint16_t port = settings.SearchPort();
  if (!thread_.Start("vv-search", nullptr, [this, destination, port] { Run(destination, port); })) {
    socket_.Close();
    return kFailed;
  }
  return kStarted;
}

void LanSearch::Run(in_addr destination, std::uint16_t port) {
  // A probe that cannot be sent still ends with the final callback.
  if (socket_.SendTo(kProbe, sizeof kProbe, destination, port) ==
      static_cast<long>(sizeof kProbe)) {
    std::uint8_t buffer[kReceiveBufferSize];
    while (!thread_.stop_requested()) {
      std::size_t n = 0;
      sockaddr_in from{};
      const osadpt::RecvStatus status =
          socket_.ReceiveFrom(buffer, sizeof buffer, kReplyWaitMs, &n, &from);
      if (status != osadpt::RecvStatus::kData || thread_.stop_requested()) break;
      // The receive buffer is larger than a reply, so a longer datagram shows its different size
      // instead of being cut to a matching 48 bytes. A skipped datagram also starts the 5-second
      // wait anew.
      if (n != kSearchReplySize) continue;
      FillSearchRecord(buffer, from.sin_addr, record_.bytes);
      Report();
    }
  }
  Report();
}

void LanSearch::Report() {
  const auto cb = callback_.Get();
  if (cb.fn != nullptr)
    CallOut([&] { cb.fn(&record_, static_cast<int>(kSearchRecordSize), cb.user); });
}

void LanSearch::Stop() {
  std::unique_lock<std::mutex> guard(lock_);
  thread_.RequestStop();
  socket_.Wake();
  // The final callback may call Start or Stop, which take this lock; holding it through the join
  // would deadlock.
  guard.unlock();
  thread_.Join();
  guard.lock();
  // The thread may still run here, for instance after another Start during the join; its socket
  // must then stay open.
  if (!thread_.running()) socket_.Close();
}

std::shared_ptr<LanSearch> SearchObject() {
  std::lock_guard<std::mutex> guard(g_object_lock);
  if (!g_object) g_object = std::make_shared<LanSearch>();
  return g_object;
}

void DestroySearch() {
  std::shared_ptr<LanSearch> object;
  {
    std::lock_guard<std::mutex> guard(g_object_lock);
    if (!g_object) return;
    if (g_object->OnSearchThread()) {
      // From the search's own callback: stop it; it is released later.
      g_object->Stop();
      return;
    }
    // Moved out under the global lock but stopped outside it, so a callback that calls
    // SearchObject meanwhile does not block the join.
    object = std::move(g_object);
  }
  object->Stop();
}

}  // namespace vorevi
