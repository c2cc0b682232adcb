#include "recording_files/stream_recording.h"

#include <vector>

#include "recording_files/avi_stream_writer.h"

namespace palomer::recording_files {

StreamRecording::StreamRecording(std::unique_ptr<AviStreamWriter> first) { Start(std::move(first)); }

StreamRecording::~StreamRecording() = default;

bool StreamRecording::Start(std::unique_ptr<AviStreamWriter> first) {
  if (files_.IsOpen() || !first || !first->IsOpen()) return false;
  first->SetEndingFiles(&files_.ending());
  return files_.Start(std::move(first));
}

bool StreamRecording::Continue(std::unique_ptr<AviStreamWriter> next) {
  AviStreamWriter* current = files_.current();
  if (!current || !next || !next->IsOpen()) return false;
  // A current file with no byte yet loses nothing: the new file takes its
  // place at once.
  next->SetEndingFiles(&files_.ending());
  const bool has_bytes = current->has_bytes();
  if (has_bytes) current->EndAtNextKeyFrame();
  return files_.Continue(std::move(next), has_bytes);
}

bool StreamRecording::Write(const void* data, size_t length) {
  AviStreamWriter* current = files_.current();
  if (!current || !current->Write(data, length)) return false;
  if (files_.next() && current->ended()) {
    // The key frame that begins the next file has come: the ending file is
    // finished, and the bytes from that frame on go on in the next one.
    const std::vector<uint8_t> rest = current->TakeRest();
    files_.HandOver();
    if (!files_.current()->Write(rest.data(), rest.size())) return false;
  }
  return !files_.ending_failed();
}

bool StreamRecording::Close() { return files_.Close(); }

bool StreamRecording::IsOpen() const { return files_.IsOpen(); }

bool StreamRecording::Failed() const { return files_.Failed(); }

FileFault StreamRecording::Fault() const { return files_.Fault(); }

bool StreamRecording::DataStarted() const { return files_.current() && files_.current()->DataStarted(); }

std::string StreamRecording::path() const { return files_.path(); }

int32_t StreamRecording::pictures() const { return files_.pictures(); }

bool StreamRecording::NameLost() { return files_.NameLost(); }

LostName StreamRecording::DropLost() { return files_.DropLost(); }

}  // namespace palomer::recording_files
