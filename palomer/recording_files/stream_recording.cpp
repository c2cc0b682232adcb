#include "recording_files/stream_recording.h"

#include <vector>

#include "recording_files/avi_stream_writer.h"

namespace palomer::recording_files {

StreamRecording::StreamRecording(std::unique_ptr<AviStreamWriter> first) : current_(std::move(first)) {
  if (current_ && !current_->IsOpen()) current_.reset();
}

StreamRecording::~StreamRecording() { Close(); }

bool StreamRecording::Finish(AviStreamWriter& file) {
  if (file.Close()) return true;
  fault_ = file.Fault();
  return false;
}

bool StreamRecording::Continue(std::unique_ptr<AviStreamWriter> next) {
  if (!current_ || !next || !next->IsOpen()) return false;
  if (next_ && !Finish(*next_)) ending_failed_ = true;  // only a stream header: no file is left
  next_.reset();
  if (!current_->has_bytes()) {
    // Nothing can be lost: the new file takes the place of the current one.
    if (!Finish(*current_)) ending_failed_ = true;
    current_ = std::move(next);
    return true;
  }
  current_->EndAtNextKeyFrame();
  next_ = std::move(next);
  return true;
}

bool StreamRecording::Write(const void* data, size_t length) {
  if (!current_ || !current_->Write(data, length)) return false;
  if (!next_ || !current_->ended()) return true;
  // The key frame that begins the next file has come: the ending file is
  // finished, and the bytes from that frame on go on in the next one.
  const std::vector<uint8_t> rest = current_->TakeRest();
  if (!Finish(*current_)) ending_failed_ = true;
  current_ = std::move(next_);
  return current_->Write(rest.data(), rest.size()) && !ending_failed_;
}

bool StreamRecording::Close() {
  const bool next_closed = next_ ? Finish(*next_) : true;
  next_.reset();
  const bool closed = (current_ ? Finish(*current_) : true) && next_closed;
  current_.reset();
  const bool ending_failed = ending_failed_;
  ending_failed_ = false;
  return closed && !ending_failed;
}

bool StreamRecording::IsOpen() const { return current_ != nullptr; }

bool StreamRecording::Failed() const { return ending_failed_ || (current_ && current_->Failed()); }

FileFault StreamRecording::Fault() const {
  if (current_ && current_->Failed()) return current_->Fault();
  if (next_ && next_->Failed()) return next_->Fault();
  return fault_;
}

bool StreamRecording::DataStarted() const { return current_ && current_->DataStarted(); }

std::string StreamRecording::path() const {
  if (next_) return next_->path();
  return current_ ? current_->path() : std::string();
}

int32_t StreamRecording::pictures() const {
  if (next_) return 0;
  return current_ ? current_->record().video_frames : 0;
}

}  // namespace palomer::recording_files
