// Stream generator: makes the byte streams our DVRs send and record, from the
// device's side. H.264 access units and 8 kHz audio go in; out come live
// streams (stream chunks only) or recorded files (a 512-byte stream header in
// the old or new layout, then the chunks), for any model of the device model
// table, together with a list of every chunk written, so tests can compare
// what a reader or demultiplexer found with what was put in.
//
// Chunk forms written:
//   video  "<n><0|1>dc" "H264" u32 picture length, u16 extra-head length,
//          u16 0, u64 time stamp (us, little-endian), the extra head, the
//          picture, then zero bytes up to a multiple of 8 of the picture
//          length (unless padding is off). Key frames carry a 16-byte extra
//          head: u32 frame number (from 1), u32 0, u32 frames per second,
//          i16 width, i16 height.
//   audio  "<n><digit>wb" u16 block size, u16 total size (0 = one block),
//          the blocks, then zero bytes up to a multiple of 8 of the total.
//          G.711 blocks have a 4-byte head: 0x00, 0x01, payload length / 2
//          (low 8 bits), high bits; IMA ADPCM blocks have the standard
//          4-byte head: i16 first sample, u8 step index, u8 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mkstream {

// ---------------------------------------------------------------- input ---

// One coded picture with the parameter sets and SEI that precede it, with
// its Annex-B start codes.
struct AccessUnit {
  std::vector<uint8_t> bytes;
  bool key = false;  // holds an IDR slice
};

// Splits an H.264 Annex-B elementary stream into access units.
std::vector<AccessUnit> SplitAccessUnits(std::span<const uint8_t> annexb);
// Reads and splits a .264 file; empty when the file cannot be read.
std::vector<AccessUnit> ReadAccessUnits(const std::string& path);

// G.711 at 8 kHz to 16-bit samples and back.
std::vector<int16_t> DecodeG711(std::span<const uint8_t> coded, bool a_law);
std::vector<uint8_t> EncodeG711(std::span<const int16_t> pcm, bool a_law);

// ---------------------------------------------------------------- header ---

inline constexpr std::size_t kStreamHeaderSize = 512;

// One device model: the codes a device of that model reports, and the model
// id and model text (at most 12 characters) it writes into its headers.
struct DeviceModel {
  uint32_t model_code;
  uint32_t stream_type_code;
  uint16_t model_id;
  std::string_view model_text;
};
inline constexpr std::size_t kDeviceModelCount = 59;
std::span<const DeviceModel, kDeviceModelCount> DeviceModels();

enum class HeaderLayout { kNew, kOld };

// A clock time as headers keep it: year - 2000, month, day, hour, minute,
// second, one binary byte each.
struct ClockTime {
  uint8_t year = 24, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One of the four channel records of a header (40 bytes, at 100 + 40 k).
struct ChannelRecord {
  uint8_t number = 1;           // channel 1..16, 0 = unused record
  uint8_t frame_rate = 0;       // low 5 bits: frame-rate step (or frames per second)
  uint8_t resolution_code = 2;  // 0 720x576, 1 720x288, 2 352x288, 3 176x144
};

struct HeaderOptions {
  HeaderLayout layout = HeaderLayout::kNew;
  uint16_t model_id = 0;
  std::string model_text;       // written zero-padded over 12 bytes
  uint8_t frame_rate_step = 0;  // new layout: frame-rate step 0..5
  bool pal = true;              // 25-frame family (else 30-frame family)
  ClockTime start, end;         // old layout only
  // Old layout: up to four records. New layout: the first record's frame
  // rate and resolution code are written too (the AVI recorder reads them).
  std::vector<ChannelRecord> channels = {ChannelRecord{}};
};

// Takes model id and model text from the first model with these codes;
// false (options unchanged) when there is none.
bool SetModel(HeaderOptions& options, uint32_t model_code, uint32_t stream_type_code);
// The same from the first row of a model code.
bool SetModel(HeaderOptions& options, uint32_t model_code);
// The same from a model number 0..58 (a row of DeviceModels()).
bool SetModelRow(HeaderOptions& options, std::size_t row);

std::array<uint8_t, kStreamHeaderSize> MakeStreamHeader(const HeaderOptions& options);

// ---------------------------------------------------------------- chunks ---

enum class AudioCoding { kNone, kG711Mu, kG711A, kImaAdpcm };

struct StreamOptions {
  int stream_number = 0;                          // 0..16, identifier byte 0 = '0' + n
  uint64_t first_time_stamp = 1700000000000000;   // us, of the first picture
  uint32_t frame_interval = 40000;                // us between pictures
  bool pad_video = true;
  bool key_frame_info = true;                     // the 16-byte extra head of key frames
  uint32_t frames_per_second = 25;                // for the extra head
  int16_t width = 352, height = 288;              // for the extra head
  AudioCoding audio = AudioCoding::kNone;
  char audio_digit = 0;                           // 0: '5' for G.711, '3' for IMA ADPCM
  int audio_block_samples = 320;                  // samples per block (ADPCM: odd, 2 N + 1)
  int audio_blocks_per_chunk = 1;
  bool audio_total_zero = false;                  // one-block chunks written with total 0
  bool pad_audio = true;
};

struct WrittenChunk {
  enum class Kind { kKeyVideo, kInterVideo, kAudio };
  Kind kind = Kind::kKeyVideo;
  std::size_t offset = 0;          // of the identifier in Stream::bytes
  std::size_t size = 0;            // head, extra head, data and padding
  std::size_t payload_offset = 0;  // video: the picture; audio: the first block
  std::size_t payload_size = 0;    // video: picture length; audio: total of the blocks
  std::size_t extra_size = 0;      // video: extra-head length
  uint64_t time_stamp = 0;         // video: as written; audio: time of its first sample
  std::size_t access_unit = 0;     // video: index of the input access unit
  std::vector<std::vector<uint8_t>> blocks;  // audio: each block as written (head included)
};

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<WrittenChunk> chunks;
  std::size_t header_size = 0;  // 512 for recorded files, 0 for live streams

  std::vector<const WrittenChunk*> Video() const;
  std::vector<const WrittenChunk*> Audio() const;
  // The picture bytes of a video chunk.
  std::span<const uint8_t> Picture(const WrittenChunk& chunk) const;
};

// Builds a stream chunk by chunk.
class StreamWriter {
 public:
  explicit StreamWriter(StreamOptions options = {});

  // Only before the first chunk.
  void WriteHeader(const HeaderOptions& header);
  void WriteHeader(std::span<const uint8_t, kStreamHeaderSize> header);
  // One video chunk; `access_unit` is recorded in the chunk list.
  void AddVideo(const AccessUnit& au, uint64_t time_stamp, std::size_t access_unit = 0);
  // One audio chunk holding these blocks (heads included, equal sizes).
  void AddAudio(const std::vector<std::vector<uint8_t>>& blocks, uint64_t time_stamp);
  // Bytes that are no chunk (noise between chunks, a cut chunk).
  void AddRaw(std::span<const uint8_t> bytes);

  const Stream& stream() const { return stream_; }
  Stream Take() { return std::move(stream_); }

 private:
  void Pad(std::size_t length);
  StreamOptions options_;
  Stream stream_;
  uint32_t frame_number_ = 0;
};

// One coded audio block, head included, from 8 kHz samples: G.711 blocks
// take every sample; IMA ADPCM blocks take 2 N + 1 samples (an even count
// drops the last) and carry the step index from block to block through
// `adpcm_step_index` (0 to start; NULL starts every block at 0).
std::vector<uint8_t> CodeAudioBlock(std::span<const int16_t> pcm, AudioCoding coding,
                                    int* adpcm_step_index = nullptr);

// Pictures at frame_interval from first_time_stamp; after each picture the
// audio blocks (from `audio`, 8 kHz) whose first sample falls before the next
// picture. The audio of the last picture runs to the end of `audio`.
Stream MakeLiveStream(const std::vector<AccessUnit>& video, std::span<const int16_t> audio,
                      const StreamOptions& options);
// The same behind a 512-byte stream header.
Stream MakeRecordedFile(const HeaderOptions& header, const std::vector<AccessUnit>& video,
                        std::span<const int16_t> audio, const StreamOptions& options);

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

// One line per chunk: offset, kind, size, time stamp, payload size.
std::string Manifest(const Stream& stream);

}  // namespace mkstream
