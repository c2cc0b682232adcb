// How a recording tells its host that the next file of its hourly split
// could not be made (its folder cannot be made, or the file not created in
// it). The recording goes on in the file it has and its next step tries
// again; the host hears of it once for a run of failures, until a file is
// made again (SessionHost::OnNextRecordFileFailed). The DVR and the camera
// sessions both tell it this way.
#pragma once

#include <string>

namespace palomer {
class DeviceSession;
}

namespace palomer::devices {

class SessionHost;

// Tells `host` (may be null) that `session`'s `channel` could not make the
// file `path`, unless `told` says it was told already; sets `told`. The
// recording clears `told` whenever it makes a file, and guards it with the
// lock of its file.
void TellNextFileFailedOnce(bool& told, SessionHost* host, const palomer::DeviceSession* session, int channel,
                            const std::string& path);

}  // namespace palomer::devices
