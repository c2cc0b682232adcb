// CDevice: the object, its channel slots, live view, the live-data path and
// the reconnect loop. Recording, snapshots, sound, picture, PTZ and alarms
// are in dvr_session_services.cpp.
#include "devices/dvr_session.h"

#include <algorithm>
#include <cstring>

#include "recording_files/avi_stream_writer.h"
#include "devices/dvr_channel_count.h"
#include "devices/dvr_session_slot.h"
#include "devices/session_host.h"
#include "xj_viruzudo.h"

namespace {

constexpr int kStreamStillRunning = static_cast<int>(0x80F00004u);

}  // namespace

CDevice::CDevice(QZ_DVR_NET_HANDLE device, std::string address, int device_port, std::uint32_t model_code,
                 std::uint32_t stream_type_code, int login_level, const std::uint32_t login_info[4],
                 palomer::devices::SessionHost* host)
    : device_(device),
      address_(std::move(address)),
      device_port_(device_port),
      model_code_(model_code),
      stream_type_code_(stream_type_code),
      login_level_(login_level),
      login_info_{},
      host_(host),
      alarms_(std::make_shared<AlarmLine>()),
      alarm_link_(std::make_shared<palomer::devices::ObjectLink<CDevice>>(this)) {
  if (login_info) std::copy(login_info, login_info + 4, login_info_);
  // A code outside the table gets every slot: the device itself refuses a
  // channel it does not have.
  channel_count_ = palomer::devices::DvrChannelCountOf(stream_type_code);
  if (channel_count_ == 0) channel_count_ = kMaxChannels;
  for (auto& s : slots_) {
    s = std::make_unique<Slot>();
    s->SetLink(std::make_shared<palomer::devices::ObjectLink<CDevice>>(this));
  }
  for (auto& b : preview_bytes_) b.store(1);
}

CDevice::~CDevice() {
  // Nothing of the session's own runs on this object once it is gone: every
  // stream is stopped (which waits for its receive thread), every recording
  // finished and the device closed, which ends the alarm subscription. The
  // workers' attempts under way are not waited for: their links are cut,
  // and the close makes their calls on the device return at once.
  EndAlarms();
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Slot& s = *slots_[static_cast<size_t>(ch)];
    StopStream(ch);
    s.live = false;
    s.manual = false;
    s.schedule = false;
    {
      std::lock_guard<std::mutex> lock(s.record_lock);
      CloseWriter(s);
    }
    s.CloseDecoder(ch);
  }
  if (device_) QZ_DVR_NET_Close_Device(device_);
}

void CDevice::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

void CDevice::GetDeviceCaps(std::uint32_t out[4]) const {
  if (out) std::copy(login_info_, login_info_ + 4, out);
}

palomer::SessionIdentity CDevice::Identity() const {
  return {name_, address_, static_cast<std::uint16_t>(device_port_)};
}

bool CDevice::Permits(palomer::SessionRight right) const {
  const std::uint32_t caps = login_info_[3];
  switch (right) {
    case palomer::SessionRight::kPtz: return (caps & kCapPtz) != 0;
    case palomer::SessionRight::kLocalRecord: return (caps & kCapLocalRecord) != 0;
    case palomer::SessionRight::kRemotePlayback: return (caps & kCapRemotePlayback) != 0;
    case palomer::SessionRight::kDeviceSound: return (caps & kCapSound) != 0;
    case palomer::SessionRight::kListen: return true;
  }
  return false;
}

void CDevice::SetPreviewRights(std::uint32_t enable, std::uint8_t flag, const std::uint8_t* channel_bytes) {
  if (!channel_bytes) return;
  preview_enable_ = enable;
  preview_flag_ = flag;
  for (int i = 0; i < kMaxChannels; ++i) preview_bytes_[static_cast<size_t>(i)] = channel_bytes[i];
}

bool CDevice::IsLive(int channel) const { return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->live; }

void* CDevice::GetDecoder(int channel) const {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->Decoder() : nullptr;
}

bool CDevice::IsRecording(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(RecordSlotOf(channel))]->manual;
}

bool CDevice::IsScheduleRecording(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->schedule;
}

bool CDevice::IsReconnecting(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->reconnect.Running();
}

bool CDevice::IsStreamLost(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(channel)]->lost;
}

bool CDevice::HasLostStream() const {
  if (AreAlarmsLost()) return true;
  for (int ch = 0; ch < channel_count_; ++ch)
    if (slots_[static_cast<size_t>(ch)]->lost) return true;
  return false;
}

int CDevice::RecordSlotOf(int channel) const { return model_code_ == kSharedSlotModel ? 0 : channel; }

// ---- live view ---------------------------------------------------------

CDevice::StreamRequest CDevice::PrepareStream(int channel, Slot& s) {
  StreamRequest request;
  {
    std::lock_guard<std::mutex> lock(credentials_lock_);
    request.user = current_user_;
    request.password = current_password_;
  }
  {
    // Every stream begins with a stream header of its own.
    std::lock_guard<std::mutex> lock(s.live_lock);
    s.header_count = 0;
  }
  request.main_stream = s.main_stream;
  QZ_DVR_NET_SetRealDataCallBack(device_, channel, this, &CDevice::RealDataCallBack);
  return request;
}

int CDevice::StartRealAV(QZ_DVR_NET_HANDLE device, int channel, const StreamRequest& request) {
  return QZ_DVR_NET_StartRealAV(device, 1, channel, 0, 0, 1, request.main_stream ? 1 : 0, request.user.c_str(),
                                request.password.c_str());
}

int CDevice::OpenStream(int channel, Slot& s) { return StartRealAV(device_, channel, PrepareStream(channel, s)); }

int CDevice::StartStream(int channel) {
  Slot& s = *slots_[static_cast<size_t>(channel)];
  // An attempt left to end by itself waits for this start, never the start
  // for the attempt: it holds the lock only for calls that return at once.
  std::lock_guard<std::mutex> order(s.starts->lock);
  ++s.starts->count;
  s.streaming = true;
  int status = OpenStream(channel, s);
  if (status == QZ_DVR_NET_E_STREAM_OPEN) {
    // Such an attempt's stream, or its start under way: it gives way.
    QZ_DVR_NET_StopRealAV(device_, channel);
    status = OpenStream(channel, s);
  }
  if (status != 0) s.streaming = false;
  return status;
}

void CDevice::StopStream(int channel) {
  Slot& s = *slots_[static_cast<size_t>(channel)];
  // The worker goes first: it is the only other caller of stop and start.
  // An attempt under way is not waited for; once the link is cut it reaches
  // nothing of the session, and it stops what it started itself. The
  // library's stop ends a start under way at once.
  s.reconnect.StopWithoutWaiting();
  s.Link()->Cut();
  s.SetLink(std::make_shared<palomer::devices::ObjectLink<CDevice>>(this));
  s.streaming = false;
  s.lost = false;
  QZ_DVR_NET_StopRealAV(device_, channel);
}

void CDevice::ReleaseLive(int channel) {
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (!s.schedule) StopStream(channel);
  s.live = false;
  s.CloseDecoder(channel);
}

int CDevice::OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                         const std::string& password) {
  if (!ValidChannel(channel)) return map_use_ ? -1 : 0;
  // A map channel always takes the sub-stream.
  if (map_use_) stream_choice = 1;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  // A channel shown already: its old decoder and stream end first.
  if (s.live) ReleaseLive(channel);

  const bool main_stream = stream_choice == 0;
  s.Show(window, Slot::OpenDecoder(window, channel, model_code_, stream_type_code_, main_stream, main_stream ? 0 : 1));
  s.live = true;
  // A stream that runs for the schedule recording feeds the new decoder.
  if (s.schedule) return 0;

  s.main_stream = main_stream;
  {
    // A device that accepted only the scrambled password refuses streams
    // asked for with the typed one: its login's credentials serve instead.
    std::lock_guard<std::mutex> lock(credentials_lock_);
    current_user_ = password_scrambled_ ? user_ : user;
    current_password_ = password_scrambled_ ? password_ : password;
  }
  s.reconnect.Arm();
  const int status = StartStream(channel);
  if (status == 0) return 0;
  s.live = false;
  std::lock_guard<std::mutex> lock(s.live_lock);
  s.DropDecoderLocked(channel);
  return status;
}

bool CDevice::CloseChannel(int channel) {
  if (!ValidChannel(channel)) return false;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  StopRecord(channel);
  ReleaseLive(channel);
  s.stream_sound = false;
  return true;
}

// ---- live data ------------------------------------------------------------

void CDevice::RealDataCallBack(QZ_DVR_NET_HANDLE, int channel, int, const char* buffer, int length, void* user) {
  if (user) static_cast<CDevice*>(user)->OnRealData(channel, buffer, length);
}

void CDevice::OnRealData(int channel, const char* buffer, int length) {
  if (!ValidChannel(channel)) return;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (!s.live && !s.schedule) return;
  if (length < 0) {
    OnStreamLost(channel, s);
    const ReconnectTarget target{device_, channel, s.Link(), s.starts, alarms_,
                                 static_cast<palomer::DeviceSession*>(this)};
    s.reconnect.Trigger(
        [target](const palomer::devices::ReconnectWorker::Token& token) { return Reconnect(target, token); });
    return;
  }
  if (length == 0 || !buffer) return;

  // The bytes beyond the stream header go to the decoder and the recording.
  const char* rest = buffer;
  int rest_length = length;
  bool header_done_here = false;
  bool header_complete = false;
  {
    std::lock_guard<std::mutex> lock(s.live_lock);
    if (s.header_count < kStreamHeaderSize) {
      const int take = std::min(kStreamHeaderSize - s.header_count, length);
      std::memcpy(s.header + s.header_count, buffer, static_cast<size_t>(take));
      s.header_count += take;
      rest += take;
      rest_length -= take;
      header_done_here = s.header_count == kStreamHeaderSize;
    }
    header_complete = s.header_count == kStreamHeaderSize;
    const bool gate_closed = preview_enable_ != 0 && preview_flag_ != 0 &&
                             preview_bytes_[static_cast<size_t>(channel)] == 0;
    if (rest_length > 0 && s.decoder && !gate_closed)
      QZ_DVR_MEDIA_InputDataToDecoder(s.decoder, 0, rest, rest_length);
  }

  if (!s.manual && !s.schedule) return;
  std::lock_guard<std::mutex> lock(s.record_lock);
  if (!s.writer) return;
  RotateRecordFile(channel, s);
  if (s.writer && s.writer->NameLost()) GoOnAfterLostName(channel, s);
  if (!s.writer) return;
  bool written = true;
  if (s.header_written) {
    if (rest_length > 0) written = s.writer->Write(rest, static_cast<size_t>(rest_length));
  } else if (header_complete) {
    unsigned char header[kStreamHeaderSize];
    {
      std::lock_guard<std::mutex> live(s.live_lock);
      std::memcpy(header, s.header, sizeof header);
    }
    written = s.writer->Write(header, sizeof header);
    s.header_written = true;
    // A header completed by this block is followed by the first chunk,
    // which is kept; a recording that joins a running stream starts with
    // the next block.
    if (written && header_done_here && rest_length > 0)
      written = s.writer->Write(rest, static_cast<size_t>(rest_length));
  }
  if (!written && s.writer->Failed())
    PauseAfterFailedWrite(channel, s);
  else if (written)
    TellWritesAgain(channel, s);
}

bool CDevice::Reconnect(const ReconnectTarget& t, const palomer::devices::ReconnectWorker::Token& token) {
  // One attempt of the reconnect worker; it waits its interval between
  // attempts. Its calls on the channel that return at once are made under
  // the lock of the session's starts, after a look at the stop: a start of
  // the session that follows a stop is never undone by them.
  bool stopped_cleanly = false;
  std::uint64_t starts_before = 0;
  {
    std::lock_guard<std::mutex> order(t.starts->lock);
    if (token.StopRequested()) return false;
    stopped_cleanly = QZ_DVR_NET_StopRealAV(t.device, t.channel) == 0;
  }
  if (!stopped_cleanly && !token.Sleep(std::chrono::milliseconds(1000))) return false;
  {
    std::lock_guard<std::mutex> order(t.starts->lock);
    if (token.StopRequested()) return false;
    starts_before = t.starts->count;
  }
  StreamRequest request;
  {
    const palomer::devices::ObjectLink<CDevice>::Hold self = t.link->Take();
    if (!self || token.StopRequested()) return false;
    request = self->PrepareStream(t.channel, *self->slots_[static_cast<size_t>(t.channel)]);
  }
  // The start waits on the device (up to its connect time-out) with no
  // hold: a stop meanwhile goes on at once, and ends it.
  const int status = StartRealAV(t.device, t.channel, request);
  if (status == 0 || status == kStreamStillRunning) {
    StreamBack back;
    bool taken = false;
    {
      const palomer::devices::ObjectLink<CDevice>::Hold self = t.link->Take();
      if (self && !token.StopRequested()) {
        Slot& s = *self->slots_[static_cast<size_t>(t.channel)];
        s.streaming = true;
        back = self->OnStreamBack(t.channel, s);
        taken = true;
      }
    }
    // The alarms are renewed before the host hears of the return: it asks
    // the session whether anything is still lost, alarms included.
    if (back.renew_alarms) RenewAlarms(AlarmTarget{t.device, t.alarms, t.alarm_user, nullptr});
    if (back.tell_host) {
      const palomer::devices::ObjectLink<CDevice>::Hold self = t.link->Take();
      if (self && !token.StopRequested() && self->host_) self->host_->OnStreamState(self.get(), t.channel, false);
    }
    if (taken) return true;
  }
  // Stopped meanwhile: the stream this attempt started is stopped, unless
  // the session has started the channel again since (that start made the
  // stream give way).
  if (status == 0) {
    std::lock_guard<std::mutex> order(t.starts->lock);
    if (t.starts->count == starts_before) QZ_DVR_NET_StopRealAV(t.device, t.channel);
  }
  return false;
}

void CDevice::OnStreamLost(int channel, Slot& s) {
  if (s.lost.exchange(true)) return;
  alarms_->stale = true;
  {
    // No file covers time it has no pictures for: the recording's file
    // ends at the loss and a new one begins when the stream returns.
    std::lock_guard<std::mutex> lock(s.record_lock);
    CloseWriter(s);
    s.header_written = false;
  }
  if (host_) host_->OnStreamState(this, channel, true);
}

CDevice::StreamBack CDevice::OnStreamBack(int channel, Slot& s) {
  if (!s.lost.exchange(false)) return {};
  const bool renew_alarms = alarms_->stale.exchange(false);
  if ((s.manual || s.schedule) && !s.paused) {
    std::lock_guard<std::mutex> lock(s.record_lock);
    // The new stream's header opens the new file (StartStream cleared it).
    if (!s.writer) OpenWriter(channel, s, clock_());
    s.header_written = false;
  }
  return {renew_alarms, true};
}
