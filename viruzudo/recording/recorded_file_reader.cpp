/*
 * Reads a recorded file by explicit offsets, with position_ as the only read position. Open parses
 * the header, which sets the model, times and frame interval, and then settles the channel mask,
 * by scanning chunks for some models. The seeks and searches move position_, and Read goes on from
 * there. ScanForChunk does the searching for the others without moving anything. The model code
 * found by Open also decides whether SeekTime is allowed.
 */
#include "viruzudo/recording/recorded_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "viruzudo/recording/device_models.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

constexpr int64_t kChannelScanBlock = 40960;
constexpr int kChannelScanIdentifiers = 50;
// Each empty block moves the scan on by at most 40953 bytes, so it gives up after about 4 MB
// without an identifier.
constexpr int kChannelScanEmptyBlocks = 100;
constexpr int kTimeRefinements = 20;
constexpr int64_t kTimeTolerance = 2;  // seconds
constexpr int64_t kSkipBackMargin = 102400;
constexpr int kVideoChunks = kKeyVideoChunk | kInterVideoChunk;

// Leaves p[0] unchecked, as ScanChannels reads the stream digit from it; p must have 4 readable
// bytes.
bool IsScanIdentifier(const uint8_t* p) {
  return (p[1] == '1' && p[2] == 'w' && p[3] == 'b') || ((p[1] == '0' || p[1] == '1') && p[2] == 'd' && p[3] == 'c');
}

}  // namespace

RecordedFileReader::RecordedFileReader(std::function<void(const uint8_t*)> old_header_sink)
    : old_header_sink_(std::move(old_header_sink)) {}

RecordedFileReader::~RecordedFileReader() { Close(); }

// Can be called again without harm. What the header gave, such as the model and times, is kept.
void RecordedFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

// Asks the system each time, so a file still being written shows its present size. Gives 0 when no
// file is open.
int64_t RecordedFileReader::DiskSize() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

void RecordedFileReader::RefreshLength() {
  // An announced total counts only when it is larger than a header. The margin is then held back
  // from the end, and the length never goes below 0.
  if (expected_total_ > static_cast<int64_t>(kStreamHeaderSize))
    length_ = std::max<int64_t>(0, expected_total_ - kGrowingMargin);
  else
    length_ = DiskSize();
}

// Repeats short reads and interrupted calls until length is reached. Fewer bytes mean the end of
// the file or an error, so callers compare the count. position_ is not touched.
int64_t RecordedFileReader::ReadAt(int64_t offset, uint8_t* buffer, int64_t length) const {
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, buffer + done, static_cast<std::size_t>(length - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int32_t RecordedFileReader::Open(const char* path, uint16_t* channel_mask) {
  if (!path || std::strlen(path) < 4) return kNameShort;
  if (std::strlen(path) > kMaxPath) return kFileOpen;
  path_ = path;
  // In this state only the path is stored: no file is opened and *channel_mask is not written.
  if (expected_total_ == kGrowingUnannounced) return kOk;
  if (fd_ >= 0) return kAlreadyOpen;
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return kFileOpen;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return kFileOpen;
  }
  position_ = 0;
  RefreshLength();
  model_code_ = stream_type_code_ = 0;
  channel_mask_ = kNoChannelMask;
  // An unknown header does not make Open fail. The status is kept in header_status_, the model
  // becomes 0 and the file stays open for reading.
  header_status_ = ParseHeader();
  if (header_status_ != kOk) {
    channel_mask_ = kNoChannelMask;
    layout_ = Layout::kNotRecognised;
    model_code_ = 0;
  }
  // The new layout sets no mask, so it comes from the model here: 1 for one channel, 15 for four,
  // or a scan of the chunks. Other models keep kNoChannelMask.
  if (channel_mask_ == kNoChannelMask) {
    switch (model_code_) {
      case kModel101:
      case kModel102: channel_mask_ = 1; break;
      case kModel103: channel_mask_ = 15; break;
      case kModel104:
      case kModel201:
      case kModel202:
      case 0x01000203:
      case kModel204:
      case kModel205:
      case kModel301: channel_mask_ = ScanChannels(); break;
      default: break;
    }
  }
  if (channel_mask) *channel_mask = channel_mask_;
  return kOk;
}

int32_t RecordedFileReader::ParseHeader() {
  if (fd_ < 0) return kHeader;
  uint8_t header[kStreamHeaderSize];
  if (ReadAt(0, header, kStreamHeaderSize) < static_cast<int64_t>(kStreamHeaderSize)) return kFileShort;

  if (const DeviceModelRow* row = FindNewLayoutModel(header)) {
    const NewLayoutFields f = ReadNewLayout(header);
    model_code_ = row->model_code;
    stream_type_code_ = row->stream_type_code;
    frame_interval_ = FrameIntervalForStep(f.frame_rate_step, f.family25, frame_interval_);
    layout_ = Layout::kNew;
    header_recognised_ = true;
    const int64_t disk = DiskSize();
    int64_t size = 0;
    // The first and last key frames supply the start and end times. The short form fills in only
    // the time of day, so the dates in start_ and end_ stay as they were.
    const int64_t first = ScanForChunk(kStreamHeaderSize, disk, false, kKeyVideoChunk, &size);
    const int64_t last = ScanForChunk(kStreamHeaderSize, disk, true, kKeyVideoChunk, &size);
    uint8_t head[kChunkTimeBytes];
    if (first >= 0 && ReadAt(first, head, kChunkTimeBytes) == kChunkTimeBytes) ShortChunkTime(head, start_);
    if (last >= 0 && ReadAt(last, head, kChunkTimeBytes) == kChunkTimeBytes) ShortChunkTime(head, end_);
    position_ = first >= 0 ? first : static_cast<int64_t>(kStreamHeaderSize);
    return kOk;
  }

  // Called before the model is looked up, so the sink also sees headers that are then refused. The
  // bytes are on the stack and valid only during the call.
  if (old_header_sink_) old_header_sink_(header);
  const OldLayoutFields f = ReadOldLayout(header);
  channel_mask_ = f.channel_mask;
  const DeviceModelRow* row = FindOldLayoutModel(header);
  if (!row) return kHeader;
  model_code_ = row->model_code;
  stream_type_code_ = row->stream_type_code;
  frame_interval_ = OldLayoutFrameInterval(model_code_, f);
  start_ = f.start;
  end_ = f.end;
  layout_ = Layout::kOld;
  header_recognised_ = true;
  position_ = kStreamHeaderSize;
  return kOk;
}

// Starts at position_ without moving it, and hops from chunk to chunk until four channels are seen
// or a limit is reached.
uint16_t RecordedFileReader::ScanChannels() {
  const int64_t disk = DiskSize();
  std::vector<uint8_t> block(static_cast<std::size_t>(kChannelScanBlock));
  unsigned seen = 0;
  int identifiers = 0, empty_blocks = 0;
  int64_t at = position_;
  while (seen != 0x0F && identifiers < kChannelScanIdentifiers && empty_blocks < kChannelScanEmptyBlocks &&
         at < disk) {
    const int64_t n = ReadAt(at, block.data(), kChannelScanBlock);
    if (n < 8) break;
    int64_t found = -1;
    for (int64_t i = 0; i + 8 <= n; ++i) {
      if (IsScanIdentifier(block.data() + i)) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      ++empty_blocks;
      // The last start tested was n - 8, so the next block begins one byte after it and no
      // position is skipped.
      at += n - 7;  // an identifier may straddle the block end
      continue;
    }
    empty_blocks = 0;
    ++identifiers;
    const uint8_t* id = block.data() + found;
    const int n_stream = std::max(0, id[0] - '0');
    // Stream digits fold onto four channels: '5' sets bit 1, the same as '1'.
    seen |= 1u << (n_stream % 4);
    // The chunk's size: a video chunk's own head when it has one, else the
    // low 24 bits of the word after the identifier.
    int64_t size = ReadU32(id + 4) & 0xFFFFFF;
    if (CandidateKind(id) & kVideoChunks) {
      // A head cut off by the block end cannot be read, so the 24-bit size stands.
      if (found + static_cast<int64_t>(kVideoHeadSize) <= n) size = ReadVideoHead(id).ChunkSize();
    }
    // At least the identifier is stepped over. With a size of 0 the same one would be found again
    // until the count of 50 was used up.
    at += found + std::max<int64_t>(size, 4);
  }
  return static_cast<uint16_t>(seen);
}

// The end of the file is not a failure: the result is true with *length 0.
bool RecordedFileReader::Read(uint8_t* buffer, int* length) {
  if (fd_ < 0 || !length) return false;
  if (*length <= 0 || !buffer) {
    *length = 0;
    return true;
  }
  const int64_t n = ReadAt(position_, buffer, *length);
  position_ += n;
  *length = static_cast<int>(n);
  return true;
}

void RecordedFileReader::StartEnd(ClockTime* start, ClockTime* end, int* frames_per_second) const {
  if (start) *start = start_;
  if (end) *end = end_;
  // Whole frames only: 40 ms gives 25 and 33 ms gives 30.
  if (frames_per_second) *frames_per_second = frame_interval_ > 0 ? 1000 / frame_interval_ : 0;
}

// Finds the first matching video chunk that starts in from..to, or the last one when backward; to
// itself is excluded. The chunk may run past to, but its head must lie inside the file. Returns -1
// when there is none, and *size is then not written.
int64_t RecordedFileReader::ScanForChunk(int64_t from, int64_t to, bool backward, int mask, int64_t* size) const {
  if (fd_ < 0 || from < 0 || to <= from) return -1;
  const int64_t disk = DiskSize();
  // Each window is read with a head's worth of bytes past its end, so a chunk
  // starting near the end is seen whole.
  std::vector<uint8_t> window(static_cast<std::size_t>(kSearchWindow) + kVideoHeadSize);
  int64_t w_end = backward ? to : std::min(to, from + kSearchWindow);
  int64_t w_begin = backward ? std::max(from, to - kSearchWindow) : from;
  while (w_begin < w_end) {
    const int64_t want = std::min<int64_t>(w_end - w_begin + static_cast<int64_t>(kVideoHeadSize), disk - w_begin);
    const int64_t n = want > 0 ? ReadAt(w_begin, window.data(), want) : 0;
    int64_t hit = -1, hit_size = 0;
    for (int64_t i = 0; w_begin + i < w_end && i + static_cast<int64_t>(kVideoHeadSize) <= n; ++i) {
      const int kind = CandidateKind(window.data() + i);
      if (!(kind & mask & kVideoChunks)) continue;
      const int64_t chunk = ReadVideoHead(window.data() + i).ChunkSize();
      if (chunk > kMaxVideoChunkSize) continue;  // a false candidate
      hit = w_begin + i;
      hit_size = chunk;
      // Backward, the window is still read from front to back, so later hits replace earlier ones
      // and the last one remains.
      if (!backward) break;
    }
    if (hit >= 0) {
      if (size) *size = hit_size;
      return hit;
    }
    if (backward) {
      w_end = w_begin;
      w_begin = std::max(from, w_begin - kSearchWindow);
    } else {
      w_begin = w_end;
      w_end = std::min(to, w_end + kSearchWindow);
    }
  }
  return -1;
}

// The chunk at position_ itself is left out in both directions, so repeated calls walk from key
// frame to key frame. On failure position_ stays.
bool RecordedFileReader::FindVideoChunk(bool backward, int64_t* size) {
  if (fd_ < 0) return false;
  int64_t chunk_size = 0;
  const int64_t hit = backward ? ScanForChunk(0, position_, true, kKeyVideoChunk, &chunk_size)
                               : ScanForChunk(position_ + 1, DiskSize(), false, kKeyVideoChunk, &chunk_size);
  if (hit < 0) return false;
  position_ = hit;
  if (size) *size = chunk_size;
  return true;
}

bool RecordedFileReader::FindKeyFrameFromHere(int64_t* size) {
  if (fd_ < 0) return false;
  int64_t chunk_size = 0;
  // Unlike FindVideoChunk, this accepts a key frame standing exactly at position_.
  const int64_t hit = ScanForChunk(position_, DiskSize(), false, kKeyVideoChunk, &chunk_size);
  if (hit < 0) return false;
  position_ = hit;
  if (size) *size = chunk_size;
  return true;
}

int64_t RecordedFileReader::FirstKeyFrame(int64_t within) const {
  int64_t size = 0;
  return ScanForChunk(0, std::min(within, DiskSize()), false, kKeyVideoChunk, &size);
}

int32_t RecordedFileReader::SeekBytes(int64_t value, int origin) {
  // The length of a growing file may have changed since the last call, and the check below depends
  // on it.
  if (expected_total_ > 0) RefreshLength();
  if (fd_ < 0 || length_ < value) return kFailed;
  const int64_t s = DiskSize();
  const int64_t p = position_;
  int64_t target = 0;
  switch (origin) {
    case 0:
      if (value < 0) return kSeekNegative;
      if (value > s) return kSeekBeyond;
      target = value;
      break;
    case 1:
      if (value == 0) return kNothingToDo;
      if (value < 0 && -value > p) return kSeekBeyond;
      // A relative seek must end before the end of the file: with size 1000 and position 900, 99
      // is accepted and 100 is not. Origins 0 and 2 can reach the end itself.
      if (value > 0 && value >= s - p) return kSeekBeyond;
      target = p + value;
      break;
    case 2:
      if (value > 0) return kSeekNegative;
      if (-value > s) return kSeekBeyond;
      target = s + value;
      break;
    default:
      return kNotServed;
  }
  position_ = target;
  return kOk;
}

// Any origin but 0 counts from position_. The position ends just past the last chunk skipped, or
// stays where it was if the file has fewer chunks. A count of 0 with origin 0 goes to the start of
// the file.
int32_t RecordedFileReader::SeekChunks(int count, int origin) {
  if (fd_ < 0 || count < 0) return kFailed;
  const int64_t remembered = position_;
  int64_t at = origin == 0 ? 0 : position_;
  const int64_t disk = DiskSize();
  for (int i = 0; i < count; ++i) {
    int64_t size = 0;
    const int64_t hit = ScanForChunk(at, disk, false, kVideoChunks, &size);
    if (hit < 0) {
      position_ = remembered;
      return kFailed;
    }
    at = hit + size;  // past the chunk just skipped
  }
  position_ = at;
  return kOk;
}

bool RecordedFileReader::ChunkTimeAt(int64_t offset, ClockTime* full) const {
  uint8_t head[kChunkTimeBytes];
  if (ReadAt(offset, head, kChunkTimeBytes) != kChunkTimeBytes) return false;
  *full = FullChunkTime(head);
  return IsValidClockTime(*full);
}

bool RecordedFileReader::SeekTime(const ClockTime& target) {
  if (fd_ < 0 || !SeeksByClockTime(model_code_)) return false;
  const int64_t a = ClockSeconds(start_), b = ClockSeconds(end_), c = ClockSeconds(target);
  // Equal start and end times are refused because the division below would be by zero.
  if (c < a || c > b || a == b) return false;
  // A first guess that takes bytes as evenly spread over time: 25 s into 100 s of a 1000000-byte
  // file gives 250000.
  position_ = static_cast<int64_t>(static_cast<double>(c - a) / static_cast<double>(b - a) * static_cast<double>(length_));
  // Refine by the times of the key frames around: stand on the nearest one
  // before, then walk while its time is more than 2 s off. A chunk without a
  // readable time ends the walk where it stands.
  if (!FindVideoChunk(true, nullptr)) return true;
  ClockTime t;
  if (!ChunkTimeAt(position_, &t)) return true;
  int64_t d = ClockSeconds(t) - c;
  for (int i = 0; i < kTimeRefinements && (d < -kTimeTolerance || d > kTimeTolerance); ++i) {
    const int64_t here = position_;
    // Inside the loop d is beyond the tolerance, so this means backward when the key frame is too
    // late (d = 5) and forward when it is too early (d = -5).
    if (!FindVideoChunk(d >= -kTimeTolerance, nullptr)) break;
    if (!ChunkTimeAt(position_, &t)) {
      position_ = here;
      break;
    }
    d = ClockSeconds(t) - c;
  }
  return true;
}

void RecordedFileReader::SkipRelative(int64_t bytes, bool backward) {
  // Going back takes 102400 bytes more than asked: from 500000, 100000 back lands on 297600. Going
  // forward is not held to the file size; Read then gives 0 bytes.
  position_ = backward ? std::max<int64_t>(0, position_ - bytes - kSkipBackMargin) : position_ + bytes;
}

void RecordedFileReader::SetGrowingPath(const char* path) {
  growing_path_ = path ? std::string(path).substr(0, kMaxPath) : std::string();
}

bool RecordedFileReader::LongEnough() const {
  struct stat st {};
  // Asks by path, not by descriptor, so it also works when Open has only stored the name.
  if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return false;
  return static_cast<int64_t>(st.st_size) > kLongEnough;
}

}  // namespace viruzudo
