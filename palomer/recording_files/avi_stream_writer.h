// Records the raw byte stream of a DVR or NVR channel (its 512-byte stream
// header, then stream chunks, delivered in blocks of any size) to an AVI
// file. The writer finds the frames itself: video from the first key frame
// on, and the G.711 audio. It has no lock of its own; the owner serialises
// the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recording_files/avi_writer_base.h"

namespace palomer::recording_files {

class AviStreamWriter : public AviWriterBase {
 public:
  static constexpr size_t kScanBufferSize = 0x47D000;
  // The buffer is compacted when an append would take it past this.
  static constexpr size_t kCompactThreshold = 0x3FFFFF;

  // Creates the AVI file and its temporary index (`path` + ".indx"),
  // written through `io` (AviFile::SetDriveIo; null: the system calls).
  // When either cannot be created the writer stays closed (IsOpen() false)
  // and every Write fails.
  AviStreamWriter(const std::string& path, int channel, DriveIo* io = nullptr);
  ~AviStreamWriter();  // closes the file when the owner did not

  // The device's stream-type code; the owner sets it before the first Write.
  void SetStreamType(uint32_t stream_type) { stream_type_ = stream_type; }

  // Appends stream bytes. False when the writer is closed, `data` is null
  // with a length, or the file could not be written.
  bool Write(const void* data, size_t length);

  // The file ends before the next key frame (a recording that goes on in a
  // next file): that frame's chunk and every byte after it are kept for the
  // next file (TakeRest) instead of being scanned.
  void EndAtNextKeyFrame() { end_at_key_frame_ = true; }
  // The key frame that ends the file has come.
  bool ended() const { return ended_; }
  // The bytes kept since the file ended, from the first byte of the key
  // frame's chunk on; they are handed out once.
  std::vector<uint8_t> TakeRest() { return std::exchange(rest_, {}); }
  // Whether the writer was given any byte.
  bool has_bytes() const { return consumed_ > 0 || held_ > 0; }

  // Finishes the file (header and index) and deletes the temporary index.
  // A writer that never got a whole stream header leaves no file.
  // False when a write of the recording failed.
  bool Close();

 private:
  void Scan();
  bool TakeHeader();
  void Consume(size_t to);

  int channel_;
  uint32_t stream_type_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t held_ = 0;
  size_t scan_ = 0;
  uint64_t consumed_ = 0;
  bool header_pending_ = true;
  bool started_ = false;
  bool end_at_key_frame_ = false;
  bool ended_ = false;
  std::vector<uint8_t> rest_;
};

}  // namespace palomer::recording_files
