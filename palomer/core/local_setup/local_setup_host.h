// What the local setup window and its pages ask of the program beside the
// operator's context and the device directory: the local paths block and
// the disk recycling that reads it, the database of the local users, the
// schedule recording, list.dat and the alarm-polling values. The main
// window implements it; window tests use a small fake.
#pragma once

#include <string>

namespace palomer {

class CADOInterface;
struct LocalPathConfig;

class LocalSetupHost {
 public:
  virtual ~LocalSetupHost() = default;

  // The block of config.dat the program runs with.
  virtual LocalPathConfig& LocalPaths() = 0;
  // Starts the recycling timer again (after the reserved space changed).
  virtual void RestartDiskRecycling() = 0;
  // The program's database; null while it is closed.
  virtual CADOInterface* Database() const = 0;

  // Schedule recording: 1 running (also when it already ran), 0 no channel
  // has a schedule.
  virtual int StartScheduleRecord() = 0;
  virtual void StopScheduleRecord() = 0;
  virtual bool IsScheduleRecording() const = 0;
  // Writes list.dat now; false when it could not, which it has told the
  // operator (the file and why).
  virtual bool SaveDeviceList() = 0;

  // The alarm-polling values: motion switch, input switch, interval in ms.
  virtual void SetAlarmPollMd(int on) = 0;
  virtual void SetAlarmPollIo(int on) = 0;
  virtual void SetAlarmPollInterval(int milliseconds) = 0;
  // Whether alarm polling runs: the motion or the input switch is on.
  virtual bool IsAlarmPolling() const = 0;
};

}  // namespace palomer
