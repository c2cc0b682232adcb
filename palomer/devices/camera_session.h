// CDeviceIpcam: the session of one logged-in IP camera or NVR of the camera
// network library. It reads the device information once (kind: camera or
// NVR, channel count), keeps the rights the camera granted at login, and
// holds 16 channel streams (IpcChannelStream) that receive, reconnect and
// record the live streams. Live view, recording, snapshots, sound and PTZ go
// through it; the remote configuration reads its kind code and login handle.
//
// Operations run on the user-interface thread (a refused right shows the
// permission message through the session host). Deleting the session ends
// every channel, recording (files finished properly) and reconnect worker,
// and then the login when the session was given it (SetLogoutOnDelete);
// otherwise whoever logged in calls JW_NET_Logout after deleting.
//
// The program reaches it through its DeviceSession interface; the
// configuration pages of cameras and NVRs take it as it is (AsCamera).
//
// The electronic map's video windows open sessions of their own
// (SetMapUse): a map session opens every channel with stream kind 1, its
// channel streams carry their own address text and pass no alarm on, and
// it tells a record file only while the channel records by command (it
// has no schedule recording).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/channel_slot.h"
#include "devices/device_session.h"
#include "devices/ipc_channel_stream.h"
#include "jw_net.h"

namespace palomer::devices {
class SessionHost;
}

class CDeviceIpcam : public palomer::DeviceSession {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr std::uint32_t kKindCamera = 0x0501961B;
  static constexpr std::uint32_t kKindNvr = 0x0501961C;
  static constexpr std::uint32_t kKindUnreadable = 1;
  // Decoders of camera streams are opened with these fixed codes.
  static constexpr std::uint32_t kDecoderModel = 0x01000508;
  static constexpr std::uint32_t kDecoderStreamType = 0x16310001;
  // Rights the camera grants at login.
  static constexpr std::uint32_t kRightPtz = 0x10;
  static constexpr std::uint32_t kRightSnapshotRecord = 0x20;
  static constexpr std::uint32_t kRightUnused = 0x40;
  static constexpr std::uint32_t kRightNvrConfig = 0x80;
  static constexpr std::uint32_t kRightSound = 0x100;
  static constexpr int kUserRecordSize = JW_NET_LOGIN_REPLY_SIZE;  // 151
  static constexpr int kPresetTableSize = 780;

  // Reads the device information with `login` (which the caller logged in
  // and keeps); `host` gives the record folder, the permission message and
  // the alarm handling, and may be null.
  CDeviceIpcam(JW_NET_LOGIN login, std::string address, std::uint16_t port,
               palomer::devices::SessionHost* host = nullptr);
  ~CDeviceIpcam() override;
  CDeviceIpcam(const CDeviceIpcam&) = delete;
  CDeviceIpcam& operator=(const CDeviceIpcam&) = delete;

  // The stream protocol the caller logged in with (JW_NET_PROTO_*), before
  // any channel opens: RTSP and its HTTP tunnel reach a standard camera,
  // whose sound packets are bare G.711; the device's own protocol (the
  // default) sends sound frames with a 4-byte head.
  void SetStreamProtocol(int protocol);
  // The login's user name and password, kept whole.
  void SetCredentials(const std::string& user, const std::string& password);
  std::string GetUserName() const { return user_; }
  // The 151-byte user record of the login reply; the rights follow from
  // its bytes 74 to 78. Null clears the rights.
  void SetLoginRights(const unsigned char* user_record);
  // The rights mask ANDed with `bits` (non-zero: granted).
  std::uint32_t HasRight(std::uint32_t bits) const { return rights_ & bits; }
  std::uint32_t GetRights() const { return rights_; }
  // The session ends the login when it is deleted (after its streams).
  void SetLogoutOnDelete(bool logout) { logout_on_delete_ = logout; }
  // The session serves a map video window from now on (see above).
  void SetMapUse();

  // ---- the device session -----------------------------------------------
  palomer::DeviceKind Kind() const override { return palomer::DeviceKind::kCamera; }
  // The address text and the port the camera was reached at.
  palomer::SessionIdentity Identity() const override;
  void SetName(const std::string& name) override { name_ = name; }
  // The kind code: the stream-type code of the camera's recordings.
  std::uint32_t StreamTypeCode() const override { return kind_code_; }
  // PTZ, local recording and listening by the login's rights; remote
  // playback and device sound for every login.
  bool Permits(palomer::SessionRight right) const override;
  // An NVR keeps recordings, a single camera none.
  bool KeepsRecordings() const override { return kind_code_ != kKindCamera; }
  // A camera's alarms come with its channel streams.
  void EndAlarms() override {}
  CDeviceIpcam* AsCamera() override { return this; }

  // ---- live view -------------------------------------------------------
  // Shows `channel` in `window` (a registered video sink handle). Stream
  // choice 0 main stream. The user name and password are not used (the
  // login holds them). 0 on success, -1 when the stream did not start (or
  // the channel is out of range). A second open of a shown channel closes
  // the old decoder first.
  int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                  const std::string& password) override;
  // Nothing when the channel is not shown; false for a channel out of range.
  bool CloseChannel(int channel) override;
  // A camera has no preview gate and keeps its own picture settings: these
  // change nothing.
  void SetPreviewRights(std::uint32_t, std::uint8_t, const std::uint8_t*) override {}
  int SetBrightness(int, int) override { return 0; }
  int SetContrast(int, int) override { return 0; }

  // ---- recording -------------------------------------------------------
  // Needs right 0x20 (else the permission message and false). Null path:
  // the default record file.
  bool StartRecord(int channel, const char* path);
  bool StartRecord(int channel) override { return StartRecord(channel, nullptr); }
  int RecordStartError(int channel) const override;
  // Needs right 0x20 as StartRecord; see DeviceSession.
  bool StartRecordWaiting(int channel) override;
  bool StopRecord(int channel) override;
  bool IsRecording(int channel) const override;
  bool IsScheduleRecording(int channel) const override;
  // For the schedule timer; the stream choice is not used.
  bool StartScheduleRecord(int channel, int stream_choice) override;
  void StopScheduleRecord(int channel) override;
  // The clock names every channel's record files (SetRecordClock); the
  // channel streams start a new file only when the schedule asks.
  void SetScheduleClock(std::function<std::time_t()> clock) override { SetRecordClock(clock); }
  bool RotateScheduleFile(int channel) override;
  // Every channel's recording ends (IpcChannelStream::EndRecording).
  void EndRecordings() override;
  // The file the channel's stream records into (a map session's only
  // while the channel records by command).
  std::string RecordFilePath(int channel) const override;
  // Recording that waits for room on its drive (see CDevice).
  bool PauseRecording(int channel) override;
  bool ResumeRecording(int channel) override;
  bool IsRecordingPaused(int channel) const override;
  std::string RecordRoot(int channel) const override;

  // ---- snapshots -------------------------------------------------------
  // Needs right 0x20 (else the permission message and false); see
  // CDevice::CaptureImage.
  bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                    int row_order) override;
  static bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height);
  static bool CreateFolderPath(const std::string& path);

  // ---- sound and PTZ -----------------------------------------------------
  int OpenChannelSound(int channel, bool on) override;
  void MuteAllExcept(int channel);
  // The channel's decoder alone is heard.
  void StartSound(int channel) override;
  // Needs right 0x10 (else the permission message and 0). Command 290 or
  // 0x1000001C edits the preset table by `preset_action` (1 set, 2 clear,
  // 3 all); any other command is sent with the record {16, channel, 40, 40}.
  // 0 done, -1 the camera refused.
  int PtzControl(int channel, int command, int preset, int preset_action);
  void Ptz(int channel, int command, int value, int preset_action) override {
    PtzControl(channel, command, value, preset_action);
  }

  // ---- what the session holds ------------------------------------------
  JW_NET_LOGIN GetLoginHandle() const override { return login_; }
  std::string GetIpAddress() const { return address_; }
  int GetChannelCount() const override { return channel_count_; }
  std::uint32_t GetKindCode() const { return kind_code_; }
  palomer::devices::SessionHost* Host() const { return host_; }
  IpcChannelStream& Stream(int channel);
  // The clock that names every channel's record files.
  void SetRecordClock(const std::function<std::time_t()>& clock);
  // The drive every channel's recording files are written through
  // (IpcChannelStream::SetDriveIo). Set it before recording starts.
  void SetDriveIo(palomer::recording_files::DriveIo* io);

  // ---- per-channel state ----------------------------------------------
  bool IsLive(int channel) const override;
  void* GetDecoder(int channel) const;
  // A login handle is held.
  bool IsLoggedIn() const override { return login_ != nullptr; }
  bool HasLostStream() const override;

  // The kind code for device information bytes (kind rule of the session).
  static std::uint32_t KindOf(const unsigned char* device_info, int channel_count);
  // The rights mask of a 151-byte user record.
  static std::uint32_t RightsOf(const unsigned char* user_record);

 private:
  // The channel's live picture and its stream.
  struct Slot : palomer::devices::ChannelSlot {
    IpcChannelStream stream;
  };

  bool ValidChannel(int channel) const { return channel >= 0 && channel < channel_count_; }
  bool Permitted(std::uint32_t bits);
  // The stream a manual recording of `channel` starts on, its address text
  // set; null for a channel out of range or without right 0x20 (the
  // permission message shown).
  IpcChannelStream* ManualRecordStream(int channel);
  void ReleaseLive(int channel, Slot& s);

  JW_NET_LOGIN login_;
  bool logout_on_delete_ = false;
  bool map_use_ = false;
  std::string name_;
  const std::string address_;
  const std::uint16_t port_;
  palomer::devices::SessionHost* host_;
  std::string user_;
  std::string password_;
  std::array<unsigned char, JW_NET_DEVICE_INFO_SIZE> device_info_{};
  int channel_count_ = 0;
  std::uint32_t kind_code_ = kKindUnreadable;
  std::array<unsigned char, kUserRecordSize> user_record_{};
  std::uint32_t rights_ = 0;
  std::array<std::unique_ptr<Slot>, kMaxChannels> slots_;
};
