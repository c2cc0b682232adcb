/*
 * Opens DVR and camera connections through their libraries and wraps each in a session object that
 * the caller then owns. OpenSession and OpenNewDevice first resolve the address, then go through
 * OpenDvrSession or LoginCameraAt; the session keeps the typed address while the library connects
 * to the resolved one. Failures travel back as a ConnectOutcome, which ConnectFailedNotice turns
 * into a line for the host. Sessions end through DiscardSession, directly or on a thread started
 * by EndSession.
 */
#include "devices/device_connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/camera_records.h"
#include "devices/camera_session.h"
#include "devices/connect_address.h"
#include "devices/device_paths.h"
#include "devices/dvr_session.h"
#include "devices/session_host.h"
#include "ini/ini_profile.h"

namespace palomer::devices {
namespace {

using Clock = std::chrono::steady_clock;

// A device that did not answer gets how long the connection waited for it
// (whole seconds, at least 1).
ConnectOutcome Timed(ConnectOutcome outcome, Clock::time_point start) {
  if (outcome.failure != ConnectFailure::kNoAnswer) return outcome;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Rounds to the nearest second with a floor of 1: 0.3 s gives 1 and 2.6 s gives 3.
  outcome.waited_seconds = std::max(1, static_cast<int>(std::lround(seconds)));
  return outcome;
}

}  // namespace

// Starts from the defaults and overwrites a value when the profile holds a usable one. An empty
// RefusedPassword counts as missing, so the profile cannot clear the built-in value.
ConnectionSettings LoadConnectionSettings(const std::string& profile_path) {
  ConnectionSettings s;
  s.scrambler = LoadScramblerSettings(profile_path);
  char buf[64];
  if (platform::ini::GetPrivateProfileString("Connection", "RefusedPassword", "", buf, sizeof(buf), profile_path) > 0)
    s.refused_password = buf;
  if (platform::ini::GetPrivateProfileString("Connection", "CameraLoginTimeoutMs", "", buf, sizeof(buf),
                                             profile_path) > 0) {
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    // The whole text must be a number from 1 to 600000: "1500" is taken, while "1500ms", "0" and
    // "600001" leave the default in place.
    if (end && *end == '\0' && v > 0 && v <= 600000) s.camera_login_timeout_ms = static_cast<int>(v);
  }
  return s;
}

std::string DeviceNotice(const std::tm& t, const std::string& device_text, const std::string& display_text,
                         const std::string& what_text) {
  char stamp[32];
  // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 2 prints as
  // 2024-03. The stamp ends with its own space, which is why none is added before the device text.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return stamp + device_text + display_text + " " + what_text;
}

// scrambler_ reads settings_, not the moved-from argument. This relies on settings_ being declared
// before scrambler_ in the class.
DeviceConnector::DeviceConnector(SessionHost* host, ConnectionSettings settings)
    : host_(host), settings_(std::move(settings)), scrambler_(settings_.scrambler.offset) {}

std::string DeviceConnector::ScramblePassword(const std::string& password) const {
  // The scrambled text ends with its terminating zero; the device gets the text.
  return std::string(scrambler_.Encode(password.c_str(), settings_.scrambler.key.c_str()).c_str());
}

// Compares the password both as given and after decoding, so a scrambled form that decodes to the
// refused value is caught as well. An empty refused value switches the check off.
bool DeviceConnector::IsRefusedPassword(const char* password) const {
  const std::string& refused = settings_.refused_password;
  if (refused.empty()) return false;
  if (refused == password) return true;
  const std::string plain(scrambler_.Decode(password, settings_.scrambler.key.c_str()).c_str());
  return plain == refused;
}

CDevice* DeviceConnector::OpenDvrDevice(const char* address, int media_port, const char* user,
                                        const char* password, int command_port, ConnectFailure* failure) {
  return OpenDvrDeviceAt(address, address, media_port, user, password, command_port, failure);
}

CDevice* DeviceConnector::OpenDvrDeviceAt(const char* address, const char* reach, int media_port, const char* user,
                                          const char* password, int command_port, ConnectFailure* failure) {
  // Set before the checks, so an early return for a missing argument still reports a reason.
  if (failure) *failure = ConnectFailure::kOther;
  if (!address || !reach || !user || !password) return nullptr;
  // Reported as a wrong login although nothing was sent to the device.
  if (IsRefusedPassword(password)) {
    if (failure) *failure = ConnectFailure::kWrongLogin;
    return nullptr;
  }
  // Recorded before the attempt, so it also changes when the open fails; last_device_type_ changes
  // on success alone.
  last_command_port_ = command_port;
  int model = 0;
  int stream_type = 0;
  int level = 0;
  QZ_DVR_NET_LOGIN_INFO_S login{};
  QZ_DVR_NET_HANDLE device = QZ_DVR_NET_Open_Device_Ex(reach, media_port, command_port, user, password, &model,
                                                       &stream_type, &level, &login, 0);
  if (!device) {
    // errno is saved at once, before another call can overwrite it. On a failed open, `level` is
    // read as the library's error word.
    const int error = errno;
    if (failure) *failure = WithDescriptorShortage(DvrOpenFailure(level), error);
    return nullptr;
  }
  if (failure) *failure = ConnectFailure::kNone;
  const std::uint32_t words[4] = {static_cast<std::uint32_t>(login.reply_size),
                                  static_cast<std::uint32_t>(login.login_result),
                                  static_cast<std::uint32_t>(login.mask),
                                  static_cast<std::uint32_t>(login.capability)};
  auto* session = new CDevice(device, address, media_port, static_cast<std::uint32_t>(model),
                              static_cast<std::uint32_t>(stream_type), level, words, host_);
  // The password is kept in the form that opened the device, which after a retry is the scrambled
  // one; OpenDvrSession marks which form it was.
  session->SetCredentials(user, password);
  session->SetCommandPort(command_port);
  if (alarm_callback_) session->SubscribeAlarms(alarm_callback_);
  last_device_type_ = static_cast<std::uint32_t>(stream_type);
  return session;
}

// Opens the session like any other and adapts it afterwards. A DVR has already subscribed to
// alarms in OpenDvrDeviceAt when a callback is set, so that subscription is taken back here.
std::unique_ptr<DeviceSession> DeviceConnector::OpenMapSession(const SessionTarget& target,
                                                               ConnectOutcome* failure) {
  std::unique_ptr<DeviceSession> session(OpenSession(target, failure));
  if (CDevice* dvr = session ? session->AsDvr() : nullptr) {
    // The map's sessions report no alarms.
    if (alarm_callback_) dvr->UnsubscribeAlarms();
    dvr->SetMapUse();
  } else if (CDeviceIpcam* camera = session ? session->AsCamera() : nullptr) {
    camera->SetMapUse();
  }
  return session;
}

// Without a host there are no language texts, so the line is empty.
std::string DeviceConnector::ConnectFailedNotice(const SessionTarget& target, const ConnectOutcome& failure) const {
  if (!host_) return std::string();
  const std::string reason = ConnectFailureText(failure, [this](const char* key) { return host_->GetLangText(key); });
  return DeviceNotice(LocalTimeNow(), host_->GetLangText("IDS_DEVICE"), target.display, reason);
}

int DeviceConnector::JwNotifyCallBack(void*, int, void*, const JW_NET_MEDIA_INFO_S*) { return 0; }

CDeviceIpcam* DeviceConnector::LoginCamera(const char* address, int port, const char* user, const char* password,
                                           ConnectOutcome* failure) {
  return LoginCameraAt(address, address, port, user, password, failure);
}

CDeviceIpcam* DeviceConnector::LoginCameraAt(const char* address, const char* reach, int port, const char* user,
                                             const char* password, ConnectOutcome* failure) {
  if (failure) *failure = {ConnectFailure::kOther};
  // The port is checked before it is narrowed to 16 bits; 65537 would otherwise become port 1.
  if (!address || !reach || port <= 0 || port > 0xFFFF) return nullptr;
  JW_NET_Init();
  // Filled by the login and handed to SetLoginRights once the session exists.
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  JW_NET_LOGIN login = nullptr;
  const int status = JW_NET_Login(&login, user, password, reach, static_cast<uint16_t>(port), JW_NET_MODE_DIRECT,
                                  JW_NET_PROTO_HTTP_LIVE, 0, 0, settings_.camera_login_timeout_ms,
                                  &DeviceConnector::JwNotifyCallBack, reply, this);
  if (status != 0 || !login) {
    const int error = errno;
    // A status of 0 with no login handle is mapped as JW_NET_ERR_FAILED, because
    // CameraLoginFailure(0) would report kNone for a failed login.
    if (failure) *failure = {WithDescriptorShortage(CameraLoginFailure(status != 0 ? status : JW_NET_ERR_FAILED), error)};
    return nullptr;
  }
  unsigned char info[JW_NET_DEVICE_INFO_SIZE] = {};
  unsigned int size = sizeof info;
  // A failed query becomes -1, which the range check below treats like an unreadable channel
  // count. Zero channels is accepted.
  const int32_t channels = JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, info, &size) == 0
                               ? CameraChannelCountOf(info, size)
                               : -1;
  if (channels < 0 || channels > CDeviceIpcam::kMaxChannels) {
    // No session owns the login yet, so it has to be ended here before returning.
    JW_NET_Logout(login);
    if (failure) {
      *failure = {ConnectFailure::kNotSupported};
      // The middle value is waited_seconds, which does not apply to this reason; the count goes
      // into `channels` for the text.
      if (channels > CDeviceIpcam::kMaxChannels) *failure = {ConnectFailure::kTooManyChannels, 0, channels};
    }
    return nullptr;
  }
  if (failure) *failure = {ConnectFailure::kNone};
  auto* session = new CDeviceIpcam(login, address, static_cast<uint16_t>(port), host_);
  // From here the session is responsible for the logout; the caller has just the session to
  // delete.
  session->SetLogoutOnDelete(true);
  session->SetStreamProtocol(JW_NET_PROTO_HTTP_LIVE);
  session->SetCredentials(user ? user : "", password ? password : "");
  session->SetLoginRights(reply);
  return session;
}

// Makes up to two attempts at the same resolved address, first with the password as typed and then
// scrambled. Reasons such as kRefused or kNoAnswer skip the second attempt, which would meet the
// same obstacle.
CDevice* DeviceConnector::OpenDvrSession(const SessionTarget& target, const std::string& reach,
                                         ConnectFailure* failure) {
  ConnectFailure why = ConnectFailure::kOther;
  const char* address = target.address.c_str();
  const char* user = target.user.c_str();
  CDevice* session = OpenDvrDeviceAt(address, reach.c_str(), target.media_port, user, target.password.c_str(),
                                     target.command_port, &why);
  // The scrambled form is worth a try only where the device answered.
  const bool retry = why == ConnectFailure::kWrongLogin || why == ConnectFailure::kOther;
  if (session) {
    session->SetPasswordScrambled(false);
  } else if (retry) {
    const std::string scrambled = ScramblePassword(target.password);
    ConnectFailure second = ConnectFailure::kOther;
    // This attempt passes the refused-password check again, now with the scrambled text.
    session = OpenDvrDeviceAt(address, reach.c_str(), target.media_port, user, scrambled.c_str(), target.command_port,
                              &second);
    if (session) session->SetPasswordScrambled(true);
    // Keeps the higher-ranked reason: kOther followed by kWrongLogin reports kWrongLogin.
    why = session ? ConnectFailure::kNone : MoreTelling(why, second);
  }
  if (failure) *failure = why;
  return session;
}

// The clock starts before the lookup, so a kNoAnswer time covers the lookup and both DVR attempts.
// A kind that is neither DVR nor camera yields null with kOther.
DeviceSession* DeviceConnector::OpenSession(const SessionTarget& target, ConnectOutcome* failure) {
  const Clock::time_point start = Clock::now();
  ConnectOutcome why{ConnectFailure::kOther};
  DeviceSession* result = nullptr;
  // Off a connect worker the descriptor is -1, and the lookup then has no stop to watch.
  const ConnectAddress reach = AddressToConnect(target.address, ConnectWorkers::StopFdOfThisThread());
  if (reach.failure != ConnectFailure::kNone) {
    why.failure = reach.failure;
  } else if (target.kind == DeviceKind::kDvr) {
    result = OpenDvrSession(target, reach.text, &why.failure);
  } else if (target.kind == DeviceKind::kCamera) {
    result = LoginCameraAt(target.address.c_str(), reach.text.c_str(), target.command_port, target.user.c_str(),
                           target.password.c_str(), &why);
  }
  if (result) result->SetName(target.name);
  // Success resets the caller's outcome to kNone with zero figures, clearing whatever it held
  // before.
  if (failure) *failure = result ? ConnectOutcome{} : Timed(why, start);
  return result;
}

NewDeviceSession DeviceConnector::OpenNewDevice(const SessionTarget& target) {
  const Clock::time_point start = Clock::now();
  NewDeviceSession opened;
  // A name that cannot be looked up is tried neither as a DVR nor as a
  // camera.
  const ConnectAddress reach = AddressToConnect(target.address, ConnectWorkers::StopFdOfThisThread());
  if (reach.failure != ConnectFailure::kNone) {
    opened.failure = {reach.failure};
    return opened;
  }
  ConnectOutcome why{ConnectFailure::kOther};
  // Tested here and not left to OpenDvrDeviceAt, whose kWrongLogin for the refused value would
  // also rule out the camera attempt below. Skipping the DVR leaves `why` at kOther, so the camera
  // is still tried.
  if (target.password != settings_.refused_password) {
    if (CDevice* dvr = OpenDvrSession(target, reach.text, &why.failure)) {
      opened.session = dvr;
      opened.model_code = dvr->GetModelCode();
      opened.stream_type_code = dvr->GetStreamTypeCode();
    }
  }
  // A DVR that answered and refused the login is a DVR: its command port
  // speaks no camera protocol, and a camera login there only waits.
  ConnectOutcome camera{ConnectFailure::kOther};
  if (!opened.session && why.failure != ConnectFailure::kWrongLogin) {
    opened.session = LoginCameraAt(target.address.c_str(), reach.text.c_str(), target.command_port,
                                   target.user.c_str(), target.password.c_str(), &camera);
  }
  if (!opened.session) {
    // On equal reasons the DVR's is kept. If the DVR attempt gave kRefused and the camera
    // kTooManyChannels, the camera's outcome wins along with its channel count. Timed adds seconds
    // for kNoAnswer and leaves other reasons alone.
    opened.failure = Timed(MoreTelling(why, camera), start);
    return opened;
  }
  opened.session->SetName(target.name);
  // Kind and channel count come from the session itself, so both device types share this path. The
  // model and stream codes were set in the DVR branch and stay 0 for a camera.
  opened.kind = opened.session->Kind();
  opened.channel_count = opened.session->GetChannelCount();
  return opened;
}

void DeviceConnector::NoticeConnectFailure(const SessionTarget& target, const ConnectOutcome& failure) {
  if (!host_) return;
  host_->AddNotice(ConnectFailedNotice(target, failure));
}

// Takes over the session: the caller must drop its pointer. The rising key keeps Start's
// one-worker-per-key rule from holding back an ending while earlier ones still run.
void DeviceConnector::EndSession(DeviceSession* session) {
  if (!session) return;
  // Each ending has a key of its own; a thread that cannot start ends the
  // session here.
  if (!ending_.Start(next_ending_++, [session] { DiscardSession(session); })) DiscardSession(session);
}

void DiscardSession(DeviceSession* session) {
  if (!session) return;
  // Alarm reports end while the object is still whole, before the destructor begins to take it
  // apart.
  session->EndAlarms();
  // A camera's session ends its login after its streams.
  delete session;
}

}  // namespace palomer::devices
