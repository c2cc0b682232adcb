#include "devices/record_fault_report.h"

#include <cerrno>

#include "devices/session_host.h"

namespace palomer::devices {
namespace {

RecordingFault FaultOf(const std::string& folder, const recording_files::FileFault& fault) {
  return {folder, fault.path, fault.error != 0 ? fault.error : EIO, fault.left_open};
}

}  // namespace

bool IsRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

void TellWriteFailed(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     const recording_files::FileFault& fault) {
  if (host) host->OnRecordingPaused(session, channel, FaultOf(folder, fault));
}

void TellStartWaits(SessionHost* host, const palomer::DeviceSession* session, int channel,
                    const std::string& folder, const std::string& path) {
  if (!host) return;
  RecordingFault fault{folder, path};
  fault.at_start = true;
  host->OnRecordingPaused(session, channel, fault);
}

void TellCloseResult(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     bool closed, const recording_files::FileFault& fault) {
  if (closed || !host) return;
  if (!fault.left_open && IsRoomError(fault.error)) return;
  host->OnRecordFileNotFinished(session, channel, FaultOf(folder, fault));
}

void TellNameLost(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                  const recording_files::LostName& loss, bool next_made, const std::string& next_path) {
  const int error = errno;
  if (!host) return;
  host->OnRecordFileVanished(session, channel, {folder, loss.gone, loss.path, loss.lost, loss.pictures});
  if (!next_made) host->OnRecordingPaused(session, channel, FaultOf(folder, {next_path, error, false}));
}

}  // namespace palomer::devices
