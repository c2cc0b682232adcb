// A session host for tests: a record folder, device folder names the test
// chooses, language texts "<key> text",
// and logs of permission messages, notice lines, camera alarms, stream
// losses and returns, recordings paused by a failed write (and writing
// again after it), files that could not be finished or lost their names,
// and recordings whose next file could not be made; the count of dropped
// alarm texts is the test's own, when it gives one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devices/dropped_alarm_texts.h"
#include "devices/session_host.h"

namespace palomer::devices::test {

struct StreamState {
  const palomer::DeviceSession* session = nullptr;
  int channel = 0;
  bool lost = false;
};

struct CameraAlarm {
  int kind = 0;
  int channel_number = 0;
  std::string address;
  const palomer::DeviceSession* session = nullptr;
};

class FakeSessionHost : public SessionHost {
 public:
  using ChannelTexts = std::vector<std::pair<int, std::string>>;

  explicit FakeSessionHost(std::string record_path = std::string()) : record_path_(std::move(record_path)) {}

  std::string GetRecordPath() const override { return record_path_; }
  std::string GetFolderAddress(const palomer::DeviceSession* session, const std::string& address) const override {
    return folder_address ? folder_address(session, address) : address;
  }
  std::string GetLangText(const char* key) const override { return std::string(key) + " text"; }
  void ShowPermissionDenied() override { ++permission_denied; }
  void AddNotice(const std::string& line) override { notices.push_back(line); }
  void OnCameraAlarm(int kind, int channel_number, const std::string& address,
                     const palomer::DeviceSession* session) override {
    std::lock_guard<std::mutex> lock(mutex_);
    alarms_.push_back({kind, channel_number, address, session});
    changed_.notify_all();
  }

  void OnStreamState(const palomer::DeviceSession* session, int channel, bool lost) override {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_states_.push_back({session, channel, lost});
    changed_.notify_all();
  }
  std::vector<StreamState> StreamStates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_states_;
  }
  bool WaitForStreamStates(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stream_states_.size() >= n; });
  }

  void OnRecordingPaused(const palomer::DeviceSession*, int channel, const RecordingFault& fault) override {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back({channel, fault});
    paused_.push_back({channel, fault.folder});
    changed_.notify_all();
  }
  // The recordings reported paused after a failed write: channel, folder.
  ChannelTexts Paused() const { return Copy(paused_); }
  // The same reports whole: channel, what failed.
  std::vector<std::pair<int, RecordingFault>> Faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
  }

  void OnRecordingWritesAgain(const palomer::DeviceSession*, int channel) override {
    Note(writes_again_, channel, std::string());
  }
  // The recordings reported writing again after a failed write: channel.
  ChannelTexts WritesAgain() const { return Copy(writes_again_); }

  void OnRecordFileNotFinished(const palomer::DeviceSession*, int channel, const RecordingFault& fault) override {
    std::lock_guard<std::mutex> lock(mutex_);
    not_finished_.push_back({channel, fault});
    changed_.notify_all();
  }
  // The files reported not finished: channel, what failed.
  std::vector<std::pair<int, RecordingFault>> NotFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return not_finished_;
  }

  void OnRecordFileVanished(const palomer::DeviceSession*, int channel, const VanishedRecordFile& what) override {
    std::lock_guard<std::mutex> lock(mutex_);
    vanished_.push_back({channel, what});
    changed_.notify_all();
  }
  // The files reported to have lost their names: channel, what went.
  std::vector<std::pair<int, VanishedRecordFile>> Vanished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vanished_;
  }

  void OnNextRecordFileFailed(const palomer::DeviceSession*, int channel, const std::string& path) override {
    Note(next_file_failed_, channel, path);
  }
  // The recordings reported unable to make their next file: channel, path.
  ChannelTexts NextFileFailed() const { return Copy(next_file_failed_); }

  std::vector<CameraAlarm> Alarms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alarms_;
  }
  bool WaitForAlarms(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return alarms_.size() >= n; });
  }

  DroppedAlarmTexts* AlarmTextDrops() override { return alarm_text_drops.get(); }

  // The count the camera streams drop alarm texts into (none: not counted).
  std::unique_ptr<DroppedAlarmTexts> alarm_text_drops;
  // The device folder names the host gives (none: the address).
  std::function<std::string(const palomer::DeviceSession*, const std::string&)> folder_address;
  int permission_denied = 0;
  std::vector<std::string> notices;

 private:
  void Note(ChannelTexts& list, int channel, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    list.push_back({channel, text});
    changed_.notify_all();
  }
  ChannelTexts Copy(const ChannelTexts& list) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list;
  }

  std::string record_path_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<CameraAlarm> alarms_;
  std::vector<StreamState> stream_states_;
  ChannelTexts paused_;
  std::vector<std::pair<int, RecordingFault>> faults_;
  ChannelTexts writes_again_;
  std::vector<std::pair<int, RecordingFault>> not_finished_;
  std::vector<std::pair<int, VanishedRecordFile>> vanished_;
  ChannelTexts next_file_failed_;
};

}  // namespace palomer::devices::test
