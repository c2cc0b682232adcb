// SessionServices: what the device sessions need of the program
// (devices/session_host.h), answered by the parts that own it: the record
// folder and the language texts by the operator's context, a device's
// folder name by the device directory, notice lines by the notice window,
// the alarms by the alarm switching, lost and returned streams by the live
// preview, recordings waiting for room and next files that cannot be made
// by the record drives. It tells the operator itself of the recording files
// that lost their names with their folder (VanishedRecordFiles). It keeps
// the program's count of the camera messages dropped as no alarm text,
// which the streams count in on their threads and which writes its lines to
// the operator's log.
//
// Sessions call it on the window's thread, except the alarms, the stream
// states and the recordings' reports, which come on the libraries' threads:
// the alarm switching hands each alarm to the window's thread itself, the
// others are posted to this object's thread (the window's) and dropped once
// it is gone. The session a report names is only compared there, never
// used: it may be gone by then.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "core/session_services/vanished_record_files.h"
#include "devices/dropped_alarm_texts.h"
#include "devices/session_host.h"

class QWidget;

namespace palomer {

class AlarmSwitching;
class DeviceDirectory;
class LivePreview;
class OperatorContext;
class RecordDrives;
class WindowLauncher;

class SessionServices : public QObject, public devices::SessionHost {
 public:
  struct Hosts {
    const OperatorContext& context;  // the record folder, the language texts
    DeviceDirectory& directory;      // the devices' folder names
    WindowLauncher& launcher;        // the notice window
  };
  // The owners of what the sessions report, made after the sessions'
  // connector (which takes this host first): reports come only once sessions
  // exist, after SetOwners.
  struct Owners {
    AlarmSwitching& alarms;
    LivePreview& preview;
    RecordDrives& drives;
  };

  // `parent`: the window the permission message belongs to (not owned).
  SessionServices(Hosts hosts, QWidget* parent);
  void SetOwners(Owners owners);

  std::string GetRecordPath() const override;
  std::string GetFolderAddress(const DeviceSession* session, const std::string& address) const override;
  std::string GetLangText(const char* key) const override;
  void ShowPermissionDenied() override;
  void AddNotice(const std::string& line) override;
  void OnCameraAlarm(int kind, int channel_number, const std::string& address, const DeviceSession* session) override;
  void OnDvrAlarm(const char* record, int length, const char* address, const DeviceSession* session) override;
  void OnStreamState(const DeviceSession* session, int channel, bool lost) override;
  void OnRecordingPaused(const DeviceSession* session, int channel, const devices::RecordingFault& fault) override;
  void OnRecordingWritesAgain(const DeviceSession* session, int channel) override;
  void OnRecordFileNotFinished(const DeviceSession* session, int channel,
                               const devices::RecordingFault& fault) override;
  void OnNextRecordFileFailed(const DeviceSession* session, int channel, const std::string& path) override;
  void OnRecordFileVanished(const DeviceSession* session, int channel,
                            const devices::VanishedRecordFile& what) override;
  devices::DroppedAlarmTexts* AlarmTextDrops() override { return &alarm_text_drops_; }

 private:
  // Runs `work` on this object's thread, unless it is gone by then.
  void Post(std::function<void()> work);

  Hosts hosts_;
  QWidget* parent_;
  AlarmSwitching* alarms_ = nullptr;
  LivePreview* preview_ = nullptr;
  RecordDrives* drives_ = nullptr;
  devices::DroppedAlarmTexts alarm_text_drops_;
  VanishedRecordFiles vanished_;
};

}  // namespace palomer
