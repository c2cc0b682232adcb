#include "devices/record_fault_report.h"

#include <cerrno>

#include "devices/session_host.h"

namespace palomer::devices {
namespace {

RecordingFault FaultOf(const std::string& folder, const recording_files::FileFault& fault) {
  return {folder, fault.path, fault.error != 0 ? fault.error : EIO, fault.left_open};
}

// A recording that waits for its folder to take its file `path`; whoever
// set it waiting tells the operator why.
RecordingFault FolderWait(const std::string& folder, const std::string& path, int error) {
  RecordingFault fault{folder, path, error};
  fault.waits_for_folder = true;
  return fault;
}

// What `loss.gone` was to the file: its name, the name of its temporary
// index (which begins with the file's name), else one of its folders.
VanishedRecordFile::Went WhatWent(const recording_files::LostName& loss) {
  if (loss.gone == loss.name) return VanishedRecordFile::Went::kFile;
  if (loss.gone.size() > loss.name.size() && loss.gone.compare(0, loss.name.size(), loss.name) == 0)
    return VanishedRecordFile::Went::kIndex;
  return VanishedRecordFile::Went::kFolder;
}

}  // namespace

bool IsRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

void TellWriteFailed(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     const recording_files::FileFault& fault) {
  if (host) host->OnRecordingPaused(session, channel, FaultOf(folder, fault));
}

void TellStartWaits(SessionHost* host, const palomer::DeviceSession* session, int channel,
                    const std::string& folder, const std::string& path) {
  if (host) host->OnRecordingPaused(session, channel, FolderWait(folder, path, 0));
}

void TellCloseResult(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     bool closed, const recording_files::FileFault& fault) {
  if (closed || !host) return;
  if (!fault.left_open && IsRoomError(fault.error)) return;
  host->OnRecordFileNotFinished(session, channel, FaultOf(folder, fault));
}

void TellNameLost(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                  const recording_files::LostName& loss, bool next_made, const std::string& next_path) {
  const int error = next_made ? 0 : (errno != 0 ? errno : EIO);
  if (!host) return;
  VanishedRecordFile what;
  what.folder = folder;
  what.gone = loss.gone;
  what.went = WhatWent(loss);
  what.name = loss.name;
  // A file that keeps a name no path leads to lies where it was made.
  what.hidden = !loss.lost && loss.path.empty();
  what.path = what.hidden ? loss.name : loss.path;
  what.lost = loss.lost;
  what.pictures = loss.pictures;
  what.next_path = next_path;
  what.next_made = next_made;
  what.error = error;
  host->OnRecordFileVanished(session, channel, what);
  // The report of the vanished file tells why the recording waits.
  if (!next_made) host->OnRecordingPaused(session, channel, FolderWait(folder, next_path, error));
}

}  // namespace palomer::devices
