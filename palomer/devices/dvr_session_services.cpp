// CDevice services: recording by command and by schedule with the hourly
// rotation, snapshots, sound, picture, PTZ and the alarm subscription.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base_services/log_recorder.h"
#include "devices/device_paths.h"
#include "devices/dvr_session.h"
#include "devices/dvr_session_slot.h"
#include "devices/next_file_report.h"
#include "devices/record_fault_report.h"
#include "devices/session_host.h"
#include "devices/snapshot.h"
#include "recording_files/avi_stream_writer.h"
#include "xj_viruzudo.h"

using palomer::recording_files::AviStreamWriter;
using palomer::recording_files::StreamRecording;

namespace {
constexpr std::time_t kRotateSeconds = 3600;
}  // namespace

// ---- recording --------------------------------------------------------------

bool CDevice::CreateFolderPath(const std::string& path) { return palomer::CreateDirectoryLevels(path) == 1; }

std::string CDevice::NewFilePath(int channel, const Slot& s, std::time_t now) const {
  std::tm local{};
  localtime_r(&now, &local);
  return palomer::devices::RecordFolder(s.record_root, s.record_address.empty() ? address_ : s.record_address,
                                        local, channel) +
         palomer::devices::RecordFileName(channel, local);
}

std::unique_ptr<AviStreamWriter> CDevice::MakeWriter(int channel, const Slot& s, std::time_t now,
                                                     int* error) {
  const std::string path = NewFilePath(channel, s, now);
  if (!CreateFolderPath(path)) {
    if (error) *error = errno;
    return nullptr;
  }
  // A name in use (another device's recording, a start within the same
  // second) is never replaced: the file takes a "-2", "-3", ... suffix.
  auto writer = std::make_unique<AviStreamWriter>(path, channel, drive_io_);
  if (!writer->IsOpen()) {
    if (error) *error = errno;  // as the file's creation left it
    return nullptr;
  }
  writer->SetStreamType(stream_type_code_);
  return writer;
}

bool CDevice::OpenWriter(int channel, Slot& s, std::time_t now, int* error) {
  auto writer = MakeWriter(channel, s, now, error);
  if (!writer) return false;
  CloseWriter(s);
  s.writer = std::make_unique<StreamRecording>(std::move(writer));
  s.record_start = now;
  s.next_file_failed = false;
  return true;
}

void CDevice::TellNextFileFailed(int channel, Slot& s, std::time_t now) {
  // Told once: the session tries again at each step while it fails.
  palomer::devices::TellNextFileFailedOnce(s.next_file_failed, host_, this, channel, NewFilePath(channel, s, now));
}

void CDevice::StartNewFile(int channel, Slot& s, std::time_t now) {
  // The new file starts with the stream header like the first one; the
  // running file goes on up to the next key frame, which begins it.
  unsigned char header[kStreamHeaderSize];
  bool complete = false;
  {
    std::lock_guard<std::mutex> live(s.live_lock);
    complete = s.header_count == kStreamHeaderSize;
    std::memcpy(header, s.header, sizeof header);
  }
  auto next = MakeWriter(channel, s, now);
  if (!next || (complete && !next->Write(header, sizeof header)) || !s.writer->Continue(std::move(next))) {
    TellNextFileFailed(channel, s, now);  // the old file goes on
    return;
  }
  s.record_start = now;
  s.next_file_failed = false;
  s.header_written = complete;
}

void CDevice::SetScheduleClock(std::function<std::time_t()> clock) {
  // The session stops rotating by itself before it gets the clock.
  SetRotationByOwner(true);
  SetRecordClock(std::move(clock));
}

bool CDevice::RotateScheduleFile(int channel) {
  if (!ValidChannel(channel)) return false;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(s.record_lock);
  // A lost stream has no file; its return opens the next one. A recording
  // that waits for room begins its next file when the drive has room.
  if (!s.schedule || s.lost || s.paused) return false;
  const std::time_t now = clock_();
  if (!s.writer) {
    // The stream returned but its file could not be made then (the
    // folder could not be written): the next one begins now.
    if (!OpenWriter(channel, s, now)) {
      TellNextFileFailed(channel, s, now);
      return false;
    }
    s.header_written = false;
    return true;
  }
  std::tm a{}, b{};
  localtime_r(&now, &a);
  localtime_r(&s.record_start, &b);
  if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday && a.tm_hour == b.tm_hour) return true;
  const std::string before = s.writer->path();
  StartNewFile(channel, s, now);
  return s.writer && s.writer->path() != before;
}

int CDevice::ChannelOf(const Slot& s) const {
  for (size_t ch = 0; ch < slots_.size(); ++ch)
    if (slots_[ch].get() == &s) return static_cast<int>(ch);
  return -1;
}

void CDevice::CloseWriter(Slot& s) {
  if (!s.writer) return;
  // A writer that failed before was told when it failed.
  const bool failed_before = s.writer->Failed();
  const bool closed = s.writer->Close();
  if (!failed_before)
    palomer::devices::TellCloseResult(host_, this, ChannelOf(s), s.record_root, closed, s.writer->Fault());
  s.writer.reset();
}

void CDevice::PauseAfterFailedWrite(int channel, Slot& s) {
  s.writer->Close();
  const palomer::recording_files::FileFault fault = s.writer->Fault();
  s.writer.reset();
  s.header_written = false;
  s.paused = true;
  s.wrote_since_fault = false;
  palomer::devices::TellWriteFailed(host_, this, channel, s.record_root, fault);
}

void CDevice::GoOnAfterLostName(int channel, Slot& s) {
  const palomer::recording_files::LostName loss = s.writer->DropLost();
  // The new file begins as a recording's first: the stream header, then
  // the next key frame.
  s.header_written = false;
  const std::time_t now = clock_();
  const std::string path = NewFilePath(channel, s, now);
  const bool made = s.writer->Start(MakeWriter(channel, s, now));
  palomer::devices::TellNameLost(host_, this, channel, s.record_root, loss, made, path);
  if (made) {
    s.record_start = now;
    s.next_file_failed = false;
    return;
  }
  s.writer.reset();
  s.paused = true;
  s.wrote_since_fault = false;
}

void CDevice::TellWritesAgain(int channel, Slot& s) {
  if (s.wrote_since_fault || !s.writer || !s.writer->DataStarted()) return;
  s.wrote_since_fault = true;
  if (host_) host_->OnRecordingWritesAgain(this, channel);
}

bool CDevice::PauseRecording(int channel) {
  if (!ValidChannel(channel)) return false;
  Slot& s = *slots_[static_cast<size_t>(RecordSlotOf(channel))];
  std::lock_guard<std::mutex> lock(s.record_lock);
  if (!s.manual && !s.schedule) return false;
  const bool had_file = s.writer != nullptr;
  CloseWriter(s);
  s.header_written = false;
  s.paused = true;
  return had_file;
}

bool CDevice::ResumeRecording(int channel) {
  if (!ValidChannel(channel)) return false;
  const int slot = RecordSlotOf(channel);
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> lock(s.record_lock);
  if (!s.paused || (!s.manual && !s.schedule)) return false;
  // A lost stream's return opens the file itself.
  s.paused = false;
  if (s.lost || s.writer) return false;
  s.header_written = false;  // the new file starts with the stream header
  if (OpenWriter(slot, s, clock_())) return true;
  s.paused = true;
  return false;
}

bool CDevice::IsRecordingPaused(int channel) const {
  return ValidChannel(channel) && slots_[static_cast<size_t>(RecordSlotOf(channel))]->paused;
}

std::string CDevice::RecordRoot(int channel) const {
  if (!ValidChannel(channel)) return {};
  Slot& s = *slots_[static_cast<size_t>(RecordSlotOf(channel))];
  std::lock_guard<std::mutex> lock(s.record_lock);
  return s.manual || s.schedule ? s.record_root : std::string();
}

void CDevice::RotateRecordFile(int channel, Slot& s) {
  if (!s.schedule || rotation_by_owner_) return;
  const std::time_t now = clock_();
  // A start time in the future never rotates.
  if (now < s.record_start || now - s.record_start < kRotateSeconds) return;
  StartNewFile(channel, s, now);
}

CDevice::Slot* CDevice::ManualRecordSlot(int& channel, bool* recording) {
  *recording = false;
  if (!ValidChannel(channel)) return nullptr;
  if (map_use_ && !(login_info_[3] & kCapLocalRecord)) return nullptr;
  channel = RecordSlotOf(channel);
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (!s.live) return nullptr;
  if (s.schedule) s.manual = true;  // the schedule's file serves both
  *recording = s.manual;
  return &s;
}

void CDevice::BeginRecording(Slot& s) {
  CloseWriter(s);
  s.header_written = false;
  s.paused = false;
  s.record_root = host_ ? host_->GetRecordPath() : std::string();
  s.record_address = host_ ? host_->GetFolderAddress(this, address_) : address_;
}

bool CDevice::StartRecord(int channel) {
  bool recording = false;
  Slot* s = ManualRecordSlot(channel, &recording);
  if (!s || recording) return recording;
  std::lock_guard<std::mutex> lock(s->record_lock);
  BeginRecording(*s);
  s->start_error = 0;
  if (!OpenWriter(channel, *s, clock_(), &s->start_error)) return false;
  s->manual = true;
  return true;
}

int CDevice::RecordStartError(int channel) const {
  if (!ValidChannel(channel)) return 0;
  Slot& s = *slots_[static_cast<size_t>(RecordSlotOf(channel))];
  std::lock_guard<std::mutex> lock(s.record_lock);
  return s.start_error;
}

bool CDevice::StartRecordWaiting(int channel) {
  bool recording = false;
  Slot* s = ManualRecordSlot(channel, &recording);
  if (!s || recording) return recording;
  std::string folder, path;
  {
    std::lock_guard<std::mutex> lock(s->record_lock);
    BeginRecording(*s);
    s->paused = true;
    s->wrote_since_fault = false;
    s->manual = true;
    folder = s->record_root;
    path = NewFilePath(channel, *s, clock_());
  }
  palomer::devices::TellStartWaits(host_, this, channel, folder, path);
  return true;
}

bool CDevice::StopRecord(int channel) {
  if (!ValidChannel(channel)) return false;
  channel = RecordSlotOf(channel);
  Slot& s = *slots_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(s.record_lock);
  if (!s.schedule) {
    CloseWriter(s);
    s.paused = false;
  }
  s.manual = false;
  return true;
}

bool CDevice::StartRecordWithoutView(int channel, int stream_choice) {
  if (!ValidChannel(channel)) return false;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (s.schedule) return true;
  if (s.manual) {
    s.schedule = true;  // the manual file continues, now rotated hourly
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(s.record_lock);
    BeginRecording(s);
    if (!OpenWriter(channel, s, clock_())) return false;
  }
  // The flag goes up before the stream starts, so its header is kept.
  s.schedule = true;
  if (s.live) return true;
  s.main_stream = stream_choice == 0;
  {
    std::lock_guard<std::mutex> lock(credentials_lock_);
    current_user_ = user_;
    current_password_ = password_;
  }
  s.reconnect.Arm();
  if (StartStream(channel) == 0) return true;
  s.schedule = false;
  StopStream(channel);
  std::lock_guard<std::mutex> lock(s.record_lock);
  CloseWriter(s);
  return false;
}

void CDevice::StopRecordWithoutView(int channel) {
  if (!ValidChannel(channel)) return;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  if (!s.schedule) return;
  s.schedule = false;
  if (s.manual) return;  // the file continues as a manual recording
  {
    std::lock_guard<std::mutex> lock(s.record_lock);
    CloseWriter(s);
    s.paused = false;
  }
  if (!s.live) StopStream(channel);
}

void CDevice::EndRecordings() {
  for (auto& slot : slots_) {
    Slot& s = *slot;
    std::lock_guard<std::mutex> lock(s.record_lock);
    s.manual = false;
    s.schedule = false;
    s.paused = false;
    CloseWriter(s);
    s.header_written = false;
  }
}

std::string CDevice::RecordFilePath(int channel) const {
  if (!ValidChannel(channel)) return {};
  Slot& s = *slots_[static_cast<size_t>(RecordSlotOf(channel))];
  std::lock_guard<std::mutex> lock(s.record_lock);
  return s.writer ? s.writer->path() : std::string();
}

int CDevice::RecordedPictures(int channel) const {
  if (!ValidChannel(channel)) return 0;
  Slot& s = *slots_[static_cast<size_t>(RecordSlotOf(channel))];
  std::lock_guard<std::mutex> lock(s.record_lock);
  return s.writer ? s.writer->pictures() : 0;
}

// ---- snapshots ----------------------------------------------------------------

bool CDevice::CaptureImage(int channel, unsigned char* buffer, unsigned long capacity, unsigned* width,
                           unsigned* height, int row_order) {
  if (!ValidChannel(channel)) return false;
  return slots_[static_cast<size_t>(channel)]->Capture(channel, buffer, capacity, width, height, row_order);
}

bool CDevice::CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height,
                           int row_order) {
  if (pixels) pixels->clear();
  if (!ValidChannel(channel) || !pixels) return false;
  return slots_[static_cast<size_t>(channel)]->Capture(channel, pixels, width, height, row_order);
}

bool CDevice::WriteBmpFile(const std::string& path, const unsigned char* pixels, unsigned width, unsigned height) {
  return palomer::devices::WriteBmpFile(path, pixels, width, height);
}

// ---- sound and picture ----------------------------------------------------------

int CDevice::OpenChannelSound(int channel, bool on) {
  return ValidChannel(channel) ? slots_[static_cast<size_t>(channel)]->OpenSound(channel, on) : -1;
}

void CDevice::MuteAllExcept(int channel) {
  for (int ch = 0; ch < channel_count_; ++ch) slots_[static_cast<size_t>(ch)]->Mute(ch, ch != channel);
}

bool CDevice::SelectStreamSound(int channel) {
  if (!ValidChannel(channel)) return false;
  channel = RecordSlotOf(channel);
  for (int ch = 0; ch < channel_count_; ++ch) {
    Slot& s = *slots_[static_cast<size_t>(ch)];
    if (!s.stream_sound) continue;
    if (QZ_DVR_NET_CloseStreamSound(device_, ch) != 0) return false;
    s.stream_sound = false;
  }
  if (QZ_DVR_NET_OpenStreamSound(device_, channel) != 0) return false;
  slots_[static_cast<size_t>(channel)]->stream_sound = true;
  return true;
}

void CDevice::StartSound(int channel) {
  SelectStreamSound(channel);
  MuteAllExcept(channel);
  OpenChannelSound(channel, true);
}

int CDevice::SetBrightness(int channel, int value) {
  if (!ValidChannel(channel)) return QZ_MEDIA_E_BAD_ARGUMENT;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(s.live_lock);
  return QZ_DVR_MEDIA_SetChBrightness(s.decoder, channel, static_cast<unsigned>(value));
}

int CDevice::SetContrast(int channel, int value) {
  if (!ValidChannel(channel)) return QZ_MEDIA_E_BAD_ARGUMENT;
  Slot& s = *slots_[static_cast<size_t>(channel)];
  std::lock_guard<std::mutex> lock(s.live_lock);
  return QZ_DVR_MEDIA_SetChContrast(s.decoder, channel, value);
}

// ---- PTZ and alarms ----------------------------------------------------------------

bool CDevice::PtzControl(int channel, int command, int value) {
  if (!ValidChannel(channel)) return false;
  const int record[4] = {command, value, 0, 0};
  return QZ_DVR_NET_PZTAction(device_, record, channel, 0) == 0;
}

void CDevice::Ptz(int channel, int command, int value, int) { PtzControl(channel, command, value); }

int CDevice::SubscribeAlarms(QZ_DVR_NET_ALARM_CALLBACK callback) {
  {
    std::lock_guard<std::mutex> lock(alarms_->calls);
    const int status = QZ_DVR_NET_AlarmReport(device_, callback, static_cast<palomer::DeviceSession*>(this));
    if (status != 0) return status;
    alarms_->callback = callback;
    alarms_->subscribed = true;
  }
  alarm_watch_.Arm();
  alarm_watch_.Trigger([target = AlarmTargetOfSession()](const palomer::devices::ReconnectWorker::Token& token) {
    return WatchAlarms(target, token);
  });
  return 0;
}

CDevice::AlarmTarget CDevice::AlarmTargetOfSession() {
  return AlarmTarget{device_, alarms_, static_cast<palomer::DeviceSession*>(this), alarm_link_};
}

void CDevice::AlarmToHost(const char* address, int /*kind*/, const char* record, int length, void* user) {
  // The library calls back only while the subscription lasts, and it lasts
  // at most until the session closes its device: the session and its host
  // are alive.
  auto* session = static_cast<palomer::DeviceSession*>(user);
  CDevice* dvr = session ? session->AsDvr() : nullptr;
  if (dvr && dvr->host_) dvr->host_->OnDvrAlarm(record, length, address, session);
}

int CDevice::UnsubscribeAlarms() {
  // The watch goes first: it is the other caller of the subscription.
  alarm_watch_.Stop();
  std::lock_guard<std::mutex> lock(alarms_->calls);
  alarms_->subscribed = false;
  alarms_->callback = nullptr;
  alarms_->lost = false;
  return QZ_DVR_NET_CloseAlarmReport(device_);
}

bool CDevice::AreAlarmsLost() const { return alarms_->lost; }

void CDevice::RenewAlarms(const AlarmTarget& t) {
  std::lock_guard<std::mutex> lock(t.line->calls);
  const QZ_DVR_NET_ALARM_CALLBACK callback = t.line->callback;
  if (!t.line->subscribed || !callback) return;
  // The device closed the alarm connection when it went away: the
  // subscription is made anew on a connection of its own. One the alarm
  // watch has already made again is kept as it is (closing it would lose
  // what the device sends meanwhile); one left hanging on a device that
  // vanished without closing it ends by its keep-alive, and the watch
  // makes it again.
  if (QZ_DVR_NET_AlarmReport(t.device, callback, t.user) != 0)
    t.line->stale = true;  // the next return tries again
  else
    t.line->lost = false;  // the returning stream tells the host
}

bool CDevice::WatchAlarms(const AlarmTarget& t, const palomer::devices::ReconnectWorker::Token& token) {
  int status = 0;
  {
    std::lock_guard<std::mutex> lock(t.line->calls);
    const QZ_DVR_NET_ALARM_CALLBACK callback = t.line->callback;
    if (token.StopRequested() || !t.line->subscribed || !callback) return true;
    // While the alarm connection runs this only keeps the callback; once
    // the device has ended it (it went away), the subscription is made on
    // a new connection, which fails while the device is away.
    status = QZ_DVR_NET_AlarmReport(t.device, callback, t.user);
  }
  // The device takes the subscription again, or no longer: the host hears
  // of a change while the session lasts.
  const bool lost = status != 0;
  if (t.line->lost.exchange(lost) == lost) return false;
  const palomer::devices::ObjectLink<CDevice>::Hold self = t.link->Take();
  if (self && self->host_) self->host_->OnStreamState(self.get(), -1, lost);
  return false;
}

void CDevice::EndAlarms() {
  // The watch is left to end by itself when it looks (a connect to a
  // device that no longer answers waits out its time-out); it reaches the
  // session no more. No renewal makes the subscription again, and the
  // device hears nothing: its alarm connection closes with the handle.
  alarms_->subscribed = false;
  alarm_watch_.StopWithoutWaiting();
  alarm_link_->Cut();
}
