// How a recording tells its host what became of a failed write, of a file
// it could not finish or of a file that lost its name
// (SessionHost::OnRecordingPaused, OnRecordFileNotFinished,
// OnRecordFileVanished). The DVR and the camera sessions both tell it this
// way.
#pragma once

#include <string>

#include "recording_files/file_chain.h"
#include "recording_files/file_fault.h"

namespace palomer {
class DeviceSession;
}

namespace palomer::devices {

class SessionHost;

// Whether the system's `error` says the drive takes no more: no room left
// (ENOSPC), the user's quota reached (EDQUOT), a file the system lets grow
// no further (EFBIG).
bool IsRoomError(int error);

// A write of `channel`'s recording below `folder` failed and its writer was
// closed, `fault` read after closing: tells `host` (may be null) that the
// recording waits.
void TellWriteFailed(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     const recording_files::FileFault& fault);

// `channel`'s recording could not make its first file below `folder` (the
// one at `path`) and waits for it (DeviceSession::StartRecordWaiting):
// tells `host` (may be null), to try it again.
void TellStartWaits(SessionHost* host, const palomer::DeviceSession* session, int channel,
                    const std::string& folder, const std::string& path);

// A writer whose writes had gone well was closed (`closed`: its Close
// result, `fault` read after it): tells `host` when the file could not be
// finished. A finish that failed for want of room yet left the file whole
// is the full drive's, which the drive's watch tells.
void TellCloseResult(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                     bool closed, const recording_files::FileFault& fault);

// The file of `channel`'s recording below `folder` lost its name (`loss`)
// and the recording's new file `next_path` was made, or not (`next_made`
// false, errno telling why): tells `host` (may be null). A recording whose
// new file was not made waits for its folder: the host hears that next,
// untold to the operator but by the report of the vanished file.
void TellNameLost(SessionHost* host, const palomer::DeviceSession* session, int channel, const std::string& folder,
                  const recording_files::LostName& loss, bool next_made, const std::string& next_path);

}  // namespace palomer::devices
