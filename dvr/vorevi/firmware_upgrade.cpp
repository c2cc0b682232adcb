/*
 * Runs one firmware upload at a time on a worker thread. Start checks the path and launches the
 * worker; Run opens the file, connects, lets Announce get the device's consent and SendFile push
 * the bytes, then waits for the device to settle. Start's result tells whether the upgrade was
 * launched, while its progress goes to the sink. running_ is true from launch until the transfer
 * is over and false during the settling wait, so a new Start can cut that wait short.
 */
#include "vorevi/firmware_upgrade.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandUpgrade = 8;
constexpr std::size_t kNameField = 128;

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's size when it fits the request's 32-bit field and the
// progress values; nothing otherwise.
bool FileSize(std::FILE* file, std::uint32_t* size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  // Progress values are int, so this limit is what keeps the casts of the size and of the sent
  // count in range.
  if (end < 0 || end > std::numeric_limits<int>::max()) return false;
  *size = static_cast<std::uint32_t>(end);
  // Back to the start, because Announce reads the first piece from the current position.
  return std::fseek(file, 0, SEEK_SET) == 0;
}

bool Allocate(std::vector<std::uint8_t>* piece) {
  try {
    piece->resize(FirmwareUpgrade::kPiece);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int FirmwareUpgrade::Start(const char* path) {
  if (std::strlen(path) > kMaxPath) return QZ_DVR_NET_E_ARGUMENT;
  std::unique_lock<std::mutex> guard(lock_);
  if (running_.load(std::memory_order_acquire)) return QZ_DVR_NET_E_UPGRADE_RUNNING;
  // An earlier upgrade still settling ends without its final notice; its
  // callback may call in here meanwhile.
  worker_.RequestStop();
  guard.unlock();
  worker_.Join();
  guard.lock();
  // The lock was free during the join, so another caller may have launched an upgrade meanwhile;
  // both states are tested again before conn_ and path_ are touched.
  if (running_.load(std::memory_order_acquire) || worker_.running())
    return QZ_DVR_NET_E_UPGRADE_RUNNING;
  conn_.Close();
  conn_.ClearAbort();
  conn_.SetAddress(device_.address(), device_.port());
  path_ = path;
  // Set before the launch, because Run clears it. Set afterwards, it could overwrite the clearing
  // by a Run that ended at once on a missing file, and later starts would be refused.
  running_.store(true, std::memory_order_release);
  if (!worker_.Start("vv-upgrade", device_.handle(), [this] { Run(); })) {
    running_.store(false, std::memory_order_release);
    return QZ_DVR_NET_E_UPGRADE_RUNNING;
  }
  return QZ_DVR_NET_OK;
}

void FirmwareUpgrade::Run() {
  File file(std::fopen(path_.c_str(), "rb"));
  std::uint32_t size = 0;
  if (!file || !FileSize(file.get(), &size)) {
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_NO_FILE, 0);
    running_.store(false, std::memory_order_release);
    return;
  }
  sink_.Report(worker_, QZ_DVR_NET_UPGRADE_BEGIN, static_cast<int>(size));
  std::uint32_t sent = 0;
  std::vector<std::uint8_t> piece;
  if (!conn_.Connect()) {
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_NO_CONNECTION, 0);
  } else if (!Allocate(&piece)) {
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_NO_MEMORY, 0);
  } else if (Announce(file.get(), size)) {
    sent = SendFile(file.get(), size, piece);
  }
  conn_.Close();
  running_.store(false, std::memory_order_release);
  // Closed now, so the file is not held open through the 12-second wait.
  file.reset();
  if (worker_.Pause(std::chrono::milliseconds(kSettleMs)) && sent == size)
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_DONE, static_cast<int>(size));
}

bool FirmwareUpgrade::Announce(std::FILE* file, std::uint32_t size) {
  std::array<std::uint8_t, kNameField + 4> body{};
  std::memcpy(body.data(), kDeviceFileName, std::strlen(kDeviceFileName));
  PutBe32(body.data() + kNameField, size);
  RequestPacket packet(kCommandUpgrade, 152 - kRequestHeaderSize, body);
  std::size_t length = 0;
  int rc = ExchangeRequest(conn_, packet, &length, false, kReplyWaitSeconds);
  // A completed exchange is not yet consent: the word at offset 4 of the reply is the device's own
  // result, and a nonzero one is reported as it came.
  if (rc == QZ_DVR_NET_OK) rc = static_cast<int>(GetLe32(packet.data() + 4));
  if (rc != QZ_DVR_NET_OK) {
    sink_.Report(worker_, rc, 0);
    return false;
  }
  std::uint8_t first[kFirstPiece];
  // A file under 1024 bytes cannot fill the first piece and ends the upgrade here, after the
  // device has accepted the request.
  if (std::fread(first, 1, sizeof first, file) != sizeof first) {
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_SHORT_FILE, static_cast<int>(size));
    return false;
  }
  std::uint8_t reply[RequestPacket::size()];
  rc = ExchangeBytes(conn_, first, sizeof first, reply, sizeof reply, &length, kReplyWaitSeconds);
  if (rc == QZ_DVR_NET_OK) rc = static_cast<int>(GetLe32(reply + 4));
  if (rc != QZ_DVR_NET_OK) {
    sink_.Report(worker_, rc, 0);
    return false;
  }
  return true;
}

std::uint32_t FirmwareUpgrade::SendFile(std::FILE* file, std::uint32_t size,
                                        std::vector<std::uint8_t>& piece) {
  // The device takes the whole file again, from its start.
  if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
  std::uint32_t sent = 0;
  while (sent < size && !worker_.stop_requested()) {
    // A 25000-byte file goes out as 10240, 10240 and 4520 bytes.
    const std::size_t want = std::min<std::size_t>(kPiece, size - sent);
    const std::size_t n = std::fread(piece.data(), 1, want, file);
    if (n == 0) break;  // the file shrank meanwhile
    if (!conn_.SendAll(piece.data(), n)) {
      sink_.Report(worker_, QZ_DVR_NET_TASK_SEND_FAILED, static_cast<int>(size));
      break;
    }
    sent += static_cast<std::uint32_t>(n);
    // The piece is already counted in sent, but a stop during this pause leaves it without a
    // progress report.
    if (!worker_.Pause(std::chrono::milliseconds(1))) break;
    sink_.Report(worker_, QZ_DVR_NET_UPGRADE_SENT, static_cast<int>(sent));
  }
  return sent;
}

void FirmwareUpgrade::Stop() {
  StopConnectionWorker(conn_, worker_);
  running_.store(false, std::memory_order_release);
}

}  // namespace vorevi
