// The main window with live devices for the live-view tests: a simulated DVR
// whose channels stream an H.264 clip with G.711 sound, a simulated camera
// streaming the same clip over its HTTP live side, their entries in the
// lists (or in a list.dat written before the window starts), connection
// through the main window's device connector, and helpers that wait for
// pictures while the window's thread runs.
#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/app/app.h"
#include "core/device_tree/device_list_file.h"
#include "dvr_sim.h"
#include "gui/gui_fixture.h"
#include "ipc_sim.h"

class CBrenvikDlg;
class CDlgVideoOutput;

namespace palomer::test {

struct DvrOptions {
  std::int32_t capability = 0x1F;
  bool stream_video = true;  // false: the channels send their header and then nothing
  int channels = 4;          // 4 or 16
};

class LiveViewTest : public ::testing::Test {
 protected:
  // Channel keys of the lists this fixture writes.
  static constexpr int kDvrId = 1, kCameraId = 2, kNvrId = 3;
  static int DvrChannelKey(int channel) { return 100 + channel; }
  static int CameraChannelKey(int channel) { return 200 + channel; }
  static int NvrChannelKey(int channel) { return 300 + channel; }

  void SetUp() override;
  void TearDown() override;

  // Simulators; Start* must run before the lists are written.
  void StartDvr(DvrOptions options = {});
  // `rights` are bytes 72..86 of the administrator's user record (byte 75,
  // the snapshot and recording right, is rights[3]).
  void StartCamera(const std::array<std::uint8_t, 15>* rights = nullptr);
  // An NVR of the camera protocol with `channels` channels, on a port of its
  // own of the camera's address.
  void StartNvr(int channels = 4);
  // A camera or NVR simulator (not started) streaming the clip with its
  // sound on every channel, as the ones above.
  static std::unique_ptr<ipcsim::IpcSim> MakeCameraSim(const ipcsim::Options& options);

  // list.dat in the data folder naming the started simulators, held by an
  // area (identifier 0) named `area` ("Area" when none is given).
  void WriteDeviceList(const char* area = nullptr);
  // The main window over that list (answering "connect last channels?" with No).
  void OpenMainWindow(int rights = 0x3FF);
  // Connects the device entry through the main window's connector and links
  // its channel entries to the session.
  void Connect(int device_id);
  _devInfo* Device(int device_id);
  _ChnlInfo* Channel(int key);

  // Binds a channel to window `index` as the main window's preview does:
  // key, caption (the channel's name) and start. Returns the start's result.
  int Show(int index, int channel_key);

  // The saves into the data folder, written off the window's thread,
  // ended, and what came of them told.
  void FinishSaves();
  // Runs the window's thread until `done` holds.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until window `index` has shown `pictures` pictures.
  bool WaitForPictures(int index, long pictures = 3);

  CDlgVideoOutput* Window(int index);
  // The lines of the operation log so far.
  std::vector<std::string> LogLines() const;
  // The object and user fields of a log line about the one simulated device
  // (the DVR when both run): "]{<name> (127.0.0.1:<port>)}<Admin>".
  std::string LogObject() const;

  MessageRecorder messages_;
  // The message boxes of OpenMainWindow (which clears messages_).
  std::vector<palomer::ui::MessageRequest> opening_messages_;
  CBrenvikApp::Folders folders_;
  std::unique_ptr<CBrenvikApp> app_;
  std::unique_ptr<CBrenvikDlg> dlg_;
  std::unique_ptr<dvrsim::DvrSim> dvr_;
  int dvr_channels_ = 4;
  std::unique_ptr<ipcsim::IpcSim> camera_;
  std::unique_ptr<ipcsim::IpcSim> nvr_;
  int nvr_channels_ = 4;
};

}  // namespace palomer::test
