/*
 * Ties the parts of a device together: most calls are handed to the member that does the work,
 * while address keeping and the administrator check are done here. StopAll raises a closing flag
 * that the calls starting talk, alarm reports, downloads, formats and upgrades test first. Connect
 * must come before CheckAdminPwd, which reads the kept address and port for a connection of its
 * own.
 */
#include "vorevi/dvr_device.h"

#include <algorithm>
#include <cstring>

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"
#include "vorevi/net_settings.h"
#include "vorevi/request_packet.h"
#include "vorevi/secure_clear.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandAdminCheck = 25;
constexpr std::size_t kAdminHeadSize = 16;
constexpr int kLoginAllRights = 10;

}  // namespace

// Stops the work here, while the members are still alive; they hold references to this object and
// are destroyed right after this body.
DvrDevice::~DvrDevice() { StopAll(); }

void DvrDevice::StopAll() {
  // The flag goes up before the parts are stopped, so that a call testing it from now on is
  // refused instead of restarting a part already stopped below.
  closing_.store(true, std::memory_order_release);
  playbacks_.StopAll();
  download_.Stop();
  alarm_.Stop();
  talk_.Stop();
  format_.Stop();
  upgrade_.Stop();
  ChannelDevice::StopAll();
}

int DvrDevice::OpenTalk(QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user) {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return talk_.Open(callback, user);
}
int DvrDevice::SendTalkQst() {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return talk_.OpenSending();
}
int DvrDevice::SendAudioData(const char* bytes, int length) { return talk_.Send(bytes, length); }
int DvrDevice::CloseTalk(bool tell_device) { return talk_.Close(tell_device); }

int DvrDevice::AlarmReport(QZ_DVR_NET_ALARM_CALLBACK callback, void* user) {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return alarm_.Subscribe(callback, user);
}
// Cancelling does not test closing(), so it stays possible while the device shuts down.
int DvrDevice::CloseAlarmReport() { return alarm_.Cancel(); }

int DvrDevice::SearchAVFileList(int channel, const struct tm& start, const struct tm& end,
                                int file_type, QZ_DVR_NET_FILE_LIST_S* list) {
  return recordings_.Search(channel, start, end, file_type, list);
}
int DvrDevice::GetVideoFileCalendar(QZ_DVR_NET_DATE_S date, unsigned* day_mask) {
  return recordings_.Calendar(date, day_mask);
}
int DvrDevice::SetFileDataCallBackVMS(void* user, QZ_DVR_NET_FILEDATA_CALLBACK callback) {
  download_.SetCallback(callback, user);
  return QZ_DVR_NET_OK;
}
int DvrDevice::VodDownloadClipVMS(const char* name, int type, int word_a, int word_b,
                                  int word_c) {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return download_.Start(name, type, word_a, word_b, word_c);
}
int DvrDevice::StopDownLoadVideoFile() { return download_.Stop(); }

int DvrDevice::GetDownloadEnd(int* how, int* wait_seconds) const {
  download_.EndCause(how, wait_seconds);
  return QZ_DVR_NET_OK;
}

QZ_DVR_NET_PLAYBACK_HANDLE DvrDevice::PlayBackByTime(int channel, const QZ_DVR_NET_TIME_S& start,
                                                     const QZ_DVR_NET_TIME_S& end, int word) {
  return playbacks_.Open(channel, start, end, word);
}
int DvrDevice::StopPlayBack(QZ_DVR_NET_PLAYBACK_HANDLE playback) {
  return playbacks_.Stop(playback);
}

int DvrDevice::PZTAction(const int* record, int channel) {
  return maintenance_.PtzAction(record, channel);
}
int DvrDevice::SetAllConfigParaEx(const QZ_DVR_NET_CONFIG_BLOCK_S& block) {
  return maintenance_.WriteConfig(block);
}
int DvrDevice::GetAllConfigParaEx(QZ_DVR_NET_CONFIG_BLOCK_S* block) {
  return maintenance_.ReadConfig(block);
}
int DvrDevice::ShutDownMachine(int mode) { return maintenance_.Shutdown(mode); }
int DvrDevice::FormatHdd(const int* params) {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return format_.Start(params);
}
int DvrDevice::UpdateFiletoDvr(const char* path) {
  if (closing()) return QZ_DVR_NET_E_ARGUMENT;
  return upgrade_.Start(path);
}
// Each task has its own sink, so the upgrade and the format can report to different callbacks.
// Other task numbers are refused and change nothing.
int DvrDevice::SetProgressCallBack(int task, QZ_DVR_NET_PROGRESS_CALLBACK callback, void* user) {
  switch (task) {
    case QZ_DVR_NET_TASK_UPGRADE: upgrade_.sink().Set(callback, user); return QZ_DVR_NET_OK;
    case QZ_DVR_NET_TASK_FORMAT: format_.sink().Set(callback, user); return QZ_DVR_NET_OK;
    default: return QZ_DVR_NET_E_ARGUMENT;
  }
}

// Keeps the target for later exchanges. A repeated call reuses the existing `main_` object, and an
// address text that is too long leaves the kept address as it was.
int DvrDevice::Connect(const std::string& address, std::uint16_t port) {
  if (!main_) main_ = std::make_unique<DevConnection>();
  if (address.size() > kMaxAddressText) return QZ_DVR_NET_E_ARGUMENT;
  KeepAddress(address, port);
  SetDedicatedAddress(address, port);
  return QZ_DVR_NET_OK;
}

// The return value carries two kinds of result: an error status when the exchange fails, otherwise
// the device's own login result, accepted or not, which LoginAccepted can judge. `login` is
// written only in the second case and may be null; `user` and `password` must not be null.
int DvrDevice::CheckAdminPwd(const char* user, const char* password,
                             QZ_DVR_NET_LOGIN_INFO_S* login) {
  const std::size_t user_len = std::strlen(user);
  const std::size_t password_len = std::strlen(password);
  // A text of exactly 32 characters is allowed and fills its field without a terminating zero; 33
  // are refused, as they would run into the next field or past the body.
  if (user_len > kMaxCredential || password_len > kMaxCredential) return QZ_DVR_NET_E_ARGUMENT;

  std::uint8_t body[2 * kMaxCredential] = {};
  std::memcpy(body, user, user_len);
  std::memcpy(body + kMaxCredential, password, password_len);
  RequestPacket packet(kCommandAdminCheck, 84 - kRequestHeaderSize, body);
  // Wipes the plain credentials from the stack once the packet is built, ahead of the returns
  // below.
  SecureClear(body, sizeof body);

  DevConnection conn;
  conn.SetAddress(this->address(), this->port());
  std::size_t length = 0;
  // The 16-byte head makes the reader wait for all four words read below, even if the announced
  // size is smaller: with a size of 8, the reply still completes only at 16 bytes.
  const int rc =
      ExchangeOpenRequest(conn, packet, &length, NetSettings::Instance().OpenReplyWaitMs(), kAdminHeadSize);
  conn.Close();
  if (rc != QZ_DVR_NET_OK) return rc;

  const std::uint8_t* reply = packet.data();
  QZ_DVR_NET_LOGIN_INFO_S info{};
  info.reply_size = static_cast<int>(GetLe32(reply + 0));
  info.login_result = static_cast<int>(GetLe32(reply + 4));
  info.mask = static_cast<int>(GetLe32(reply + 8));
  info.capability = static_cast<int>(GetLe32(reply + 12));
  // Result 10 replaces whatever mask and capability the device sent: 511 sets the nine lowest
  // bits, 31 the five lowest. Results 9 and 11 keep the device's words.
  if (info.login_result == kLoginAllRights) {
    info.mask = 511;
    info.capability = 31;
  }
  if (login != nullptr) *login = info;
  return info.login_result;
}

}  // namespace vorevi
