#include "recording_files/key_start_recording.h"

#include "recording_files/avi_frame_writer.h"
#include "recording_files/h264_key_frame.h"

namespace palomer::recording_files {
namespace {

// Longer parameter sets than this are not kept (they are tens of bytes).
constexpr size_t kMaxParameterSet = 4096;
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendNal(std::vector<uint8_t>& out, const std::vector<uint8_t>& nal) {
  out.insert(out.end(), kStartCode, kStartCode + sizeof kStartCode);
  out.insert(out.end(), nal.begin(), nal.end());
}

void Keep(std::vector<uint8_t>& kept, const uint8_t* frame, size_t at, size_t length) {
  if (length == 0 || length > kMaxParameterSet) return;
  kept.assign(frame + at, frame + at + length);
}

}  // namespace

KeyStartRecording::KeyStartRecording() = default;

KeyStartRecording::~KeyStartRecording() { Close(); }

std::unique_ptr<AviFrameWriter> KeyStartRecording::NewFile(const std::string& path) {
  auto file = std::make_unique<AviFrameWriter>();
  file->SetDriveIo(drive_io_);
  if (!file->Open(path, channel_)) return nullptr;
  if (format_set_) file->SetFormat(video_format_, audio_format_);
  return file;
}

bool KeyStartRecording::Finish(AviFrameWriter& file) {
  if (file.Close()) return true;
  fault_ = file.Fault();
  return false;
}

bool KeyStartRecording::Open(const std::string& path, int channel) {
  if (current_) return false;
  channel_ = channel;
  fault_ = FileFault{};
  current_ = NewFile(path);
  begun_ = false;
  return current_ != nullptr;
}

bool KeyStartRecording::Continue(const std::string& path) {
  if (!current_) return false;
  std::unique_ptr<AviFrameWriter> file = NewFile(path);
  if (!file) return false;
  // A file that never got its first picture holds nothing: finishing
  // removes it, and a failure there is kept all the same.
  if (next_ && !Finish(*next_)) ending_failed_ = true;
  if (begun_) {
    next_ = std::move(file);
    return true;
  }
  // The current file has no picture yet: the new one takes its place.
  next_.reset();
  if (!Finish(*current_)) ending_failed_ = true;
  current_ = std::move(file);
  return true;
}

bool KeyStartRecording::SetFormat(const int32_t* video, const int32_t* audio) {
  if (video == nullptr || audio == nullptr) return false;
  if (format_set_) return true;
  for (size_t i = 0; i < AviRecord::kVideoWords; ++i) video_format_[i] = video[i];
  for (size_t i = 0; i < AviRecord::kAudioWords; ++i) audio_format_[i] = audio[i];
  format_set_ = true;
  if (current_) current_->SetFormat(video_format_, audio_format_);
  if (next_) next_->SetFormat(video_format_, audio_format_);
  return true;
}

bool KeyStartRecording::CanBegin(const H264FrameHead& head) const {
  if (!head.key) return false;
  if (!head.slice) return true;  // parameter sets ahead of the key picture
  return (head.sps_length > 0 || !sps_.empty()) && (head.pps_length > 0 || !pps_.empty());
}

void KeyStartRecording::KeepParameterSets(const uint8_t* frame, const H264FrameHead& head) {
  Keep(sps_, frame, head.sps_at, head.sps_length);
  Keep(pps_, frame, head.pps_at, head.pps_length);
}

bool KeyStartRecording::WriteFirstPicture(const uint8_t* frame, int length, const H264FrameHead& head) {
  const bool add_sps = head.slice && head.sps_length == 0;
  const bool add_pps = head.slice && head.pps_length == 0;
  if (!add_sps && !add_pps) return current_->WriteFrame(AviFrameWriter::kVideoFrame, frame, length);
  std::vector<uint8_t> whole;
  if (add_sps) AppendNal(whole, sps_);
  if (add_pps) AppendNal(whole, pps_);
  whole.insert(whole.end(), frame, frame + length);
  return current_->WriteFrame(AviFrameWriter::kVideoFrame, whole.data(), static_cast<int>(whole.size()));
}

bool KeyStartRecording::WriteVideo(const void* frame, int length) {
  if (!current_ || frame == nullptr || length <= 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const H264FrameHead head = ReadH264FrameHead(bytes, static_cast<size_t>(length));
  const bool begins = (!begun_ || next_) && CanBegin(head);
  if (begins) {
    if (next_) {
      if (!Finish(*current_)) ending_failed_ = true;
      current_ = std::move(next_);
    }
    begun_ = true;
    const bool written = WriteFirstPicture(bytes, length, head);
    KeepParameterSets(bytes, head);
    return written && !ending_failed_;
  }
  KeepParameterSets(bytes, head);
  if (!begun_) return true;  // held back until the first key picture
  return current_->WriteFrame(AviFrameWriter::kVideoFrame, frame, length);
}

bool KeyStartRecording::WriteAudioFrame(const void* frame, int length) {
  if (!current_) return false;
  return begun_ ? current_->WriteFrame(AviFrameWriter::kAudioFrame, frame, length) : true;
}

bool KeyStartRecording::WriteSoundSamples(const void* samples, int length) {
  if (!current_) return false;
  return begun_ ? current_->WriteSoundSamples(samples, length) : true;
}

bool KeyStartRecording::Close() {
  const bool next_closed = next_ ? Finish(*next_) : true;
  next_.reset();
  const bool closed = (current_ ? Finish(*current_) : true) && next_closed;
  current_.reset();
  begun_ = false;
  const bool ending_failed = ending_failed_;
  ending_failed_ = false;
  return closed && !ending_failed;
}

bool KeyStartRecording::Failed() const { return ending_failed_ || (current_ && current_->Failed()); }

FileFault KeyStartRecording::Fault() const {
  if (current_ && current_->Failed()) return current_->Fault();
  if (next_ && next_->Failed()) return next_->Fault();
  return fault_;
}

std::string KeyStartRecording::path() const {
  if (next_) return next_->path();
  return current_ ? current_->path() : std::string();
}

int32_t KeyStartRecording::pictures() const {
  if (next_) return 0;
  return current_ ? current_->record().video_frames : 0;
}

}  // namespace palomer::recording_files
