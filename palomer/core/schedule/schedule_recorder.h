// ScheduleRecorder: recording of channels by their weekly schedules (7 days
// x 24 hours of local time per channel). Start takes the channels whose
// schedule flag is set, by key, with their week tables as they are then:
// that is the running schedule, whatever replaces the lists' entries
// meanwhile (a loaded configuration's channels of the same keys record by
// it). Each Tick (ScheduleRecording's timer 1001, every 500 ms) then,
// channel by channel:
//   - skips a channel that no longer exists or whose device has no session
//     (a device that connects, or whose session was replaced, records again
//     at the next tick);
//   - in an hour the channel's schedule marks, starts schedule recording
//     (the session opens the stream itself when the channel is not shown),
//     and at each change of the hour starts exactly one new file;
//   - while the channel's stream is lost, keeps it scheduled: the session
//     finished the file at the loss and starts the next at the return (the
//     schedule starts it when the return could not), so a loss that spans
//     an hour change gives one file for the new hour, not two;
//   - in an hour it does not mark, stops schedule recording (a manual
//     recording of the channel goes on);
//   - after a start that failed, waits 3 s before trying that channel again.
// One clock drives the hours and names every file of the schedule (the
// sessions are given it). Stop ends the schedule recording of every listed
// channel. The caption callback hears when a channel's schedule recording
// begins or ends. Runs on the window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace palomer {

class DeviceDirectory;
struct _ChnlInfo;

class ScheduleRecorder {
 public:
  using Clock = std::function<std::time_t()>;
  // (channel, schedule recording now on) after the state changed.
  using CaptionChange = std::function<void(_ChnlInfo& channel, bool recording)>;
  static constexpr int kRetrySeconds = 3;

  ScheduleRecorder(DeviceDirectory& directory, Clock clock);

  void SetClock(Clock clock);
  void SetCaptionChange(CaptionChange change) { caption_ = std::move(change); }

  // 1 when running (also when it already ran), 0 when no channel has a
  // schedule (nothing starts).
  int Start();
  void Stop();
  bool Running() const { return running_; }
  void Tick();
  // The channel keys taken at Start.
  const std::vector<int>& Channels() const { return channel_ids_; }

 private:
  struct ChannelState {
    std::array<std::uint8_t, 7 * 24> hours{};  // the week table taken at Start
    std::time_t retry_after = 0;
  };
  void StepChannel(_ChnlInfo& channel, ChannelState& state, std::time_t now);

  DeviceDirectory& directory_;
  Clock clock_;
  CaptionChange caption_;
  bool running_ = false;
  std::vector<int> channel_ids_;
  std::map<int, ChannelState> states_;
};

}  // namespace palomer
