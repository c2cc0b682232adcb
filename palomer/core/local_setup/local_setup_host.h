// What the local setup window and its pages ask of the program beside the
// operator's context and the device directory: the local paths block and
// the disk recycling that reads it, the database of the local users, the
// schedule recording, list.dat and the alarm-polling values. The main
// window implements it; window tests use a small fake.
#pragma once

#include <functional>
#include <string>

namespace palomer {

class CADOInterface;
class DatabaseWriter;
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
  // Its writes off the window's thread; null where the run has none (the
  // page then writes through Database()).
  virtual DatabaseWriter* DatabaseWrites() const { return nullptr; }

  // Schedule recording: 1 running (also when it already ran), 0 no channel
  // has a schedule.
  virtual int StartScheduleRecord() = 0;
  virtual void StopScheduleRecord() = 0;
  virtual bool IsScheduleRecording() const = 0;
  // Writes list.dat (off the window's thread where the program can);
  // `told` gets whether it was written when that is known. A failure has
  // been told to the operator then (the file and why).
  virtual void SaveDeviceList(std::function<void(bool saved)> told) = 0;

  // The alarm-polling values: motion switch, input switch, interval in ms.
  virtual void SetAlarmPollMd(int on) = 0;
  virtual void SetAlarmPollIo(int on) = 0;
  virtual void SetAlarmPollInterval(int milliseconds) = 0;
  // Whether alarm polling runs: the motion or the input switch is on.
  virtual bool IsAlarmPolling() const = 0;
};

}  // namespace palomer
