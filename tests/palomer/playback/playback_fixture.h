// The remote playback window on small fake hosts with a simulated DVR or a
// simulated camera/NVR that holds recordings: the device's entry in an area
// of the fake directory, connected through a connector of the test's own,
// the window shown, and helpers that select the device, pick a day, wait for
// the window's worker and read what the simulator was asked.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvr_sim.h"
#include "ipc_sim.h"
#include "core/device_tree/device_list_file.h"
#include "../core/live_view/fake_live_view_hosts.h"
#include "../devices/fake_session_host.h"
#include "devices/device_connection.h"
#include "playback/dlg_deal_remote_file.h"
#include "playback/playback_records.h"

class CDevice;
struct PlayPane;

namespace palomer::playback::test {

// The size of a file, 0 when there is none.
std::uintmax_t SizeOf(const std::string& path);
// ffprobe reads every packet of the file's video: the count of frames, -1
// when it cannot read the file.
long ProbeFrames(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// Saves the widget's picture as screenshots/playback/<name>.png for a
// person to look at; the picture, or a null one when saving failed.
QImage Shoot(QWidget* widget, const char* name);

struct DvrSetup {
  int channels = 4;
  std::int32_t capability = 0x1F;
  bool pace = true;
  std::string video = "h264_352x288";
};

struct CameraSetup {
  bool nvr = true;  // else a plain IP camera
  int channels = 4;
};

class PlaybackWindowTest : public ::testing::Test {
 protected:
  static constexpr int kDeviceId = 1;
  static constexpr int kAreaId = 0;

  void SetUp() override;
  void TearDown() override;

  // The operator reads the English language file (before the window
  // opens): its messages then carry their filled-in values.
  void UseEnglishTexts();
  CDlgPlayBkCtrl* Control() const { return window_->Control(); }
  CDlgFileList* Files() const { return window_->FileList(); }
  PlayPane& CurrentPane() const;
  // The last message box that was shown, empty when none.
  QString LastMessage() const { return messages_.empty() ? QString() : messages_.back(); }

  // The simulator, its media and its entry in the directory.
  void StartDvr(DvrSetup setup = {});
  // A recording of `seconds` on channel `channel` (0-based) of 2024-05-`day`
  // from `start`; the name is the store's when empty.
  std::string AddRecording(int channel, int day, dvrsim::ClockOfDay start, int seconds, std::uint32_t type = 0,
                           const std::string& name = std::string());
  // The camera simulator (same media as the DVR's) and its entry.
  void StartCamera(CameraSetup setup = {});
  // A camera recording of `seconds` on channel `channel` (0-based) of
  // 2024-05-`day` from `start`, named like the DVR's recordings (the date at
  // characters 17 to 22); type 1 common, 2 alarm. Its name.
  std::string AddCameraRecording(int channel, int day, dvrsim::ClockOfDay start, int seconds,
                                 std::uint32_t type = 1);
  // The commands of a code the camera got.
  std::vector<ipcsim::CommandLog> CameraCommands(std::uint32_t code) const;
  // Connects the entry and opens the window (the device not yet chosen).
  void OpenWindow();
  void ConnectEntry();
  void ShowWindow();
  // Chooses the DVR in the tree (the window may refuse it).
  void SelectDevice();
  // Chooses a day of May 2024 in the calendar.
  void PickDay(int day);
  // Runs the window's thread until `done` holds.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until the window's worker is idle and its results are in.
  void Settle();
  // Searches day `day` with the current filters and waits for the rows.
  void SearchDay(int day);
  // Plays row `row` in the current pane (as a double click does) and waits
  // until the pane plays.
  bool PlayRow(int row);

  // Runs the window's thread until pane `pane` has shown `pictures` pictures.
  bool WaitForPictures(int pane, long pictures = 3);
  // A left-button drag over a pane's video surface.
  void Drag(int pane, QPoint from, QPoint to);

  std::vector<dvrsim::LoggedRequest> Requests(std::uint32_t command) const { return dvr_->Requests(command); }
  bool SawMessage(const char* key) const;
  std::string DownloadFolder() const;

  std::string data_;
  std::unique_ptr<palomer::test::FakeOperator> operator_;
  palomer::test::FakeDirectory directory_;
  std::unique_ptr<devices::test::FakeSessionHost> session_host_;
  std::unique_ptr<devices::DeviceConnector> connector_;
  std::vector<QString> messages_;
  std::unique_ptr<dvrsim::DvrSim> dvr_;
  std::unique_ptr<ipcsim::IpcSim> camera_;
  std::shared_ptr<dvrsim::LiveMedia> media_;
  std::unique_ptr<CDlgDealRemoteFile> window_;

 private:
  void LoadMedia(const std::string& video);
  void AddEntry(int kind, std::uint16_t media_port, std::uint16_t command_port, const char* display,
                int channels);
};

}  // namespace palomer::playback::test
