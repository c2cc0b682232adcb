/*
 * Reports a failed next file once, marking it told even without a host, until the caller clears
 * the flag.
 */
#include "devices/next_file_report.h"

#include "devices/session_host.h"

namespace palomer::devices {

void TellNextFileFailedOnce(bool& told, SessionHost* host, const palomer::DeviceSession* session, int channel,
                            const std::string& path) {
  if (told) return;
  told = true;
  if (host) host->OnNextRecordFileFailed(session, channel, path);
}

}  // namespace palomer::devices
