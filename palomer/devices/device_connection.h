// Device connection: opens a DVR or NVR (retrying with the scrambled form
// of the password when the device refuses it as typed) or logs in to a
// camera, and wraps the result in its session, telling why when it cannot;
// writes the notice line when a connection fails; and ends a session, on
// the caller's thread or on a thread of its own. The
// opens and logins may run on any thread (the program runs them on its
// connect workers); the notice runs on the user-interface thread. The
// device list's entries reach the connector through a SessionTarget
// (core/device_tree/entry_sessions.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "XJ_VorEvi.h"
#include "base_services/password_decoder.h"
#include "devices/connect_failure.h"
#include "devices/connect_workers.h"
#include "devices/device_session.h"
#include "jw_net.h"

class CDevice;
class CDeviceIpcam;

namespace palomer::devices {

class SessionHost;

struct ConnectionSettings {
  ScramblerSettings scrambler;
  // A password the program never sends to a device, typed or in its
  // unscrambled form.
  std::string refused_password = "284263";
  // Time-out of a camera login, milliseconds.
  int camera_login_timeout_ms = 1000;
};

// The scrambler settings of section "Scrambler" and, from section
// "Connection", "RefusedPassword" and "CameraLoginTimeoutMs" of the private
// profile; missing values keep the defaults.
ConnectionSettings LoadConnectionSettings(const std::string& profile_path);

// "YYYY-MM-DD hh:mm:ss <device text><display text> <what text>": the notice
// line about a device (one that could not be connected, one whose preview
// is not permitted).
std::string DeviceNotice(const std::tm& local_time, const std::string& device_text, const std::string& display_text,
                         const std::string& what_text);

// What the connector needs to reach a device: its kind, the address text,
// the two ports (a camera has only the command port), the user name and
// password as typed, and the texts that name the device: its name and its
// display text "name(address)", which notices show.
struct SessionTarget {
  DeviceKind kind = DeviceKind::kDvr;
  std::string name;
  std::string display;
  std::string address;
  std::uint16_t command_port = 8000;
  std::uint16_t media_port = 9000;
  std::string user;
  std::string password;
};

// A device the operator has just added, connected before its kind is known.
struct NewDeviceSession {
  DeviceSession* session = nullptr;  // owned by the caller from now on; null: nothing answered
  DeviceKind kind = DeviceKind::kDvr;
  int channel_count = 0;
  // A DVR's model and stream-type codes (they decide its channels' stream
  // choice); 0 for a camera.
  std::uint32_t model_code = 0;
  std::uint32_t stream_type_code = 0;
  // Why nothing answered (the most telling reason of the attempts).
  ConnectOutcome failure;
};

class DeviceConnector {
 public:
  explicit DeviceConnector(SessionHost* host, ConnectionSettings settings = ConnectionSettings());

  // The alarm callback every new DVR session subscribes with (user value =
  // the session); none when null.
  void SetAlarmCallback(QZ_DVR_NET_ALARM_CALLBACK callback) { alarm_callback_ = callback; }

  // Opens a DVR or NVR and makes its session (credentials kept, alarms
  // subscribed). Null for a missing argument, the refused password, or a
  // failed open, with the reason in `failure` when given; nothing is shown.
  CDevice* OpenDvrDevice(const char* address, int media_port, const char* user, const char* password,
                         int command_port, ConnectFailure* failure = nullptr);
  // Logs in to a camera and makes its session (credentials and rights
  // kept; the session ends the login when it is deleted). Null when the
  // login or the device information fails or the camera reports a channel
  // count outside 0..16 (the login is then ended; above 16 the reason is
  // kTooManyChannels with the count), with the reason in `failure` when
  // given.
  CDeviceIpcam* LoginCamera(const char* address, int port, const char* user, const char* password,
                            ConnectOutcome* failure = nullptr);

  // The session of a device of known kind: a DVR by its login and retry
  // (OpenDvrSession), a camera by its login. The session reports the
  // target's name. Null with the reason in `failure` when it cannot be
  // connected (for a device that did not answer, with how long it was
  // waited for). A host name is looked up first (connect_address.h): on a
  // connect worker, its stop leaves the lookup. Touches nothing but the
  // connector's last port and type: safe on a worker thread.
  DeviceSession* OpenSession(const SessionTarget& target, ConnectOutcome* failure);
  // The session of a device whose kind is not known yet: first as a DVR
  // (OpenDvrSession; a password equal to the refused value is never tried
  // on a DVR, as typed or scrambled), then as a camera. The first that
  // answers decides the kind; a DVR that refuses the user name or password
  // is not tried as a camera. A host name is looked up once, first, as for
  // OpenSession. Safe on a worker thread.
  NewDeviceSession OpenNewDevice(const SessionTarget& target);
  // The notice line of a device that could not be connected, with the
  // reason; goes to the host. User-interface thread.
  void NoticeConnectFailure(const SessionTarget& target, const ConnectOutcome& failure);

  // The electronic map's own session of a device (the device list keeps no
  // link to it), opened as OpenSession opens it and then made a map session
  // (CDevice::SetMapUse, CDeviceIpcam::SetMapUse): a DVR's alarm
  // subscription ends again. Null on failure, with the reason in `failure`
  // when given (nothing written to the notice window).
  std::unique_ptr<DeviceSession> OpenMapSession(const SessionTarget& target, ConnectOutcome* failure = nullptr);
  // Ends `session` as DiscardSession does, on a thread of its own, so the
  // caller (the window's thread) does not wait for the recordings' files
  // to be finished. Nothing may use the session after the call. Every
  // session handed over has ended when the connector goes.
  void EndSession(DeviceSession* session);
  // Waits until every session handed to EndSession has ended (the program
  // closes: nothing they report may reach its parts once those go). An
  // end waits on no device: it makes no new connection and leaves the
  // attempts under way to end by themselves.
  void WaitForEndedSessions() { ending_.JoinAll(); }
  // The same, at most until `end` (a stop's deadline); true when every
  // session handed over has ended. Those still ending then end by
  // themselves, and the connector waits for them when it goes.
  bool WaitForEndedSessionsUntil(std::chrono::steady_clock::time_point end) { return ending_.JoinAllUntil(end); }
  // The workers of the connects a window waits for and may stop waiting
  // for (the device manager's new devices): they live as long as the
  // connector, so a window that closes leaves an attempt under way to end
  // by itself instead of waiting for it.
  ConnectWorkers& AttemptWorkers() { return attempts_; }

  // The notice line about a device that could not be connected, with the
  // reason.
  std::string ConnectFailedNotice(const SessionTarget& target, const ConnectOutcome& failure) const;

  const ConnectionSettings& Settings() const { return settings_; }
  int GetLastCommandPort() const { return last_command_port_; }
  std::uint32_t GetLastDeviceType() const { return last_device_type_; }
  // The form of `password` the DVRs accept as scrambled.
  std::string ScramblePassword(const std::string& password) const;

  // The login notify callback of cameras: does nothing.
  static int JwNotifyCallBack(void* handle, int state, void* user, const JW_NET_MEDIA_INFO_S* info);

 private:
  bool IsRefusedPassword(const char* password) const;
  // OpenDvrDevice and LoginCamera connecting to `reach` (the target's
  // address or the address its host name was found at); the session keeps
  // `address`.
  CDevice* OpenDvrDeviceAt(const char* address, const char* reach, int media_port, const char* user,
                           const char* password, int command_port, ConnectFailure* failure);
  CDeviceIpcam* LoginCameraAt(const char* address, const char* reach, int port, const char* user,
                              const char* password, ConnectOutcome* failure);
  // A DVR's login and its retry at `reach`: opened by the typed password,
  // else, where the device answered (a refused login or no telling reason),
  // by the scrambled form of it; the session carries which form it took.
  // Null with the more telling reason of the attempts in `failure`.
  CDevice* OpenDvrSession(const SessionTarget& target, const std::string& reach, ConnectFailure* failure);

  SessionHost* host_;
  ConnectionSettings settings_;
  PasswordDEcoder scrambler_;
  QZ_DVR_NET_ALARM_CALLBACK alarm_callback_ = nullptr;
  std::atomic<int> last_command_port_{0};
  std::atomic<std::uint32_t> last_device_type_{0};
  // Sessions being ended (EndSession), one thread each, and the attempts
  // (AttemptWorkers); last, so they have ended before anything else of the
  // connector goes.
  std::atomic<int> next_ending_{0};
  ConnectWorkers ending_;
  ConnectWorkers attempts_;
};

// Ends a session: its alarm reports, then every stream, recording and
// worker, and for a camera the login; without a new connection and without
// waiting for an attempt under way. Also for a session no entry holds (one
// whose entry went away while it was being connected).
void DiscardSession(DeviceSession* session);

}  // namespace palomer::devices
