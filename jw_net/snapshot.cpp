/*
 * Takes one picture from a device in two stages. The caller's thread runs the snapshot command and
 * keeps the connection it used; a worker then reads the picture from that connection and calls the
 * caller's callback. The login's worker list is guarded by a mutex, and ended workers are cleared
 * out when the next snapshot starts.
 */
#include "snapshot.h"

#include <new>
#include <vector>

#include "command_transport.h"
#include "live_client/live_session.h"
#include "login.h"
#include "request_records.h"

namespace jwnet {

void SnapshotWorkers::ReapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    // A callback may start another snapshot, so the calling thread can be one of these workers. It
    // cannot join itself, and erasing it would destroy a joinable std::thread, which terminates
    // the program.
    if (!(*it)->running() && !(*it)->IsWorkerThread()) {
      (*it)->Join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool SnapshotWorkers::Start(Socket conn, const SnapshotJob& job) {
  std::lock_guard lock(mutex_);
  ReapFinished();
  auto worker = std::make_unique<SocketWorker>();
  auto body = [job](int fd, const std::atomic<bool>& running) {
    // An announced 50000 is used as it is; 0 or 4000000 becomes 3133440.
    const uint32_t size = (job.size == 0 || job.size >= kMaxSnapshotBytes) ? kMaxSnapshotBytes : job.size;
    std::vector<char> picture;
    try {
      picture.resize(size);
    } catch (const std::bad_alloc&) {
      // An exception leaving the thread would end the program, so the snapshot ends without a
      // callback.
      return;
    }
    const std::size_t got = TcpRecvSome(fd, picture.data(), picture.size());
    // The count may be below the announced size when the device closes or falls silent. The buffer
    // lives only until the callback returns.
    if (got > 0 && running.load())
      job.callback(job.session, picture.data(), static_cast<int>(got), job.word1, job.word2, 1, job.user);
  };
  if (!worker->Start(std::move(conn), body, [](bool) {})) return false;
  workers_.push_back(std::move(worker));
  return true;
}

void SnapshotWorkers::StopAll() {
  std::list<std::unique_ptr<SocketWorker>> workers;
  {
    std::lock_guard lock(mutex_);
    // The list is emptied under the lock but stopped outside it: Stop waits for callbacks, and one
    // that calls Start needs this mutex.
    workers.swap(workers_);
  }
  for (auto& w : workers) w->Stop();
}

}  // namespace jwnet

JW_NET_API int JW_NET_Snap(JW_NET_SESSION handle, JW_NET_SNAP_REQ_S request, JW_NET_SNAP_CALLBACK callback,
                           void* user) {
  using namespace jwnet;
  if (handle == nullptr || callback == nullptr) return JW_NET_ERR_ARGUMENT;
  LiveSession* session = LiveSessionFromHandle(handle);
  if (session == nullptr) return JW_NET_ERR_ARGUMENT;
  if (session->marker == kPeerEntryMarker) return JW_NET_ERR_HANDLE;
  Login* login = session->login;
  if (login == nullptr || login->direct == nullptr) return JW_NET_ERR_HANDLE;

  const auto payload = SnapRequestBytes(request);
  unsigned char reply[kSnapReplySize] = {};
  Socket conn;
  const int st = login->direct->ExchangeKeepOpen(JW_NET_CMD_SNAP, payload.data(), payload.size(), reply,
                                                 sizeof reply, nullptr, &conn);
  if (st != 0) return st;
  SnapshotJob job;
  job.session = handle;
  job.callback = callback;
  job.user = user;
  job.size = ReadLe32(reply);
  job.word1 = ReadLe32(reply + 4);
  job.word2 = ReadLe32(reply + 8);
  // 0 means only that the worker runs; if no bytes come, the callback is not called.
  return login->snapshots.Start(std::move(conn), job) ? 0 : JW_NET_ERR_THREAD;
}
