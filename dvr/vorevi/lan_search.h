// LAN search: one search object per process. A search sends the 4-byte
// probe (little-endian 16-bit 1030, then 4: bytes 06 04 04 00) to the
// search address and port of the library settings (by default broadcast to
// port 5555) and turns every 48-byte reply into a 36-byte record for the
// search callback, until 5 seconds pass without a reply; then the callback
// gets the record once more, as it stands.
//
// Record (36 bytes): 0-3 left as they were; 4-16 reply bytes 4-16; 17-20
// the sender's IPv4 address, first octet first; 21 left; 22-25 reply bytes
// 24-27 (web port, little-endian); 26-29 left; 30-35 reply bytes 32-37
// (hardware address). The record is reused from reply to reply.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "XJ_VorEvi.h"
#include "modules/osadpt/udp_socket.h"
#include "vorevi/callback_cell.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

inline constexpr std::size_t kSearchReplySize = 48;
inline constexpr std::size_t kSearchRecordSize = 36;
static_assert(sizeof(QZ_DVR_NET_SEARCH_DEV_S) == kSearchRecordSize);

// Copies the ranges of a 48-byte reply and the sender's address into the
// record.
void FillSearchRecord(const std::uint8_t* reply, const in_addr& sender,
                      std::uint8_t record[kSearchRecordSize]);

class LanSearch {
 public:
  static constexpr std::size_t kReceiveBufferSize = 1024 + 1;
  static constexpr int kReplyWaitMs = 5000;
  // Room for the replies of many devices that answer the probe at once.
  static constexpr int kSocketBufferBytes = 1 << 20;
  static constexpr int kStarted = 0;
  static constexpr int kFailed = 255;

  ~LanSearch() { Stop(); }

  void SetCallback(QZ_DVR_NET_SEARCHDEV_CALLBACK callback, void* user) {
    callback_.Set(callback, user);
  }
  int Start();
  // Stops a running search; its final callback runs before the return.
  void Stop();
  bool OnSearchThread() const { return thread_.OnThisThread(); }

 private:
  void Run(in_addr destination, std::uint16_t port);
  void Report();

  std::mutex lock_;
  CallbackCell<QZ_DVR_NET_SEARCHDEV_CALLBACK> callback_;
  osadpt::UdpSocket socket_;
  WorkerThread thread_;
  QZ_DVR_NET_SEARCH_DEV_S record_{};
};

// The process's search object: created on first use, released by
// DestroySearch (not from the search's own callback, where it only stops).
std::shared_ptr<LanSearch> SearchObject();
void DestroySearch();

}  // namespace vorevi
