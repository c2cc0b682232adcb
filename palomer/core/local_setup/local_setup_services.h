// LocalSetupServices: what the local setup window and its pages change in
// the running program. It holds the local paths block (config.dat, read at
// start) and hands on the rest: the database, the schedule recording, the
// alarm-polling settings, and through callbacks the restart of the disk
// recycling and the saving of list.dat, which live with their owners.
#pragma once

#include <functional>

#include "base_services/local_paths.h"
#include "core/local_setup/local_setup_host.h"

class QWidget;

namespace palomer {

class AlarmSwitching;
class AppContext;
class OperatorContext;
class ScheduleRecording;

class LocalSetupServices : public LocalSetupHost {
 public:
  struct Calls {
    std::function<void()> restart_disk_recycling;  // the reserved space changed
    std::function<void(std::function<void(bool saved)> told)> save_device_list;  // writes list.dat
  };

  LocalSetupServices(const AppContext& app, ScheduleRecording& schedule, AlarmSwitching& alarms, Calls calls);

  // Reads config.dat from the data folder; one that does not read whole is
  // copied aside and the operator told (over `parent`) what was recovered.
  void LoadLocalPaths(const OperatorContext& context, QWidget* parent);

  LocalPathConfig& LocalPaths() override { return paths_; }
  void RestartDiskRecycling() override;
  CADOInterface* Database() const override;
  DatabaseWriter* DatabaseWrites() const override;
  int StartScheduleRecord() override;
  void StopScheduleRecord() override;
  bool IsScheduleRecording() const override;
  void SaveDeviceList(std::function<void(bool saved)> told) override;
  void SetAlarmPollMd(int on) override;
  void SetAlarmPollIo(int on) override;
  void SetAlarmPollInterval(int milliseconds) override;
  bool IsAlarmPolling() const override;

 private:
  const AppContext& app_;
  ScheduleRecording& schedule_;
  AlarmSwitching& alarms_;
  Calls calls_;
  LocalPathConfig paths_{};
};

}  // namespace palomer
