/*
 * Turns typed frames and bare sound packets into chunks of file_, which stores and indexes them.
 * Open comes first; the format may follow before or after the first frame, since it lives in the
 * file's record, from which the open header is built. The first accepted frame writes that header
 * through StartData, and later frames find it done.
 */
#include "recording_files/avi_frame_writer.h"

#include "recording_files/h264_key_frame.h"
#include "recording_files/stream_frame_scan.h"

namespace palomer::recording_files {

AviFrameWriter::AviFrameWriter(const std::string& path, int channel) { Open(path, channel); }

AviFrameWriter::~AviFrameWriter() { Close(); }

bool AviFrameWriter::Open(const std::string& path, int channel) {
  if (file_.is_open()) return false;
  // Cleared while no file is open, so that no format or count of an earlier recording reaches this
  // one's header.
  file_.record() = AviRecord{};
  format_set_ = false;
  channel_ = channel;
  return file_.Open(path);
}

bool AviFrameWriter::SetFormat(const int32_t* video, const int32_t* audio) {
  if (video == nullptr || audio == nullptr) return false;
  if (format_set_) return true;
  AviRecord& r = file_.record();
  int32_t v[AviRecord::kVideoWords];
  int32_t a[AviRecord::kAudioWords];
  for (size_t i = 0; i < AviRecord::kVideoWords; ++i) v[i] = video[i];
  for (size_t i = 0; i < AviRecord::kAudioWords; ++i) a[i] = audio[i];
  r.SetVideoWords(v);
  r.SetAudioWords(a);
  format_set_ = true;
  // Frames that came before the format: their open header gets it now.
  if (file_.data_started()) file_.RefreshHeader();
  return true;
}

bool AviFrameWriter::WriteFrame(int type, const void* frame, int length) {
  if (!file_.is_open() || frame == nullptr || length <= 0) return false;
  if (type != kVideoFrame && type != kAudioFrame) return false;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const auto size = static_cast<uint32_t>(length);
  if (type == kAudioFrame) {
    // A frame that is only its head is turned away before StartData, so it cannot start the file.
    if (size <= kAudioDataHeadSize) return false;
    return WriteSoundSamples(bytes + kAudioDataHeadSize, length - static_cast<int>(kAudioDataHeadSize));
  }
  if (!file_.StartData()) return false;
  // The key flag marks the index entry and lets a nearly full file end just before this frame.
  return file_.WriteVideo(bytes, size, IsH264KeyFrame(bytes, size));
}

bool AviFrameWriter::WriteSoundSamples(const void* samples, int length) {
  if (!file_.is_open() || samples == nullptr || length <= 0) return false;
  if (!file_.StartData()) return false;
  return file_.WriteAudio(static_cast<const uint8_t*>(samples), static_cast<uint32_t>(length));
}

bool AviFrameWriter::Close() { return file_.Finish(); }

}  // namespace palomer::recording_files
