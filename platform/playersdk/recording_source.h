// A device recording (a 512-byte stream header, then stream chunks) as a
// media source, read through the media library's recorded-file reader and
// chunk parser: H.264 video chunks become pictures timed by their time
// stamps, audio chunks become 8 kHz blocks. Opening walks the chunks once for
// the length and the key frames a seek lands on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "playersdk/media_source.h"
#include "viruzudo/recording/recorded_file_reader.h"

namespace playersdk {

class RecordingSource : public MediaSource {
 public:
  enum class OpenResult { kOk, kCannotRead, kNotRecording };
  static std::unique_ptr<RecordingSource> Open(const std::string& path, OpenResult* result);

  const SourceInfo& info() const override { return info_; }
  bool Read(Packet* packet) override;
  bool Seek(int64_t target_us) override;

 private:
  struct Key {
    int64_t pts_us;
    int64_t offset;
  };
  RecordingSource();
  // The next chunk from the reader as a packet; false at the end.
  bool NextChunk(Packet* packet);
  bool More();  // reads another block; false at the end
  void Restart(int64_t offset);

  viruzudo::RecordedFileReader reader_;
  std::vector<uint8_t> buffer_;
  std::size_t at_ = 0;          // next byte of buffer_ to look at
  int64_t buffer_offset_ = 0;   // file offset of buffer_[0]
  bool eof_ = false;
  int64_t first_stamp_ = -1;    // us, of the first video chunk
  int64_t last_video_pts_ = 0;
  int64_t interval_us_ = 40000;
  int64_t start_offset_ = 0;
  std::vector<Key> keys_;
  SourceInfo info_;
};

}  // namespace playersdk
