// The device object behind every device handle: the channel table of its
// base, talk, alarm reports, recordings, playback sessions and maintenance
// (each in its own class), and the administrator check (command 25).
//
// Administrator check request body: user name and password, each
// zero-padded to 32 bytes (declared length 84). The reply's first 16 bytes
// are four little-endian ints: reply size, login result, mask word and
// capability word; login results 9, 10 and 11 accept, and result 10 grants
// every right (mask 511, capability 31).
#pragma once

#include <atomic>

#include "vorevi/alarm_subscription.h"
#include "vorevi/channel_device.h"
#include "vorevi/device_maintenance.h"
#include "vorevi/disk_format.h"
#include "vorevi/file_download.h"
#include "vorevi/firmware_upgrade.h"
#include "vorevi/playback_slots.h"
#include "vorevi/recording_search.h"
#include "vorevi/talk_session.h"

namespace vorevi {

class DvrDevice final : public ChannelDevice {
 public:
  static constexpr std::size_t kMaxAddressText = 16;
  static constexpr std::size_t kMaxCredential = 32;

  ~DvrDevice() override;

  // Refuses address texts longer than 16 characters.
  int Connect(const std::string& address, std::uint16_t port) override;
  int Disconnect() override { return QZ_DVR_NET_E_DISCONNECT; }
  // Command 25 on a fresh connection, each read waiting the open's reply
  // wait; QZ_DVR_NET_E_NO_REPLY when the device sent nothing in it.
  int CheckAdminPwd(const char* user, const char* password,
                    QZ_DVR_NET_LOGIN_INFO_S* login) override;

  int OpenTalk(QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user) override;
  int SendTalkQst() override;
  int SendAudioData(const char* bytes, int length) override;
  int CloseTalk(bool tell_device) override;

  int AlarmReport(QZ_DVR_NET_ALARM_CALLBACK callback, void* user) override;
  int CloseAlarmReport() override;

  int SearchAVFileList(int channel, const struct tm& start, const struct tm& end, int file_type,
                       QZ_DVR_NET_FILE_LIST_S* list) override;
  int GetVideoFileCalendar(QZ_DVR_NET_DATE_S date, unsigned* day_mask) override;
  int SetFileDataCallBackVMS(void* user, QZ_DVR_NET_FILEDATA_CALLBACK callback) override;
  int VodDownloadClipVMS(const char* name, int type, int word_a, int word_b,
                         int word_c) override;
  int StopDownLoadVideoFile() override;
  int GetDownloadEnd(int* how, int* wait_seconds) const override;

  QZ_DVR_NET_PLAYBACK_HANDLE PlayBackByTime(int channel, const QZ_DVR_NET_TIME_S& start,
                                            const QZ_DVR_NET_TIME_S& end, int word) override;
  int StopPlayBack(QZ_DVR_NET_PLAYBACK_HANDLE playback) override;

  int PZTAction(const int* record, int channel) override;
  int SetAllConfigParaEx(const QZ_DVR_NET_CONFIG_BLOCK_S& block) override;
  int GetAllConfigParaEx(QZ_DVR_NET_CONFIG_BLOCK_S* block) override;
  int ShutDownMachine(int mode) override;
  int FormatHdd(const int* params) override;
  int UpdateFiletoDvr(const char* path) override;
  int SetProgressCallBack(int task, QZ_DVR_NET_PROGRESS_CALLBACK callback, void* user) override;

  void StopAll() override;

 private:
  // Set by StopAll: nothing new starts on a device that closes.
  bool closing() const { return closing_.load(std::memory_order_acquire); }

  std::atomic<bool> closing_{false};
  TalkSession talk_{*this};
  AlarmSubscription alarm_{*this};
  RecordingSearch recordings_{*this};
  FileDownload download_{*this};
  PlaybackSlots playbacks_{*this};
  DeviceMaintenance maintenance_{*this};
  DiskFormat format_{*this};
  FirmwareUpgrade upgrade_{*this};
};

// Whether a login result accepts the login.
inline bool LoginAccepted(int result) { return result >= 9 && result <= 11; }

}  // namespace vorevi
