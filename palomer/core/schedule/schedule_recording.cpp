/*
 * Ties the schedule recorder to a timer: a start that finds channels sets the timer going, each
 * timeout steps the recorder, and a stop ends both. Recorder and timer are made when first needed
 * and kept for later starts.
 */
#include "core/schedule/schedule_recording.h"

#include <QTimer>

namespace palomer {

ScheduleRecording::ScheduleRecording(DeviceDirectory& directory, ScheduleRecorder::CaptionChange caption)
    : directory_(directory), caption_(std::move(caption)) {}

// Defined here because the header only declares QTimer, and the owning pointer needs the whole
// type to delete it.
ScheduleRecording::~ScheduleRecording() = default;

ScheduleRecorder& ScheduleRecording::Recorder() {
  // The null clock makes the recorder fall back on the system time until SetClock gives another.
  if (!recorder_) recorder_ = std::make_unique<ScheduleRecorder>(directory_, nullptr);
  return *recorder_;
}

void ScheduleRecording::SetClock(ScheduleRecorder::Clock clock) { Recorder().SetClock(std::move(clock)); }

int ScheduleRecording::Start() {
  ScheduleRecorder& recorder = Recorder();
  recorder.SetCaptionChange(caption_);
  if (!recorder.Start()) return 0;
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Tick(); });
  }
  if (!timer_->isActive()) timer_->start(kTimerMs);
  return 1;
}

void ScheduleRecording::Stop() {
  if (!recorder_ || !recorder_->Running()) return;
  if (timer_) timer_->stop();
  recorder_->Stop();
}

bool ScheduleRecording::Running() const { return recorder_ && recorder_->Running(); }

std::vector<int> ScheduleRecording::Channels() const { return Running() ? recorder_->Channels() : std::vector<int>(); }

void ScheduleRecording::Tick() {
  if (recorder_) recorder_->Tick();
}

}  // namespace palomer
