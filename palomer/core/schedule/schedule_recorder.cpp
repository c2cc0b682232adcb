#include "core/schedule/schedule_recorder.h"

#include <algorithm>

#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "devices/device_session.h"

namespace palomer {

ScheduleRecorder::ScheduleRecorder(DeviceDirectory& directory, Clock clock)
    : directory_(directory), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::time(nullptr); };
}

void ScheduleRecorder::SetClock(Clock clock) { clock_ = clock ? std::move(clock) : [] { return std::time(nullptr); }; }

int ScheduleRecorder::Start() {
  if (running_) return 1;
  channel_ids_.clear();
  states_.clear();
  for (const auto& c : directory_.Lists().channels) {
    if (!c || !c->schedule_flag) continue;
    channel_ids_.push_back(c->id);
    std::copy(std::begin(c->schedule), std::end(c->schedule), states_[c->id].hours.begin());
  }
  if (channel_ids_.empty()) return 0;
  running_ = true;
  return 1;
}

void ScheduleRecorder::Stop() {
  if (!running_) return;
  running_ = false;
  for (int id : channel_ids_) {
    _ChnlInfo* channel = directory_.FindChannelByKey(id);
    _devInfo* device = channel ? directory_.FindDeviceOfChannel(channel) : nullptr;
    if (!device || !device->session) continue;
    const bool was = device->session->IsScheduleRecording(channel->channel);
    device->session->StopScheduleRecord(channel->channel);
    if (was && caption_) caption_(*channel, false);
  }
  states_.clear();
}

void ScheduleRecorder::Tick() {
  if (!running_) return;
  const std::time_t now = clock_();
  for (int id : channel_ids_) {
    if (!running_) break;
    // Channels are looked up anew each time: the device manager may have deleted one.
    _ChnlInfo* channel = directory_.FindChannelByKey(id);
    if (channel) StepChannel(*channel, states_[id], now);
  }
}

void ScheduleRecorder::StepChannel(_ChnlInfo& channel, ChannelState& state, std::time_t now) {
  _devInfo* device = directory_.FindDeviceOfChannel(&channel);
  if (!device || !device->session) return;
  DeviceSession* session = device->session;
  const int number = channel.channel;
  std::tm local{};
  localtime_r(&now, &local);
  const bool scheduled = state.hours[static_cast<std::size_t>(local.tm_wday * 24 + local.tm_hour)] == 1;
  const bool was = session->IsScheduleRecording(number);
  if (!scheduled) {
    if (was) {
      session->StopScheduleRecord(number);
      if (caption_) caption_(channel, false);
    }
    return;
  }
  if (now < state.retry_after) return;
  if (was) {
    // The session keeps one file per hour: it starts the new hour's file
    // once, and a file its stream's return could not make. One that cannot
    // be made (its folder cannot be made or written) is tried again at the
    // next tick while the old file goes on; while the stream is lost nothing
    // is made.
    session->RotateScheduleFile(number);
  } else {
    // The schedule's clock names the files and decides each new hour's.
    session->SetScheduleClock(clock_);
    const bool started = session->StartScheduleRecord(number, channel.stream) && session->IsScheduleRecording(number);
    if (!started) {
      state.retry_after = now + kRetrySeconds;
      return;
    }
  }
  const bool is = session->IsScheduleRecording(number);
  if (is != was && caption_) caption_(channel, is);
}

}  // namespace palomer
