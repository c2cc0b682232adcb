// The main window's recording tests: a simulated DVR whose channels the
// first windows show and record below a record folder, and what the
// operator is told meanwhile (notice lines, log lines, message boxes and
// the windows' "R" marks).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base_services/le_bytes.h"
#include "core/alarms/notice_dlg.h"
#include "core/local_setup/local_setup_services.h"
#include "devices/device_session.h"
#include "devices/dvr_session.h"
#include "frame/main_window/main_window.h"
#include "live_view/live_view_fixture.h"
#include "recording_checks.h"
#include "recording_files/drive_io.h"

namespace palomer::test {

class RecordingWindowTest : public LiveViewTest {
 protected:
  // Starts a DVR of `channels` channels and opens the main window on a
  // device list that holds it. What the window is to use before a folder
  // is set (clocks, a drive's measure) is given next.
  void OpenOnADvr(int channels) {
    channels_ = channels;
    DvrOptions options;
    options.channels = channels;
    StartDvr(options);
    WriteDeviceList("Hall");
    OpenMainWindow();
  }
  // `record` (ending with '/') is made and becomes the record folder.
  void UseRecordFolder(const std::string& record) {
    record_ = record;
    std::filesystem::create_directories(record_);
    le::SetText(dlg_->LocalSetup().LocalPaths().record, record_);
  }
  // The first windows show the DVR's channels, each with a picture.
  void ShowEveryChannel() {
    Connect(kDvrId);
    dlg_->Directory().ReloadDeviceTree();
    dlg_->Grid().LayoutGrid(0, channels_);
    for (int i = 0; i < channels_; ++i) ASSERT_EQ(Show(i, DvrChannelKey(i)), 0) << i;
    for (int i = 0; i < channels_; ++i) ASSERT_TRUE(WaitForPictures(i, 1)) << i;
  }
  // Every window records, through `drive` when one is given; files_ holds
  // their files, channel by channel, once each holds some of its stream.
  void RecordEveryChannel(recording_files::DriveIo* drive = nullptr) {
    DeviceSession* session = Device(kDvrId)->session;
    ASSERT_NE(session, nullptr);
    if (drive) session->AsDvr()->SetDriveIo(drive);
    for (int i = 0; i < channels_; ++i) Window(i)->StartRecord();
    files_.clear();
    for (int i = 0; i < channels_; ++i) files_.push_back(session->RecordFilePath(i));
    for (const std::string& path : files_)
      ASSERT_TRUE(WaitFor(
          [&] {
            std::error_code ec;
            return std::filesystem::file_size(path, ec) > 64 * 1024 && !ec;
          },
          std::chrono::seconds(60)))
          << path;
  }

  QStringList Notices() {
    CDlgNotice* notice = dlg_->NoticeWindow();
    return notice ? notice->Lines() : QStringList();
  }
  int NoticesWith(const QString& text) {
    int n = 0;
    for (const QString& line : Notices()) n += line.contains(text);
    return n;
  }
  int LogLinesWith(const std::string& text) {
    int n = 0;
    for (const std::string& line : LogLines()) n += line.find(text) != std::string::npos;
    return n;
  }
  int BoxesWith(const QString& text) {
    int n = 0;
    for (const auto& m : messages_.seen) n += m.text.contains(text);
    return n;
  }
  int TitlesWithR() { return palomer::test::TitlesWithR(channels_, [this](int i) { return Window(i); }); }

  std::string record_;
  int channels_ = 0;
  std::vector<std::string> files_;  // channel by channel
};

}  // namespace palomer::test
