// A RecordDrives on small fakes, without the main window: an operator whose
// texts are their keys with the places the code fills, a directory whose
// devices hold recording sessions the test makes, an empty live-view grid,
// a notice window that keeps its lines, and the drive space a test chooses.
#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base_services/local_paths.h"
#include "base_services/password_decoder.h"
#include "live_view/fake_live_view_hosts.h"
#include "core/record_drives/record_drives.h"
#include "core/users/app_context.h"
#include "fake_device_session.h"

namespace palomer::test {

// The texts' keys followed by the places the code fills, so what it fills in
// shows in the lines.
class FilledTextOperator : public FakeOperator {
 public:
  using FakeOperator::FakeOperator;
  QString GetLangText(std::string_view key) const override {
    return FakeOperator::GetLangText(key) + QStringLiteral(" [%1] [%2] [%3]");
  }
};

// A notice window that also keeps the thread each line came on.
class NoticeLauncher : public FakeLauncher {
 public:
  void ShowNotice(const QString& text) override {
    FakeLauncher::ShowNotice(text);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::thread::id> threads;
};

class FakeApp : public AppContext {
 public:
  explicit FakeApp(std::string data) : data_(std::move(data)) {}
  const std::string& ProgramFolder() const override { return data_; }
  const std::string& DataFolder() const override { return data_; }
  std::string ProfilePath() const override { return data_ + "profile.ini"; }
  CADOInterface* Database() const override { return nullptr; }
  const DriveSpace& Drives() const override { return drives_; }  // unasked: the drives go by the operator's
  const ScramblerSettings& Scrambler() const override { return scrambler_; }
  const tagUSERINFO& CurrentUser() const override { return user_; }
  int HasRight(int mask) const override { return mask; }

 private:
  std::string data_;
  DriveSpace drives_;
  ScramblerSettings scrambler_;
  tagUSERINFO user_;
};

// A session whose channels record below the roots the test gives; a pause
// and a resume change the channel's state as the real session's do.
class RecordingSession : public FakeDeviceSession {
 public:
  struct Channel {
    std::string root;  // empty: not recording
    std::string file;
    bool paused = false;
    int resumes = 0;
  };
  int GetChannelCount() const override { return static_cast<int>(channels.size()); }
  std::string RecordRoot(int ch) const override { return At(ch) ? At(ch)->root : std::string(); }
  std::string RecordFilePath(int ch) const override { return At(ch) ? At(ch)->file : std::string(); }
  bool PauseRecording(int ch) override { return At(ch) && (At(ch)->paused = true); }
  bool ResumeRecording(int ch) override {
    if (!At(ch)) return false;
    ++At(ch)->resumes;
    At(ch)->paused = false;
    return true;
  }
  bool IsRecordingPaused(int ch) const override { return At(ch) && At(ch)->paused; }

  std::vector<Channel> channels;

 private:
  const Channel* At(int ch) const {
    return ch >= 0 && ch < GetChannelCount() ? &channels[static_cast<std::size_t>(ch)] : nullptr;
  }
  Channel* At(int ch) { return ch >= 0 && ch < GetChannelCount() ? &channels[static_cast<std::size_t>(ch)] : nullptr; }
};

class RecordDrivesTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kDriveBytes = 100'000'000'000;

  void SetUp() override;
  void TearDown() override;

  // Where the drives' space is learned from: every drive has `free` of
  // kDriveBytes, as `free_` says when asked. The one place the fixture sets it.
  // Each time the space is asked for (every drive timer run) counts.
  void UseDriveSpace();
  void SetFree(std::uint64_t free) { free_ = free; }

  // A device of the directory whose `channels` record below the record
  // folder, each into a file of its own.
  RecordingSession& AddRecordingDevice(int channels);
  std::string RecordFolder() const { return data_ + "record/"; }

  // The notice lines that hold `text`.
  int NoticesWith(const QString& text) const;
  // The operation log's lines that hold `text`.
  int LogLinesWith(const std::string& text) const;
  // Runs the window thread's events until `done` holds (a generous limit
  // against a hang).
  static bool WaitFor(const std::function<bool()>& done);

  std::string data_;
  std::uint64_t free_ = kDriveBytes;
  std::atomic<int> drive_measures_{0};
  std::unique_ptr<FilledTextOperator> context_;
  std::unique_ptr<FakeApp> app_;
  LocalPathConfig paths_;
  FakeDirectory directory_;
  FakeGrid grid_;
  NoticeLauncher launcher_;
  std::vector<std::unique_ptr<RecordingSession>> sessions_;
  std::unique_ptr<RecordDrives> drives_;
};

}  // namespace palomer::test
