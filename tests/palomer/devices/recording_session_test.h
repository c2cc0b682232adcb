// What the tests of recordings made by the DVR and the camera sessions
// share: a session of each kind (the test's parameter) on a simulator that
// streams the clip (clip_simulators.h), channel 0 shown, its recordings
// going to a record folder of the test's own through a stand-in drive the
// test gives (recording_files/drive_io.h), and a FakeSessionHost.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "dvr_sim.h"
#include "fake_session_host.h"
#include "ipc_sim.h"
#include "recording_files/drive_io.h"

namespace palomer::devices::test {

enum class SessionKind { kDvr, kCamera };

class RecordingSessionTest : public ::testing::TestWithParam<SessionKind> {
 public:
  // "Dvr" or "Camera", for INSTANTIATE_TEST_SUITE_P.
  static std::string KindName(const ::testing::TestParamInfo<SessionKind>& info);

 protected:
  // The drive the session's recordings are written through; it lives as
  // long as the test.
  virtual recording_files::DriveIo& Drive() = 0;

  void SetUp() override;
  void TearDown() override;

  // The pictures the recording of channel 0 has written into its file.
  int Pictures();
  // Records channel 0 until some of its file lies on the drive; its path.
  std::string RecordSomeOfAFile();
  // The files below the record folder, relative to it.
  std::set<std::string> Files();
  // `path` is a finished recording that plays: no temporary index beside
  // it, the finished layout, video that ffprobe reads.
  static void ExpectFinished(const std::string& path);

  std::string record_;  // the record folder, ending with '/'
  std::unique_ptr<FakeSessionHost> host_;
  std::unique_ptr<dvrsim::DvrSim> dvr_sim_;
  std::unique_ptr<ipcsim::IpcSim> ipc_sim_;
  std::unique_ptr<CDevice> dvr_;
  std::unique_ptr<CDeviceIpcam> camera_;
  DeviceSession* session_ = nullptr;
};

}  // namespace palomer::devices::test
