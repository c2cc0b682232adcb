// DeviceSession: a connected device as the program uses it, whatever its
// kind: the session of a DVR or NVR of the device network library
// (CDevice) or of an IP camera or NVR of the camera network library
// (CDeviceIpcam). The windows reach a device only through this interface:
// who the device is, whether it is logged in and streams, live view per
// channel, sound, picture, PTZ, recording (by command and by schedule),
// snapshots, what its login permits and its alarm reports. Where the two
// kinds behave differently a window asks Kind() or Permits(), never the
// class; only the code that speaks one kind's library (its configuration
// pages) takes the session of its kind (AsDvr, AsCamera).
//
// Threads: every operation runs on the user-interface thread unless its
// comment says otherwise. Deleting a session ends every channel, stream,
// recording (files are finished properly) and worker it runs.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CDevice;
class CDeviceIpcam;

namespace palomer {

// The library a device is reached through; the values are the kinds the
// device list stores for its entries.
enum class DeviceKind : std::int32_t {
  kDvr = 0,     // DVR or NVR of the device network library
  kCamera = 2,  // IP camera or NVR of the camera network library
};

// What a session's login lets the operator do, as the two kinds grant it.
enum class SessionRight {
  kPtz,             // PTZ commands: DVR capability bit 0x1, camera right 0x10
  kLocalRecord,     // local recording and snapshots: DVR capability 0x2, camera right 0x20
  kRemotePlayback,  // playing the device's recordings: DVR capability 0x4; every camera login
  kDeviceSound,     // the device sends sound with its streams: DVR capability 0x10; every camera
  kListen,          // hearing a channel: every DVR login; camera right 0x100
};

// Who a session talks to: the name of the device (as the device list names
// it), the address text the session was opened with and the port it
// reaches the device on (a DVR's media port, a camera's command port). Two
// devices behind one address differ in their port.
struct SessionIdentity {
  std::string name;
  std::string address;
  std::uint16_t port = 0;
};

class DeviceSession {
 public:
  virtual ~DeviceSession() = default;

  // ---- who and what the device is ----------------------------------------
  virtual DeviceKind Kind() const = 0;
  virtual SessionIdentity Identity() const = 0;
  // The name Identity() reports (the opener sets it).
  virtual void SetName(const std::string& name) = 0;
  // The channels the session serves; every per-channel operation refuses
  // a channel outside 0 .. count - 1.
  virtual int GetChannelCount() const = 0;
  // The library's handle of the device (a DVR's device handle, a camera's
  // login handle): the first argument of the library calls made for it.
  virtual void* GetLoginHandle() const = 0;
  // The stream-type code the device's recordings are written with (a DVR's
  // from its open, a camera's kind code).
  virtual std::uint32_t StreamTypeCode() const = 0;
  // Whether the login grants `right`.
  virtual bool Permits(SessionRight right) const = 0;
  // Whether the device keeps recordings to play back (a single IP camera
  // keeps none).
  virtual bool KeepsRecordings() const = 0;

  // ---- state ---------------------------------------------------------------
  // The session holds a login (a device handle or a camera login handle).
  virtual bool IsLoggedIn() const = 0;
  // A stream of the session was reported lost and has not run again yet
  // (for a DVR also: it no longer takes its alarm subscription); the device
  // tree then shows the device as disconnected.
  virtual bool HasLostStream() const = 0;

  // ---- live view -----------------------------------------------------------
  // Shows `channel` in `window` (a video sink handle registered with the
  // media library). Stream choice 0 main stream, other sub-stream; the user
  // name and password start a DVR's stream (a camera's login holds them).
  // 0 on success; a channel that was shown closes its old decoder first.
  virtual int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                          const std::string& password) = 0;
  // Ends live view of the channel (a DVR's manual recording of it too).
  // False for a channel out of range.
  virtual bool CloseChannel(int channel) = 0;
  virtual bool IsLive(int channel) const = 0;
  // A DVR's preview gate (see CDevice::SetPreviewRights); a camera has none.
  virtual void SetPreviewRights(std::uint32_t enable, std::uint8_t flag, const std::uint8_t* channel_bytes) = 0;
  // A DVR's picture settings of a shown channel; a camera keeps its own.
  virtual int SetBrightness(int channel, int value) = 0;
  virtual int SetContrast(int channel, int value) = 0;
  // One PTZ command for a channel. A DVR sends {command, value}; a camera
  // edits its preset table by `preset_action` for the preset commands
  // (value = preset number) and sends any other command as it is.
  virtual void Ptz(int channel, int command, int value, int preset_action) = 0;

  // ---- sound ---------------------------------------------------------------
  // The channel's sound on: it alone of the session's channels is heard (a
  // DVR also moves its stream sound to it).
  virtual void StartSound(int channel) = 0;
  // The channel's decoder sound on or off: 0, or -1 when it has no decoder.
  virtual int OpenChannelSound(int channel, bool on) = 0;

  // ---- recording -----------------------------------------------------------
  // Manual recording of a shown channel: true when recording (also when it
  // already was).
  virtual bool StartRecord(int channel) = 0;
  // The system's error number (errno) for which the channel's last
  // StartRecord made no file (its folder or its file could not be made; a
  // shortage of descriptors among the reasons); 0 when it started, or failed
  // for want of a stream or a right.
  virtual int RecordStartError(int channel) const = 0;
  // Manual recording of a shown channel whose file cannot be made now (its
  // record folder cannot be written): the recording is wanted and waits
  // without a file, as after a failed write, and the host hears of it
  // (SessionHost::OnRecordingPaused, the fault's `waits_for_folder` set) to
  // try it again; ResumeRecording begins its file. True when it waits, or
  // already records.
  virtual bool StartRecordWaiting(int channel) = 0;
  // Ends manual recording (the file is finished unless the schedule still
  // records the channel).
  virtual bool StopRecord(int channel) = 0;
  virtual bool IsRecording(int channel) const = 0;
  // Recording by the weekly schedule: the session opens the channel's
  // stream itself when the channel is not shown. True when recording.
  virtual bool StartScheduleRecord(int channel, int stream_choice) = 0;
  virtual void StopScheduleRecord(int channel) = 0;
  virtual bool IsScheduleRecording(int channel) const = 0;
  // The schedule's clock: it names the files, and the schedule alone starts
  // each hour's new file (RotateScheduleFile). Set before recording starts.
  virtual void SetScheduleClock(std::function<std::time_t()> clock) = 0;
  // Starts the schedule's new file when the clock's hour differs from the
  // hour the current file began in (or the stream runs without a file).
  // True when the schedule's file is one of this hour.
  virtual bool RotateScheduleFile(int channel) = 0;
  // The file the channel records into; empty when it does not record.
  virtual std::string RecordFilePath(int channel) const = 0;
  // A recording waits while its drive has no room: pausing finishes the
  // channel's file and keeps the manual and schedule intent; resuming
  // begins a new file (not while the stream is lost). A failed write pauses
  // the channel by itself and tells the session host. Pause: true when a
  // file was finished; resume: true when a new file was begun.
  virtual bool PauseRecording(int channel) = 0;
  virtual bool ResumeRecording(int channel) = 0;
  virtual bool IsRecordingPaused(int channel) const = 0;
  // The record folder the channel's recording writes below (also while it
  // waits); empty when the channel does not record.
  virtual std::string RecordRoot(int channel) const = 0;
  // The program stops: every recording of the session, by command and by
  // schedule, ends now, its files handed on to be finished off this thread
  // (FinishingFiles), without a word to the device and without waiting on
  // it. The streams (and a camera's login) stay until the session goes.
  virtual void EndRecordings() = 0;

  // ---- snapshots -----------------------------------------------------------
  // The last decoded picture of a shown channel as 24-bit B, G, R pixels
  // (row order 1: bottom-up rows, as a BMP holds them). False (pixels
  // empty) when the channel has no picture or the login does not permit it.
  virtual bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                            int row_order) = 0;

  // ---- alarms --------------------------------------------------------------
  // The session's end begins: what keeps the device's alarm reports coming
  // ends (a DVR's alarm watch; its subscription ends with the session, a
  // camera's alarms with its streams), without a word to the device and
  // without waiting on it.
  virtual void EndAlarms() = 0;

  // ---- the session of one kind ----------------------------------------------
  // For the code that speaks only that kind's library: the session as its
  // class, null for the other kind.
  virtual CDevice* AsDvr() { return nullptr; }
  virtual CDeviceIpcam* AsCamera() { return nullptr; }

  // The date the playback window, its calendar and its file list share for
  // this device.
  struct PlaybackDate {
    int year = 0;
    int month = 0;
    int day = 0;
  };
  PlaybackDate playback_date;
};

}  // namespace palomer
