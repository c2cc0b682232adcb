// Stream chunks as the device writes them, and whole live streams and
// recorded files made of them.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "mkstream.h"

namespace mkstream {
namespace {

constexpr std::size_t kVideoHeadSize = 24;
constexpr std::size_t kAudioHeadSize = 8;
// Must equal what AddVideo appends after a key picture's head: three 32-bit and two 16-bit values,
// 3 * 4 + 2 * 2 = 16. The same number is written into the head, so a field added there has to be
// counted here.
constexpr std::size_t kKeyInfoSize = 16;

// Low byte first, and bits above the sixteenth are dropped: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Adding 7 and clearing the low three bits goes up to the next multiple of 8: 13 gives 20, then
// 16, while 16 gives 23 and falls back to 16.
std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~static_cast<std::size_t>(7); }

// A digit set in the options wins; 0 means it follows from the coding.
char AudioDigit(const StreamOptions& o) {
  if (o.audio_digit != 0) return o.audio_digit;
  return o.audio == AudioCoding::kImaAdpcm ? '3' : '5';
}

uint8_t StreamChar(const StreamOptions& o) { return static_cast<uint8_t>('0' + o.stream_number); }

}  // namespace

// The pointers lead into `chunks`, so they hold only while the stream lives and its chunks are not
// changed.
std::vector<const WrittenChunk*> Stream::Video() const {
  std::vector<const WrittenChunk*> out;
  for (const auto& c : chunks)
    if (c.kind != WrittenChunk::Kind::kAudio) out.push_back(&c);
  return out;
}

std::vector<const WrittenChunk*> Stream::Audio() const {
  std::vector<const WrittenChunk*> out;
  for (const auto& c : chunks)
    if (c.kind == WrittenChunk::Kind::kAudio) out.push_back(&c);
  return out;
}

// A view into `bytes` without the head, key info or padding. The chunk has to come from this same
// stream, since its offsets are not checked here.
std::span<const uint8_t> Stream::Picture(const WrittenChunk& chunk) const {
  return std::span<const uint8_t>(bytes).subspan(chunk.payload_offset, chunk.payload_size);
}

StreamWriter::StreamWriter(StreamOptions options) : options_(options) {}

void StreamWriter::WriteHeader(const HeaderOptions& header) { WriteHeader(MakeStreamHeader(header)); }

void StreamWriter::WriteHeader(std::span<const uint8_t, kStreamHeaderSize> header) {
  // Only an empty stream takes a header: assign() would wipe what is there, while the chunks
  // already recorded kept their offsets.
  if (!stream_.bytes.empty()) return;
  stream_.bytes.assign(header.begin(), header.end());
  stream_.header_size = kStreamHeaderSize;
}

// Adds the zeros that bring `length` up to a multiple of 8: three for 13, none for 16. It counts
// from the payload's length, not from the position in the stream.
void StreamWriter::Pad(std::size_t length) {
  stream_.bytes.resize(stream_.bytes.size() + (RoundUp8(length) - length), 0);
}

void StreamWriter::AddVideo(const AccessUnit& au, uint64_t time_stamp, std::size_t access_unit) {
  auto& out = stream_.bytes;
  // Counts key and inter pictures alike, though only the key info carries the number, so it jumps
  // between key pictures by the pictures in between.
  ++frame_number_;
  WrittenChunk c;
  c.kind = au.key ? WrittenChunk::Kind::kKeyVideo : WrittenChunk::Kind::kInterVideo;
  c.offset = out.size();
  c.time_stamp = time_stamp;
  c.access_unit = access_unit;
  c.extra_size = (au.key && options_.key_frame_info) ? kKeyInfoSize : 0;
  c.payload_size = au.bytes.size();
  out.insert(out.end(), {StreamChar(options_), static_cast<uint8_t>(au.key ? '0' : '1'), 'd', 'c'});
  out.insert(out.end(), {'H', '2', '6', '4'});
  // The size without padding: a picture of 13 bytes is announced as 13 even when pad_video makes
  // 16 bytes follow.
  PutU32(out, static_cast<uint32_t>(au.bytes.size()));
  PutU16(out, static_cast<uint32_t>(c.extra_size));
  PutU16(out, 0);
  PutU32(out, static_cast<uint32_t>(time_stamp & 0xFFFFFFFF));
  PutU32(out, static_cast<uint32_t>(time_stamp >> 32));
  if (c.extra_size) {
    PutU32(out, frame_number_);
    PutU32(out, 0);
    PutU32(out, options_.frames_per_second);
    PutU16(out, static_cast<uint16_t>(options_.width));
    PutU16(out, static_cast<uint16_t>(options_.height));
  }
  c.payload_offset = out.size();
  out.insert(out.end(), au.bytes.begin(), au.bytes.end());
  if (options_.pad_video) Pad(au.bytes.size());
  // Measured after padding, so offset + size is where the next write begins. A key picture of 100
  // bytes with key info and padding takes 24 + 16 + 100 + 4 = 144.
  c.size = out.size() - c.offset;
  stream_.chunks.push_back(std::move(c));
}

// The blocks must all be as long as the first, because the total in the head is worked out from
// that one. An empty list writes nothing.
void StreamWriter::AddAudio(const std::vector<std::vector<uint8_t>>& blocks, uint64_t time_stamp) {
  if (blocks.empty()) return;
  auto& out = stream_.bytes;
  const std::size_t block_size = blocks.front().size();
  const std::size_t total = block_size * blocks.size();
  WrittenChunk c;
  c.kind = WrittenChunk::Kind::kAudio;
  c.offset = out.size();
  c.time_stamp = time_stamp;
  c.blocks = blocks;
  c.payload_size = total;
  out.insert(out.end(), {StreamChar(options_), static_cast<uint8_t>(AudioDigit(options_)), 'w', 'b'});
  PutU16(out, static_cast<uint32_t>(block_size));
  // With one block the total only repeats the block size, so the option may write 0 there; with
  // several it is what tells how many blocks follow.
  PutU16(out, (options_.audio_total_zero && blocks.size() == 1) ? 0 : static_cast<uint32_t>(total));
  c.payload_offset = out.size();
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  if (options_.pad_audio) Pad(total);
  c.size = out.size() - c.offset;
  stream_.chunks.push_back(std::move(c));
}

// Leaves no WrittenChunk, so Video(), Audio() and Manifest() do not show these bytes, though the
// offsets of later chunks count them.
void StreamWriter::AddRaw(std::span<const uint8_t> bytes) {
  stream_.bytes.insert(stream_.bytes.end(), bytes.begin(), bytes.end());
}

namespace {

// Writes the pictures with the audio interleaved after each of them.
void WriteChunks(StreamWriter& w, const std::vector<AccessUnit>& video, std::span<const int16_t> audio,
                 const StreamOptions& o) {
  constexpr uint64_t kSampleRate = 8000;
  std::size_t per_block = static_cast<std::size_t>(o.audio_block_samples > 0 ? o.audio_block_samples : 320);
  // An ADPCM block gets an odd number of samples: the default 320 becomes 321, which lasts 40.125
  // ms instead of 40.
  if (o.audio == AudioCoding::kImaAdpcm && per_block % 2 == 0) ++per_block;
  const std::size_t per_chunk = static_cast<std::size_t>(std::max(1, o.audio_blocks_per_chunk)) * per_block;
  std::size_t next_sample = 0;
  // Lives outside the loops because each CodeAudioBlock call gets a pointer to it; blocks are
  // therefore coded in playing order.
  int adpcm_index = 0;
  for (std::size_t i = 0; i < video.size(); ++i) {
    const uint64_t ts = o.first_time_stamp + static_cast<uint64_t>(o.frame_interval) * i;
    w.AddVideo(video[i], ts, i);
    if (o.audio == AudioCoding::kNone) continue;
    const bool last = i + 1 == video.size();
    const uint64_t until = ts + o.frame_interval;
    // Only whole chunks are written: of 1000 samples in chunks of 320, three chunks go out and the
    // last 40 samples are left.
    while (next_sample + per_chunk <= audio.size()) {
      // Microseconds of the chunk's first sample, multiplied before dividing to keep precision:
      // sample 320 is at 320 * 1000000 / 8000 = 40000.
      const uint64_t at = o.first_time_stamp + next_sample * 1000000 / kSampleRate;
      // A chunk follows the picture in whose interval it starts. With an interval of 40000, audio
      // at exactly 40000 waits for the second picture. The last picture takes all the whole chunks
      // that remain.
      if (!last && at >= until) break;
      std::vector<std::vector<uint8_t>> blocks;
      for (std::size_t s = next_sample; s < next_sample + per_chunk; s += per_block)
        blocks.push_back(CodeAudioBlock(audio.subspan(s, per_block), o.audio, &adpcm_index));
      w.AddAudio(blocks, at);
      next_sample += per_chunk;
    }
  }
}

}  // namespace

// Audio is written only behind pictures, so an empty `video` gives an empty stream whatever
// `audio` holds.
Stream MakeLiveStream(const std::vector<AccessUnit>& video, std::span<const int16_t> audio,
                      const StreamOptions& options) {
  StreamWriter w(options);
  WriteChunks(w, video, audio, options);
  return w.Take();
}

Stream MakeRecordedFile(const HeaderOptions& header, const std::vector<AccessUnit>& video,
                        std::span<const int16_t> audio, const StreamOptions& options) {
  StreamWriter w(options);
  // Has to come before the chunks, as WriteHeader does nothing once the stream has bytes.
  w.WriteHeader(header);
  WriteChunks(w, video, audio, options);
  return w.Take();
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors that buffering would hide; a failed open also ends up here as
  // false.
  return static_cast<bool>(out.flush());
}

std::string Manifest(const Stream& stream) {
  std::string text;
  // Room enough: with 64-bit sizes the longest line is 106 characters.
  char line[160];
  for (const auto& c : stream.chunks) {
    const char* kind = c.kind == WrittenChunk::Kind::kKeyVideo     ? "key"
                       : c.kind == WrittenChunk::Kind::kInterVideo ? "inter"
                                                                   : "audio";
    std::snprintf(line, sizeof line, "%zu %s size=%zu ts=%" PRIu64 " payload=%zu\n", c.offset, kind, c.size,
                  c.time_stamp, c.payload_size);
    text += line;
  }
  return text;
}

}  // namespace mkstream
