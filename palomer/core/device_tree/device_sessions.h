// DeviceSessions: the sessions of the device list's entries as the program
// opens and ends them. Each entry's open or login runs on its device's
// connect worker while the window goes on handling events (live pictures,
// the clock, other commands); the sessions come back to the entries on the
// window's thread, the entries found again as the lists are then. Running
// the work while events are handled, and emptying the live-view windows of
// a device that ends, live above this folder and come in as calls.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/device_tree/session_connector.h"

namespace palomer {

class DeviceListDirectory;

class DeviceSessions : public SessionConnector {
 public:
  // One piece of work for the worker of device `key`.
  using Job = std::pair<int, std::function<void()>>;
  struct Calls {
    // Runs the jobs, each on its device's worker, handling events until all
    // have ended; false, with nothing started, while a worker is busy with
    // an earlier call.
    std::function<bool(std::vector<Job> jobs)> run_jobs;
    // Starts the job on its device's worker and returns at once; false,
    // with nothing started, while that worker is busy.
    std::function<bool(Job job)> start_job;
    // Ends an entry's session after emptying the windows of its channels.
    std::function<void(_devInfo& device)> disconnect;
  };

  DeviceSessions(DeviceListDirectory& directory, devices::DeviceConnector& connector, Calls calls);

  // True when the entry has a session afterwards; false, with the reason in
  // the notice list, when it cannot be connected (quietly while an earlier
  // connect of the same device still waits).
  bool ConnectDeviceEntry(_devInfo* device) override;
  // The same for several entries at once, each on its own worker; the
  // identifiers of the entries left without a session.
  std::set<int> ConnectDeviceEntries(const std::vector<_devInfo*>& devices);
  // The connect runs on the device's worker (Calls::start_job); an
  // abandoned one that still makes a session ends it there.
  std::unique_ptr<EntryConnect> BeginConnectDeviceEntry(_devInfo* device,
                                                        std::function<void(bool connected)> ended) override;
  void DisconnectDeviceEntry(_devInfo& device) override;
  devices::DeviceConnector& Connector() override { return connector_; }
  // The program closes: sessions that come back from now on are discarded.
  // The sessions being ended after a disconnect are waited for with the
  // others the close ends (DeviceConnector::WaitForEndedSessionsUntil).
  void Close();

 private:
  struct Attempt;
  class PendingConnect;
  // The attempt of an entry: a copy of it (the worker never touches the
  // lists) and the connector's target.
  static Attempt AttemptOf(const _devInfo& device);
  // An attempt's end back on the window's thread: its session goes into
  // the entry found again, or is ended when the entry went, has a session
  // meanwhile or the program closes; a failure is told. Whether the entry
  // has its session.
  bool TakeBack(Attempt& attempt);

  DeviceListDirectory& directory_;
  devices::DeviceConnector& connector_;
  Calls calls_;
  bool closed_ = false;
};

}  // namespace palomer
