/*
 * Puts a device session behind a small per-channel interface for map windows, once for a general
 * device and once for a network camera. Each wrapper owns its session through a unique_ptr and
 * forwards calls to it, keeping no channel state of its own. A wrapper built on a null session
 * stays usable: its calls answer -1, false, 0 or an empty string, or do nothing. Opening a channel
 * replaces the caller's stream choice with the sub-stream.
 */
#include "devices/map_sessions.h"

#include "devices/camera_session.h"
#include "devices/dvr_session.h"

namespace {
// Map channels always ask for the sub-stream.
constexpr int kMapStreamChoice = 1;
}  // namespace

// ---- CDeviceMap ----------------------------------------------------------------

CDeviceMap::CDeviceMap(std::unique_ptr<CDevice> device) : device_(std::move(device)) {}

// The device session's destructor stops every channel, recording and worker
// and closes the device.
CDeviceMap::~CDeviceMap() = default;

int CDeviceMap::OpenChannel(void* window, int channel, int, const std::string& user, const std::string& password) {
  // Valid indexes run from 0 to the count less one: with 4 channels, 3 is passed on and 4 gives
  // -1.
  if (!device_ || channel < 0 || channel >= device_->GetChannelCount()) return -1;
  return device_->OpenChannel(window, channel, kMapStreamChoice, user, password);
}

bool CDeviceMap::CloseChannel(int channel) { return device_ && device_->CloseChannel(channel); }

bool CDeviceMap::StartLocalRecord(int channel) {
  // A device whose capability word lacks the local-record bit is refused here, so its StartRecord
  // is not called.
  if (!device_ || !(device_->GetCapabilityWord() & CDevice::kCapLocalRecord)) return false;
  return device_->StartRecord(channel);
}

bool CDeviceMap::StopRecord(int channel) { return device_ && device_->StopRecord(channel); }
bool CDeviceMap::IsRecording(int channel) const { return device_ && device_->IsRecording(channel); }
bool CDeviceMap::IsLive(int channel) const { return device_ && device_->IsLive(channel); }

// Without a device the && stops early, and the caller's pixels, width and height keep their old
// values.
bool CDeviceMap::CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height) {
  return device_ && device_->CaptureImage(channel, pixels, width, height, 1);
}

std::string CDeviceMap::GetAddress() const { return device_ ? device_->GetAddress() : std::string(); }
int CDeviceMap::GetChannelCount() const { return device_ ? device_->GetChannelCount() : 0; }
std::string CDeviceMap::RecordFilePath(int channel) const {
  return device_ ? device_->RecordFilePath(channel) : std::string();
}

// ---- CDeviceIpcamMap -----------------------------------------------------------

CDeviceIpcamMap::CDeviceIpcamMap(std::unique_ptr<CDeviceIpcam> camera) : camera_(std::move(camera)) {
  // The map's streams carry their own address and pass no alarm on.
  if (camera_)
    for (int ch = 0; ch < CDeviceIpcam::kMaxChannels; ++ch) camera_->Stream(ch).SetUseOwnAddress(1);
}

// The camera's session ends every stream and then the login.
CDeviceIpcamMap::~CDeviceIpcamMap() = default;

int CDeviceIpcamMap::OpenChannel(void* window, int channel, int, const std::string& user,
                                 const std::string& password) {
  // The range test must come before Stream(channel) below, which is reached with this index.
  if (!camera_ || channel < 0 || channel >= camera_->GetChannelCount()) return -1;
  // The constructor switched the streams to their own address text, which names the folder of
  // default record files. It is therefore set before the channel opens, and again at each opening.
  camera_->Stream(channel).SetAddressText(camera_->GetIpAddress());
  return camera_->OpenChannel(window, channel, kMapStreamChoice, user, password);
}

void CDeviceIpcamMap::CloseChannel(int channel) {
  if (camera_) camera_->CloseChannel(channel);
}

bool CDeviceIpcamMap::StartRecord(int channel) { return camera_ && camera_->StartRecord(channel, nullptr); }
bool CDeviceIpcamMap::StopRecord(int channel) { return camera_ && camera_->StopRecord(channel); }
bool CDeviceIpcamMap::IsRecording(int channel) const { return camera_ && camera_->IsRecording(channel); }
bool CDeviceIpcamMap::IsLive(int channel) const { return camera_ && camera_->IsLive(channel); }

bool CDeviceIpcamMap::CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width,
                                   unsigned* height) {
  return camera_ && camera_->CaptureImage(channel, pixels, width, height, 1);
}

std::string CDeviceIpcamMap::GetAddress() const { return camera_ ? camera_->GetIpAddress() : std::string(); }
int CDeviceIpcamMap::GetChannelCount() const { return camera_ ? camera_->GetChannelCount() : 0; }
std::string CDeviceIpcamMap::RecordFilePath(int channel) const {
  // && binds tighter than ?:, so a null camera or a channel that is not recording gives the empty
  // string without touching Stream().
  return camera_ && camera_->IsRecording(channel) ? camera_->Stream(channel).RecordFilePath() : std::string();
}
