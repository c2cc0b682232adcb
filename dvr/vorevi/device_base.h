// The device class family. A device handle names a DvrDevice; device open
// also makes a short-lived ProbeDevice to ask the device's type. Devices are
// always used through DeviceBase's operations; an operation a class does not
// support answers QZ_DVR_NET_E_NOT_SUPPORTED without doing anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "XJ_VorEvi.h"
#include "modules/vscp/mctp/client/mctp_client.h"
#include "vorevi/dev_connection.h"

namespace vorevi {

// The two codes that name a device's model and stream format.
struct DeviceCodes {
  std::uint32_t model = 0;
  std::uint32_t stream_type = 0;
};

class DeviceBase {
 public:
  DeviceBase() = default;
  virtual ~DeviceBase() = default;
  DeviceBase(const DeviceBase&) = delete;
  DeviceBase& operator=(const DeviceBase&) = delete;

  // Keeps the device's address and port and makes the main connection.
  virtual int Connect(const std::string& address, std::uint16_t port);
  virtual int Disconnect() { return QZ_DVR_NET_E_NOT_SUPPORTED; }

  // Live streams.
  virtual int StartRealAV(int /*channel*/, std::uint32_t /*word_a*/, std::uint32_t /*word_b*/,
                          const char* /*user*/, const char* /*password*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int StopRealAV(int /*channel*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int SetRealDataCallBack(int /*channel*/, void* /*user*/,
                                  QZ_DVR_NET_REALDATA_CALLBACK /*callback*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int OpenStreamSound(int /*channel*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int CloseStreamSound(int /*channel*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int SetStreamVolume(int /*channel*/, int /*volume*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int RequestIFrame(const int* /*record*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }

  // Talk.
  virtual int OpenTalk(QZ_DVR_NET_TALKDATA_CALLBACK /*callback*/, void* /*user*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int SendTalkQst() { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int SendAudioData(const char* /*bytes*/, int /*length*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int CloseTalk(bool /*tell_device*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }

  // Alarm reports.
  virtual int AlarmReport(QZ_DVR_NET_ALARM_CALLBACK /*callback*/, void* /*user*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int CloseAlarmReport() { return QZ_DVR_NET_E_NOT_SUPPORTED; }

  // Recordings.
  virtual int SearchAVFileList(int /*channel*/, const struct tm& /*start*/,
                               const struct tm& /*end*/, int /*file_type*/,
                               QZ_DVR_NET_FILE_LIST_S* /*list*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int GetVideoFileCalendar(QZ_DVR_NET_DATE_S /*date*/, unsigned* /*day_mask*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int SetFileDataCallBackVMS(void* /*user*/, QZ_DVR_NET_FILEDATA_CALLBACK /*callback*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int VodDownloadClipVMS(const char* /*name*/, int /*type*/, int /*word_a*/,
                                 int /*word_b*/, int /*word_c*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int StopDownLoadVideoFile() { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int GetDownloadEnd(int* /*how*/, int* /*wait_seconds*/) const { return QZ_DVR_NET_E_NOT_SUPPORTED; }

  // Playback by time: a session handle, or nullptr.
  virtual QZ_DVR_NET_PLAYBACK_HANDLE PlayBackByTime(int /*channel*/,
                                                    const QZ_DVR_NET_TIME_S& /*start*/,
                                                    const QZ_DVR_NET_TIME_S& /*end*/,
                                                    int /*word*/) {
    return nullptr;
  }
  virtual int StopPlayBack(QZ_DVR_NET_PLAYBACK_HANDLE /*playback*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }

  // Maintenance.
  virtual int PZTAction(const int* /*record*/, int /*channel*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int SetAllConfigParaEx(const QZ_DVR_NET_CONFIG_BLOCK_S& /*block*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int GetAllConfigParaEx(QZ_DVR_NET_CONFIG_BLOCK_S* /*block*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int ShutDownMachine(int /*mode*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int FormatHdd(const int* /*params*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int UpdateFiletoDvr(const char* /*path*/) { return QZ_DVR_NET_E_NOT_SUPPORTED; }
  virtual int SetProgressCallBack(int /*task*/, QZ_DVR_NET_PROGRESS_CALLBACK /*callback*/,
                                  void* /*user*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }

  virtual int GetLogCalendar(QZ_DVR_NET_DATE_S /*date*/, const char* /*text*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }
  virtual int CheckAdminPwd(const char* /*user*/, const char* /*password*/,
                            QZ_DVR_NET_LOGIN_INFO_S* /*login*/) {
    return QZ_DVR_NET_E_NOT_SUPPORTED;
  }

  // Stops every stream, thread and connection of the device that still
  // runs and waits for them; the device refuses new ones afterwards.
  virtual void StopAll() {}

  // Closes the main connection's socket, then releases the connection.
  int SetDisconnect();
  void CloseSocket();
  void ReleaseConnection();

  // Opens or closes the text remote-procedure client (no traffic).
  int OpenTextClient(const std::string& address, std::uint16_t rpc_port, const char* user,
                     const char* password);
  void CloseTextClient();
  mctp::MctpClient& text_client() { return text_client_; }

  void SetCodes(DeviceCodes codes);
  DeviceCodes GetCodes() const;

  // The handle the callbacks hand back to the caller.
  QZ_DVR_NET_HANDLE handle() const { return handle_; }
  void set_handle(QZ_DVR_NET_HANDLE handle) { handle_ = handle; }

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }

 protected:
  void KeepAddress(const std::string& address, std::uint16_t port);
  std::unique_ptr<DevConnection> main_;

 private:
  mctp::MctpClient text_client_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint32_t> model_{0};
  std::atomic<std::uint32_t> stream_type_{0};
  QZ_DVR_NET_HANDLE handle_ = nullptr;
};

}  // namespace vorevi
