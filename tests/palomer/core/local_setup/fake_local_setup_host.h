// A small stand-in for what the local setup window asks of the program: a
// local paths block, a database the test may give, schedule switches,
// alarm-polling values that record their calls and a list.dat save the test
// may replace.
#pragma once

#include <functional>
#include <vector>

#include "base_services/local_paths.h"
#include "core/local_setup/local_setup_host.h"

namespace palomer::test {

class FakeSetupHost : public LocalSetupHost {
 public:
  LocalPathConfig& LocalPaths() override { return paths; }
  void RestartDiskRecycling() override { ++recycle_restarts; }
  CADOInterface* Database() const override { return db; }
  int StartScheduleRecord() override {
    ++schedule_starts;
    if (!schedule_allowed) return 0;
    running = true;
    return 1;
  }
  void StopScheduleRecord() override {
    ++schedule_stops;
    running = false;
  }
  bool IsScheduleRecording() const override { return running; }
  void SaveDeviceList(std::function<void(bool saved)> told) override {
    ++list_saves;
    const bool saved = save_list ? save_list() : true;
    if (told) told(saved);
  }
  void SetAlarmPollMd(int on) override { md = on; }
  void SetAlarmPollIo(int on) override { io = on; }
  void SetAlarmPollInterval(int ms) override { interval = ms; }
  bool IsAlarmPolling() const override { return md > 0 || io > 0; }

  LocalPathConfig paths{};
  CADOInterface* db = nullptr;
  int recycle_restarts = 0;
  int schedule_starts = 0, schedule_stops = 0, list_saves = 0;
  bool schedule_allowed = true;
  bool running = false;
  int md = -1, io = -1, interval = -1;
  // What saving list.dat does; none: it succeeds.
  std::function<bool()> save_list;
};

}  // namespace palomer::test
