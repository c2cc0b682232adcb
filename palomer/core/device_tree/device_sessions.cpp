#include "core/device_tree/device_sessions.h"

#include <memory>

#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/device_connection.h"

namespace palomer {

using devices::ConnectFailure;
using devices::ConnectOutcome;

DeviceSessions::DeviceSessions(DeviceListDirectory& directory, devices::DeviceConnector& connector, Calls calls)
    : directory_(directory), connector_(connector), calls_(std::move(calls)) {}

bool DeviceSessions::ConnectDeviceEntry(_devInfo* device) {
  if (!device) return false;
  if (device->session) return true;
  return ConnectDeviceEntries({device}).empty();
}

std::set<int> DeviceSessions::ConnectDeviceEntries(const std::vector<_devInfo*>& devices) {
  struct Attempt {
    _devInfo entry;  // a copy: the worker never touches the lists
    devices::SessionTarget target;
    DeviceSession* session = nullptr;
    ConnectOutcome failure{ConnectFailure::kOther};
  };
  std::vector<std::shared_ptr<Attempt>> attempts;
  std::vector<Job> jobs;
  std::set<int> failed;
  devices::DeviceConnector* connector = &connector_;
  for (_devInfo* d : devices) {
    if (!d || d->session || failed.count(d->id)) continue;
    bool twice = false;
    for (const auto& a : attempts) twice = twice || a->entry.id == d->id;
    if (twice) continue;
    auto attempt = std::make_shared<Attempt>();
    attempt->entry = *d;
    attempt->entry.session = nullptr;
    attempt->target = SessionTargetOf(*d);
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
  for (const auto& a : attempts) {
    // The lists may have changed while the worker ran: the entry is found again.
    _devInfo* now = nullptr;
    for (const auto& d : directory_.Lists().devices)
      if (d && d->id == a->entry.id) now = d.get();
    if (!now || closed_ || now->session) {
      devices::DiscardSession(a->session);
      if (!now || !now->session) failed.insert(a->entry.id);
      continue;
    }
    if (a->session) {
      now->session = a->session;
      continue;
    }
    connector_.NoticeConnectFailure(SessionTargetOf(*now), a->failure);
    failed.insert(a->entry.id);
  }
  return failed;
}

void DeviceSessions::Close() {
  closed_ = true;
  connector_.WaitForEndedSessions();
}

void DeviceSessions::DisconnectDeviceEntry(_devInfo& device) {
  if (calls_.disconnect) calls_.disconnect(device);
}

}  // namespace palomer
