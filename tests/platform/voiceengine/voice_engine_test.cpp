/*
 * Runs the voice engine's calls and its ADPCM block decoder over synthetic signals and hand-made
 * blocks. Encode cuts PCM into blocks through one encoder state, and Decode passes those blocks
 * through one decoder state, so a test can compare the samples that went in with those that came
 * out. Other tests pin block sizes, clamping and refused arguments, and one wraps the blocks in a
 * WAV file so that ffmpeg decodes them as an independent check. Both helpers check with EXPECT, so
 * a failure inside them is recorded but does not stop the calling test.
 */
#include "voiceengine/voice_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/pcm_signals.h"
#include "voiceengine/ima_adpcm.h"

namespace {

using palomer::test::ReadFileBytes;
using palomer::test::RunCommand;
using palomer::test::ScratchDir;
using palomer::test::SnrDb;
using palomer::test::Tone;

constexpr int kBlockSamples = 320;  // 20 ms at 8 kHz

struct Coded {
  std::vector<std::vector<uint8_t>> blocks;
};

// One state serves the whole signal, so what the encoder learns in one block carries into the
// next. Samples that do not fill a last block are dropped: the loop ends once at + per_block
// passes the end.
Coded Encode(const std::vector<int16_t>& pcm, int per_block) {
  QZ_VOICE_STATE_S enc{};
  EXPECT_EQ(QZ_VOICE_EncReset(&enc, QZ_VOICE_ENCODER_MODE), 0);
  Coded c;
  for (std::size_t at = 0; at + per_block <= pcm.size(); at += per_block) {
    // Room for the 4-byte head and one 4-bit code per sample: 320 samples need 4 + 160 = 164
    // bytes. The length the call reports then trims the buffer.
    std::vector<uint8_t> out(4 + per_block / 2);
    int n = 0;
    EXPECT_EQ(QZ_VOICE_EncodeFrame(&enc, pcm.data() + at, out.data(), per_block, &n), 0);
    out.resize(static_cast<std::size_t>(n));
    c.blocks.push_back(out);
  }
  return c;
}

// Each block decoded; `keep` samples of each kept (the rest repeat the last).
std::vector<int16_t> Decode(const Coded& c, std::size_t keep) {
  QZ_VOICE_STATE_S dec{};
  EXPECT_EQ(QZ_VOICE_DecReset(&dec, QZ_VOICE_DECODER_MODE), 0);
  std::vector<int16_t> pcm;
  for (const auto& b : c.blocks) {
    std::vector<int16_t> out(1024);
    int n = 0;
    EXPECT_EQ(QZ_VOICE_DecodeFrame(&dec, b.data(), static_cast<int>(b.size()), out.data(), 1024, &n), 0);
    // One sample comes from the head and two from each code byte, so 164 bytes give 1 + 2 * 160 =
    // 321.
    EXPECT_EQ(static_cast<std::size_t>(n), platform::voiceengine::AdpcmBlockSamples(b.size()));
    // Encoding 320 samples yields a block that decodes to 321. Round-trip tests keep 320 so that
    // later blocks stay aligned with the input; the ffmpeg test keeps the full 321.
    pcm.insert(pcm.end(), out.begin(), out.begin() + static_cast<long>(std::min<std::size_t>(keep, n)));
  }
  return pcm;
}

TEST(VoiceEngine, BlockSizesBySampleCount) {
  struct Case {
    int samples;
    int bytes;
  } cases[] = {{1, 4}, {2, 5}, {3, 5}, {320, 164}, {321, 164}, {160, 84}};
  // The first sample sits in the head and the others take half a byte each, rounded up: 1 sample
  // needs 4 bytes, while 2 and 3 samples both need 5. In the same way 320 and 321 samples both
  // fill 164 bytes.
  for (const Case& c : cases) {
    QZ_VOICE_STATE_S enc{};
    ASSERT_EQ(QZ_VOICE_EncReset(&enc, QZ_VOICE_ENCODER_MODE), 0);
    std::vector<int16_t> pcm(static_cast<std::size_t>(c.samples), 1234);
    // The eight spare bytes hold a marker, so a write just past the reported length changes the
    // byte at index n.
    std::vector<uint8_t> out(static_cast<std::size_t>(4 + c.samples / 2) + 8, 0xEE);
    int n = -1;
    ASSERT_EQ(QZ_VOICE_EncodeFrame(&enc, pcm.data(), out.data(), c.samples, &n), 0);
    EXPECT_EQ(n, c.bytes) << c.samples;
    EXPECT_EQ(out[static_cast<std::size_t>(n)], 0xEE) << "wrote past the block for " << c.samples;
    // The head opens with the first sample, low byte first: 1234 is 0x04D2, stored as D2 04.
    EXPECT_EQ(out[0] | (out[1] << 8), 1234);
    EXPECT_EQ(out[3], 0);
  }
}

TEST(VoiceEngine, ToneSurvivesTheRoundTrip) {
  // IMA ADPCM follows a steep slope less closely: the bar falls with the pitch.
  const struct { double hz, snr_db; } tones[] = {{300, 24}, {1000, 17}, {3000, 12}};
  for (const auto& [hz, snr_db] : tones) {
    const std::vector<int16_t> pcm = Tone(8000, hz, 12000);
    const Coded c = Encode(pcm, kBlockSamples);
    // 8000 samples make exactly 25 blocks of 320, so no tail is dropped and the sizes can be
    // compared below.
    ASSERT_EQ(c.blocks.size(), 25u);
    for (const auto& b : c.blocks) ASSERT_EQ(b.size(), 164u);
    const std::vector<int16_t> back = Decode(c, kBlockSamples);
    ASSERT_EQ(back.size(), pcm.size());
    // The first sample of each block is carried exactly.
    for (std::size_t i = 0; i < back.size(); i += kBlockSamples) EXPECT_EQ(back[i], pcm[i]);
    EXPECT_GT(SnrDb(pcm, back), snr_db) << hz << " Hz";
  }
}

TEST(VoiceEngine, FullScaleAndSilenceStayInRange) {
  std::vector<int16_t> pcm(3200);
  // A square wave that jumps between the two extremes every 7 samples, the steepest slope 16-bit
  // samples allow. The silence laid over it covers samples 1600 to 2239, exactly two blocks.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 7) % 2 ? 32767 : -32768;
  std::fill(pcm.begin() + 1600, pcm.begin() + 2240, 0);
  const std::vector<int16_t> back = Decode(Encode(pcm, kBlockSamples), kBlockSamples);
  ASSERT_EQ(back.size(), pcm.size());
  EXPECT_GT(SnrDb(pcm, back), 6.0);
  // Silence after a loud block settles to (nearly) nothing.
  for (std::size_t i = 2000; i < 2240; ++i) EXPECT_LT(std::abs(back[i]), 64) << i;
}

TEST(VoiceEngine, DecoderClampsAsDevicesExpect) {
  // Code 7 at step index 88 raises the predictor past the top: it stays at 32767.
  const uint8_t block[] = {0x00, 0x00, 88, 0, 0x77};
  int16_t out[3] = {};
  ASSERT_EQ(platform::voiceengine::DecodeAdpcmBlock(block, sizeof block, out, 3), 3u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], 32767);
  // A step index above 88 counts as 88.
  const uint8_t wild[] = {0x00, 0x00, 200, 0, 0x07};
  ASSERT_EQ(platform::voiceengine::DecodeAdpcmBlock(wild, sizeof wild, out, 3), 3u);
  // The low half of a code byte is decoded first, so out[1] comes from the 7 in 0x07.
  EXPECT_EQ(out[1], 32767);
  // 4 + 256 bytes give 513 samples.
  std::vector<uint8_t> big(260, 0x11);
  std::vector<int16_t> pcm(513);
  EXPECT_EQ(platform::voiceengine::DecodeAdpcmBlock(big.data(), big.size(), pcm.data(), pcm.size()), 513u);
  // Room for one sample too few gives 0, not a shortened block.
  EXPECT_EQ(platform::voiceengine::DecodeAdpcmBlock(big.data(), big.size(), pcm.data(), 512), 0u);
}

TEST(VoiceEngine, RefusesBadCalls) {
  QZ_VOICE_STATE_S s{};
  int16_t pcm[320] = {};
  uint8_t out[200] = {};
  int n = 0;
  EXPECT_EQ(QZ_VOICE_EncReset(nullptr, 2), -1);
  EXPECT_EQ(QZ_VOICE_EncReset(&s, 4), -1);
  EXPECT_EQ(QZ_VOICE_EncodeFrame(&s, pcm, out, 320, &n), -1) << "not reset";
  ASSERT_EQ(QZ_VOICE_EncReset(&s, 2), 0);
  EXPECT_EQ(QZ_VOICE_EncodeFrame(&s, nullptr, out, 320, &n), -1);
  EXPECT_EQ(QZ_VOICE_EncodeFrame(&s, pcm, out, 0, &n), -1);
  EXPECT_EQ(QZ_VOICE_EncodeFrame(&s, pcm, out, 320, nullptr), -1);
  EXPECT_EQ(QZ_VOICE_DecodeFrame(&s, out, 164, pcm, 320, &n), -1) << "an encoder state";
  QZ_VOICE_STATE_S d{};
  ASSERT_EQ(QZ_VOICE_DecReset(&d, 4), 0);
  EXPECT_EQ(QZ_VOICE_DecodeFrame(&d, out, 3, pcm, 320, &n), -1) << "shorter than the head";
  EXPECT_EQ(QZ_VOICE_DecodeFrame(&d, out, 164, pcm, 320, &n), -1) << "321 samples do not fit";
  EXPECT_EQ(QZ_VOICE_DecodeFrame(&d, out, -5, pcm, 320, &n), -1);
  // 162 bytes decode to 1 + 2 * 158 = 317 samples, which fit in 320.
  EXPECT_EQ(QZ_VOICE_DecodeFrame(&d, out, 162, pcm, 320, &n), 0);
  EXPECT_EQ(n, 317);
}

// RIFF numbers are stored low byte first.
void PutU16(std::string* s, uint16_t v) { s->append({char(v & 0xFF), char(v >> 8)}); }
void PutU32(std::string* s, uint32_t v) {
  PutU16(s, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(s, static_cast<uint16_t>(v >> 16));
}

// Our blocks in an IMA ADPCM WAV file decode in ffmpeg to as many samples as
// our decoder gives, and to the same tone (ffmpeg rounds each step a little
// differently, so the samples differ by a few units).
TEST(VoiceEngine, FfmpegDecodesTheBlocksAlike) {
  const std::vector<int16_t> pcm = Tone(16000, 440, 9000);
  const Coded c = Encode(pcm, kBlockSamples);
  // These must agree with the blocks themselves: 4 + 160 bytes, and 1 + 320 samples. A decoder
  // takes both from the WAV header to split the data.
  const uint16_t block_align = 164, samples_per_block = 321;
  std::string data;
  for (const auto& b : c.blocks) data.append(reinterpret_cast<const char*>(b.data()), b.size());
  std::string wav = "RIFF";
  // The RIFF size counts what follows it: "WAVE", the format chunk with its 8-byte head, the data
  // chunk's head and the data. Fifty blocks give 40 + 8200 = 8240.
  PutU32(&wav, static_cast<uint32_t>(4 + 8 + 20 + 8 + data.size()));
  wav += "WAVEfmt ";
  // The format chunk has 16 bytes of common fields, a 2-byte extension length and the extension,
  // which is the samples per block.
  PutU32(&wav, 20);
  PutU16(&wav, 0x11);  // IMA ADPCM
  PutU16(&wav, 1);
  PutU32(&wav, 8000);
  PutU32(&wav, 8000u * block_align / samples_per_block);
  PutU16(&wav, block_align);
  PutU16(&wav, 4);
  PutU16(&wav, 2);
  PutU16(&wav, samples_per_block);
  wav += "data";
  PutU32(&wav, static_cast<uint32_t>(data.size()));
  wav += data;
  const std::string dir = ScratchDir("voice_engine_ffmpeg");
  const std::string in = dir + "/talk.wav", out = dir + "/talk.s16";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // ffmpeg opens it.
  std::ofstream(in, std::ios::binary).write(wav.data(), static_cast<std::streamsize>(wav.size()));
  std::string log;
  ASSERT_EQ(
      RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", in, "-f", "s16le", out}, &log),
      0)
      << log;
  const std::vector<unsigned char> bytes = ReadFileBytes(out);
  const std::vector<int16_t> ours = Decode(c, samples_per_block);
  ASSERT_EQ(bytes.size(), ours.size() * 2);
  std::vector<int16_t> theirs(ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    theirs[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  EXPECT_GT(SnrDb(ours, theirs), 40.0);
  // Block by block, the first sample is the head's in both.
  for (std::size_t i = 0; i < ours.size(); i += samples_per_block) EXPECT_EQ(theirs[i], ours[i]) << i;
}

}  // namespace
