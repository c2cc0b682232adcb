// The stream generator against real peers: ffprobe and ffmpeg read back the
// pictures and audio it wrote, and the chunk and header bytes are checked at
// their offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alarm_console.h"
#include "clip_maker.h"
#include "mkstream.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "viruzudo/recording/device_model_table.h"

namespace mkstream {
namespace {

using palomer::test::Fixture;
using palomer::test::ReadFileBytes;
using palomer::test::RunCommand;
using palomer::test::ScratchDir;

// Reads four bytes, lowest first, without a bounds check, so tests check the size beforehand. The
// top byte is widened to unsigned before the shift because a value of 0x80 or more would not fit a
// signed int.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Zero bytes stay in the string, so a padded field must be compared with a string of explicit
// length.
std::string Text(const std::vector<uint8_t>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

std::vector<int16_t> FixturePcm(const char* name, bool a_law) {
  const auto coded = ReadFileBytes(Fixture(name));
  return DecodeG711(coded, a_law);
}

// Key-frame flags of every picture, as ffprobe sees them.
std::vector<bool> ProbeKeyFrames(const std::string& path) {
  std::string out;
  EXPECT_EQ(RunCommand({"ffprobe", "-v", "error", "-f", "h264", "-show_entries", "frame=key_frame", "-of", "csv=p=0",
                        path},
                       &out),
            0)
      << out;
  std::vector<bool> keys;
  // The output holds one 0 or 1 per frame; line ends and separators are skipped.
  for (char c : out)
    if (c == '0' || c == '1') keys.push_back(c == '1');
  return keys;
}

std::vector<int16_t> FfmpegDecode(const std::vector<std::string>& input_args, const std::string& path,
                                  const std::string& dir) {
  const std::string out = dir + "/decoded.s16";
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  // ffmpeg applies options before -i to the input and those after it to the output. Headerless
  // G.711 needs its format, rate and channel count stated here, while a WAV file needs none.
  argv.insert(argv.end(), input_args.begin(), input_args.end());
  argv.insert(argv.end(), {"-i", path, "-f", "s16le", "-ac", "1", "-ar", "8000", out});
  std::string log;
  EXPECT_EQ(RunCommand(argv, &log), 0) << log;
  const auto bytes = ReadFileBytes(out);
  std::vector<int16_t> pcm(bytes.size() / 2);
  // The s16le bytes are copied as they are, which gives the right samples on a little-endian
  // machine.
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

TEST(MkstreamAccessUnits, SplitMatchesFfprobeAndKeepsEveryByte) {
  const std::string path = Fixture("h264_352x288");
  ASSERT_FALSE(path.empty());
  const auto units = ReadAccessUnits(path);
  const auto keys = ProbeKeyFrames(path);
  // Both counts are asserted first because the loop indexes the two lists together.
  ASSERT_EQ(units.size(), 100u);
  ASSERT_EQ(keys.size(), units.size());
  std::vector<uint8_t> joined;
  for (std::size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].key, keys[i]) << "picture " << i;
    // A second check that does not depend on ffprobe: the key pictures of this clip are 0, 25, 50
    // and 75.
    EXPECT_EQ(units[i].key, i % 25 == 0) << "picture " << i;
    joined.insert(joined.end(), units[i].bytes.begin(), units[i].bytes.end());
  }
  // The units joined must equal the file, so the split may neither lose nor repeat a byte, start
  // codes included.
  EXPECT_EQ(joined, ReadFileBytes(path));
}

TEST(MkstreamAccessUnits, ParameterSetsOpenTheKeyUnitAndNoiseBeforeIsDropped) {
  // SPS, PPS, IDR slice, then two non-IDR slices that each start a picture,
  // then a second slice of the last picture (first_mb_in_slice != 0).
  const std::vector<uint8_t> es = {0xAA, 0xBB,                    // noise before the first start code
                                   0, 0, 0, 1, 0x67, 0x42, 0x00,  // SPS
                                   0, 0, 0, 1, 0x68, 0xCE,        // PPS
                                   0, 0, 1, 0x65, 0x88, 0x80,     // IDR, first_mb 0
                                   0, 0, 0, 1, 0x41, 0x9A, 0x01,  // P, first_mb 0
                                   0, 0, 0, 1, 0x41, 0x9B,        // P, first_mb 0
                                   0, 0, 1, 0x41, 0x40, 0x55};    // P, first_mb 1: same picture
  // first_mb_in_slice is an Exp-Golomb code right after the NAL type byte. 0x9A begins with bit 1,
  // which reads as 0 and opens a picture; 0x40 begins with 010, which reads as 1 and continues the
  // current one.
  const auto units = SplitAccessUnits(es);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_TRUE(units[0].key);
  EXPECT_FALSE(units[1].key);
  EXPECT_FALSE(units[2].key);
  // SPS, PPS and IDR slice take 7 + 6 + 6 = 19 bytes after the two of noise, so the key unit
  // covers 2 to 20. The parameter sets belong to the picture they precede.
  EXPECT_EQ(units[0].bytes, std::vector<uint8_t>(es.begin() + 2, es.begin() + 21));
  EXPECT_EQ(units[1].bytes, std::vector<uint8_t>(es.begin() + 21, es.begin() + 28));
  EXPECT_EQ(units[2].bytes, std::vector<uint8_t>(es.begin() + 28, es.end()));
  EXPECT_TRUE(SplitAccessUnits({}).empty());
}

TEST(MkstreamChunks, VideoAndAudioHeadsAtTheirOffsets) {
  StreamOptions o;
  o.stream_number = 2;
  o.audio = AudioCoding::kG711Mu;
  o.width = 704;
  o.height = 576;
  StreamWriter w(o);
  // The two sizes try both sides of the padding rule: 13 bytes need three more to reach a multiple
  // of 8, 16 need none.
  const AccessUnit key{std::vector<uint8_t>(13, 0x11), true};
  const AccessUnit inter{std::vector<uint8_t>(16, 0x22), false};
  // All eight bytes of the time stamp differ, so swapped halves or a wrong byte order would show.
  w.AddVideo(key, 0x0102030405060708ull, 0);
  w.AddVideo(inter, 0x0000000100000000ull, 1);
  const std::vector<int16_t> pcm(320, 1000);
  // 320 samples at 8 kHz last 40 ms and take one byte each in G.711.
  w.AddAudio({CodeAudioBlock(pcm, AudioCoding::kG711Mu)}, 7);
  const Stream& s = w.stream();
  const auto& b = s.bytes;
  ASSERT_EQ(s.chunks.size(), 3u);

  // Key frame: head, 16-byte extra head, 13 picture bytes, 3 pad bytes.
  EXPECT_EQ(Text(b, 0, 8), "20dcH264");
  // The length field gives the true picture size, 13; the padding shows up in the chunk size
  // alone.
  EXPECT_EQ(U32(b, 8), 13u);
  EXPECT_EQ(U16(b, 12), 16u);
  EXPECT_EQ(U16(b, 14), 0u);
  // The time stamp is stored as two words, low half first.
  EXPECT_EQ(U32(b, 16), 0x05060708u);
  EXPECT_EQ(U32(b, 20), 0x01020304u);
  EXPECT_EQ(U32(b, 24), 1u);   // frame number
  EXPECT_EQ(U32(b, 32), 25u);  // frames per second, +32 from the chunk
  EXPECT_EQ(U16(b, 36), 704u);
  EXPECT_EQ(U16(b, 38), 576u);
  // The 24-byte head and the 16-byte extra head come before the picture, which therefore starts at
  // 40.
  EXPECT_EQ(s.chunks[0].payload_offset, 40u);
  EXPECT_EQ(s.chunks[0].size, 24u + 16u + 16u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 53, b.begin() + 56), std::vector<uint8_t>(3, 0));

  // Inter frame: no extra head, 16 bytes need no padding.
  const std::size_t p = s.chunks[1].offset;
  EXPECT_EQ(p, 56u);
  EXPECT_EQ(Text(b, p, 8), "21dcH264");
  EXPECT_EQ(U32(b, p + 8), 16u);
  EXPECT_EQ(U16(b, p + 12), 0u);
  // The stamp here is exactly 2 to the power of 32, so the low word is 0 and the high word 1.
  EXPECT_EQ(U32(b, p + 16), 0u);
  EXPECT_EQ(U32(b, p + 20), 1u);
  EXPECT_EQ(s.chunks[1].size, 40u);

  // Audio: block of 4 + 320 bytes padded to 328.
  const std::size_t a = s.chunks[2].offset;
  // The leading digit is the stream number, as in 20dc and 21dc above; the second is 5 for this
  // mu-law chunk and 3 for the ADPCM one in the next test.
  EXPECT_EQ(Text(b, a, 4), "25wb");
  EXPECT_EQ(U16(b, a + 4), 324u);
  EXPECT_EQ(U16(b, a + 6), 324u);
  // The block's own four-byte head ends in a 16-bit 160, half of the 320 coded bytes that follow.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(a + 8), b.begin() + static_cast<long>(a + 12)),
            (std::vector<uint8_t>{0x00, 0x01, 160, 0}));
  EXPECT_EQ(s.chunks[2].size, 8u + 328u);
  EXPECT_EQ(b.size(), a + 336);
}

TEST(MkstreamChunks, UnpaddedAndZeroTotalForms) {
  StreamOptions o;
  o.pad_video = o.pad_audio = false;
  o.key_frame_info = false;
  o.audio = AudioCoding::kImaAdpcm;
  o.audio_total_zero = true;
  StreamWriter w(o);
  w.AddVideo({std::vector<uint8_t>(13, 1), true}, 5);
  int index = 0;
  // The block head carries the first sample and the other 320 take four bits each: 4 + 160 = 164
  // bytes. The step index is held by the caller, so it can carry on into a following block.
  w.AddAudio({CodeAudioBlock(std::vector<int16_t>(321, 0), AudioCoding::kImaAdpcm, &index)}, 5);
  const auto& b = w.stream().bytes;
  EXPECT_EQ(U16(b, 12), 0u);
  ASSERT_EQ(b.size(), 24u + 13u + 8u + 164u);
  // With neither extra head nor padding, the audio chunk starts at 24 + 13 = 37, an odd offset.
  EXPECT_EQ(Text(b, 37, 4), "03wb");
  EXPECT_EQ(U16(b, 41), 164u);
  // The second length field, equal to the first in the mu-law test, is zero here because of
  // audio_total_zero.
  EXPECT_EQ(U16(b, 43), 0u);
}

TEST(MkstreamStreams, PicturesOfALiveStreamDecodeInFfmpeg) {
  const std::string path = Fixture("h264_704x576");
  ASSERT_FALSE(path.empty());
  const auto units = ReadAccessUnits(path);
  StreamOptions o;
  o.audio = AudioCoding::kG711Mu;
  const auto pcm = FixturePcm("g711u_8k", false);
  const Stream s = MakeLiveStream(units, pcm, o);
  // A live stream has no file header, so its first chunk begins at offset 0.
  EXPECT_EQ(s.header_size, 0u);

  // Pictures in order with time stamps 40 ms apart; the pictures joined give
  // back the elementary stream, which ffprobe reads frame by frame.
  const auto video = s.Video();
  ASSERT_EQ(video.size(), units.size());
  std::vector<uint8_t> joined;
  for (std::size_t i = 0; i < video.size(); ++i) {
    // Time stamps count microseconds: 25 pictures a second are 40000 apart.
    EXPECT_EQ(video[i]->time_stamp, o.first_time_stamp + 40000 * i);
    EXPECT_EQ(video[i]->offset % 8, 0u) << "padded chunks stay 8-byte aligned";
    const auto pic = s.Picture(*video[i]);
    joined.insert(joined.end(), pic.begin(), pic.end());
  }
  const std::string dir = ScratchDir("mkstream_live");
  ASSERT_TRUE(WriteFile(dir + "/pictures.264", joined));
  const auto keys = ProbeKeyFrames(dir + "/pictures.264");
  ASSERT_EQ(keys.size(), units.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], units[i].key);

  // Audio: one 40 ms chunk after each picture, every sample written once.
  const auto audio = s.Audio();
  // The division rounds down: samples at the end that do not fill a block of 320 are not written.
  EXPECT_EQ(audio.size(), pcm.size() / 320);
  std::vector<uint8_t> coded;
  for (const auto* c : audio) {
    ASSERT_EQ(c->blocks.size(), 1u);
    // Skips the four-byte block head, leaving one coded byte per sample.
    coded.insert(coded.end(), c->blocks[0].begin() + 4, c->blocks[0].end());
  }
  // Coding the same stretch of samples in one go must give identical bytes, so a sample lost or
  // doubled at a chunk border would fail here.
  EXPECT_EQ(coded, EncodeG711(std::span(pcm).first(coded.size()), false));
  // Each audio chunk follows the picture whose time it falls in.
  for (std::size_t k = 0; k + 1 < audio.size() && k < 99; ++k) {
    EXPECT_GT(audio[k]->offset, video[k]->offset);
    EXPECT_LT(audio[k]->offset, video[k + 1]->offset);
  }
}

TEST(MkstreamAudio, G711MatchesFfmpegBothLaws) {
  const std::string dir = ScratchDir("mkstream_g711");
  struct Case {
    const char* fixture;
    const char* format;
    bool a_law;
  };
  for (const Case& c : {Case{"g711u_8k", "mulaw", false}, Case{"g711a_8k", "alaw", true}}) {
    SCOPED_TRACE(c.fixture);
    const std::string path = Fixture(c.fixture);
    const auto coded = ReadFileBytes(path);
    const auto ours = DecodeG711(coded, c.a_law);
    const auto theirs = FfmpegDecode({"-f", c.format, "-ar", "8000", "-ac", "1"}, path, dir);
    // The decoder is compared with ffmpeg first; coding again below would not reveal a mistake
    // that the coder and the decoder share.
    ASSERT_EQ(ours, theirs);
    // Coding our decoded samples again gives the same bytes (mu-law's two
    // codes of zero aside).
    const auto again = EncodeG711(ours, c.a_law);
    for (std::size_t i = 0; i < coded.size(); ++i) {
      // Mu-law codes 0x7F and 0xFF both decode to 0, so the original byte cannot be told from the
      // sample. A-law has no code for zero, so there the condition skips nothing.
      if (ours[i] != 0) {
        ASSERT_EQ(again[i], coded[i]) << i;
      }
    }
  }
}

// Our ADPCM blocks are the blocks of an IMA ADPCM WAV file (same 4-byte
// head, low nibble first), so ffmpeg decodes them from such a file.
TEST(MkstreamAudio, ImaAdpcmBlocksDecodeInFfmpeg) {
  const auto pcm = FixturePcm("g711u_8k", false);
  StreamOptions o;
  o.audio = AudioCoding::kImaAdpcm;
  // A single picture of eight zero bytes is enough, as this test reads just the audio chunks.
  const Stream s = MakeLiveStream({{std::vector<uint8_t>(8, 0), true}}, pcm, o);
  const auto audio = s.Audio();
  ASSERT_FALSE(audio.empty());
  const std::size_t block = audio[0]->blocks[0].size();
  EXPECT_EQ(block, 4u + 160u);  // 321 samples per block
  std::vector<uint8_t> data;
  for (const auto* c : audio) data.insert(data.end(), c->blocks[0].begin(), c->blocks[0].end());

  std::vector<uint8_t> wav;
  auto put = [&](uint32_t v, int n) {
    // Writes the n low bytes of v, lowest first, as RIFF fields are stored.
    for (int i = 0; i < n; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
  // The RIFF size leaves out its own tag and size field: 4 for WAVE, 28 for the fmt chunk with its
  // head, 8 for the data head, then the data.
  tag("RIFF"), put(static_cast<uint32_t>(4 + 8 + 20 + 8 + data.size()), 4), tag("WAVE");
  // Format 0x11 is IMA ADPCM, in mono. The block size must match the real blocks, since the
  // decoder finds each block head by it; the last two fields are the extension's length and the
  // samples per block.
  tag("fmt "), put(20, 4), put(0x11, 2), put(1, 2), put(8000, 4), put(4055, 4), put(static_cast<uint32_t>(block), 2),
      put(4, 2), put(2, 2), put(321, 2);
  tag("data"), put(static_cast<uint32_t>(data.size()), 4);
  wav.insert(wav.end(), data.begin(), data.end());
  const std::string dir = ScratchDir("mkstream_adpcm");
  ASSERT_TRUE(WriteFile(dir + "/a.wav", wav));
  const auto decoded = FfmpegDecode({}, dir + "/a.wav", dir);
  // The sizes must agree before samples are compared pair by pair.
  ASSERT_EQ(decoded.size(), audio.size() * 321);

  // The sine comes back with little error.
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    signal += double(pcm[i]) * pcm[i];
    noise += double(decoded[i] - pcm[i]) * (decoded[i] - pcm[i]);
  }
  // A ratio of 20 dB means the error holds less than a hundredth of the signal's energy. The floor
  // of 1 prevents a division by zero when the two match exactly.
  EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), 20.0);
}

TEST(MkstreamHeader, FieldsOfBothLayouts) {
  HeaderOptions o;
  ASSERT_TRUE(SetModel(o, 0x01000207, 0x02079612));
  o.frame_rate_step = 3;
  o.pal = false;
  o.channels = {{1, 3, 0}};
  auto h = MakeStreamHeader(o);
  // Copied into a vector because the reading helpers take one.
  std::vector<uint8_t> b(h.begin(), h.end());
  EXPECT_EQ(b[132], 3);
  EXPECT_EQ(b[136], '1');
  EXPECT_EQ(U16(b, 140), 0x9612);
  // The eight letters are followed by four zeros; the explicit 12 keeps them in the expected
  // string, which would otherwise end at the first zero.
  EXPECT_EQ(Text(b, 144, 12), std::string("PLM-9612\0\0\0\0", 12));
  EXPECT_EQ(b[101], 3);  // frame rate of the first channel record
  EXPECT_EQ(b[102], 0);  // resolution code

  // The options are reused, so the model set above stays. In the old layout its number and text
  // sit 64 bytes earlier, at 76 and 80 instead of 140 and 144.
  o.layout = HeaderLayout::kOld;
  o.pal = true;
  o.start = {24, 3, 15, 10, 20, 30};
  o.end = {24, 3, 15, 11, 0, 0};
  o.channels = {{1, 25, 2}, {0, 0, 0}, {3, 25, 1}};
  h = MakeStreamHeader(o);
  b.assign(h.begin(), h.end());
  // Start and end take six bytes each, from year to second, at 37 to 42 and 43 to 48.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 37, b.begin() + 49),
            (std::vector<uint8_t>{24, 3, 15, 10, 20, 30, 24, 3, 15, 11, 0, 0}));
  EXPECT_EQ(b[53], 1);
  EXPECT_EQ(U16(b, 76), 0x9612);
  EXPECT_EQ(Text(b, 80, 12), std::string("PLM-9612\0\0\0\0", 12));
  EXPECT_EQ(b[100], 1);
  EXPECT_EQ(b[101], 25);
  EXPECT_EQ(b[102], 2);
  // Channel records are 40 bytes apart, at 100, 140 and 180. An unused channel keeps its place as
  // a zero record, so the third does not move up.
  EXPECT_EQ(b[140], 0);
  EXPECT_EQ(b[180], 3);
  EXPECT_EQ(b[182], 1);
}

TEST(MkstreamHeader, EveryModelRowHasItsOwnIdAndText) {
  std::vector<std::string> texts;
  for (std::size_t row = 0; row < viruzudo::kDeviceModelRowCount; ++row) {
    HeaderOptions o;
    ASSERT_TRUE(SetModelRow(o, row));
    const auto& r = viruzudo::DeviceModelTable()[row];
    EXPECT_EQ(o.model_id, r.model_id);
    EXPECT_FALSE(o.model_text.empty());
    // Twelve bytes is the room the header has for the text.
    EXPECT_LE(o.model_text.size(), 12u);
    EXPECT_GT(std::strlen(r.family_name), 0u);
    EXPECT_GT(std::strlen(r.stream_type_name), 0u);
    // Each text is compared with those of all earlier rows, which makes every pair differ.
    for (const auto& t : texts) EXPECT_NE(t, o.model_text);
    texts.push_back(o.model_text);
  }
  HeaderOptions o;
  // The row count is one past the last valid row and must be refused.
  EXPECT_FALSE(SetModelRow(o, viruzudo::kDeviceModelRowCount));
  EXPECT_FALSE(SetModel(o, 0x01000999));
  // Without a second argument the model id is filled in by SetModel itself.
  EXPECT_TRUE(SetModel(o, 0x01000301));
  EXPECT_EQ(o.model_id, 0x8601);
}

TEST(MkstreamProgram, MakesARecordedFileWithAManifest) {
  const std::string dir = ScratchDir("mkstream_program");
  const std::string out = dir + "/rec.264", manifest = dir + "/rec.txt";
  std::string log;
  ASSERT_EQ(RunCommand({MKSTREAM_PROGRAM, "--video", Fixture("h264_352x288"), "--audio-in", Fixture("g711a_8k"),
                        "--audio-law", "a", "--audio", "adpcm", "--layout", "old", "--model", "0x01000202:0x02026212",
                        "--start", "240315102030", "--end", "240315102034", "-o", out, "--manifest", manifest},
                       &log),
            0)
      << log;
  const auto b = ReadFileBytes(out);
  ASSERT_GT(b.size(), 512u);
  EXPECT_EQ(U16(b, 76), 0x6212);
  // The seconds of the start time 10:20:30, the last of the six bytes from 37.
  EXPECT_EQ(b[42], 30);
  // The first chunk comes right after the 512-byte header.
  EXPECT_EQ(Text(b, 512, 8), "00dcH264");
  const auto lines = ReadFileBytes(manifest);
  // One manifest line per chunk. The 100 pictures last 4 s, or 32000 samples at 8 kHz; 99 blocks
  // use 31779, and the 221 left over do not fill another.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 100 + 99);  // 99 ADPCM blocks of 321 samples
  // A missing input and an unknown option must both show in the exit status, which is what calling
  // scripts see.
  EXPECT_NE(RunCommand({MKSTREAM_PROGRAM, "--video", dir + "/missing.264", "-o", out}, &log), 0);
  EXPECT_NE(RunCommand({MKSTREAM_PROGRAM, "--bogus"}, &log), 0);
}

// The lines a simulator takes on its standard input to raise alarms.
TEST(AlarmConsole, LinesNameTheKindAndAChannelOfTheDevice) {
  struct Case {
    const char* line;
    int channels;
    bool good;
    AlarmKind kind;
    int channel;
  };
  // The highest channel accepted is the smaller of the device's count and 16: 5 fails on a device
  // with 4 channels, 17 even on one with 32. Channels count from 1, and extra blanks are allowed.
  const Case cases[] = {
      {"alarm motion 3", 16, true, AlarmKind::kMotion, 3},
      {"  alarm   sensor 1 ", 4, true, AlarmKind::kSensor, 1},
      {"alarm motion 16", 16, true, AlarmKind::kMotion, 16},
      {"alarm motion 17", 32, false, {}, 0},  // alarm records name 16 channels
      {"alarm motion 5", 4, false, {}, 0},
      {"alarm motion 0", 4, false, {}, 0},
      {"alarm fire 1", 4, false, {}, 0},
      {"alarm motion", 4, false, {}, 0},
      {"alarm motion 1 2", 4, false, {}, 0},
      {"motion 1", 4, false, {}, 0},
      {"alarm motion x", 4, false, {}, 0},
  };
  for (const Case& c : cases) {
    AlarmKind kind{};
    int channel = 0;
    std::string why;
    EXPECT_EQ(AlarmConsole::Parse(c.line, c.channels, &kind, &channel, &why), c.good) << c.line;
    if (c.good) {
      EXPECT_EQ(kind, c.kind) << c.line;
      EXPECT_EQ(channel, c.channel) << c.line;
    } else {
      // A refused line must come with a reason; its kind and channel are not checked.
      EXPECT_FALSE(why.empty()) << c.line;
    }
  }
}

// The clip the simulators make when given none: H.264 pictures they can
// split into access units and G.711 sound, removed afterwards.
TEST(ClipMaker, MakesPicturesAndSoundAndRemovesThem) {
  MadeClip clip;
  ASSERT_TRUE(MakeClip(&clip));
  const auto units = ReadAccessUnits(clip.video);
  EXPECT_EQ(units.size(), 250u);  // 10 s at 25 a second
  std::string out;
  ASSERT_EQ(palomer::test::RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                                       "-of", "csv=p=0", clip.video},
                                      &out),
            0);
  // The printed line goes on after the size, so just its first seven characters are compared.
  EXPECT_EQ(out.substr(0, 7), "352,288");
  std::ifstream audio(clip.audio, std::ios::binary | std::ios::ate);
  // The file was opened at its end, so the position is its size; a file that failed to open gives
  // -1.
  EXPECT_EQ(static_cast<long>(audio.tellg()), 80000L);  // 10 s of 8-bit samples at 8 kHz
  RemoveClip(clip);
  EXPECT_FALSE(std::filesystem::exists(clip.folder));
}

}  // namespace
}  // namespace mkstream
