// What a device session needs of the program around it: the record folder
// and the folder name of its device, language texts, the permission
// message and the notice list; and what it tells the program: the alarms of
// cameras and of DVRs, the states of its live streams (lost, running
// again), the recordings that wait after a failed write, write again, or
// whose file could not be finished or lost its name with its folder, and
// the next recording files that could not be made; and where the camera
// streams count the messages they drop as no alarm text (DroppedAlarmTexts,
// which the host keeps). SessionServices (core/session_services), which the
// main window composes of the parts that own what it reaches, implements
// it; tests use a small fake. A session never touches a window itself.
#pragma once

#include <string>

namespace palomer {
class DeviceSession;
}

namespace palomer::devices {

class DroppedAlarmTexts;

// A recording's file whose write or finish failed.
struct RecordingFault {
  std::string folder;      // the record folder the recording writes below
  std::string path;        // the file
  int error = 0;           // the system's error number (errno)
  bool left_open = false;  // left in its open form for the start-up finishing
  // No file of the recording is open: it waits for its folder to take one
  // (its first file, DeviceSession::StartRecordWaiting, or the new file
  // after its file vanished), and whoever set it waiting told the operator
  // why.
  bool waits_for_folder = false;
};

// A recording's file that lost its name while it was written: its folder
// (or the file) was removed, moved away or replaced under it, or a drive
// was mounted over its folder.
struct VanishedRecordFile {
  // What `gone` was to the file.
  enum class Went { kFolder, kFile, kIndex };

  std::string folder;  // the record folder the recording writes below
  // What went: the highest of the file's folders that is gone (removed,
  // moved away, replaced, or a drive mounted over it), else the file or its
  // temporary index.
  std::string gone;
  Went went = Went::kFolder;
  std::string name;  // the name the file was made with
  // The file: where it lies now when it was moved with its folder, else
  // its name.
  std::string path;
  bool lost = false;  // it had no name left: what it held is lost
  // It keeps its name, but the name no longer leads to it (a drive mounted
  // over one of its folders): it was finished there, out of reach.
  bool hidden = false;
  int pictures = 0;  // the pictures it held
  // The recording's new file: made (`next_made`), the recording goes on in
  // it; else the recording waits for its folder, `error` (errno) telling
  // why the file could not be made.
  std::string next_path;
  bool next_made = true;
  int error = 0;
};

class SessionHost {
 public:
  virtual ~SessionHost() = default;

  // The record folder (first path of the local settings), normally ending
  // with '/'. Called on the user-interface thread only.
  virtual std::string GetRecordPath() const = 0;
  // The name of a session's device as its folders below the record
  // folder carry it: its address, or "<address>_<port>" when another device
  // of the list has the same address. Called on the user-interface thread
  // only.
  virtual std::string GetFolderAddress(const palomer::DeviceSession* session, const std::string& address) const {
    (void)session;
    return address;
  }
  // The language text of a key such as "IDS_DEVICE"; empty when missing.
  // Called on the user-interface thread only.
  virtual std::string GetLangText(const char* key) const = 0;
  // Shows "IDS_MSGPERMISSIONDENIED" in a message box (a camera right is
  // missing). Called on the user-interface thread only.
  virtual void ShowPermissionDenied() = 0;
  // Appends one line to the notice window. User-interface thread only.
  virtual void AddNotice(const std::string& line) = 0;
  // A camera reported an alarm: kind 4 (alarm text) or 8, the channel
  // number (1-based), the camera's address text and the session it came
  // from (several devices may share an address). Called on a camera
  // library thread: the implementation copies what it needs (the session
  // only as who reported it) and posts the work to the user-interface thread.
  virtual void OnCameraAlarm(int kind, int channel_number, const std::string& address,
                             const palomer::DeviceSession* session) = 0;
  // A DVR reported an alarm: the device library's record (`length` bytes,
  // 88 when whole), the device's address text and the session it came from.
  // Called on the library's alarm thread: the implementation copies what it
  // needs (the session only as who reported it) and posts the work to the
  // user-interface thread.
  virtual void OnDvrAlarm(const char* record, int length, const char* address, const palomer::DeviceSession* session) {
    (void)record;
    (void)length;
    (void)address;
    (void)session;
  }
  // The live stream of `channel` (0-based) of `session` was lost (`lost`
  // true) or runs again after a loss; channel -1: the device no longer
  // takes its alarm subscription (it went away), or takes it again.
  // Called on a library, reconnect or alarm watch thread: the
  // implementation copies what it needs and posts the work to the
  // user-interface thread.
  virtual void OnStreamState(const palomer::DeviceSession* session, int channel, bool lost) {
    (void)session;
    (void)channel;
    (void)lost;
  }
  // A write of the recording of `channel` (0-based) of `session` failed:
  // its file is finished with what reached the disk (or left open for the
  // start-up finishing when even that could not be written), and the
  // recording waits, still wanted, until ResumeRecording. `fault` names the
  // record folder it wrote below, the file and the reason: a full drive
  // (ENOSPC), a failing one (EIO), ... Called on a library thread: the
  // implementation copies what it needs and posts the work to the
  // user-interface thread.
  virtual void OnRecordingPaused(const palomer::DeviceSession* session, int channel, const RecordingFault& fault) {
    (void)session;
    (void)channel;
    (void)fault;
  }
  // The recording of `channel` that waited after a failed write was resumed
  // and the first bytes of its new file reached the drive. Called on a
  // library thread, as OnRecordingPaused.
  virtual void OnRecordingWritesAgain(const palomer::DeviceSession* session, int channel) {
    (void)session;
    (void)channel;
  }
  // A file of the recording of `channel` could not be finished when it
  // ended (stopped, split, paused, its stream lost) though its writes had
  // gone well until then: `fault` names the file and why, and whether it was
  // left open for the start-up finishing. Called on a library thread or the
  // user-interface thread, as OnRecordingPaused.
  virtual void OnRecordFileNotFinished(const palomer::DeviceSession* session, int channel,
                                       const RecordingFault& fault) {
    (void)session;
    (void)channel;
    (void)fault;
  }
  // The next file of the recording of `channel` (0-based) of `session`
  // could not be made at `path` (its folder cannot be made, or the file
  // cannot be created there): the recording goes on in the file it has and
  // the session tries again at its next step; told once until a new file is
  // made. Called on a library thread or the user-interface thread: the
  // implementation copies what it needs and posts the work to the
  // user-interface thread.
  virtual void OnNextRecordFileFailed(const palomer::DeviceSession* session, int channel, const std::string& path) {
    (void)session;
    (void)channel;
    (void)path;
  }
  // The file of the recording of `channel` (0-based) of `session` lost its
  // name (`what`): nothing more is written to it, and the recording goes on
  // in a new file, its folder made again where needed. When that file
  // cannot be made (`what.next_made` false), OnRecordingPaused follows, the
  // fault's `waits_for_folder` set: the recording waits for its folder as
  // after a failed write, and `what` is what tells the operator. Told once
  // for each file. Called on a library thread, as OnRecordingPaused.
  virtual void OnRecordFileVanished(const palomer::DeviceSession* session, int channel,
                                    const VanishedRecordFile& what) {
    (void)session;
    (void)channel;
    (void)what;
  }
  // Where the camera streams count the alarm messages they drop because
  // their text is not whole in the camera's alarm format (null: they are
  // not counted). The host keeps it for as long as it lives; the streams
  // count in it on a camera library thread.
  virtual DroppedAlarmTexts* AlarmTextDrops() { return nullptr; }
};

}  // namespace palomer::devices
