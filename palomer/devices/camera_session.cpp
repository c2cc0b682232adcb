/*
 * Carries out an IP camera session's operations by turning a channel number into calls on that
 * channel's slot, which pairs a network stream with a decoder. The constructor reads the device
 * information and fixes how many channels may be used; ValidChannel refuses numbers beyond that.
 * The rights stored by SetLoginRights gate manual recording, snapshots and PTZ, so these are
 * refused until it has run. Closing keeps one order: the stream stops, then its decoder closes,
 * and the login ends last. Preset edits read the camera's whole table, change it and write it
 * back.
 */
#include "devices/camera_session.h"

#include <cstring>

#include "base_services/log_recorder.h"
#include "devices/camera_records.h"
#include "devices/session_host.h"
#include "devices/snapshot.h"

namespace {

constexpr std::uint32_t kPresetGet = 0x1000001C;
constexpr std::uint32_t kPresetSet = 290;
// The preset table is three 4-byte words followed by three runs of 256 bytes, one byte per preset
// in each run: 12 + 256 = 268, 268 + 256 = 524, and 524 + 256 = 780, which is kPresetTableSize. A
// different entry count would move the later offsets and the size.
constexpr int kPresetEntries = 256;
constexpr int kPresetStates = 12;
constexpr int kPresetNumbers = 268;
constexpr int kPresetThird = 524;

// Stores the lowest byte first whatever the host's byte order, and needs four writable bytes: 780
// (0x30C) becomes 0C 03 00 00.
void PutWord(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::uint32_t CDeviceIpcam::KindOf(const unsigned char* info, int channel_count) {
  return palomer::devices::CameraKindOf(info, channel_count);
}

std::uint32_t CDeviceIpcam::RightsOf(const unsigned char* record) { return palomer::devices::CameraRightsOf(record); }

CDeviceIpcam::CDeviceIpcam(JW_NET_LOGIN login, std::string address, std::uint16_t port,
                           palomer::devices::SessionHost* host)
    : login_(login), address_(std::move(address)), port_(port), host_(host) {
  // All sixteen slots are made before the device is asked and whatever it answers, because
  // Stream() and the loops over slots_ dereference them without a null check.
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    slots_[static_cast<size_t>(ch)] = std::make_unique<Slot>();
    slots_[static_cast<size_t>(ch)]->stream.SetOwner(this, ch);
  }
  unsigned int size = JW_NET_DEVICE_INFO_SIZE;
  // A null login skips the call, and a reply below the full size counts as unreadable, so the
  // count and kind are taken from complete records only.
  const bool read = login_ && JW_NET_GetServerConfig(login_, JW_NET_GET_DEVICE_INFO, device_info_.data(), &size) == 0 &&
                    size >= JW_NET_DEVICE_INFO_SIZE;
  if (read) {
    const int32_t count = palomer::devices::CameraChannelCountOf(device_info_.data(), size);
    // An implausible count falls back to 16, while 0 stays 0 and leaves no usable channel. The
    // kind rule below gets the count as read: a reported 40 gives 16 channels here, but KindOf
    // still sees 40.
    channel_count_ = count < 0 || count > kMaxChannels ? kMaxChannels : count;
    kind_code_ = KindOf(device_info_.data(), count);
  } else {
    // Unreadable device information: no channel can be used.
    device_info_.fill(0);
    channel_count_ = 0;
    kind_code_ = kKindUnreadable;
  }
}

CDeviceIpcam::~CDeviceIpcam() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Slot& s = *slots_[static_cast<size_t>(ch)];
    s.stream.StopManualRecord();
    s.stream.StopScheduleRecord();
    ReleaseLive(ch, s);
  }
  // The streams' destructors end what is left, each stream before the
  // login; a reconnect under way is not waited for: it ends by itself (the
  // library keeps the login for a start under way) and stops what it started.
  for (auto& slot : slots_) slot.reset();
  if (logout_on_delete_ && login_) JW_NET_Logout(login_);
}

palomer::SessionIdentity CDeviceIpcam::Identity() const { return {name_, address_, port_}; }

// Only answers the question; unlike Permitted, it shows no message, so it suits asking ahead of an
// operation.
bool CDeviceIpcam::Permits(palomer::SessionRight right) const {
  switch (right) {
    case palomer::SessionRight::kPtz: return HasRight(kRightPtz) != 0;
    case palomer::SessionRight::kLocalRecord: return HasRight(kRightSnapshotRecord) != 0;
    case palomer::SessionRight::kListen: return HasRight(kRightSound) != 0;
    case palomer::SessionRight::kRemotePlayback:
    case palomer::SessionRight::kDeviceSound: return true;
  }
  return false;
}

void CDeviceIpcam::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

void CDeviceIpcam::SetLoginRights(const unsigned char* record) {
  // A non-null record must hold at least 151 bytes, since that many are copied whatever its real
  // length.
  if (record)
    std::memcpy(user_record_.data(), record, user_record_.size());
  else
    user_record_.fill(0);
  // Also runs for null, where the mask becomes 0 and the rights of an earlier login are gone.
  rights_ = RightsOf(record);
}

void CDeviceIpcam::SetMapUse() {
  // OpenChannel looks at this flag when it opens a channel, so a channel already shown keeps the
  // stream kind it was started with.
  map_use_ = true;
  // The map's streams carry their own address and pass no alarm on.
  for (auto& slot : slots_) slot->stream.SetUseOwnAddress(1);
}

void CDeviceIpcam::SetStreamProtocol(int protocol) {
  const bool bare = protocol == JW_NET_PROTO_RTSP || protocol == JW_NET_PROTO_HTTP_TUNNEL;
  for (auto& slot : slots_) slot->stream.SetBareSound(bare);
}

// One matching bit is enough, so a mask of several rights would pass with any of them. Without a
// host the refusal is silent.
bool CDeviceIpcam::Permitted(std::uint32_t bits) {
  if (HasRight(bits)) return true;
  if (host_) host_->ShowPermissionDenied();
  return false;
}

void CDeviceIpcam::SetDriveIo(palomer::recording_files::DriveIo* io) {
  for (auto& slot : slots_) slot->stream.SetDriveIo(io);
}

void CDeviceIpcam::SetRecordClock(const std::function<std::time_t()>& clock) {
  for (auto& slot : slots_) slot->stream.SetRecordClock(clock);
}

// Clamps instead of failing, because a reference cannot be null: -3 gives slot 0 and 20 gives slot
// 15. The limit is the sixteen slots, not channel_count_, so a slot the device does not use can be
// returned.
IpcChannelStream& CDeviceIpcam::Stream(int channel) {
  const int ch = channel < 0 ? 0 : channel >= kMaxChannels ? kMaxChannels - 1 : channel;
  return slots_[static_cast<size_t>(ch)]->stream;
}

bool CDeviceIpcam::IsLive(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->live;
}

bool CDeviceIpcam::HasLostStream() const {
  for (int ch = 0; ch < kMaxChannels; ++ch)
    if (slots_[static_cast<size_t>(ch)]->stream.IsStreamLost()) return true;
  return false;
}

void* CDeviceIpcam::GetDecoder(int channel) const {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->Decoder() : nullptr;
}

// ---- live view -------------------------------------------------------------

void CDeviceIpcam::ReleaseLive(int channel, Slot& s) {
  // The stream stops feeding the decoder before the decoder goes.
  s.stream.Stop();
  s.live = false;
  s.CloseDecoder(channel);
}

int CDeviceIpcam::OpenChannel(void* window, int channel, int stream_choice, const std::string&,
                              const std::string&) {
  if (!ValidChannel(channel)) return -1;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  // Must come before live_lock is taken: ReleaseLive ends in CloseDecoder, which locks the same
  // non-recursive mutex and would deadlock.
  if (s.live) ReleaseLive(channel, s);
  // Held until the method returns, so the feed, snapshots and sound wait until the start has
  // either succeeded or had its decoder dropped.
  std::lock_guard<std::mutex> lock(s.live_lock);
  // A map channel always takes stream kind 1.
  const bool main_stream = stream_choice == 0 && !map_use_;
  s.main_stream = main_stream;
  s.window = window;
  // This may be null; the stream is started all the same, and the channel then counts as live
  // without a picture.
  s.decoder = Slot::OpenDecoder(window, channel, kDecoderModel, kDecoderStreamType, main_stream, main_stream ? 2 : 3);
  s.live = true;
  s.stream.SetAddressText(address_);
  const int result = s.stream.Start(login_, channel, 255, main_stream ? 0 : 1, s.decoder);
  if (result == 0) return 0;
  s.live = false;
  // CloseDecoder would lock live_lock a second time here, hence the variant for a caller that
  // already holds it.
  s.DropDecoderLocked(channel);
  return result;
}

bool CDeviceIpcam::CloseChannel(int channel) {
  if (!ValidChannel(channel)) return false;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (s.live) ReleaseLive(channel, s);
  return true;
}

// ---- recording ----------------------------------------------------------------

IpcChannelStream* CDeviceIpcam::ManualRecordStream(int channel) {
  // The range check comes first, so a bad channel number fails quietly and only a missing right
  // brings up the message.
  if (!ValidChannel(channel)) return nullptr;
  if (!Permitted(kRightSnapshotRecord)) return nullptr;
  IpcChannelStream& stream = slots_[static_cast<size_t>(channel)]->stream;
  stream.SetAddressText(address_);
  return &stream;
}

bool CDeviceIpcam::StartRecord(int channel, const char* path) {
  IpcChannelStream* stream = ManualRecordStream(channel);
  return stream && stream->StartManualRecord(path) == 1;
}

int CDeviceIpcam::RecordStartError(int channel) const {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->stream.RecordStartError() : 0;
}

bool CDeviceIpcam::StartRecordWaiting(int channel) {
  IpcChannelStream* stream = ManualRecordStream(channel);
  return stream && stream->StartManualRecordWaiting() == 1;
}

bool CDeviceIpcam::StopRecord(int channel) {
  if (ValidChannel(channel)) slots_[static_cast<size_t>(channel)]->stream.StopManualRecord();
  return true;
}

bool CDeviceIpcam::IsRecording(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.IsManualRecording();
}

bool CDeviceIpcam::IsScheduleRecording(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.IsScheduleRecording();
}

// Asks for no right and shows no message, unlike a manual start.
bool CDeviceIpcam::StartScheduleRecord(int channel, int) {
  if (!ValidChannel(channel)) return false;
  IpcChannelStream& stream = slots_[static_cast<size_t>(channel)]->stream;
  stream.SetAddressText(address_);
  return stream.StartScheduleRecord() == 1;
}

void CDeviceIpcam::StopScheduleRecord(int channel) {
  if (ValidChannel(channel)) slots_[static_cast<size_t>(channel)]->stream.StopScheduleRecord();
}

bool CDeviceIpcam::RotateScheduleFile(int channel) {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.RotateScheduleFile();
}

void CDeviceIpcam::EndRecordings() {
  for (auto& slot : slots_) slot->stream.EndRecording();
}

std::string CDeviceIpcam::RecordFilePath(int channel) const {
  // A map session gives an empty path unless a manual recording runs; other sessions pass on
  // whatever the stream reports.
  if (!ValidChannel(channel) || (map_use_ && !IsRecording(channel))) return std::string();
  return slots_[static_cast<size_t>(channel)]->stream.RecordFilePath();
}

bool CDeviceIpcam::PauseRecording(int channel) {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.PauseRecording();
}

bool CDeviceIpcam::ResumeRecording(int channel) {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.ResumeRecording();
}

bool CDeviceIpcam::IsRecordingPaused(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->stream.IsRecordingPaused();
}

std::string CDeviceIpcam::RecordRoot(int channel) const {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->stream.RecordRoot() : std::string();
}

// ---- snapshots -------------------------------------------------------------------

bool CDeviceIpcam::CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                                int row_order) {
  // Cleared before the checks, so a refused capture cannot leave an earlier picture in the
  // caller's buffer.
  if (pixels) pixels->clear();
  if (!ValidChannel(channel) || !pixels) return false;
  if (!Permitted(kRightSnapshotRecord)) return false;
  return slots_[static_cast<size_t>(channel)]->Capture(channel, pixels, width, height, row_order);
}

bool CDeviceIpcam::WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width,
                                unsigned height) {
  return palomer::devices::WriteBmpFile(path, pixels, width, height);
}

bool CDeviceIpcam::CreateFolderPath(const std::string& path) {
  palomer::CreateDirectoryLevels(path);
  return true;
}

// ---- sound and PTZ ---------------------------------------------------------------

int CDeviceIpcam::OpenChannelSound(int channel, bool on) {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->OpenSound(channel, on) : -1;
}

void CDeviceIpcam::StartSound(int channel) {
  // Silences the others before opening this one. With channel 2 of 4, channels 0, 1 and 3 are
  // muted if shown; a number out of range mutes every shown channel and opens none.
  MuteAllExcept(channel);
  OpenChannelSound(channel, true);
}

void CDeviceIpcam::MuteAllExcept(int channel) {
  for (int ch = 0; ch < channel_count_; ++ch) slots_[static_cast<size_t>(ch)]->Mute(ch, ch != channel);
}

int CDeviceIpcam::PtzControl(int channel, int command, int preset, int preset_action) {
  if (!Permitted(kRightPtz)) return 0;
  // Either code takes the preset path, and both end in a kPresetSet write.
  if (static_cast<std::uint32_t>(command) == kPresetSet || static_cast<std::uint32_t>(command) == kPresetGet) {
    if (preset_action < 1 || preset_action > 3) return 0;
    // The preset indexes the 256-byte runs, so 255 is the last that fits: 12 + 255 = 267, just
    // before the next run. Action 3 fills every entry and does not use it as an index.
    if (preset_action != 3 && (preset < 0 || preset >= kPresetEntries)) return -1;
    unsigned char table[kPresetTableSize] = {};
    PutWord(table, kPresetTableSize);
    PutWord(table + 4, static_cast<std::uint32_t>(preset));
    PutWord(table + 8, kPresetEntries);
    unsigned int size = kPresetTableSize;
    // The write below sends the whole table, so the current one is fetched first to keep the other
    // presets. If the read fails, nothing is written.
    if (JW_NET_GetServerConfig(login_, kPresetGet, table, &size) != 0) return -1;
    if (preset_action == 3) {
      for (int i = 0; i < kPresetEntries; ++i) {
        table[kPresetStates + i] = 1;
        table[kPresetNumbers + i] = static_cast<unsigned char>(i);
        table[kPresetThird + i] = 1;
      }
    } else {
      // Preset 5 with action 1 puts 0 in byte 17 and 5 in byte 273; with action 2, byte 17 becomes
      // 2. The third run stays as the camera sent it.
      table[kPresetStates + preset] = preset_action == 1 ? 0 : 2;
      table[kPresetNumbers + preset] = static_cast<unsigned char>(preset);
    }
    // The read filled the same buffer, so the entry count is set again before the table goes back.
    PutWord(table + 8, kPresetEntries);
    return JW_NET_SetServerConfig(login_, kPresetSet, table, size) == 0 ? 0 : -1;
  }
  // Four words, the first being the record's own size. Channel 2 is sent as 16, 2, 40, 40, each
  // lowest byte first; the channel number is passed on without a range check.
  unsigned char record[16];
  PutWord(record, 16);
  PutWord(record + 4, static_cast<std::uint32_t>(channel));
  PutWord(record + 8, 40);
  PutWord(record + 12, 40);
  return JW_NET_SetServerConfig(login_, static_cast<std::uint32_t>(command), record, sizeof record) == 0 ? 0 : -1;
}
