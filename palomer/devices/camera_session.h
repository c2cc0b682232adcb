// CDeviceIpcam: the session of one logged-in IP camera or NVR of the camera
// network library. It reads the device information once (kind: camera or
// NVR, channel count), keeps the rights the camera granted at login, and
// holds 16 channel streams (IpcChannelStream) that receive, reconnect and
// record the live streams. Live view, recording, snapshots, sound and PTZ go
// through it; the remote configuration reads its kind code and login handle.
//
// Operations run on the user-interface thread (a refused right shows the
// permission message through the session host). Deleting the session ends
// every channel, recording (files finished properly) and reconnect worker;
// it does not log out: whoever logged in calls JW_NET_Logout after deleting.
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

#include "core/device_tree/device_records.h"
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

  // ---- live view -------------------------------------------------------
  // Shows `channel` in `window` (a registered video sink handle). Stream
  // choice 0 main stream. The user name and password are not used (the
  // login holds them). 0 on success, -1 when the stream did not start (or
  // the channel is out of range). A second open of a shown channel closes
  // the old decoder first.
  int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                  const std::string& password);
  // Nothing when the channel is not shown.
  void CloseChannel(int channel);

  // ---- recording -------------------------------------------------------
  // Needs right 0x20 (else the permission message and false). Null path:
  // the default record file.
  bool StartRecord(int channel, const char* path = nullptr);
  bool StopRecord(int channel);
  bool IsRecording(int channel) const;
  bool IsScheduleRecording(int channel) const;
  // For the schedule timer; the stream choice is not used.
  bool StartScheduleRecord(int channel, int stream_choice = 0);
  void StopScheduleRecord(int channel);
  // Recording that waits for room on its drive (see CDevice).
  bool PauseRecording(int channel);
  bool ResumeRecording(int channel);
  bool IsRecordingPaused(int channel) const;
  std::string RecordRoot(int channel) const;

  // ---- snapshots -------------------------------------------------------
  // Needs right 0x20 (else the permission message and false); see
  // CDevice::CaptureImage.
  bool CaptureImage(int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                    unsigned* height, int row_order);
  bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                    int row_order);
  static bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height);
  static bool CreateFolderPath(const std::string& path);

  // ---- sound and PTZ -----------------------------------------------------
  int OpenChannelSound(int channel, bool on);
  void MuteAllExcept(int channel);
  // Needs right 0x10 (else the permission message and 0). Command 290 or
  // 0x1000001C edits the preset table by `preset_action` (1 set, 2 clear,
  // 3 all); any other command is sent with the record {16, channel, 40, 40}.
  // 0 done, -1 the camera refused.
  int PtzControl(int channel, int command, int preset, int preset_action);

  // ---- what the session holds ------------------------------------------
  JW_NET_LOGIN GetLoginHandle() const { return login_; }
  std::string GetIpAddress() const { return address_; }
  std::uint16_t GetPort() const { return port_; }
  int GetChannelCount() const { return channel_count_; }
  std::uint32_t GetKindCode() const { return kind_code_; }
  bool IsNvr() const { return kind_code_ == kKindNvr; }
  // The 372 bytes of the device information (zero when unreadable).
  const unsigned char* DeviceInfo() const { return device_info_.data(); }
  palomer::devices::SessionHost* Host() const { return host_; }
  IpcChannelStream& Stream(int channel);
  // The clock that names every channel's record files.
  void SetRecordClock(const std::function<std::time_t()>& clock);

  // ---- per-channel state ----------------------------------------------
  bool IsLive(int channel) const;
  void* GetDecoder(int channel) const;
  // What the device tree shows: a login handle, and the channel's live view.
  bool IsLoggedIn() const override { return login_ != nullptr; }
  bool IsChannelLive(int channel) const override { return IsLive(channel); }
  bool HasLostStream() const override;

  struct PlaybackDate {
    int year = 0;
    int month = 0;
    int day = 0;
  };
  PlaybackDate playback_date;

  // The kind code for device information bytes (kind rule of the session).
  static std::uint32_t KindOf(const unsigned char* device_info, int channel_count);
  // The rights mask of a 151-byte user record.
  static std::uint32_t RightsOf(const unsigned char* user_record);

 private:
  struct Slot {
    std::mutex lock;
    std::atomic<bool> live{false};
    std::atomic<bool> main_stream{true};
    void* decoder = nullptr;  // under lock
    IpcChannelStream stream;
  };

  bool ValidChannel(int channel) const { return channel >= 0 && channel < channel_count_; }
  bool Permitted(std::uint32_t bits);
  void ReleaseLive(int channel, Slot& s);

  JW_NET_LOGIN login_;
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
