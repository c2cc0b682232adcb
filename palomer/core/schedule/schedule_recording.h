// ScheduleRecording: recording by the channels' weekly schedules as the
// program runs it: the recorder over the device directory and its timer
// (1001, a step every 500 ms), started and stopped from the local setup
// and at exit; a loaded configuration leaves it running. Runs on the
// window's thread.
#pragma once

#include <memory>
#include <vector>

#include "core/schedule/schedule_recorder.h"

class QTimer;

namespace palomer {

class DeviceDirectory;

class ScheduleRecording {
 public:
  static constexpr int kTimerMs = 500;

  // `caption` hears when a channel's schedule recording begins or ends.
  ScheduleRecording(DeviceDirectory& directory, ScheduleRecorder::CaptionChange caption);
  ~ScheduleRecording();
  ScheduleRecording(const ScheduleRecording&) = delete;
  ScheduleRecording& operator=(const ScheduleRecording&) = delete;

  // The clock of the schedule (the system clock unless a test gives one):
  // it decides the hours and names the schedule's files.
  void SetClock(ScheduleRecorder::Clock clock);
  // 1 running (also when it already ran) with the timer going, 0 when no
  // channel has a schedule.
  int Start();
  // Ends the schedule recording of every listed channel and the timer.
  void Stop();
  bool Running() const;
  // The keys of the running schedule's channels; none while it is stopped.
  std::vector<int> Channels() const;
  // One step of the timer.
  void Tick();
  // The timer (null until the first start that found channels).
  QTimer* Timer() const { return timer_.get(); }

 private:
  ScheduleRecorder& Recorder();

  DeviceDirectory& directory_;
  ScheduleRecorder::CaptionChange caption_;
  std::unique_ptr<ScheduleRecorder> recorder_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace palomer
