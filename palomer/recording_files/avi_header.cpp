/*
 * Builds the fixed-size block at the front of an AVI file, in an open form for a file being
 * written and a closed form for a finished one. Both entry points fill a Counts and hand it to
 * Build, which lays the fields out in file order through a Cursor. A JUNK chunk takes up what the
 * stream lists leave, so the movi list starts at the same offset in both forms and the closed
 * block can overwrite the open one in place.
 */
#include "recording_files/avi_header.h"

#include "base_services/le_bytes.h"

namespace palomer::recording_files {
namespace {

// Writes consecutive fields into the header block.
class Cursor {
 public:
  // Positions are not checked against the block's end; the fields written must fit it.
  explicit Cursor(uint8_t* base) : base_(base) {}
  void Tag(const char (&t)[5]) { le::PutTag(base_ + pos_, t), pos_ += 4; }
  void U32(uint32_t v) { le::Put32(base_ + pos_, v), pos_ += 4; }
  void U16(uint16_t v) { le::Put16(base_ + pos_, v), pos_ += 2; }
  void Zeros(size_t n) { pos_ += n; }  // the block starts zeroed
  size_t pos() const { return pos_; }

 private:
  uint8_t* base_;
  size_t pos_ = 0;
};

struct Counts {
  uint32_t riff_size;
  uint32_t movi_size;
  uint32_t video_frames;
  uint32_t audio_length;  // in samples
  bool video_list;
  bool audio_list;
};

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Above zero for any record, as MainHeader divides by it.
uint32_t FrameRate(const AviRecord& r) {
  return r.frames_per_second > 0 ? U(r.frames_per_second) : U(kDefaultFrameRate);
}

uint16_t WaveFormatTag(int32_t audio_format) {
  if (audio_format == kAudioG711ALaw) return 6;
  if (audio_format == kAudioG711MuLaw) return 7;
  return 0;
}

void MainHeader(Cursor& c, const AviRecord& r, const Counts& n) {
  const uint32_t buffer = U(r.width) * U(r.height) * 3u;
  c.Tag("avih"), c.U32(56);
  // Microseconds per frame: 25 frames per second give 40000.
  c.U32(1000000u / FrameRate(r));
  c.U32(0xFFFFFFFFu);  // maximum bytes per second
  c.U32(0);            // padding granularity
  c.U32(0x910);        // has index, interleaved, trust chunk types
  c.U32(n.video_frames);
  c.U32(0);  // initial frames
  c.U32((n.video_list ? 1u : 0u) + (n.audio_list ? 1u : 0u));
  c.U32(buffer);
  c.U32(U(r.width)), c.U32(U(r.height));
  c.Zeros(16);
}

void VideoList(Cursor& c, const AviRecord& r, const Counts& n) {
  const uint32_t buffer = U(r.width) * U(r.height) * 3u;
  // The size leaves out the list's own 8-byte head: 4 for strl, 8 + 56 for strh and 8 + 40 for
  // strf make 116. A field added below changes these sizes too.
  c.Tag("LIST"), c.U32(116), c.Tag("strl");
  c.Tag("strh"), c.U32(56);
  c.Tag("vids"), c.Tag("H264");
  c.U32(0), c.U16(0), c.U16(0);  // flags, priority, language
  c.U32(0);                      // initial frames
  // Scale and rate: 25 frames per second are stored as 25000 / 1000.
  c.U32(1000), c.U32(FrameRate(r) * 1000u);
  c.U32(0);  // start
  c.U32(n.video_frames);
  c.U32(buffer);
  c.U32(0xFFFFFFFFu);  // quality
  c.U32(0);            // sample size
  c.U16(0), c.U16(0), c.U16(static_cast<uint16_t>(r.width)), c.U16(static_cast<uint16_t>(r.height));
  c.Tag("strf"), c.U32(40);
  c.U32(40), c.U32(U(r.width)), c.U32(U(r.height));
  c.U16(1), c.U16(24);
  c.Tag("H264");
  c.U32(U(r.width) * U(r.height));
  c.Zeros(16);
}

void AudioList(Cursor& c, const AviRecord& r, const Counts& n) {
  // 4 for strl, 8 + 56 for strh and 8 + 18 for strf make 94.
  c.Tag("LIST"), c.U32(94), c.Tag("strl");
  c.Tag("strh"), c.U32(56);
  c.Tag("auds"), c.Tag("G711");
  c.U32(0), c.U16(0), c.U16(0);  // flags, priority, language
  c.U32(0);                      // initial frames
  // One unit is one sample, so the length below must be in samples as well.
  c.U32(1), c.U32(U(r.audio_sample_rate));
  c.U32(0);  // start
  c.U32(n.audio_length);
  c.U32(1000000);
  c.U32(0xFFFFFFFFu);  // quality
  c.U32(0);            // sample size
  c.Zeros(8);          // frame rectangle
  c.Tag("strf"), c.U32(18);
  c.U16(WaveFormatTag(r.audio_format));
  c.U16(static_cast<uint16_t>(r.audio_channels));
  c.U32(U(r.audio_sample_rate));
  c.U32(U(r.audio_bit_rate) / 8u);
  c.U16(static_cast<uint16_t>(r.audio_block_align));
  c.U16(static_cast<uint16_t>(r.audio_bits_per_sample));
  c.U16(0);
}

std::array<uint8_t, kHeaderSize> Build(const AviRecord& r, const Counts& n) {
  std::array<uint8_t, kHeaderSize> out{};
  Cursor c(out.data());
  c.Tag("RIFF"), c.U32(n.riff_size), c.Tag("AVI ");
  // Counted from byte 20, behind the RIFF head (12) and this list's head (8), up to kJunkEnd; the
  // JUNK chunk is inside.
  c.Tag("LIST"), c.U32(kJunkEnd - 20), c.Tag("hdrl");
  MainHeader(c, r, n);
  if (n.video_list) VideoList(c, r, n);
  if (n.audio_list) AudioList(c, r, n);
  // The 8 is JUNK's own head. With both lists the position is 314, so kJunkEnd must be at least
  // 322 or the size wraps.
  const size_t junk_size = kJunkEnd - 8 - c.pos();
  c.Tag("JUNK"), c.U32(static_cast<uint32_t>(junk_size));
  Cursor m(out.data() + kJunkEnd);
  m.Tag("LIST"), m.U32(n.movi_size), m.Tag("movi");
  const auto record = r.Serialize();
  for (size_t i = 0; i < record.size(); ++i) out[kRecordOffset + i] = record[i];
  return out;
}

}  // namespace

std::array<uint8_t, kHeaderSize> BuildClosedHeader(const AviRecord& r, uint64_t audio_bytes) {
  // Players take the audio length in samples; the record keeps chunk counts.
  uint64_t samples = audio_bytes;
  const uint64_t bits = static_cast<uint64_t>(r.audio_bits_per_sample > 0 ? r.audio_bits_per_sample : 0) *
                        static_cast<uint64_t>(r.audio_channels > 0 ? r.audio_channels : 0);
  // 16000 bytes of 8-bit mono are 16000 samples; in 16-bit stereo they are 4000. Without a usable
  // format the byte count stands.
  if (bits > 0) samples = audio_bytes * 8 / bits;
  Counts n{};
  // The file's length less the 8-byte RIFF head; the idx1 head, also 8 bytes, cancels that out.
  n.riff_size = static_cast<uint32_t>(kHeaderSize + U(r.movi_bytes) + kIndexEntrySize * U(r.index_entries));
  n.movi_size = U(r.movi_bytes) + 4u;
  n.video_frames = U(r.video_frames);
  n.audio_length = static_cast<uint32_t>(samples);
  n.video_list = r.video_frames > 0;
  n.audio_list = r.audio_chunks > 0;
  return Build(r, n);
}

// Sizes and counts stay 0 in the AVI fields, and both streams are declared before it is known
// which will bring chunks.
std::array<uint8_t, kHeaderSize> BuildOpenHeader(const AviRecord& r) {
  Counts n{};
  n.video_list = true;
  n.audio_list = true;
  return Build(r, n);
}

}  // namespace palomer::recording_files
