// Connecting device entries away from the window's thread: each entry's
// open or login runs on its device's connect worker while the window keeps
// handling events (live pictures, the clock, other commands); the sessions
// come back to the entries here, on the window's thread.
#include <memory>

#include "core/device_manager/background_call.h"
#include "core/device_tree/entry_sessions.h"
#include "core/main_window/main_window.h"
#include "devices/connect_workers.h"
#include "devices/device_connection.h"

using palomer::_devInfo;
using palomer::devices::ConnectFailure;
using palomer::devices::ConnectOutcome;

bool CBrenvikDlg::ConnectDeviceEntry(_devInfo* device) {
  if (!device) return false;
  if (device->session) return true;
  return ConnectDeviceEntries({device}).empty();
}

std::set<int> CBrenvikDlg::ConnectDeviceEntries(const std::vector<_devInfo*>& devices) {
  struct Attempt {
    _devInfo entry;  // a copy: the worker never touches the lists
    palomer::devices::SessionTarget target;
    palomer::DeviceSession* session = nullptr;
    ConnectOutcome failure{ConnectFailure::kOther};
  };
  std::vector<std::shared_ptr<Attempt>> attempts;
  std::vector<palomer::BackgroundCall::Job> jobs;
  std::set<int> failed;
  palomer::devices::DeviceConnector* connector = connector_.get();
  for (_devInfo* d : devices) {
    if (!d || d->session || failed.count(d->id)) continue;
    bool twice = false;
    for (const auto& a : attempts) twice = twice || a->entry.id == d->id;
    if (twice) continue;
    auto attempt = std::make_shared<Attempt>();
    attempt->entry = *d;
    attempt->entry.session = nullptr;
    attempt->target = palomer::SessionTargetOf(*d);
    attempts.push_back(attempt);
    jobs.emplace_back(d->id, [attempt, connector] {
      attempt->session = connector->OpenSession(attempt->target, &attempt->failure);
    });
  }
  if (jobs.empty()) return failed;
  palomer::BackgroundCall call;
  if (call.Run(*connect_workers_, std::move(jobs)) == palomer::BackgroundCall::Result::kBusy) {
    // An earlier wait connects these devices; it tells how that ends.
    for (const auto& a : attempts) failed.insert(a->entry.id);
    return failed;
  }
  for (const auto& a : attempts) {
    // The lists may have changed while the worker ran: the entry is found again.
    _devInfo* now = nullptr;
    for (const auto& d : lists_.devices)
      if (d && d->id == a->entry.id) now = d.get();
    if (!now || closed_ || now->session) {
      palomer::devices::DiscardSession(a->session);
      if (!now || !now->session) failed.insert(a->entry.id);
      continue;
    }
    if (a->session) {
      now->session = a->session;
      continue;
    }
    connector_->NoticeConnectFailure(palomer::SessionTargetOf(*now), a->failure);
    failed.insert(a->entry.id);
  }
  return failed;
}
