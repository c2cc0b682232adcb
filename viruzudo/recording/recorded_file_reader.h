// The file side of the file player: opens a recorded stream file, recognises
// its stream header, finds the device codes, frame interval, channel mask and
// start and end times, reads the file in blocks, finds key-frame video chunks
// forwards and backwards and seeks by bytes, by chunks and by clock time.
// Files still being written (growing files) report the length announced for
// them instead of their current one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "viruzudo/recording/clock_time.h"
#include "viruzudo/recording/stream_header.h"

namespace viruzudo {

class RecordedFileReader {
 public:
  enum class Layout { kNotParsed = 0, kNew = 1, kNotRecognised = 2, kOld = 3 };
  static constexpr std::size_t kMaxPath = 512;
  static constexpr int64_t kGrowingUnannounced = 3;   // expected length of a growing file not yet announced
  static constexpr int64_t kGrowingMargin = 51200;    // a growing file's length is its announced length less this
  static constexpr int64_t kLongEnough = 20479;       // bytes a growing file needs before it is opened
  static constexpr int64_t kSearchWindow = 81920;
  static constexpr uint16_t kNoChannelMask = 255;

  // `old_header_sink` receives each old-layout header read (by default the
  // process-wide copy of the media library, defined in the media library
  // itself: readers outside it pass their own sink, or none).
  explicit RecordedFileReader(std::function<void(const uint8_t*)> old_header_sink = DefaultOldHeaderSink());
  ~RecordedFileReader();
  RecordedFileReader(const RecordedFileReader&) = delete;
  RecordedFileReader& operator=(const RecordedFileReader&) = delete;

  // 0 also when the header is not recognised: the file stays open with model
  // code 0 (HeaderStatus tells why) for the player to refuse and close.
  int32_t Open(const char* path, uint16_t* channel_mask);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int64_t Length() const { return length_; }
  int64_t CurrentPosition() const { return position_; }
  // Reads up to *length bytes at the position; *length becomes the bytes
  // read (0 at the end). False when the file is not open.
  bool Read(uint8_t* buffer, int* length);

  uint32_t ModelCode() const { return model_code_; }
  uint32_t StreamTypeCode() const { return stream_type_code_; }
  int FrameInterval() const { return frame_interval_; }
  Layout layout() const { return layout_; }
  bool HeaderRecognised() const { return header_recognised_; }
  // Result of the last header parse: 0, 0x8002000D (file shorter than the
  // header) or 0x80020014 (not recognised).
  int32_t HeaderStatus() const { return header_status_; }
  void StartEnd(ClockTime* start, ClockTime* end, int* frames_per_second) const;

  // Moves to the next (or previous) key-frame video chunk; its size in *size.
  bool FindVideoChunk(bool backward, int64_t* size);
  // Moves to the first key-frame video chunk at or after the position.
  bool FindKeyFrameFromHere(int64_t* size);
  // Position of the first key-frame video chunk within the first `within`
  // bytes of the file, or -1; the reader's position is kept.
  int64_t FirstKeyFrame(int64_t within) const;
  int32_t SeekBytes(int64_t value, int origin);
  int32_t SeekChunks(int count, int origin);
  bool SeekTime(const ClockTime& target);
  void SkipRelative(int64_t bytes, bool backward);

  void SetGrowing(int64_t expected_total_length) { expected_total_ = expected_total_length; }
  void SetGrowingPath(const char* path);
  const std::string& GrowingPath() const { return growing_path_; }
  bool LongEnough() const;

  static std::function<void(const uint8_t*)> DefaultOldHeaderSink();

 private:
  int32_t ParseHeader();
  uint16_t ScanChannels();
  int64_t DiskSize() const;
  void RefreshLength();
  int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t length) const;
  // First (forward) or last (backward) video chunk of a kind in `mask`
  // starting in [from, to); its position or -1, its size in *size.
  int64_t ScanForChunk(int64_t from, int64_t to, bool backward, int mask, int64_t* size) const;
  bool ChunkTimeAt(int64_t offset, ClockTime* full) const;

  std::function<void(const uint8_t*)> old_header_sink_;
  std::string path_;
  int fd_ = -1;
  int64_t length_ = 0;
  int64_t position_ = 0;
  int frame_interval_ = kDefaultFrameInterval;
  uint32_t model_code_ = 0;
  uint32_t stream_type_code_ = 0;
  Layout layout_ = Layout::kNotParsed;
  bool header_recognised_ = false;
  int32_t header_status_ = 0;
  ClockTime start_{};
  ClockTime end_{};
  uint16_t channel_mask_ = kNoChannelMask;
  int64_t expected_total_ = 0;
  std::string growing_path_;
};

}  // namespace viruzudo
