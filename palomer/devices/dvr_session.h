// CDevice: the session of one connected DVR or NVR of the device network
// library. It owns per channel the media decoder that draws the channel into
// a window, the live stream, the cached 512-byte stream header, the AVI
// writer of local recordings and a reconnect worker that restarts a stream
// the device dropped. Live view, recording (by command and by schedule, a
// new file every hour while the schedule records), snapshots, sound,
// brightness and contrast, PTZ and the alarm subscription go through it.
//
// Threads: the operations run on the user-interface thread; the live data
// arrive on the library's receive thread (OnRealData) and touch only their
// channel's slot; each channel has at most one reconnect thread. While
// subscribed to alarms the session has one alarm watch thread. A stop never
// waits for an attempt of these threads under way (a connect to a device
// whose network went dark waits out its connect time-out): closing a
// channel, ending the alarm reports and deleting the session leave it to
// end by itself. An attempt holds only state it shares with the session
// and reaches the session through a link the stop cuts (object_link.h);
// one that returns later stops the stream it started, unless the session
// has started the channel again meanwhile, and touches nothing else.
//
// Deleting the session stops every channel, stream, recording (files are
// finished properly) and thread, ends the alarm reports and closes the device
// handle, without a word to the device and without a new connection; the
// owner empties the windows that show its channels first.
//
// The program reaches it through its DeviceSession interface; the
// configuration pages of DVRs take it as it is (AsDvr).
//
// The electronic map's video windows open sessions of their own
// (SetMapUse): a map session opens every channel with the sub-stream and
// fails for a channel outside its count, records only with the
// local-recording capability, and has no alarm subscription (its opener
// ends it) and no schedule recording (so its file never rotates).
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

#include "XJ_VorEvi.h"
#include "devices/device_session.h"
#include "devices/object_link.h"
#include "devices/reconnect_worker.h"

namespace palomer::recording_files {
class AviStreamWriter;
class DriveIo;
}
namespace palomer::devices {
class SessionHost;
}

class CDevice : public palomer::DeviceSession {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kStreamHeaderSize = 512;
  // A device whose channels share slot 0 for recording and stream sound.
  static constexpr std::uint32_t kSharedSlotModel = 0x01000102;
  // Bits of the capability word (fourth word of the login information).
  static constexpr std::uint32_t kCapPtz = 0x1;
  static constexpr std::uint32_t kCapLocalRecord = 0x2;
  static constexpr std::uint32_t kCapRemotePlayback = 0x4;
  static constexpr std::uint32_t kCapSound = 0x10;
  // The name of the alarm watch's thread.
  static constexpr const char* kAlarmWatchThreadName = "pl-alarmwatch";

  // What the device open returned: the device handle (the session closes
  // it), the address text and device port it was opened with, the model and
  // stream-type codes, the login level (the open's error word) and the four
  // words of the login information. `host` gives the record folder; it may
  // be null (recordings then go below the current folder).
  CDevice(QZ_DVR_NET_HANDLE device, std::string address, int device_port, std::uint32_t model_code,
          std::uint32_t stream_type_code, int login_level, const std::uint32_t login_info[4],
          palomer::devices::SessionHost* host = nullptr);
  ~CDevice() override;
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  // The login's user name and password, kept whole (schedule recordings
  // start their streams with them).
  void SetCredentials(const std::string& user, const std::string& password);
  const std::string& GetUserName() const { return user_; }
  // Whether the device accepted the password only in its scrambled form
  // (the configuration pages then scramble the passwords they send).
  void SetPasswordScrambled(bool scrambled) { password_scrambled_ = scrambled; }
  bool IsPasswordScrambled() const { return password_scrambled_; }
  // The session serves a map video window from now on (see above).
  void SetMapUse() { map_use_ = true; }

  // ---- the device session -----------------------------------------------
  palomer::DeviceKind Kind() const override { return palomer::DeviceKind::kDvr; }
  // The address text and the device port the device was opened with.
  palomer::SessionIdentity Identity() const override;
  void SetName(const std::string& name) override { name_ = name; }
  std::uint32_t StreamTypeCode() const override { return stream_type_code_; }
  // PTZ, local recording, remote playback and device sound by the bits of
  // the capability word; listening is never refused.
  bool Permits(palomer::SessionRight right) const override;
  bool KeepsRecordings() const override { return true; }
  // Ends the alarm watch and the renewals of the subscription, without
  // waiting for a look under way and without a word to the device: the
  // subscription itself ends with the device handle (deleting the session).
  void EndAlarms() override;
  CDevice* AsDvr() override { return this; }

  // ---- live view -------------------------------------------------------
  // Shows `channel` in `window` (a video sink handle registered with
  // QZ_DVR_MEDIA_RegisterVideoSink; a handle naming no sink decodes without
  // showing). Stream choice 0 main stream, other sub-stream. 0 on success or
  // for a channel out of range (-1 for a map session), else the status of
  // QZ_DVR_NET_StartRealAV.
  // A second open of a channel that is already shown closes its old decoder
  // and stream first.
  int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                  const std::string& password) override;
  // Ends live view of the channel: stream (unless the schedule records it),
  // reconnect worker, manual recording, sound and decoder. False for a
  // channel out of range.
  bool CloseChannel(int channel) override;
  // The live-data callback registered for every channel (user = session).
  static void RealDataCallBack(QZ_DVR_NET_HANDLE device, int channel, int kind, const char* buffer, int length,
                               void* user);
  // One block of channel stream bytes; a negative length reports a lost stream.
  void OnRealData(int channel, const char* buffer, int length);
  // The preview gate: the decoder of a channel is not fed while `enable` and
  // `flag` are non-zero and the channel's byte is 0. Ignored without bytes.
  void SetPreviewRights(std::uint32_t enable, std::uint8_t flag, const std::uint8_t* channel_bytes) override;

  // ---- recording -------------------------------------------------------
  // Manual recording of a channel that is shown. True when recording (also
  // when it already was); a map session needs the local-recording
  // capability.
  bool StartRecord(int channel) override;
  int RecordStartError(int channel) const override;
  // The same, waiting without a file until ResumeRecording (the host hears
  // of it): for a record folder that cannot be written.
  bool StartRecordWaiting(int channel) override;
  // Ends manual recording (the file is finished unless the schedule still
  // records it). False for a channel out of range.
  bool StopRecord(int channel) override;
  // Schedule recording: a new file every hour; opens the channel's stream
  // itself when the channel is not shown. Stream choice 0 main stream.
  bool StartRecordWithoutView(int channel, int stream_choice);
  // Ends schedule recording and the stream that served it only.
  void StopRecordWithoutView(int channel);
  bool StartScheduleRecord(int channel, int stream_choice) override {
    return StartRecordWithoutView(channel, stream_choice);
  }
  void StopScheduleRecord(int channel) override { StopRecordWithoutView(channel); }
  // Every channel's recording ends, its file handed on to be finished; the
  // streams go on until the session goes.
  void EndRecordings() override;
  // The schedule starts each hour's file by the clock it gives
  // (SetRotationByOwner and SetRecordClock).
  void SetScheduleClock(std::function<std::time_t()> clock) override;
  // Who starts the new file of each hour while the schedule records: by
  // default the session itself, an hour after the file began; with `owner`
  // set, only RotateScheduleFile.
  void SetRotationByOwner(bool owner) { rotation_by_owner_ = owner; }
  // Starts the schedule's new file when the clock's local hour differs
  // from the hour the current file began in, or when the stream runs
  // without a file (its return could not make one). True when the
  // schedule's file is now one of this hour; false without schedule
  // recording, while the stream is lost, or when the new file could not be
  // made: the old one then goes on, the host hears of it once
  // (OnNextRecordFileFailed) and the next call tries again.
  bool RotateScheduleFile(int channel) override;
  // Creates every missing folder of `path` up to its last separator. False
  // when one of them is not a folder afterwards.
  static bool CreateFolderPath(const std::string& path);
  // A recording waits while its drive has no room: pausing finishes the
  // channel's file and keeps the manual and schedule intent; resuming
  // starts a new file (not while the stream is lost). A failed write pauses
  // the channel by itself and tells the host. Pause: true when a file was
  // finished; resume: true when a new file was begun.
  bool PauseRecording(int channel) override;
  bool ResumeRecording(int channel) override;
  bool IsRecordingPaused(int channel) const override;
  // The record folder the channel's recording writes below (also while it
  // waits); empty when the channel does not record.
  std::string RecordRoot(int channel) const override;

  // ---- snapshots -------------------------------------------------------
  // Copies the last decoded picture of a shown channel as 24-bit B, G, R
  // pixels (row order 1: bottom-up rows, as a BMP holds them) into `buffer`
  // of `capacity` bytes. A picture that does not fit is not copied (false,
  // with its size in width and height).
  bool CaptureImage(int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                    unsigned* height, int row_order);
  // The same into `pixels`, sized from the picture. False (pixels empty)
  // when the channel is not shown, has no picture or the copy failed.
  bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                    int row_order) override;
  // Writes a 24-bit BMP of width x height pixels given as tight rows of
  // B, G, R bytes. False when the file cannot be written.
  static bool WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height);

  // ---- sound and picture -----------------------------------------------
  // 0, or -1 when the channel has no decoder.
  int OpenChannelSound(int channel, bool on) override;
  void MuteAllExcept(int channel);
  // Moves the device's stream audio to `channel`.
  bool SelectStreamSound(int channel);
  // The stream audio moves to `channel`, whose decoder alone is heard.
  void StartSound(int channel) override;
  int SetBrightness(int channel, int value) override;
  int SetContrast(int channel, int value) override;

  // ---- PTZ and alarms --------------------------------------------------
  // One PTZ action {command, value, 0, 0} for a channel; true when sent.
  bool PtzControl(int channel, int command, int value);
  // PtzControl; a DVR has no preset actions.
  void Ptz(int channel, int command, int value, int preset_action) override;
  // Alarm reports of the device go to `callback` (user value = this
  // session as its palomer::DeviceSession), called on the library's alarm
  // thread. Returns the status. While subscribed, the subscription is made
  // again when a stream returns after a loss, if the device ended the alarm
  // connection when it went away (a running one is kept), and the alarm watch looks after the
  // alarm connection whether a stream runs or not: at the reconnect
  // interval it makes the subscription again once the device has ended the
  // alarm connection. While the device does not take it, the device counts
  // as lost (HasLostStream) and the host hears of it as of a lost stream,
  // with channel -1; once the device takes it again, as of a stream back.
  int SubscribeAlarms(QZ_DVR_NET_ALARM_CALLBACK callback);
  // The alarm callback that hands each report to the reporting session's
  // host: the subscription's user value is the session (a null one, or a
  // session without a host, drops the report).
  static void AlarmToHost(const char* address, int kind, const char* record, int length, void* user);
  // Ends the alarm watch (waiting for a look under way) and the
  // subscription, telling the device on a connection of its own.
  int UnsubscribeAlarms();
  // The device does not take the alarm subscription since the alarm
  // connection ended (the alarm watch's last look).
  bool AreAlarmsLost() const;

  // ---- what the session was opened with --------------------------------
  QZ_DVR_NET_HANDLE GetLoginHandle() const override { return device_; }
  int GetChannelCount() const override { return channel_count_; }
  void GetDeviceCaps(std::uint32_t out[4]) const;
  std::uint32_t GetCapabilityWord() const { return login_info_[3]; }
  std::string GetAddress() const { return address_; }
  // The command port the session was opened with; the configuration pages
  // keep the device's other ports apart from it.
  void SetCommandPort(int port) { command_port_ = port; }
  int GetCommandPort() const { return command_port_; }
  std::uint32_t GetModelCode() const { return model_code_; }
  std::uint32_t GetStreamTypeCode() const { return stream_type_code_; }
  int GetLoginLevel() const { return login_level_; }

  // ---- per-channel state (false / null for a channel out of range) ------
  bool IsLive(int channel) const override;
  void* GetDecoder(int channel) const;
  // A device handle is held.
  bool IsLoggedIn() const override { return device_ != nullptr; }
  bool IsRecording(int channel) const override;          // manual recording
  bool IsScheduleRecording(int channel) const override;  // schedule recording
  bool IsReconnecting(int channel) const;       // a lost stream is being restarted
  // The channel's stream was reported lost and has not run again yet.
  bool IsStreamLost(int channel) const;
  // Also while the alarm watch finds the device away (AreAlarmsLost).
  bool HasLostStream() const override;
  // The file the channel records into; empty when it does not record.
  std::string RecordFilePath(int channel) const override;
  // The pictures the channel's recording has written into that file so far,
  // as its writer counts them (its buffer keeps the drive up to 1 MiB
  // behind); 0 when it does not record.
  int RecordedPictures(int channel) const;
  // The clock that names recording files and times the hourly rotation
  // (the system clock; tests move it). Set it before recording starts.
  void SetRecordClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
  // The drive the recordings' files are written through (a stand-in drive
  // of a test, recording_files/drive_io.h), which must outlive them; null
  // (the default) writes them with the system calls. Set it before
  // recording starts.
  void SetDriveIo(palomer::recording_files::DriveIo* io) { drive_io_ = io; }

 private:
  struct Slot;

  bool ValidChannel(int channel) const { return channel >= 0 && channel < channel_count_; }
  int RecordSlotOf(int channel) const;
  // Starts the channel's stream. No stream of the session's own runs then
  // (it stops one before it starts another): a stream the library still
  // holds for the channel is one a reconnect attempt left to end by itself
  // started, and gives way.
  int StartStream(int channel);
  // Stops the channel's stream and its reconnect worker, without waiting
  // for an attempt under way.
  void StopStream(int channel);
  void ReleaseLive(int channel);
  // What a start of the channel's stream asks the device for: the slot's
  // stream choice with the current credentials.
  struct StreamRequest {
    std::string user;
    std::string password;
    bool main_stream = true;
  };
  // Readies the slot for a new stream (its stream header begins anew, the
  // library's callback set) and tells what to ask for.
  StreamRequest PrepareStream(int channel, Slot& s);
  static int StartRealAV(QZ_DVR_NET_HANDLE device, int channel, const StreamRequest& request);
  // Both: the library's start of the channel's stream.
  int OpenStream(int channel, Slot& s);
  // What a channel's reconnect attempt holds (dvr_session_slot.h).
  struct ReconnectTarget;
  // One attempt of a channel's reconnect worker: stops the lost stream and
  // starts it again. It may outlive the session (see above).
  static bool Reconnect(const ReconnectTarget& target, const palomer::devices::ReconnectWorker::Token& token);
  // A loss report: the recording's file is finished, the host told.
  void OnStreamLost(int channel, Slot& s);
  // The stream runs again: a recording goes on in a new file. The caller,
  // outside any hold of the session, makes the alarm subscription anew
  // when asked (a stream was lost since it was made), and only then tells
  // the host, which asks whether anything is still lost.
  struct StreamBack {
    bool renew_alarms = false;
    bool tell_host = false;
  };
  StreamBack OnStreamBack(int channel, Slot& s);
  // The alarm subscription's state, which the attempts share (dvr_session_slot.h).
  struct AlarmLine;
  // What the alarm watch's attempts hold.
  struct AlarmTarget;
  // Makes the alarm subscription anew (reconnect threads).
  static void RenewAlarms(const AlarmTarget& target);
  // One look of the alarm watch (its thread): the subscription is made
  // again when the device ended the alarm connection; the host hears when
  // the device takes it again, or no longer. True when there is no
  // subscription left to watch.
  static bool WatchAlarms(const AlarmTarget& target, const palomer::devices::ReconnectWorker::Token& token);
  AlarmTarget AlarmTargetOfSession();
  // The file begun at `now` replaces the slot's, if any; false (the slot's
  // file unchanged, `*error` the system's reason when given) when it cannot
  // be made.
  bool OpenWriter(int channel, Slot& s, std::time_t now, int* error = nullptr);
  // The path of the file a recording of the slot begun at `now` takes (a
  // name in use gets a suffix when the file is made).
  std::string NewFilePath(int channel, const Slot& s, std::time_t now) const;
  // A writer for a file begun at `now`; null (`*error` the system's reason
  // when given) when its folder or the file cannot be made. A file of that
  // name is never overwritten: the new one takes a "-2", "-3", ... suffix.
  std::unique_ptr<palomer::recording_files::AviStreamWriter> MakeWriter(int channel, const Slot& s,
                                                                        std::time_t now,
                                                                        int* error = nullptr);
  // The slot a manual recording of `channel` starts on, `channel` made the
  // number of its recording slot; null when it cannot start (out of range,
  // a map session without the right, not shown). `*recording` when the
  // channel records already (a schedule's file serves both from now on).
  Slot* ManualRecordSlot(int& channel, bool* recording);
  // Under the record lock: a recording of the slot begins below the record
  // folder of now, without a file yet.
  void BeginRecording(Slot& s);
  // The file begun at `now` replaces the slot's; when it cannot be made the
  // old one goes on and the host hears of it (once until a file is made).
  void StartNewFile(int channel, Slot& s, std::time_t now);
  void TellNextFileFailed(int channel, Slot& s, std::time_t now);
  // Finishes the slot's file; the host hears when the finish fails.
  void CloseWriter(Slot& s);
  // Under the record lock: finishes the file after a failed write; the
  // recording waits and the host is told why.
  void PauseAfterFailedWrite(int channel, Slot& s);
  // Under the record lock: the recording's file lost its name (its folder
  // was removed or moved): nothing more is written to it, the recording
  // goes on in a new file in the folder made again (or, when that cannot be
  // made, waits as after a failed write) and the host is told.
  void GoOnAfterLostName(int channel, Slot& s);
  // Under the record lock, after a write went well: the host hears once
  // that a recording that waited after a failed write writes again.
  void TellWritesAgain(int channel, Slot& s);
  // The channel of a slot.
  int ChannelOf(const Slot& s) const;
  void RotateRecordFile(int channel, Slot& s);

  QZ_DVR_NET_HANDLE device_;
  std::string name_;
  const std::string address_;
  const int device_port_;
  int command_port_ = 0;
  const std::uint32_t model_code_;
  const std::uint32_t stream_type_code_;
  const int login_level_;
  std::uint32_t login_info_[4];
  int channel_count_;
  palomer::devices::SessionHost* host_;
  bool password_scrambled_ = false;
  bool map_use_ = false;
  // The alarm subscription: whether one is made, its callback, whether a
  // stream was lost since it was made (the next return renews it), and the
  // link the alarm watch's attempts reach the session through.
  std::shared_ptr<AlarmLine> alarms_;
  std::shared_ptr<palomer::devices::ObjectLink<CDevice>> alarm_link_;
  // Looks after the alarm connection at the reconnect interval while
  // subscribed; its attempts never end it while the subscription lasts.
  palomer::devices::ReconnectWorker alarm_watch_{palomer::devices::ReconnectWorker::kRetryInterval,
                                                 kAlarmWatchThreadName};

  std::string user_;
  std::string password_;
  // The credentials of the last open, used by every later stream start.
  std::mutex credentials_lock_;
  std::string current_user_;
  std::string current_password_;

  std::atomic<std::uint32_t> preview_enable_{0};
  std::atomic<std::uint8_t> preview_flag_{0};
  std::array<std::atomic<std::uint8_t>, kMaxChannels> preview_bytes_{};

  std::function<std::time_t()> clock_ = [] { return std::time(nullptr); };
  std::atomic<bool> rotation_by_owner_{false};
  palomer::recording_files::DriveIo* drive_io_ = nullptr;
  std::array<std::unique_ptr<Slot>, kMaxChannels> slots_;
};
