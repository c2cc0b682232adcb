// Sound: the IMA ADPCM decoder's arithmetic, the decode ring, AMR frames,
// and what reaches the sound device (SDL's disk driver writing to a file)
// when G.711 goes through the audio service and ADPCM through the in-library
// path, compared with ffmpeg's decoding of the same blocks; and the refill
// rule when the ring runs dry.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audioplayer/audio_block_decoder.h"
#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "media_reference.h"
#include "mkstream.h"
#include "support/fixtures.h"
#include "viruzudo/audio_decode_ring.h"
#include "viruzudo/ima_adpcm.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/wave_out_player.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using palomer::test::ReadFileBytes;
using palomer::test::ScratchDir;

std::vector<int16_t> Sine(int samples, double hz = 440, double amplitude = 8000) {
  std::vector<int16_t> pcm(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i)
    pcm[static_cast<std::size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 8000.0));
  return pcm;
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// Where `needle` starts in `hay`; npos when it is not there whole.
std::size_t FindRun(const std::vector<int16_t>& hay, const std::vector<int16_t>& needle) {
  if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
  const auto found = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return found == hay.end() ? std::string::npos : static_cast<std::size_t>(found - hay.begin());
}

// The `reference` blocks of `block` samples that do not appear in `out` in
// their order, each whole (silent samples left out of both sides, so the
// device may run dry between blocks).
std::vector<std::size_t> BlocksMissing(std::vector<int16_t> out, const std::vector<int16_t>& reference,
                                       std::size_t block) {
  out.erase(std::remove(out.begin(), out.end(), int16_t{0}), out.end());
  std::vector<std::size_t> missing;
  auto from = out.begin();
  for (std::size_t b = 0; b + block <= reference.size(); b += block) {
    std::vector<int16_t> piece(reference.begin() + static_cast<long>(b), reference.begin() + static_cast<long>(b + block));
    piece.erase(std::remove(piece.begin(), piece.end(), int16_t{0}), piece.end());
    const auto it = std::search(from, out.end(), piece.begin(), piece.end());
    if (it == out.end()) {
      missing.push_back(b / block);
      continue;
    }
    from = it + static_cast<long>(piece.size());
  }
  return missing;
}

// AMR-NB frames (12.2 kbit/s, storage form) of `pcm`, made with the
// opencore encoder.
std::vector<std::vector<uint8_t>> AmrFrames(const std::vector<int16_t>& pcm) {
  void* enc = Encoder_Interface_init(0);
  std::vector<std::vector<uint8_t>> frames;
  for (std::size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    uint8_t out[64];
    const int n = Encoder_Interface_Encode(enc, MR122, pcm.data() + at, out, 0);
    frames.emplace_back(out, out + n);
  }
  Encoder_Interface_exit(enc);
  return frames;
}

TEST(ImaAdpcm, BlockArithmetic) {
  std::vector<uint8_t> block(4 + 256, 0x00);
  block[0] = 0x34, block[1] = 0x12, block[2] = 10;
  std::vector<int16_t> out(AdpcmSamples(static_cast<int>(block.size())));
  EXPECT_EQ(out.size(), 513u);
  EXPECT_EQ(DecodeAdpcmBlock(block.data(), static_cast<int>(block.size()), out.data()), 513u);
  EXPECT_EQ(out[0], 0x1234);

  // Code 7 at step index 88 raises the predictor by 32767 + 16383 + 8191 + 4095: clamped.
  const uint8_t up[5] = {0, 0, 88, 0, 0x07};
  int16_t two[3];
  ASSERT_EQ(DecodeAdpcmBlock(up, 5, two), 3u);
  EXPECT_EQ(two[1], 32767);
  // A step index beyond the table counts as its last step.
  const uint8_t beyond[5] = {0, 0, 200, 0, 0x07};
  int16_t same[3];
  ASSERT_EQ(DecodeAdpcmBlock(beyond, 5, same), 3u);
  EXPECT_EQ(same[1], 32767);
  EXPECT_EQ(DecodeAdpcmBlock(up, 3, two), 0u) << "shorter than its head";
}

TEST(AudioDecodeRing, RingAndBlocks) {
  AudioDecodeRing ring;
  const uint8_t block[8] = {1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  ring.Decode(block, 8, AudioDecodeRing::kAdpcm, 0);
  EXPECT_EQ(ring.held(), 0u) << "no ring before the sound opens";
  ASSERT_TRUE(ring.Allocate(4, 10));
  ring.Decode(block, 8, AudioDecodeRing::kAdpcm, 0);
  EXPECT_EQ(ring.held(), 0u) << "ADPCM is taken only while enabled";
  ring.Enable(true);
  ring.Decode(block, 8, AudioDecodeRing::kAdpcm, 0);
  EXPECT_EQ(ring.held(), 18u);
  ring.Decode(block, 3, AudioDecodeRing::kAdpcm, 0);
  EXPECT_EQ(ring.held(), 18u) << "a block shorter than its head is dropped";
  uint8_t buf[40];
  EXPECT_EQ(ring.Read(buf, 20), 0u) << "not enough held";
  EXPECT_EQ(ring.Read(buf, 10), 10u);
  // Wrapping round the end of the ring keeps the bytes in order.
  uint8_t data[30];
  for (int i = 0; i < 30; ++i) data[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(ring.Write(data, 33));
  EXPECT_TRUE(ring.Write(data, 30));
  EXPECT_EQ(ring.Read(buf, 8), 8u);
  EXPECT_EQ(ring.Read(buf, 30), 30u);
  EXPECT_EQ(std::memcmp(buf, data, 30), 0);
  ring.Release();
  EXPECT_EQ(ring.capacity(), 0u);
}

// AMR sound decodes right: each frame gives 160 samples, equal to ffmpeg's
// decoding of the same frames, in the ring and in the audio service.
TEST(AmrFrames, OneHundredSixtySamplesEach) {
  const auto frames = AmrFrames(Sine(160 * 50));
  ASSERT_EQ(frames.size(), 50u);
  std::vector<uint8_t> file = {'#', '!', 'A', 'M', 'R', '\n'};
  for (const auto& f : frames) file.insert(file.end(), f.begin(), f.end());
  const std::string path = ScratchDir("amr") + "/speech.amr";
  ASSERT_TRUE(mkstream::WriteFile(path, file));
  const auto reference = test::FfmpegPcm({}, path);
  ASSERT_EQ(reference.size(), 160u * 50);

  AudioDecodeRing ring;
  ASSERT_TRUE(ring.Allocate(2048, 1024));
  for (const auto& f : frames) ring.Decode(f.data(), static_cast<int>(f.size()), AudioDecodeRing::kAmr, 0);
  ASSERT_EQ(ring.held(), 50u * 320);
  std::vector<uint8_t> pcm(50 * 320);
  ASSERT_EQ(ring.Read(pcm.data(), pcm.size()), pcm.size());
  EXPECT_EQ(AsSamples(pcm), reference);
  ring.Decode(frames[0].data(), 5, AudioDecodeRing::kAmr, 0);
  EXPECT_EQ(ring.held(), 0u) << "a cut frame is not decoded";

  // The audio service takes blocks of several frames.
  platform::audioplayer::AudioBlockDecoder service;
  std::vector<uint8_t> block;
  for (int i = 0; i < 5; ++i) block.insert(block.end(), frames[i].begin(), frames[i].end());
  std::vector<int16_t> out;
  ASSERT_TRUE(service.Decode(block.data(), static_cast<int>(block.size()), 1, &out));
  ASSERT_EQ(out.size(), 800u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin()));
}

// The G.711 kinds of the audio service: the device's mu-law blocks after
// their 4-byte head, a camera's A-law frames and a standard camera's bare
// mu-law packets whole; each gives every sample of the block.
TEST(AudioBlockDecoder, G711KindsDecodeEverySample) {
  const auto pcm = Sine(160);
  const struct {
    int kind;
    bool a_law;
    std::size_t head;
  } cases[] = {{5, false, 4}, {4, true, 0}, {6, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto coded = mkstream::EncodeG711(pcm, c.a_law);
    std::vector<uint8_t> block(c.head, 0);
    block.insert(block.end(), coded.begin(), coded.end());
    platform::audioplayer::AudioBlockDecoder decoder;
    std::vector<int16_t> out;
    ASSERT_TRUE(decoder.Decode(block.data(), static_cast<int>(block.size()), c.kind, &out));
    EXPECT_EQ(out, mkstream::DecodeG711(coded, c.a_law));
  }
}

TEST(WaveOutPlayer, FormatsAndClosing) {
  AudioDecodeRing ring;
  WaveOutPlayer player(ring);
  EXPECT_FALSE(player.Open(6)) << "the audio service's models open no device";
  EXPECT_EQ(player.state(), WaveOutPlayer::kClosed);
  for (int index = 0; index <= 5; ++index) {
    SoundFormat f;
    ASSERT_TRUE(SoundFormatOf(index, &f));
    ASSERT_TRUE(player.Open(index)) << index;
    EXPECT_FALSE(player.Open(index)) << "already open";
    player.SetVolume(0x18000);
    player.Close();
    EXPECT_EQ(player.state(), WaveOutPlayer::kClosed);
  }
}

// What the sound device wrote, with SDL's disk driver writing to a file of
// the test's own.
class SoundOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ScratchDir("sound") + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override { setenv("SDL_DISKAUDIOFILE", "/dev/null", 1); }
  // Waits until the device wrote `run` whole and `after` samples more
  // (however long the silence before it), for at most a minute; the output
  // and where the run starts (npos when it never came).
  std::pair<std::vector<int16_t>, std::size_t> WaitForRun(const std::vector<int16_t>& run, std::size_t after) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<int16_t> out;
    do {
      out = AsSamples(ReadFileBytes(path_));
      const std::size_t at = FindRun(out, run);
      if (at != std::string::npos && out.size() >= at + run.size() + after) return {out, at};
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {out, std::string::npos};
  }
  std::string path_;
};

// G.711 sound decodes right: mu-law blocks of a DVR stream go through the audio
// service and come out as ffmpeg decodes the same bytes.
TEST_F(SoundOutput, G711ThroughTheAudioService) {
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  const auto pcm = Sine(8000);
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  const auto s = mkstream::MakeLiveStream({units.begin(), units.begin() + 25}, pcm, o);
  std::vector<uint8_t> ulaw;
  for (const auto* c : s.Audio())
    for (const auto& b : c->blocks) ulaw.insert(ulaw.end(), b.begin() + 4, b.end());
  const std::string ulaw_path = ScratchDir("ulaw") + "/audio.ulaw";
  ASSERT_TRUE(mkstream::WriteFile(ulaw_path, ulaw));
  const auto reference = test::FfmpegPcm({"-f", "mulaw", "-ar", "8000", "-ac", "1"}, ulaw_path);
  ASSERT_EQ(reference.size(), ulaw.size());

  void* d = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 1, 0);
  EXPECT_EQ(QZ_DVR_MEDIA_SetVolume(d, 0, 0xFFFF), QZ_MEDIA_E_NOT_OPEN) << "kept for the player";
  const int channel = 0;
  auto sink = std::make_shared<platform::display::MemorySink>(platform::display::kTakesYuy2, 0);
  QZ_MEDIA_WINDOW window = platform::display::SinkRegistry::Get().Register(sink);
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(d, &window, 1, &channel, 1, 0), 0);
  ASSERT_EQ(QZ_DVR_MEDIA_OpenSound(d, 0), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(d, 0), QZ_MEDIA_E_ALREADY_RUNNING);
  // The stream as a device sends it, in one piece: the first picture, its
  // audio, and the pictures and audio after it, mostly in before the first
  // picture shows. The clear at the first picture keeps the audio that came
  // with it and after it.
  ASSERT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, reinterpret_cast<const char*>(s.bytes.data()),
                                            static_cast<int>(s.bytes.size())),
            0);
  // Every 20 ms block plays, whole and in order; a loaded machine may let the
  // device run dry between them.
  std::vector<std::size_t> missing;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  do {
    missing = BlocksMissing(AsSamples(ReadFileBytes(path_)), reference, 160);
    if (missing.empty()) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  std::string listed;
  for (const std::size_t b : missing) listed += " " + std::to_string(b);
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << reference.size() / 160 << " blocks missing:" << listed;
  EXPECT_EQ(QZ_DVR_MEDIA_CloseSound(d, 0), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseSound(d, 0), QZ_MEDIA_E_NOT_OPEN);
  QZ_DVR_MEDIA_CloseDecoder(d);
  platform::display::SinkRegistry::Get().Unregister(window);
}

// ADPCM sound decodes right and a dry ring is refilled as it should be:
// blocks of digit 3 go through the
// in-library decoder and the sound output as the IMA reference decodes
// them; when the ring runs dry one buffer plays again, then silence.
TEST_F(SoundOutput, AdpcmThroughTheLibraryAndTheRefillRule) {
  const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_352x288"));
  const auto pcm = Sine(16000, 300, 6000);
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kImaAdpcm;
  o.audio_block_samples = 321;
  const auto s = mkstream::MakeLiveStream({units.begin(), units.begin() + 50}, pcm, o);
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto* c : s.Audio())
    for (const auto& b : c->blocks) blocks.push_back(b);
  ASSERT_GT(blocks.size(), 40u);
  const auto reference = test::ReferenceAdpcm(blocks);
  ASSERT_EQ(reference.size(), blocks.size() * 321);

  // 0x01000205: H.264 with in-library audio, 8 kHz output in 1600-byte buffers.
  void* d = QZ_DVR_MEDIA_OpenDecoder(0x01000205, 0x02056702, 1, 0);
  const int channel = 0;
  QZ_MEDIA_WINDOW none = nullptr;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(d, &none, 1, &channel, 1, 0), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(d, 0), QZ_MEDIA_E_NOT_SERVED) << "opened, reported as not served";
  ASSERT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, reinterpret_cast<const char*>(s.bytes.data()),
                                            static_cast<int>(s.bytes.size())),
            0);
  constexpr std::size_t kBuffer = 800;  // samples
  const std::size_t whole = reference.size() / kBuffer * kBuffer;
  const std::vector<int16_t> played(reference.begin(), reference.begin() + static_cast<long>(whole));
  const auto [out, at] = WaitForRun(played, 3 * kBuffer);
  ASSERT_NE(at, std::string::npos) << "output of " << out.size() << " samples";
  // Then the buffer that played two buffers before (it is played again), then silence.
  ASSERT_GE(out.size(), at + whole + 3 * kBuffer);
  const auto again = out.begin() + static_cast<long>(at + whole);
  EXPECT_TRUE(std::equal(again, again + kBuffer, played.end() - 2 * static_cast<long>(kBuffer)));
  EXPECT_TRUE(std::all_of(again + kBuffer, again + 3 * kBuffer, [](int16_t v) { return v == 0; }));
  QZ_DVR_MEDIA_CloseDecoder(d);
}

}  // namespace
}  // namespace viruzudo
