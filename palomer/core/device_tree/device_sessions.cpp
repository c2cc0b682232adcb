#include "core/device_tree/device_sessions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#include <mutex>

#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/device_connection.h"

namespace palomer {

using devices::ConnectFailure;
using devices::ConnectOutcome;

struct DeviceSessions::Attempt {
  _devInfo entry;  // a copy: the worker never touches the lists
  devices::SessionTarget target;
  DeviceSession* session = nullptr;
  ConnectOutcome failure{ConnectFailure::kOther};
};

// A connect begun by BeginConnectDeviceEntry. The worker and the window's
// thread meet in `Shared`: the worker hands its session over unless the
// connect was abandoned, and ends it itself if it was.
class DeviceSessions::PendingConnect : public EntryConnect {
 public:
  struct Shared {
    std::mutex lock;
    bool abandoned = false;  // under lock
    Attempt attempt;         // its session under lock once the worker runs
  };

  PendingConnect(std::shared_ptr<Shared> shared, devices::DeviceConnector& connector)
      : shared_(std::move(shared)), connector_(connector) {}
  ~PendingConnect() override {
    DeviceSession* left = nullptr;
    {
      std::lock_guard<std::mutex> lock(shared_->lock);
      shared_->abandoned = true;
      left = shared_->attempt.session;
      shared_->attempt.session = nullptr;
    }
    // Handed over but not taken back: ended off the window's thread.
    connector_.EndSession(left);
  }

 private:
  std::shared_ptr<Shared> shared_;
  devices::DeviceConnector& connector_;
};

DeviceSessions::DeviceSessions(DeviceListDirectory& directory, devices::DeviceConnector& connector, Calls calls)
    : directory_(directory), connector_(connector), calls_(std::move(calls)) {}

DeviceSessions::Attempt DeviceSessions::AttemptOf(const _devInfo& device) {
  Attempt attempt;
  attempt.entry = device;
  attempt.entry.session = nullptr;
  attempt.target = SessionTargetOf(device);
  return attempt;
}

bool DeviceSessions::TakeBack(Attempt& a) {
  DeviceSession* session = a.session;
  a.session = nullptr;
  // The lists may have changed while the worker ran: the entry is found again.
  _devInfo* now = nullptr;
  for (const auto& d : directory_.Lists().devices)
    if (d && d->id == a.entry.id) now = d.get();
  if (!now || closed_ || now->session) {
    devices::DiscardSession(session);
    return now && now->session;
  }
  if (session) {
    now->session = session;
    return true;
  }
  connector_.NoticeConnectFailure(SessionTargetOf(*now), a.failure);
  return false;
}

bool DeviceSessions::ConnectDeviceEntry(_devInfo* device) {
  if (!device) return false;
  if (device->session) return true;
  return ConnectDeviceEntries({device}).empty();
}

std::set<int> DeviceSessions::ConnectDeviceEntries(const std::vector<_devInfo*>& devices) {
  std::vector<std::shared_ptr<Attempt>> attempts;
  std::vector<Job> jobs;
  std::set<int> failed;
  devices::DeviceConnector* connector = &connector_;
  for (_devInfo* d : devices) {
    if (!d || d->session || failed.count(d->id)) continue;
    bool twice = false;
    for (const auto& a : attempts) twice = twice || a->entry.id == d->id;
    if (twice) continue;
    auto attempt = std::make_shared<Attempt>(AttemptOf(*d));
    attempts.push_back(attempt);
    jobs.emplace_back(d->id, [attempt, connector] {
      attempt->session = connector->OpenSession(attempt->target, &attempt->failure);
    });
  }
  if (jobs.empty()) return failed;
  if (!calls_.run_jobs || !calls_.run_jobs(std::move(jobs))) {
    // An earlier wait connects these devices; it tells how that ends.
    for (const auto& a : attempts) failed.insert(a->entry.id);
    return failed;
  }
  for (const auto& a : attempts)
    if (!TakeBack(*a)) failed.insert(a->entry.id);
  return failed;
}

std::unique_ptr<EntryConnect> DeviceSessions::BeginConnectDeviceEntry(_devInfo* device,
                                                                      std::function<void(bool connected)> ended) {
  if (!device || device->session || closed_ || !calls_.start_job) return nullptr;
  auto shared = std::make_shared<PendingConnect::Shared>();
  shared->attempt = AttemptOf(*device);
  devices::DeviceConnector* connector = &connector_;
  // Runs on the window's thread once the worker handed its end over.
  auto take_back = [this, shared, ended = std::move(ended)] {
    {
      std::lock_guard<std::mutex> lock(shared->lock);
      if (shared->abandoned) return;
    }
    const bool connected = TakeBack(shared->attempt);
    if (ended) ended(connected);
  };
  QObject* context = QCoreApplication::instance();
  auto work = [shared, connector, take_back = std::move(take_back), context] {
    ConnectOutcome failure{ConnectFailure::kOther};
    DeviceSession* session = connector->OpenSession(shared->attempt.target, &failure);
    bool handed = false;
    {
      std::lock_guard<std::mutex> lock(shared->lock);
      if (!shared->abandoned) {
        shared->attempt.session = session;
        shared->attempt.failure = failure;
        handed = true;
      }
    }
    if (handed) {
      if (context) QMetaObject::invokeMethod(context, take_back, Qt::QueuedConnection);
    } else {
      // Nobody waits for it any more: it ends here.
      devices::DiscardSession(session);
    }
  };
  if (!calls_.start_job(Job(device->id, std::move(work)))) return nullptr;
  return std::make_unique<PendingConnect>(shared, connector_);
}

void DeviceSessions::Close() { closed_ = true; }

void DeviceSessions::DisconnectDeviceEntry(_devInfo& device) {
  if (calls_.disconnect) calls_.disconnect(device);
}

}  // namespace palomer
