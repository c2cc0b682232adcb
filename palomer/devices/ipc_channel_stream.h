// IpcChannelStream: the live stream of one channel of a camera or NVR of
// the camera network library. It starts and stops the library's stream,
// hands video and audio frames to the channel's live decoder, writes them to
// an AVI file while the channel records (by command or by schedule; one
// recording serves both; each file begins on a key picture, and at the
// schedule's new hour the ending file keeps the pictures up to the next key
// picture, which begins the new file), passes the camera's alarm messages
// to the session host, and restarts a stream the library reports lost every 3 seconds until
// it runs again.
//
// A device sends its alarm messages on every running stream of its
// channels. A message whose text names one of the device's channels
// ("3-INPUT|on") is passed on once, for that channel: by that channel's own
// stream while it runs, else by the first running stream of the session.
// A message that names none is passed on for the stream's own channel.
// A message that is not whole in the camera's alarm format is no alarm: it
// is dropped and counted (in the session host's DroppedAlarmTexts).
//
// Threads: Start, Stop and the recording operations run on the
// user-interface thread; the callbacks run on the library's receive threads;
// the reconnect worker runs at most one attempt at a time. The library
// reaches the object through a link (object_link.h), the user value of its
// streams, and so does the reconnect attempt: Stop and the destructor cut
// the link and never wait for an attempt under way (a start to a camera
// whose network went dark waits out its connect time-out): the attempt ends
// by itself and stops any stream it started once it finds the link cut.
// The writer and the stream handle each have a lock of the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devices/object_link.h"
#include "devices/reconnect_worker.h"
#include "jw_net.h"

namespace palomer::recording_files {
class DriveIo;
class KeyStartRecording;
}
namespace palomer::devices {
class SessionHost;
}
class CDeviceIpcam;

class IpcChannelStream {
 public:
  IpcChannelStream();
  // Ends both recordings (the file is finished), the stream and the
  // reconnect worker (an attempt under way ends by itself).
  ~IpcChannelStream();
  IpcChannelStream(const IpcChannelStream&) = delete;
  IpcChannelStream& operator=(const IpcChannelStream&) = delete;

  // The camera session that owns the stream (its login handle serves the
  // schedule recording, its address the record paths, its host the record
  // folder and the alarms) and the channel index. Set once by the owner.
  void SetOwner(CDeviceIpcam* owner, int channel);
  // For streams without an owner: where the record folder comes from.
  void SetHost(palomer::devices::SessionHost* host) { host_ = host; }

  // Starts live view: frames go to `decoder` (may be null). 0 when the
  // stream runs (also when it already ran: no second stream), -1 when the
  // library refused it.
  int Start(JW_NET_LOGIN login, int channel, int flags, int kind, void* decoder);
  // Ends live view and the reconnect worker; the stream ends too unless a
  // recording still uses it (that recording then goes on receiving frames).
  // Returns at once whatever the camera does: a reconnect under way is not
  // waited for.
  void Stop();

  // Where the sound frames come from: false (the default) the device's own
  // stream, whose sound frames begin with a 4-byte head; true a standard
  // camera's RTSP stream (also through its HTTP tunnel), whose G.711
  // packets are bare samples in the law its description names.
  void SetBareSound(bool bare) { bare_sound_ = bare; }

  void SetAddressText(const std::string& address);
  // 1: record paths use the address text above and alarms are not passed on.
  void SetUseOwnAddress(int use_own);

  // 1 recording (or already recording), 0 the stream could not be opened or
  // the file not created. Null path: the default record file.
  int StartManualRecord(const char* path);
  // Manual recording that waits without a file until ResumeRecording (the
  // host hears of it), on the stream of the shown channel: for a record
  // folder that cannot be written. 1 waiting (or already recording), 0 no
  // stream runs.
  int StartManualRecordWaiting();
  // The system's error number (errno) for which the last start made no
  // file; 0 when it started or failed for want of a stream.
  int RecordStartError() const { return start_error_; }
  // Always 1.
  int StopManualRecord();
  // 1 recording, 0 failed; always into the default record file.
  int StartScheduleRecord();
  void StopScheduleRecord();
  // Ends both recordings now, the file handed on to be finished, without
  // touching the stream (whose end may wait on the camera): it goes on
  // until Stop or the destructor, and a return after a loss makes no file.
  void EndRecording();
  // While the schedule records and the stream runs: when the current file
  // began in another local hour of the clock, or there is no file (the
  // stream's return could not make one), goes on in a new file named from
  // the clock, the stream untouched. The new file is made now (and named by
  // RecordFilePath) and begins at the next key picture; until then the file
  // that ends takes the pictures. True when the schedule's file is now one
  // of this hour; false without schedule recording, while the stream is
  // lost, or when the new file could not be made: the old one then goes on,
  // the host hears of it once until a file is made again
  // (OnNextRecordFileFailed), and the next call tries again.
  bool RotateScheduleFile();
  // The clock that names record files (the system clock; the schedule
  // recording gives its own). Set it before recording starts.
  void SetRecordClock(std::function<std::time_t()> clock);

  static int StreamDataCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                                std::uint32_t timestamp_low, std::uint32_t timestamp_high,
                                const JW_NET_MEDIA_INFO_S* info, void* user);
  static int StreamMsgCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                               std::uint32_t timestamp, int reserved, void* user);
  // Passes an alarm of `kind` on to the host for the stream's own channel:
  // 0 passed, -1 not.
  int ForwardAlarm(int kind);

  bool IsLive() const { return live_; }
  bool IsStreamOpen() const { return stream_open_; }
  bool IsManualRecording() const { return manual_; }
  // A lost stream is being restarted.
  bool IsReconnecting() const { return reconnect_.Running(); }
  // The stream was reported lost and has not run again yet.
  bool IsStreamLost() const { return lost_; }
  bool IsScheduleRecording() const { return schedule_; }
  // The file being recorded; empty when the channel does not record.
  std::string RecordFilePath() const;
  // The pictures written into that file so far, as its writer counts them
  // (its buffer keeps the drive up to 1 MiB behind); 0 when not recording.
  int RecordedPictures() const;
  // A recording waits while its drive has no room (see CDevice): pausing
  // finishes the file and keeps the intent, resuming begins a new file.
  bool PauseRecording();
  bool ResumeRecording();
  bool IsRecordingPaused() const { return paused_; }
  // The record folder of the recording; empty when the channel does not record.
  std::string RecordRoot() const;
  // The drive the recording's files are written through (a stand-in drive
  // of a test, recording_files/drive_io.h), which must outlive them; null
  // (the default): the system calls. Set it before recording starts.
  void SetDriveIo(palomer::recording_files::DriveIo* io) { drive_io_ = io; }

 private:
  void FeedDecoder(int type, const char* data, int length, std::uint32_t ts_low, std::uint32_t ts_high,
                   const JW_NET_MEDIA_INFO_S* info);
  void FeedRecorder(int type, const char* data, int length, const JW_NET_MEDIA_INFO_S* info);
  using Link = palomer::devices::ObjectLink<IpcChannelStream>;
  // The library's callbacks of a stream, whose user value is the link: they
  // pass on to the callbacks above while the link holds.
  static int LinkDataCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                              std::uint32_t timestamp_low, std::uint32_t timestamp_high,
                              const JW_NET_MEDIA_INFO_S* info, void* user);
  static int LinkMsgCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                             std::uint32_t timestamp, int reserved, void* user);
  int OpenStream(JW_NET_LOGIN login, int flags, int kind, JW_NET_MEDIA_INFO_S* info);
  // Stops the worker (without waiting for an attempt under way), cuts the
  // link and ends the stream; later streams go through a new link.
  void CloseStream();
  // One attempt of the reconnect worker. It reaches the stream only through
  // `link`, and waits for the library's start outside any hold.
  static bool Reconnect(const std::shared_ptr<Link>& link,
                        const palomer::devices::ReconnectWorker::Token& token);
  // A loss report: the recording's file is finished, the host told.
  void OnStreamLost();
  // The loss reports so far (a reconnect notes them before it opens the stream).
  std::uint64_t LossesSoFar() const;
  // The stream opened after `losses_before` loss reports runs again: a
  // recording goes on in a new file, the host is told. Nothing when that
  // stream was reported lost meanwhile: it stays lost, and the worker that
  // was told of the loss tries again.
  void OnStreamBack(std::uint64_t losses_before);
  palomer::devices::SessionHost* Host() const;
  // An alarm message of `kind` with its text: passed on as the text's
  // channel says (above). 0 passed or left to another stream, -1 not passed.
  int ForwardAlarmMessage(int kind, const char* text, int length);
  // Whether this stream passes on an alarm the device names for `channel`
  // (0-based): that channel's stream while it runs, else the first running one.
  bool PassesAlarmOf(int channel) const;
  int ForwardAlarmFor(int kind, int channel_number);
  int StartRecording(const char* path, std::atomic<bool>& own_flag, std::atomic<bool>& other_flag,
                     JW_NET_LOGIN login);
  void StopRecording(std::atomic<bool>& own_flag, std::atomic<bool>& other_flag);
  std::string AddressForPaths() const;
  // The default record file in `root` for a file begun at `at`; creates its folder.
  std::string RecordFilePathIn(const std::string& root, std::time_t at) const;
  // The default record file path for a file begun at `at`, "<record
  // folder>IP_<address>/YYYYMM/chNN/chNNNNNNNNNNNNNN-YYMMDD-hhmmss.avi";
  // creates its folder.
  std::string BuildRecordFilePath(std::time_t at);
  // The next file of a running recording: in its record folder, named from
  // the clock now (its folder made).
  struct NextFile {
    std::string path;
    std::time_t at = 0;
  };
  NextFile NextFileOfRecording();
  // The record clock's time (the system clock unless one was given).
  std::time_t RecordClockNow() const;
  // Under writer_lock_: the recording goes on in `file`, begun at `at` (a
  // recording without a file begins with it). False (nothing changed) when
  // `file` cannot be made (a name in use takes a suffixed one).
  bool OpenFileLocked(const std::string& file, std::time_t at, int* error = nullptr);
  // Under writer_lock_: finishes the recording's files; the host hears when
  // a finish fails.
  void CloseWriterLocked();
  // Under writer_lock_: after a failed write the files are finished, the
  // recording waits and the host is told why.
  void PauseAfterFailedWriteLocked();
  // Under writer_lock_: the recording's file lost its name (its folder was
  // removed or moved): nothing more is written to it, the recording goes on
  // in a new file in the folder made again (or, when that cannot be made,
  // waits as after a failed write) and the host is told.
  void GoOnAfterLostNameLocked();

  CDeviceIpcam* owner_ = nullptr;
  palomer::devices::SessionHost* host_ = nullptr;
  int channel_ = 0;

  // Start and stop of the library stream (user-interface and reconnect threads).
  mutable std::mutex stream_lock_;
  JW_NET_SESSION stream_ = nullptr;
  JW_NET_LOGIN login_ = nullptr;
  int kind_ = 0;
  std::atomic<void*> decoder_{nullptr};
  std::atomic<bool> stream_open_{false};
  std::atomic<bool> live_{false};
  std::atomic<bool> lost_{false};
  std::atomic<bool> bare_sound_{false};
  // Orders the loss and return reports (from the receive and the reconnect
  // threads) and what they tell the host: the host learns them in the order
  // they happened.
  mutable std::mutex state_lock_;
  std::uint64_t losses_ = 0;  // under state_lock_

  mutable std::mutex address_lock_;
  std::function<std::time_t()> clock_;  // under address_lock_; empty: the system clock
  std::string address_;
  std::string record_root_;  // the record folder of the last default file
  // The device's folder name of that file when it is not the address.
  std::string record_address_;
  std::atomic<bool> use_own_address_{false};

  // The recording: flags read by the receive thread, the writer under its lock.
  std::atomic<bool> manual_{false};
  std::atomic<bool> schedule_{false};
  std::atomic<bool> paused_{false};  // the recording waits for room on its drive
  std::atomic<int> start_error_{0};  // why the last start made no file (errno)
  mutable std::mutex writer_lock_;
  std::unique_ptr<palomer::recording_files::KeyStartRecording> writer_;
  std::time_t file_start_ = 0;  // under writer_lock_: the clock time that named the file
  bool next_file_failed_ = false;  // under writer_lock_: the host was told the next file could not be made
  // Under writer_lock_: false while the recording waits after a failed
  // write, until the first picture of its next file is written.
  bool wrote_since_fault_ = true;
  palomer::recording_files::DriveIo* drive_io_ = nullptr;

  palomer::devices::ReconnectWorker reconnect_;
  // What the library's streams and the reconnect attempts reach this object
  // through (replaced by CloseStream; owner's threads only).
  std::shared_ptr<Link> link_;
};
