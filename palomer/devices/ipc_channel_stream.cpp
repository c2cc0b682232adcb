#include "devices/ipc_channel_stream.h"

#include <cerrno>
#include <cstring>

#include "recording_files/avi_record.h"
#include "recording_files/key_start_recording.h"
#include "base_services/log_recorder.h"
#include "devices/camera_records.h"
#include "devices/dropped_alarm_texts.h"
#include "devices/camera_session.h"
#include "devices/device_paths.h"
#include "devices/next_file_report.h"
#include "devices/record_fault_report.h"
#include "devices/session_host.h"
#include "xj_viruzudo.h"

using palomer::recording_files::KeyStartRecording;

namespace {

constexpr int kAllStreams = 255;
constexpr int kMainStream = 0;
// Format of camera recordings: 25 frames per second, G.711 audio at 8 kHz;
// A-law unless the stream says it carries mu-law.
constexpr int32_t kFramesPerSecond = 25;
constexpr uint32_t kStreamAudioMuLaw = 2;  // audio codec of the stream description

// Whether the recording of `own_flag` runs: already, or from now on in the
// running file of the other recording (`other_flag`), which it shares.
bool RecordsAlready(std::atomic<bool>& own_flag, const std::atomic<bool>& other_flag) {
  if (own_flag) return true;
  if (!other_flag) return false;
  own_flag = true;
  return true;
}

}  // namespace

IpcChannelStream::IpcChannelStream() : link_(std::make_shared<Link>(this)) {}

IpcChannelStream::~IpcChannelStream() {
  manual_ = false;
  schedule_ = false;
  live_ = false;
  CloseStream();
  std::lock_guard<std::mutex> lock(writer_lock_);
  CloseWriterLocked();
}

void IpcChannelStream::SetOwner(CDeviceIpcam* owner, int channel) {
  owner_ = owner;
  channel_ = channel;
}

void IpcChannelStream::SetAddressText(const std::string& address) {
  std::lock_guard<std::mutex> lock(address_lock_);
  address_ = address;
}

void IpcChannelStream::SetUseOwnAddress(int use_own) { use_own_address_ = use_own != 0; }

std::string IpcChannelStream::AddressForPaths() const {
  if (!use_own_address_ && owner_) return owner_->GetIpAddress();
  std::lock_guard<std::mutex> lock(address_lock_);
  return address_;
}

// ---- the library stream --------------------------------------------------------

int IpcChannelStream::OpenStream(JW_NET_LOGIN login, int flags, int kind, JW_NET_MEDIA_INFO_S* info) {
  std::lock_guard<std::mutex> lock(stream_lock_);
  if (stream_) return 0;
  JW_NET_SESSION session = nullptr;
  JW_NET_MEDIA_INFO_S local{};
  // Open from the start on: the first messages can come before the start returns.
  stream_open_ = true;
  const int result = JW_NET_StartStream(&session, login, channel_, flags, kind, info ? info : &local,
                                        &IpcChannelStream::LinkDataCallBack,
                                        &IpcChannelStream::LinkMsgCallBack, link_.get());
  if (result != 0 || !session) {
    stream_ = nullptr;
    stream_open_ = false;
    return -1;
  }
  stream_ = session;
  stream_open_ = true;
  return 0;
}

void IpcChannelStream::CloseStream() {
  // The worker goes first: it is the only other caller of start and stop.
  // An attempt under way is not waited for; once the link is cut it reaches
  // nothing of this object and stops what it started itself.
  reconnect_.StopWithoutWaiting();
  link_->Cut();
  lost_ = false;
  {
    std::lock_guard<std::mutex> lock(stream_lock_);
    if (stream_) JW_NET_StopStream(stream_);
    stream_ = nullptr;
    stream_open_ = false;
  }
  link_ = std::make_shared<Link>(this);
}

int IpcChannelStream::Start(JW_NET_LOGIN login, int channel, int flags, int kind, void* decoder) {
  // A running stream keeps the channel it was opened for.
  if (!stream_open_) channel_ = channel;
  {
    std::lock_guard<std::mutex> lock(stream_lock_);
    login_ = login;
    kind_ = kind;
  }
  decoder_ = decoder;
  reconnect_.Arm();
  // The flag goes up first so the first frames already reach the decoder.
  live_ = true;
  if (stream_open_) return 0;
  if (OpenStream(login, flags, kind, nullptr) == 0) return 0;
  live_ = false;
  decoder_ = nullptr;
  return -1;
}

void IpcChannelStream::Stop() {
  live_ = false;
  // The decoder is closed by the session right after; no frame reaches it
  // once the feed has seen the cleared handle.
  {
    std::lock_guard<std::mutex> lock(writer_lock_);
    decoder_ = nullptr;
  }
  // A recording that still uses the stream keeps it (and its reconnects).
  if (manual_ || schedule_) return;
  CloseStream();
}

bool IpcChannelStream::Reconnect(const std::shared_ptr<Link>& link,
                                 const palomer::devices::ReconnectWorker::Token& token) {
  // One attempt of the reconnect worker; it waits its interval between
  // attempts. The lost stream is taken out under a hold and stopped outside
  // it (its teardown may wait for the camera).
  JW_NET_SESSION lost = nullptr;
  {
    const Link::Hold self = link->Take();
    if (!self) return false;
    std::lock_guard<std::mutex> lock(self->stream_lock_);
    lost = self->stream_;
    self->stream_ = nullptr;
    self->stream_open_ = false;
  }
  const bool stopped_cleanly = lost != nullptr && JW_NET_StopStream(lost) == 0;
  if (!stopped_cleanly && !token.Sleep(std::chrono::milliseconds(1000))) return false;
  if (token.StopRequested()) return false;
  JW_NET_LOGIN login;
  int channel;
  int kind;
  // The new stream can be reported lost before its start returns here.
  std::uint64_t losses;
  {
    const Link::Hold self = link->Take();
    if (!self) return false;
    {
      std::lock_guard<std::mutex> lock(self->stream_lock_);
      login = self->login_;
      channel = self->channel_;
      kind = self->live_ ? self->kind_ : kMainStream;
      // Open from the start on: the first messages can come before the start returns.
      if (!self->stream_) self->stream_open_ = true;
    }
    losses = self->LossesSoFar();
  }
  // The start waits on the camera (each connection up to the login's
  // connect time-out) with no hold: a stop meanwhile goes on at once.
  JW_NET_SESSION started = nullptr;
  JW_NET_MEDIA_INFO_S info{};
  const int result =
      JW_NET_StartStream(&started, login, channel, kAllStreams, kind, &info,
                         &IpcChannelStream::LinkDataCallBack, &IpcChannelStream::LinkMsgCallBack, link.get());
  bool back = false;
  {
    const Link::Hold self = link->Take();
    if (self && result == 0 && started && !token.StopRequested()) {
      {
        std::lock_guard<std::mutex> lock(self->stream_lock_);
        // The owner may have opened a stream of its own meanwhile: it stays.
        if (!self->stream_) {
          self->stream_ = started;
          started = nullptr;
        }
        self->stream_open_ = true;
      }
      self->OnStreamBack(losses);
      back = true;
    } else if (self) {
      std::lock_guard<std::mutex> lock(self->stream_lock_);
      if (!self->stream_) self->stream_open_ = false;
    }
  }
  // A stream nobody took: the stream was stopped meanwhile, or runs already.
  if (started != nullptr) JW_NET_StopStream(started);
  return back;
}

palomer::devices::SessionHost* IpcChannelStream::Host() const { return owner_ ? owner_->Host() : host_; }

std::uint64_t IpcChannelStream::LossesSoFar() const {
  std::lock_guard<std::mutex> state(state_lock_);
  return losses_;
}

void IpcChannelStream::OnStreamLost() {
  std::lock_guard<std::mutex> state(state_lock_);
  ++losses_;
  if (lost_.exchange(true)) return;
  {
    // No file covers time it has no pictures for: the recording's file
    // ends at the loss and a new one begins when the stream returns.
    std::lock_guard<std::mutex> lock(writer_lock_);
    CloseWriterLocked();
  }
  if (palomer::devices::SessionHost* host = Host()) host->OnStreamState(owner_, channel_, true);
}

void IpcChannelStream::OnStreamBack(std::uint64_t losses_before) {
  std::lock_guard<std::mutex> state(state_lock_);
  if (losses_ != losses_before) return;
  if (!lost_.exchange(false)) return;
  if ((manual_ || schedule_) && !paused_) {
    // A file of the same name (a return within the second the recording
    // began) is kept; the new one takes a suffixed name.
    const NextFile next = NextFileOfRecording();
    std::lock_guard<std::mutex> lock(writer_lock_);
    if (!writer_) OpenFileLocked(next.path, next.at);
  }
  if (palomer::devices::SessionHost* host = Host()) host->OnStreamState(owner_, channel_, false);
}

// ---- data and messages --------------------------------------------------------------

int IpcChannelStream::LinkDataCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                                       std::uint32_t timestamp_low, std::uint32_t timestamp_high,
                                       const JW_NET_MEDIA_INFO_S* info, void* user) {
  const Link::Hold self = static_cast<Link*>(user)->Take();
  if (!self) return 0;
  return StreamDataCallBack(session, type, data, length, timestamp_low, timestamp_high, info, self.get());
}

int IpcChannelStream::LinkMsgCallBack(JW_NET_SESSION session, int type, const char* data, int length,
                                      std::uint32_t timestamp, int reserved, void* user) {
  const Link::Hold self = static_cast<Link*>(user)->Take();
  if (!self) return 0;
  return StreamMsgCallBack(session, type, data, length, timestamp, reserved, self.get());
}

int IpcChannelStream::StreamDataCallBack(JW_NET_SESSION, int type, const char* data, int length,
                                         std::uint32_t timestamp_low, std::uint32_t timestamp_high,
                                         const JW_NET_MEDIA_INFO_S* info, void* user) {
  auto* self = static_cast<IpcChannelStream*>(user);
  if (!self) return 0;
  if (type == JW_NET_FRAME_LOST) {
    // A stream that feeds a window or a recording is restarted.
    if (length == 3 && (self->live_ || self->manual_ || self->schedule_)) {
      self->OnStreamLost();
      // Called under a hold of the link: the link is the current one.
      self->reconnect_.Trigger([link = self->link_](const palomer::devices::ReconnectWorker::Token& token) {
        return Reconnect(link, token);
      });
    }
    return 0;
  }
  if (!data || length <= 0) return 0;
  self->FeedDecoder(type, data, length, timestamp_low, timestamp_high, info);
  self->FeedRecorder(type, data, length, info);
  return 0;
}

void IpcChannelStream::FeedDecoder(int type, const char* data, int length, std::uint32_t ts_low,
                                   std::uint32_t ts_high, const JW_NET_MEDIA_INFO_S* info) {
  if (!live_) return;
  int kind;
  if (type == JW_NET_FRAME_VIDEO)
    kind = 1;
  else if (type == JW_NET_FRAME_AUDIO)
    kind = bare_sound_ && info && info->audio_codec == kStreamAudioMuLaw ? QZ_IPCAM_MEDIA_AUDIO_MULAW
                                                                         : QZ_IPCAM_MEDIA_AUDIO_ALAW;
  else
    return;
  std::lock_guard<std::mutex> lock(writer_lock_);
  if (void* decoder = decoder_.load()) QZ_IPCAM_MEDIA_InputDataToDecoder(decoder, kind, data, length, ts_low, ts_high);
}

void IpcChannelStream::FeedRecorder(int type, const char* data, int length, const JW_NET_MEDIA_INFO_S* info) {
  if (!manual_ && !schedule_) return;
  if (type != JW_NET_FRAME_VIDEO && type != JW_NET_FRAME_AUDIO) return;
  std::lock_guard<std::mutex> lock(writer_lock_);
  if (writer_ && writer_->NameLost()) GoOnAfterLostNameLocked();
  if (!writer_) return;
  if (!writer_->format_set()) {
    if (!info) return;
    const int32_t video[5] = {0, static_cast<int32_t>(info->height), static_cast<int32_t>(info->width), 0,
                              kFramesPerSecond};
    const int32_t format = info->audio_codec == kStreamAudioMuLaw ? palomer::recording_files::kAudioG711MuLaw
                                                                   : palomer::recording_files::kAudioG711ALaw;
    const int32_t audio[9] = {format, 8000, 8, 64000, 1, 1, 0, 0, 0};
    writer_->SetFormat(video, audio);
  }
  bool written = false;
  if (type == JW_NET_FRAME_VIDEO)
    written = writer_->WriteVideo(data, length);
  else if (bare_sound_)
    written = writer_->WriteSoundSamples(data, length);
  else
    written = writer_->WriteAudioFrame(data, length);
  if (written && !wrote_since_fault_ && writer_->pictures() > 0) {
    wrote_since_fault_ = true;
    if (palomer::devices::SessionHost* host = Host()) host->OnRecordingWritesAgain(owner_, channel_);
  }
  if (written || !writer_->Failed()) return;
  PauseAfterFailedWriteLocked();
}

void IpcChannelStream::PauseAfterFailedWriteLocked() {
  // The file keeps what reached the drive, the recording waits.
  writer_->Close();
  const palomer::recording_files::FileFault fault = writer_->Fault();
  writer_.reset();
  paused_ = true;
  wrote_since_fault_ = false;
  palomer::devices::TellWriteFailed(Host(), owner_, channel_, RecordRoot(), fault);
}

void IpcChannelStream::GoOnAfterLostNameLocked() {
  const palomer::recording_files::LostName loss = writer_->DropLost();
  const std::string root = RecordRoot();
  // The new file begins as a recording's first, at the next key picture.
  const NextFile next = NextFileOfRecording();
  const bool made = writer_->Open(next.path, channel_);
  palomer::devices::TellNameLost(Host(), owner_, channel_, root, loss, made, next.path);
  if (made) {
    file_start_ = next.at;
    next_file_failed_ = false;
    return;
  }
  writer_.reset();
  paused_ = true;
  wrote_since_fault_ = false;
}

void IpcChannelStream::CloseWriterLocked() {
  if (!writer_) return;
  // A writer that failed before was told when it failed.
  const bool failed_before = writer_->Failed();
  const bool closed = writer_->Close();
  if (!failed_before) {
    std::string folder;
    {
      std::lock_guard<std::mutex> lock(address_lock_);
      folder = record_root_;
    }
    palomer::devices::TellCloseResult(Host(), owner_, channel_, folder, closed, writer_->Fault());
  }
  writer_.reset();
}

int IpcChannelStream::StreamMsgCallBack(JW_NET_SESSION, int type, const char* data, int length, std::uint32_t, int,
                                        void* user) {
  auto* self = static_cast<IpcChannelStream*>(user);
  if (!self) return -1;
  if (!data || length <= 0) return 0;
  if (type != palomer::devices::kCameraMotionMessage && type != palomer::devices::kCameraInputMessage) return 0;
  // The text itself is not passed on: it tells that an alarm is reported,
  // and for which channel. Only a text whole in the camera's alarm format
  // does; anything else on the stream (cut or stray bytes) is dropped and
  // counted.
  if (palomer::devices::IsAlarmText(type, data, length)) return self->ForwardAlarmMessage(type, data, length);
  std::string address;
  {
    std::lock_guard<std::mutex> lock(self->address_lock_);
    address = self->address_;
  }
  palomer::devices::SessionHost* host = self->Host();
  if (palomer::devices::DroppedAlarmTexts* drops = host ? host->AlarmTextDrops() : nullptr) drops->Drop(address);
  return 0;
}

int IpcChannelStream::ForwardAlarm(int kind) { return ForwardAlarmFor(kind, channel_ + 1); }

int IpcChannelStream::ForwardAlarmMessage(int kind, const char* text, int length) {
  const int named = palomer::devices::AlarmTextChannel(text, length, owner_ ? owner_->GetChannelCount() : 0);
  if (named == 0) return ForwardAlarm(kind);
  if (!stream_open_ || use_own_address_) return -1;
  if (!PassesAlarmOf(named - 1)) return 0;  // another stream of the device passes it on
  return ForwardAlarmFor(kind, named);
}

bool IpcChannelStream::PassesAlarmOf(int channel) const {
  if (!owner_ || channel == channel_) return true;
  if (owner_->Stream(channel).IsStreamOpen()) return false;
  for (int ch = 0; ch < channel_; ++ch)
    if (owner_->Stream(ch).IsStreamOpen()) return false;
  return true;
}

int IpcChannelStream::ForwardAlarmFor(int kind, int channel_number) {
  if (!stream_open_ || use_own_address_) return -1;
  palomer::devices::SessionHost* host = owner_ ? owner_->Host() : host_;
  if (!host) return -1;
  std::string address;
  {
    std::lock_guard<std::mutex> lock(address_lock_);
    address = address_;
  }
  host->OnCameraAlarm(kind, channel_number, address, owner_);
  return 0;
}

// ---- recording ---------------------------------------------------------------------------

void IpcChannelStream::SetRecordClock(std::function<std::time_t()> clock) {
  std::lock_guard<std::mutex> lock(address_lock_);
  clock_ = std::move(clock);
}

std::string IpcChannelStream::BuildRecordFilePath(std::time_t at) {
  palomer::devices::SessionHost* host = owner_ ? owner_->Host() : host_;
  const std::string root = host ? host->GetRecordPath() : std::string();
  const std::string address = AddressForPaths();
  const std::string folder_address = host ? host->GetFolderAddress(owner_, address) : address;
  {
    std::lock_guard<std::mutex> lock(address_lock_);
    record_root_ = root;
    record_address_ = folder_address == address ? std::string() : folder_address;
  }
  return RecordFilePathIn(root, at);
}

std::time_t IpcChannelStream::RecordClockNow() const {
  std::function<std::time_t()> clock;
  {
    std::lock_guard<std::mutex> lock(address_lock_);
    clock = clock_;
  }
  return clock ? clock() : std::time(nullptr);
}

std::string IpcChannelStream::RecordFilePathIn(const std::string& root, std::time_t at) const {
  std::string folder_address;
  {
    std::lock_guard<std::mutex> lock(address_lock_);
    folder_address = record_address_;
  }
  if (folder_address.empty()) folder_address = AddressForPaths();
  std::tm local{};
  localtime_r(&at, &local);
  const std::string folder = palomer::devices::RecordFolder(root, folder_address, local, channel_);
  palomer::CreateDirectoryLevels(folder);
  return folder + palomer::devices::RecordFileName(channel_, local);
}

bool IpcChannelStream::OpenFileLocked(const std::string& file, std::time_t at, int* error) {
  // A file of that name is never replaced: the writer takes a suffixed name.
  if (writer_) {
    if (!writer_->Continue(file)) return false;
  } else {
    auto writer = std::make_unique<KeyStartRecording>();
    writer->SetDriveIo(drive_io_);
    if (!writer->Open(file, channel_)) {
      if (error) *error = errno;  // as the file's creation left it
      return false;
    }
    writer_ = std::move(writer);
  }
  file_start_ = at;
  next_file_failed_ = false;
  return true;
}

int IpcChannelStream::StartRecording(const char* path, std::atomic<bool>& own_flag, std::atomic<bool>& other_flag,
                                     JW_NET_LOGIN login) {
  if (RecordsAlready(own_flag, other_flag)) return 1;
  const std::time_t at = RecordClockNow();
  const std::string file = path && *path ? std::string(path) : BuildRecordFilePath(at);
  {
    std::lock_guard<std::mutex> lock(writer_lock_);
    int error = 0;
    const bool opened = writer_ || OpenFileLocked(file, at, &error);
    start_error_ = error;
    if (!opened) return 0;
    paused_ = false;
  }
  own_flag = true;
  if (stream_open_) return 1;
  {
    std::lock_guard<std::mutex> lock(stream_lock_);
    login_ = login;
  }
  reconnect_.Arm();
  if (OpenStream(login, kAllStreams, kMainStream, nullptr) == 0) return 1;
  own_flag = false;
  std::lock_guard<std::mutex> lock(writer_lock_);
  CloseWriterLocked();
  return 0;
}

void IpcChannelStream::StopRecording(std::atomic<bool>& own_flag, std::atomic<bool>& other_flag) {
  if (!own_flag) return;
  own_flag = false;
  if (other_flag) return;  // the file goes on for the other recording
  {
    std::lock_guard<std::mutex> lock(writer_lock_);
    CloseWriterLocked();
    paused_ = false;
  }
  // A stream that ran only for the recording ends with it.
  if (!live_) CloseStream();
}

int IpcChannelStream::StartManualRecord(const char* path) {
  JW_NET_LOGIN login;
  {
    std::lock_guard<std::mutex> lock(stream_lock_);
    login = login_;
  }
  if (!login && owner_) login = owner_->GetLoginHandle();
  return StartRecording(path, manual_, schedule_, login);
}

int IpcChannelStream::StartManualRecordWaiting() {
  if (RecordsAlready(manual_, schedule_)) return 1;
  if (!stream_open_) return 0;
  const std::string file = BuildRecordFilePath(RecordClockNow());
  {
    std::lock_guard<std::mutex> lock(writer_lock_);
    paused_ = true;
    wrote_since_fault_ = false;
  }
  manual_ = true;
  palomer::devices::TellStartWaits(Host(), owner_, channel_, RecordRoot(), file);
  return 1;
}

int IpcChannelStream::StopManualRecord() {
  StopRecording(manual_, schedule_);
  return 1;
}

int IpcChannelStream::StartScheduleRecord() {
  JW_NET_LOGIN login = owner_ ? owner_->GetLoginHandle() : nullptr;
  if (!login) {
    std::lock_guard<std::mutex> lock(stream_lock_);
    login = login_;
  }
  return StartRecording(nullptr, schedule_, manual_, login);
}

bool IpcChannelStream::RotateScheduleFile() {
  if (!schedule_ || lost_ || paused_) return false;
  const std::time_t now = RecordClockNow();
  std::tm a{}, b{};
  localtime_r(&now, &a);
  {
    std::lock_guard<std::mutex> lock(writer_lock_);
    if (writer_) {
      localtime_r(&file_start_, &b);
      if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday && a.tm_hour == b.tm_hour) return true;
    }
  }
  const std::string file = BuildRecordFilePath(now);
  std::lock_guard<std::mutex> lock(writer_lock_);
  // A loss that came meanwhile has finished the file; the return opens the next.
  if (lost_) return false;
  if (OpenFileLocked(file, now)) return true;
  // The file that ends goes on; the next step tries again.
  palomer::devices::TellNextFileFailedOnce(next_file_failed_, Host(), owner_, channel_, file);
  return false;
}

void IpcChannelStream::StopScheduleRecord() { StopRecording(schedule_, manual_); }

void IpcChannelStream::EndRecording() {
  // Under the order of the loss and return reports: a return under way
  // has made its file, which ends here, or finds the recording over.
  std::lock_guard<std::mutex> state(state_lock_);
  manual_ = false;
  schedule_ = false;
  std::lock_guard<std::mutex> lock(writer_lock_);
  CloseWriterLocked();
  paused_ = false;
}

std::string IpcChannelStream::RecordFilePath() const {
  std::lock_guard<std::mutex> lock(writer_lock_);
  return writer_ ? writer_->path() : std::string();
}

int IpcChannelStream::RecordedPictures() const {
  std::lock_guard<std::mutex> lock(writer_lock_);
  return writer_ ? writer_->pictures() : 0;
}

bool IpcChannelStream::PauseRecording() {
  std::lock_guard<std::mutex> lock(writer_lock_);
  if (!manual_ && !schedule_) return false;
  paused_ = true;
  if (!writer_) return false;
  CloseWriterLocked();
  return true;
}

IpcChannelStream::NextFile IpcChannelStream::NextFileOfRecording() {
  // The record folder of the recording's start (the host is asked on its
  // own thread only).
  std::string root;
  {
    std::lock_guard<std::mutex> lock(address_lock_);
    root = record_root_;
  }
  const std::time_t at = RecordClockNow();
  return {RecordFilePathIn(root, at), at};
}

bool IpcChannelStream::ResumeRecording() {
  if (!paused_ || (!manual_ && !schedule_)) return false;
  const NextFile next = NextFileOfRecording();
  std::lock_guard<std::mutex> lock(writer_lock_);
  // A lost stream's return opens the file itself.
  if (lost_ || writer_) {
    paused_ = false;
    return false;
  }
  if (!OpenFileLocked(next.path, next.at)) return false;
  paused_ = false;
  return true;
}

std::string IpcChannelStream::RecordRoot() const {
  if (!manual_ && !schedule_) return {};
  std::lock_guard<std::mutex> lock(address_lock_);
  return record_root_;
}
