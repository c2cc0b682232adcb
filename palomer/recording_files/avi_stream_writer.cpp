/*
 * Collects stream blocks in one buffer, cuts frames out of it and passes their payloads to the AVI
 * file. Bytes between scan_ and held_ are waiting to be scanned; a chunk that is still incomplete
 * stays there until a later Write completes it. The stream header must be taken before any frame,
 * and recording starts at the first key frame. Once the file has ended, further input collects in
 * rest_ for the next file.
 */
#include "recording_files/avi_stream_writer.h"

#include <algorithm>
#include <cstring>

#include "recording_files/stream_frame_scan.h"
#include "recording_files/stream_header_format.h"

namespace palomer::recording_files {

AviStreamWriter::AviStreamWriter(const std::string& path, int channel, DriveIo* io) : channel_(channel) {
  file_.SetDriveIo(io);
  // The buffer exists only when the file opened, which is why Write checks is_open() before
  // touching it.
  if (file_.Open(path)) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kScanBufferSize);
}

AviStreamWriter::~AviStreamWriter() { Close(); }

bool AviStreamWriter::Write(const void* data, size_t length) {
  if (!file_.is_open() || (data == nullptr && length > 0)) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  // A block larger than the buffer's room goes in piece by piece; scanning
  // always leaves less than one chunk behind, so every piece finds room.
  while (length > 0 && !ended_) {
    // Moves the unscanned tail to the front only when space gets short, so small blocks do not
    // cost a move each.
    if (held_ + length > kCompactThreshold && scan_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + scan_, held_ - scan_);
      held_ -= scan_;
      scan_ = 0;
    }
    const size_t n = std::min(length, kScanBufferSize - held_);
    std::memcpy(buffer_.get() + held_, in, n);
    held_ += n, in += n, length -= n;
    Scan();
    if (!file_.is_open() || file_.failed()) return false;
  }
  // Past the key frame that ended the file the bytes are the next file's.
  if (ended_ && length > 0) rest_.insert(rest_.end(), in, in + length);
  return true;
}

void AviStreamWriter::Consume(size_t to) {
  consumed_ += to - scan_;
  scan_ = to;
  // The record has room for the low 32 bits only, so its figure wraps after 4 GiB while consumed_
  // goes on.
  file_.record().stream_bytes_consumed = static_cast<int32_t>(static_cast<uint32_t>(consumed_));
}

bool AviStreamWriter::TakeHeader() {
  // Waits for at least one byte beyond the header, so a stream of exactly the header's size starts
  // no data.
  if (held_ - scan_ <= kStreamHeaderSize) return false;
  ReadStreamHeaderFormat(buffer_.get() + scan_, channel_, stream_type_, file_.record());
  Consume(scan_ + kStreamHeaderSize);
  header_pending_ = false;
  return file_.StartData();
}

void AviStreamWriter::Scan() {
  if (header_pending_ && !TakeHeader()) return;
  const uint8_t* data = buffer_.get();
  for (;;) {
    const FoundFrame f = FindNextFrame(data, held_, scan_, kScanBufferSize);
    Consume(f.start);
    if (f.kind == FoundFrame::Kind::kNone) return;
    // Tested before the frame is consumed, so its bytes are not counted in this file's record. It
    // applies to the very first key frame too.
    if (end_at_key_frame_ && f.kind == FoundFrame::Kind::kVideo && f.key) {
      // This frame begins the next file: it and what follows are kept.
      rest_.assign(data + f.start, data + held_);
      held_ = scan_;
      ended_ = true;
      return;
    }
    Consume(f.end);
    if (f.kind == FoundFrame::Kind::kVideo && f.key) {
      started_ = true;
      AviRecord& r = file_.record();
      const AviRecord before = r;
      if (f.frames_per_second > 0) r.frames_per_second = f.frames_per_second;
      if (f.width > 0) r.width = f.width;
      if (f.height > 0) r.height = f.height;
      // Values of 0 leave the record alone, and the header is rewritten only when a key frame
      // really changed something.
      if (r.frames_per_second != before.frames_per_second || r.width != before.width ||
          r.height != before.height) {
        file_.RefreshHeader();
      }
    }
    if (!started_) continue;  // nothing is recorded before the first key frame
    bool ok = true;
    if (f.kind == FoundFrame::Kind::kVideo) {
      ok = file_.WriteVideo(data + f.payload, f.payload_length, f.key);
    } else if (f.kind == FoundFrame::Kind::kAudio) {
      for (uint32_t b = 0; b < f.blocks && ok; ++b) {
        // Each block has its own head to skip: block 2 starts at payload + 2 * block_size, its
        // audio kAudioDataHeadSize later.
        ok = file_.WriteAudio(data + f.payload + size_t{b} * f.block_size + kAudioDataHeadSize, f.payload_length);
      }
    }
    // A write that is refused without the file having failed loses only that frame; scanning goes
    // on.
    if (!ok && file_.failed()) return;
  }
}

bool AviStreamWriter::Close() {
  // An incomplete chunk still in the buffer is dropped, but rest_ survives, so TakeRest works
  // after closing.
  buffer_.reset();
  held_ = scan_ = 0;
  return file_.Finish();
}

}  // namespace palomer::recording_files
