// A device session without a device, for tests of what holds, shows or ends
// sessions: logged in, no channels, nothing live, lost or recording, every
// right refused; each operation does nothing. Tests derive from it and set
// or override what they look at.
#pragma once

#include <string>

#include "devices/device_session.h"

namespace palomer::test {

// Answers the session interface from two public members, kind and identity, and from constants.
// SetName is the one method that changes a member, so no other call alters what a later query
// reports. A derived test that overrides an action must therefore override the matching query too:
// with StartRecord made to return true, IsRecording would still say false. The members have no
// lock, so set them before other threads use the session.
class FakeDeviceSession : public DeviceSession {
 public:
  DeviceKind Kind() const override { return kind; }
  SessionIdentity Identity() const override { return identity; }
  // Changes the name alone; a copy taken earlier from Identity() keeps the old one.
  void SetName(const std::string& name) override { identity.name = name; }
  int GetChannelCount() const override { return 0; }
  // Null although IsLoggedIn() is true, so code that tests the handle and code that asks the flag
  // get different answers.
  void* GetLoginHandle() const override { return nullptr; }
  std::uint32_t StreamTypeCode() const override { return 0; }
  bool Permits(SessionRight) const override { return false; }
  bool KeepsRecordings() const override { return false; }
  bool IsLoggedIn() const override { return true; }
  bool HasLostStream() const override { return false; }
  int OpenChannel(void*, int, int, const std::string&, const std::string&) override { return -1; }
  bool CloseChannel(int) override { return false; }
  bool IsLive(int) const override { return false; }
  void SetPreviewRights(std::uint32_t, std::uint8_t, const std::uint8_t*) override {}
  int SetBrightness(int, int) override { return 0; }
  int SetContrast(int, int) override { return 0; }
  void Ptz(int, int, int, int) override {}
  void StartSound(int) override {}
  int OpenChannelSound(int, bool) override { return -1; }
  bool StartRecord(int) override { return false; }
  // Stays 0 even after StartRecord has returned false.
  int RecordStartError(int) const override { return 0; }
  bool StartRecordWaiting(int) override { return false; }
  bool StopRecord(int) override { return false; }
  bool IsRecording(int) const override { return false; }
  bool StartScheduleRecord(int, int) override { return false; }
  void StopScheduleRecord(int) override {}
  bool IsScheduleRecording(int) const override { return false; }
  void SetScheduleClock(std::function<std::time_t()>) override {}
  bool RotateScheduleFile(int) override { return false; }
  std::string RecordFilePath(int) const override { return std::string(); }
  bool PauseRecording(int) override { return false; }
  bool ResumeRecording(int) override { return false; }
  bool IsRecordingPaused(int) const override { return false; }
  std::string RecordRoot(int) const override { return std::string(); }
  void EndRecordings() override {}
  // Leaves the output arguments unwritten, so the caller's values stay as they were.
  bool CaptureImage(int, std::vector<unsigned char>*, unsigned*, unsigned*, int) override { return false; }
  void EndAlarms() override {}

  DeviceKind kind = DeviceKind::kDvr;
  SessionIdentity identity;
};

}  // namespace palomer::test
