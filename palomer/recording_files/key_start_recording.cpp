/*
 * Drops frames until one can begin a file, then passes them to the chain's current file. Video
 * drives the changes: WriteVideo reads a frame's head, and when a file is due to begin and
 * CanBegin agrees, it hands over to the waiting file and writes the first picture with the missing
 * parameter sets put before it. Sound just follows begun_ and goes to the current file. Open must
 * come before the writes; the kept parameter sets and the format outlast Close.
 */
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

// Copies the set, as the frame belongs to the caller. A frame without one (length 0) leaves the
// earlier set in place.
void Keep(std::vector<uint8_t>& kept, const uint8_t* frame, size_t at, size_t length) {
  if (length == 0 || length > kMaxParameterSet) return;
  kept.assign(frame + at, frame + at + length);
}

}  // namespace

// Defined here, where AviFrameWriter is a complete type; the header only declares it.
KeyStartRecording::KeyStartRecording() = default;

KeyStartRecording::~KeyStartRecording() = default;

std::unique_ptr<AviFrameWriter> KeyStartRecording::NewFile(const std::string& path) {
  auto file = std::make_unique<AviFrameWriter>();
  file->SetDriveIo(drive_io_);
  file->SetEndingFiles(&files_.ending());
  if (!file->Open(path, channel_)) return nullptr;
  if (format_set_) file->SetFormat(video_format_, audio_format_);
  return file;
}

bool KeyStartRecording::Open(const std::string& path, int channel) {
  if (files_.IsOpen()) return false;
  channel_ = channel;
  begun_ = false;
  return files_.Start(NewFile(path));
}

bool KeyStartRecording::Continue(const std::string& path) {
  if (!files_.IsOpen()) return false;
  // Made before the chain is touched, so a path that cannot be created leaves the current file as
  // it was.
  std::unique_ptr<AviFrameWriter> file = NewFile(path);
  if (!file) return false;
  // A current file without its first picture holds nothing: the new one
  // takes its place at once.
  return files_.Continue(std::move(file), begun_);
}

bool KeyStartRecording::SetFormat(const int32_t* video, const int32_t* audio) {
  if (video == nullptr || audio == nullptr) return false;
  // The first format stays; a later call changes nothing and still returns true.
  if (format_set_) return true;
  for (size_t i = 0; i < AviRecord::kVideoWords; ++i) video_format_[i] = video[i];
  for (size_t i = 0; i < AviRecord::kAudioWords; ++i) audio_format_[i] = audio[i];
  format_set_ = true;
  if (files_.current()) files_.current()->SetFormat(video_format_, audio_format_);
  if (files_.next()) files_.next()->SetFormat(video_format_, audio_format_);
  return true;
}

bool KeyStartRecording::CanBegin(const H264FrameHead& head) const {
  if (!head.key) return false;
  if (!head.slice) return true;  // parameter sets ahead of the key picture
  // A set may come from the frame or from the kept ones: a bare IDR picture begins a file once
  // both were seen, but not while just the SPS is known.
  return (head.sps_length > 0 || !sps_.empty()) && (head.pps_length > 0 || !pps_.empty());
}

void KeyStartRecording::KeepParameterSets(const uint8_t* frame, const H264FrameHead& head) {
  Keep(sps_, frame, head.sps_at, head.sps_length);
  Keep(pps_, frame, head.pps_at, head.pps_length);
}

bool KeyStartRecording::WriteFirstPicture(const uint8_t* frame, int length, const H264FrameHead& head) {
  // CanBegin has made sure that a set missing here was kept. A 1000-byte picture with neither, a
  // kept SPS of 20 bytes and a kept PPS of 4, goes out as 4 + 20 + 4 + 4 + 1000 = 1032 bytes.
  const bool add_sps = head.slice && head.sps_length == 0;
  const bool add_pps = head.slice && head.pps_length == 0;
  AviFrameWriter& file = *files_.current();
  if (!add_sps && !add_pps) return file.WriteFrame(AviFrameWriter::kVideoFrame, frame, length);
  std::vector<uint8_t> whole;
  if (add_sps) AppendNal(whole, sps_);
  if (add_pps) AppendNal(whole, pps_);
  whole.insert(whole.end(), frame, frame + length);
  return file.WriteFrame(AviFrameWriter::kVideoFrame, whole.data(), static_cast<int>(whole.size()));
}

bool KeyStartRecording::WriteVideo(const void* frame, int length) {
  if (!files_.IsOpen() || frame == nullptr || length <= 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const H264FrameHead head = ReadH264FrameHead(bytes, static_cast<size_t>(length));
  const bool begins = (!begun_ || files_.next()) && CanBegin(head);
  if (begins) {
    // Must come before WriteFirstPicture, which writes to whatever file is current.
    files_.HandOver();  // the ending file, if one waits for this picture
    begun_ = true;
    const bool written = WriteFirstPicture(bytes, length, head);
    KeepParameterSets(bytes, head);
    return written && !files_.ending_failed();
  }
  // A frame holding just a PPS is no key frame, yet the key picture after it may need that PPS.
  KeepParameterSets(bytes, head);
  if (!begun_) return true;  // held back until the first key picture
  return files_.current()->WriteFrame(AviFrameWriter::kVideoFrame, frame, length) && !files_.ending_failed();
}

bool KeyStartRecording::WriteAudioFrame(const void* frame, int length) {
  if (!files_.IsOpen()) return false;
  // Returns before the frame is looked at, so even a null one counts as taken here.
  if (!begun_) return true;
  return files_.current()->WriteFrame(AviFrameWriter::kAudioFrame, frame, length) && !files_.ending_failed();
}

bool KeyStartRecording::WriteSoundSamples(const void* samples, int length) {
  if (!files_.IsOpen()) return false;
  if (!begun_) return true;
  return files_.current()->WriteSoundSamples(samples, length) && !files_.ending_failed();
}

bool KeyStartRecording::Close() {
  begun_ = false;
  return files_.Close();
}

bool KeyStartRecording::Failed() const { return files_.Failed(); }

FileFault KeyStartRecording::Fault() const { return files_.Fault(); }

std::string KeyStartRecording::path() const { return files_.path(); }

int32_t KeyStartRecording::pictures() const { return files_.pictures(); }

bool KeyStartRecording::NameLost() { return files_.NameLost(); }

LostName KeyStartRecording::DropLost() { return files_.DropLost(); }

}  // namespace palomer::recording_files
