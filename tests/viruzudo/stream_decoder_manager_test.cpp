// The live demultiplexer against streams from the stream generator, with a
// recording stand-in for the channel players.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "mkstream.h"
#include "recording_player.h"
#include "support/fixtures.h"
#include "viruzudo/deferred_release.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"
#include "viruzudo/stream_decoder_manager.h"

namespace viruzudo {
namespace {

using test::Frame;
using test::RecordingFactory;

constexpr uint32_t kH264Model = 0x01000207;  // H.264, audio by the audio service
constexpr uint32_t kH264Type = 0x02079602;
constexpr uint32_t kLibraryAudioModel = 0x01000206;  // H.264, audio by the in-library decoders
// Passed to each channel start in this file and compared by value with the window the player
// recorded.
QZ_MEDIA_WINDOW const kWindow = reinterpret_cast<QZ_MEDIA_WINDOW>(0x1234);

// The fixture is read on the first call and kept for the life of the process, so callers may hold
// the reference. Tests that take the first 10, 25 or 30 units by iterator arithmetic rely on the
// fixture holding at least that many.
const std::vector<mkstream::AccessUnit>& D1Video() {
  static const auto units = mkstream::ReadAccessUnits(palomer::test::Fixture("h264_704x576"));
  return units;
}

const std::vector<int16_t>& Sine() {
  static const auto pcm = mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  return pcm;
}

// Cuts the coded picture out of a queued frame. The frame must hold a whole chunk, head included,
// because both lengths are taken from the head and nothing here checks them against the frame's
// size.
std::vector<uint8_t> PictureOf(const Frame& f) {
  const VideoChunkHead head = ReadVideoHead(f.bytes.data());
  // The length2 bytes lie between head and picture. With the 24-byte head, a length2 of 16 puts
  // the picture at byte 40, and a length1 of 60 ends it at byte 100.
  const std::size_t begin = kVideoHeadSize + head.length2;
  return std::vector<uint8_t>(f.bytes.begin() + static_cast<long>(begin),
                              f.bytes.begin() + static_cast<long>(begin + head.length1));
}

// Takes the expected identifier from the bytes that are fed, so the comparison does not depend on
// what the decoder made of the head.
uint32_t IdentifierAt(const mkstream::Stream& s, const mkstream::WrittenChunk& c) {
  return IdentifierWordAt(s.bytes.data() + c.offset);
}

// Members are destroyed in reverse order, so the manager goes before the factory it was built
// from. Keep the factory declared first.
struct Harness {
  RecordingFactory factory;
  std::unique_ptr<StreamDecoderManager> manager;
  explicit Harness(uint32_t model = kH264Model, uint32_t type = kH264Type) {
    manager = std::make_unique<StreamDecoderManager>(model, type, factory.Make());
  }
  // The return value is passed on unchecked, so a test can assert either success or a given
  // refusal.
  int32_t Start(int channel = 0, int mode = 0) { return manager->StartChannel(channel, kWindow, mode); }
  // Feeds `bytes` in pieces of 1..max_piece (drawn from `seed`), draining
  // the player after each piece.
  std::vector<Frame> Feed(const std::vector<uint8_t>& bytes, unsigned seed, int max_piece = 4096) {
    // One seed gives the same cuts on each run with the same standard library. The generator's
    // numbers are fixed by the C++ standard but the distribution's mapping is not, so another
    // library may cut elsewhere.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> piece(1, max_piece);
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < bytes.size()) {
      // The last piece is clipped to what is left: with 100 bytes remaining, a draw of 3000 feeds
      // 100.
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece(rng)), bytes.size() - at);
      // Feed suits only models and streams whose input is taken with kOk throughout. A different
      // result is reported, but the loop goes on so that later frames are still collected.
      EXPECT_EQ(manager->InputRaw(bytes.data() + at, static_cast<int>(n)), kOk);
      at += n;
      // Frames are appended in the order drained, so the result keeps queue order across pieces.
      // If no player has been made there is nothing to drain and the bytes are simply fed.
      if (auto* p = factory.Last()) {
        auto got = p->Drain();
        frames.insert(frames.end(), got.begin(), got.end());
      }
    }
    return frames;
  }
};

// No picture lost or reordered: a D1 stream with audio, fed in random pieces,
// gives back every
// picture in order with its time stamp, and audio with its derived stamps.
TEST(StreamDecoderManager, RoundTripInRandomPieces) {
  ASSERT_EQ(D1Video().size(), 100u);
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  o.width = 704;
  o.height = 576;
  for (bool padded : {true, false}) {
    o.pad_video = o.pad_audio = padded;
    const mkstream::Stream s = mkstream::MakeLiveStream(D1Video(), Sine(), o);
    const auto video = s.Video();
    const auto audio = s.Audio();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
      SCOPED_TRACE(testing::Message() << (padded ? "padded" : "unpadded") << " seed " << seed);
      // A new manager for each seed, so no held bytes, open sound or time stamp carries over from
      // the previous run.
      Harness h;
      ASSERT_EQ(h.Start(0, 0), kOk);
      // Opening sound has to follow the start, since it fails without a player. It also has to
      // come before the feed, because audio met while sound is closed never reaches the player.
      ASSERT_EQ(h.manager->OpenSound(0), kOk);
      const auto frames = h.Feed(s.bytes, seed);
      // The count is asserted before the loop because frames and generated chunks are then
      // compared by the same index.
      ASSERT_EQ(frames.size(), video.size());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].time_stamp, video[i]->time_stamp);
        EXPECT_EQ(frames[i].identifier, IdentifierAt(s, *video[i]));
        const auto picture = s.Picture(*video[i]);
        ASSERT_EQ(PictureOf(frames[i]), std::vector<uint8_t>(picture.begin(), picture.end())) << "picture " << i;
      }
      // Audio: each block once, in order, stamped with the last picture's
      // time stamp plus 6600 per audio chunk since.
      const auto& record = *h.factory.records.back();
      ASSERT_EQ(record.audio.size(), audio.size());
      uint64_t stamp = 0;
      std::size_t next_video = 0;
      // Replays the stamp rule from chunk offsets. Each picture lying before this audio chunk
      // resets the stamp, then 6600 is added. A picture stamped 100000 followed by two audio
      // chunks gives 106600 and 113200, and the next picture starts the count afresh. Audio ahead
      // of the first picture counts from 0.
      for (std::size_t k = 0; k < audio.size(); ++k) {
        while (next_video < video.size() && video[next_video]->offset < audio[k]->offset)
          stamp = video[next_video++]->time_stamp;
        stamp += 6600;
        EXPECT_EQ(record.audio[k].time_stamp, stamp) << "audio " << k;
        // Comparing only the first block is enough here: the count asserted above shows one
        // recorded block per chunk.
        EXPECT_EQ(record.audio[k].bytes, audio[k]->blocks[0]);
        EXPECT_TRUE(record.audio[k].service);
        EXPECT_EQ(record.audio[k].kind, 5);  // the coding digit in mode 0
      }
    }
  }
}

TEST(StreamDecoderManager, NothingIsParsedBelow100Bytes) {
  Harness h;
  ASSERT_EQ(h.Start(), kOk);
  mkstream::StreamWriter w;
  w.AddVideo({std::vector<uint8_t>(60, 0x55), true}, 1000);  // 24 + 16 + 64 = 104 bytes
  const auto& b = w.stream().bytes;
  ASSERT_EQ(b.size(), 104u);
  // 99 bytes already include the complete head, yet nothing is queued: the limit applies to the
  // bytes held, whatever they contain.
  EXPECT_EQ(h.manager->InputRaw(b.data(), 99), kOk);
  EXPECT_EQ(h.factory.Last()->Queue().Count(), 0);
  // The 100th byte is the last of the picture: 24 + 16 + 60. The 4 padding bytes of the 64 have
  // not arrived, so this also shows that a picture is queued without waiting for its padding.
  EXPECT_EQ(h.manager->InputRaw(b.data() + 99, 1), kOk);
  EXPECT_EQ(h.factory.Last()->Queue().Count(), 1);
}

TEST(StreamDecoderManager, ResynchronisesAfterAFalseCandidate) {
  mkstream::StreamWriter w;
  const mkstream::AccessUnit au{std::vector<uint8_t>(200, 0x42), false};
  w.AddVideo(au, 1);
  // Taken before the second chunk is added, so it is the offset of that chunk's head.
  const std::size_t bad = w.stream().bytes.size();
  w.AddVideo(au, 2);
  w.AddVideo(au, 3);
  w.AddVideo(au, 4);
  // A copy is altered, not the writer's stream. The length is stored low byte first at offset 8 of
  // the head: C0 27 09 00 reads as 0x000927C0, which is 600000.
  auto bytes = w.stream().bytes;
  // The second chunk claims 600000 picture bytes.
  bytes[bad + 8] = 0xC0, bytes[bad + 9] = 0x27, bytes[bad + 10] = 0x09, bytes[bad + 11] = 0;
  for (unsigned seed : {1u, 2u, 3u}) {
    Harness h;
    ASSERT_EQ(h.Start(), kOk);
    // Pieces of at most 300 bytes let the cuts fall inside heads and pictures, so the search has
    // to resume correctly from partly received chunks.
    const auto frames = h.Feed(bytes, seed, 300);
    // The whole stream is far shorter than the claimed 600000 bytes. A decoder that waited for
    // them would deliver picture 1 and then nothing; here only the damaged chunk is lost.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].time_stamp, 1u);
    EXPECT_EQ(frames[1].time_stamp, 3u);
    EXPECT_EQ(frames[2].time_stamp, 4u);
  }
}

TEST(StreamDecoderManager, NoiseAndCutChunksAreSkipped) {
  mkstream::StreamWriter w;
  const std::vector<uint8_t> noise = {'0', '0', 'd', 'c', 'H', '2', '6', '4', 1, 2, 3};  // a head cut short
  // These 11 bytes end one short of the four-byte length field, so the first '0' of the next chunk
  // becomes its top byte. Resuming 12 bytes on lands just behind that '0', and the head of picture
  // 10 can no longer match.
  w.AddRaw(noise);
  w.AddVideo({std::vector<uint8_t>(30, 1), true}, 10);
  w.AddRaw(std::vector<uint8_t>(37, 0xEE));
  w.AddVideo({std::vector<uint8_t>(31, 2), false}, 20);
  // These run straight into a head that itself starts with '0'. The search must try each offset in
  // turn to find the real start after five false ones.
  w.AddRaw(std::vector<uint8_t>(5, '0'));
  w.AddVideo({std::vector<uint8_t>(32, 3), false}, 30);
  w.AddRaw(std::vector<uint8_t>(100, 0xEE));  // parsing waits for 100 bytes held
  // The cut head claims a picture of 0x30030201 bytes: a false candidate. The
  // search resumes 12 bytes on, inside the chunk that follows it, which is
  // lost; noise and padding between the others are passed over.
  for (unsigned seed : {9u, 10u}) {
    Harness h;
    ASSERT_EQ(h.Start(), kOk);
    const auto frames = h.Feed(w.stream().bytes, seed, 50);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].time_stamp, 20u);
    EXPECT_EQ(frames[1].time_stamp, 30u);
  }
}

TEST(StreamDecoderManager, SeekFeedStartsAtAKeyFrame) {
  mkstream::StreamWriter w;
  w.AddVideo({std::vector<uint8_t>(100, 1), false}, 1);
  w.AddVideo({std::vector<uint8_t>(100, 2), false}, 2);
  w.AddVideo({std::vector<uint8_t>(100, 3), true}, 3);
  w.AddVideo({std::vector<uint8_t>(100, 4), false}, 4);
  Harness h;
  ASSERT_EQ(h.Start(), kOk);
  const auto& b = w.stream().bytes;
  // The third argument marks the feed as following a seek. Pictures 1 and 2 are not key frames and
  // are dropped; from key frame 3 on, other pictures are accepted again, so 4 is queued too.
  ASSERT_EQ(h.manager->InputRaw(b.data(), static_cast<int>(b.size()), true), kOk);
  const auto frames = h.factory.Last()->Drain();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].time_stamp, 3u);
  EXPECT_EQ(frames[1].time_stamp, 4u);
}

TEST(StreamDecoderManager, AudioWhileSoundIsClosedIsConsumed) {
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  // Sound is deliberately left closed in this test, so the audio chunks mixed in with the ten
  // pictures have no one to go to.
  const auto s = mkstream::MakeLiveStream({D1Video().begin(), D1Video().begin() + 10}, Sine(), o);
  Harness h;
  ASSERT_EQ(h.Start(), kOk);
  const auto frames = h.Feed(s.bytes, 3);
  // The pictures behind the audio chunks still arrive, which shows that the unused audio is
  // stepped over and does not hold up parsing.
  EXPECT_EQ(frames.size(), 10u);
  EXPECT_TRUE(h.factory.records.back()->audio.empty());
  EXPECT_EQ(h.manager->last_video_time_stamp(), s.Video().back()->time_stamp);
}

// The model code decides whether blocks go to the audio service or to the in-library decoders. For
// the service cases the mode then decides the kind: mode 0 passes on the chunk's digit, modes 2
// and 3 give 4. The ADPCM cases give kind 3 in both modes tried.
TEST(StreamDecoderManager, AudioBlocksByModelModeAndForm) {
  struct Case {
    const char* name;
    uint32_t model;
    int mode;
    mkstream::AudioCoding coding;
    int blocks_per_chunk;
    bool total_zero;
    bool service;
    int kind;
  };
  const Case cases[] = {
      {"service, mode 0: the digit", kH264Model, 0, mkstream::AudioCoding::kG711A, 1, false, true, 5},
      {"service, mode 2: kind 4", kH264Model, 2, mkstream::AudioCoding::kG711A, 1, false, true, 4},
      {"service, mode 3: kind 4", kH264Model, 3, mkstream::AudioCoding::kG711A, 1, false, true, 4},
      {"in-library ADPCM", kLibraryAudioModel, 0, mkstream::AudioCoding::kImaAdpcm, 1, false, false, 3},
      {"three blocks a chunk", kLibraryAudioModel, 0, mkstream::AudioCoding::kImaAdpcm, 3, false, false, 3},
      {"total 0: one block", kLibraryAudioModel, 1, mkstream::AudioCoding::kImaAdpcm, 1, true, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mkstream::StreamOptions o;
    o.audio = c.coding;
    o.audio_blocks_per_chunk = c.blocks_per_chunk;
    o.audio_total_zero = c.total_zero;
    o.pad_audio = false;
    const auto s = mkstream::MakeLiveStream({D1Video().begin(), D1Video().begin() + 25}, Sine(), o);
    // The stream-type code is 0 in each case, so the routing seen here rests on model code and
    // mode alone.
    Harness h(c.model, 0);
    ASSERT_EQ(h.Start(0, c.mode), kOk);
    h.manager->OpenSound(0);
    h.Feed(s.bytes, 11);
    // The expected blocks are flattened into one list, so order is checked across chunk borders as
    // well as inside a chunk. With three blocks a chunk, entry 3 is the first block of the second
    // chunk.
    std::vector<std::vector<uint8_t>> expect;
    for (const auto* chunk : s.Audio())
      for (const auto& block : chunk->blocks) expect.push_back(block);
    const auto& got = h.factory.records.back()->audio;
    ASSERT_EQ(got.size(), expect.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bytes, expect[i]);
      EXPECT_EQ(got[i].service, c.service);
      EXPECT_EQ(got[i].kind, c.kind);
    }
  }
}

TEST(StreamDecoderManager, UnchunkedModelsKeepTheBytesUntilTheBufferIsFull) {
  Harness h(0x01000101, 0x01010200);
  ASSERT_EQ(h.Start(), kOk);
  std::vector<uint8_t> block(65536, 0);
  EXPECT_EQ(h.manager->InputRaw(block.data(), 50), kOk);  // below 100 bytes: not looked at
  // Mirrors how many bytes the manager holds. For this model kNotServed still means the block was
  // kept, so the loop adds its size; a block answered with kInputFull is not added.
  std::size_t held = 50;
  int32_t r = kOk;
  while ((r = h.manager->InputRaw(block.data(), static_cast<int>(block.size()))) == kNotServed) held += block.size();
  EXPECT_EQ(r, kInputFull);
  // Guards against a refusal that comes too early: the buffer may report full only when the next
  // block really would not fit.
  EXPECT_GT(held + block.size(), StreamDecoderManager::kInputCapacity);
  // A refused block is not stored in part, or no room would be left. The 50 bytes fed first also
  // matter: if the capacity is a multiple of 65536, whole blocks alone could fill it exactly and
  // this byte would be refused.
  EXPECT_EQ(h.manager->InputRaw(block.data(), 1), kNotServed) << "one more byte still fits";
}

TEST(StreamDecoderManager, ChannelNumbersAndSlots) {
  {
    Harness h(0x01000202, 0x02026201);
    // Channel 16 is reduced to slot 0 for this model. The reduction is not open-ended: 17 is
    // refused and does not become 1.
    EXPECT_EQ(h.Start(16), kOk);
    EXPECT_EQ(h.factory.records.back()->channel, 0);
    EXPECT_EQ(h.manager->current_channel(), 0);
    EXPECT_EQ(h.Start(17), kBadArgument);
    EXPECT_EQ(h.Start(-1), kBadArgument);
    // Stopping does not reduce the number as starting does, so the caller has to stop this player
    // as channel 0.
    EXPECT_EQ(h.manager->StopChannel(16), kBadArgument);
  }
  {
    Harness h(0x01000101, 0x01010200);
    // This model does not reduce channel numbers, so 16 is out of range and is turned down before
    // a player is made.
    EXPECT_EQ(h.Start(16), kBadArgument);
    EXPECT_TRUE(h.factory.records.empty());
  }
  {
    Harness h;
    h.factory.fail = true;
    EXPECT_EQ(h.Start(3), kPlayerCreate);
  }
  {
    Harness h;
    // The player exists but its own start fails; that code comes back to the caller unchanged,
    // unlike the failed creation above, which is reported as kPlayerCreate.
    h.factory.start_result = kThreadStart;
    EXPECT_EQ(h.Start(3), kThreadStart);
  }
}

TEST(StreamDecoderManager, StartingGivesThePlayerItsSettingsAndReplacesTheOldOne) {
  Harness h;
  const DrawCallback draw{reinterpret_cast<void*>(7), nullptr, reinterpret_cast<void*>(8)};
  // Set before any player exists: the manager has to keep the callback and hand it to players it
  // makes later.
  h.manager->SetDrawCallback(draw);
  ASSERT_EQ(h.Start(5, 2), kOk);
  // A copy of the list entry, so it still refers to the first player's record after later starts
  // add their own.
  auto first = h.factory.records.back();
  EXPECT_EQ(first->model_code, kH264Model);
  EXPECT_EQ(first->stream_type_code, kH264Type);
  EXPECT_EQ(first->channel, 5);
  EXPECT_EQ(first->volume, StreamDecoderManager::kStartVolume);
  EXPECT_EQ(first->draw.user, draw.user);
  EXPECT_EQ(first->window, kWindow);
  EXPECT_EQ(first->mode, 2);
  // Bytes held for the old player are dropped on a new start.
  mkstream::StreamWriter w;
  w.AddVideo({std::vector<uint8_t>(200, 1), true}, 1);
  const auto& b = w.stream().bytes;
  // 150 bytes hold the head and part of the 200-byte picture, so the chunk stays unfinished in the
  // input buffer.
  ASSERT_EQ(h.manager->InputRaw(b.data(), 150), kOk);
  ASSERT_EQ(h.Start(5, 1), kOk);
  WaitForDeferredReleases();  // stopped players are deleted by the release worker
  EXPECT_TRUE(first->stopped);
  EXPECT_TRUE(first->destroyed);
  ASSERT_EQ(h.manager->InputRaw(b.data() + 150, static_cast<int>(b.size() - 150)), kOk);
  // Had the first 150 bytes survived the restart, the rest would have completed the picture and
  // the count would be 1.
  EXPECT_EQ(h.factory.Last()->Queue().Count(), 0);
  // Video goes to the last started channel.
  ASSERT_EQ(h.Start(2), kOk);
  ASSERT_EQ(h.manager->InputRaw(b.data(), static_cast<int>(b.size())), kOk);
  EXPECT_EQ(h.factory.Last()->Queue().Count(), 1);
  EXPECT_EQ(h.manager->StopChannel(2), kOk);
  WaitForDeferredReleases();
  EXPECT_TRUE(h.factory.records.back()->destroyed);
  // With the current slot empty, fed chunks are dropped.
  EXPECT_EQ(h.manager->InputRaw(b.data(), static_cast<int>(b.size())), kOk);
}

TEST(StreamDecoderManager, SingleChunksAndCameraFrames) {
  Harness h;
  ASSERT_EQ(h.Start(), kOk);
  mkstream::StreamOptions o;
  // Without padding a chunk's size is exactly what its head states, which is what the length
  // checks below compare with.
  o.pad_video = false;
  o.audio = mkstream::AudioCoding::kG711Mu;
  mkstream::StreamWriter w(o);
  // The stamp needs more than 32 bits, so a narrowing on the way to the queue would show as 2.
  w.AddVideo({std::vector<uint8_t>(77, 9), true}, 0x100000002ull);
  w.AddAudio({mkstream::CodeAudioBlock(std::vector<int16_t>(160, 5), mkstream::AudioCoding::kG711Mu),
              mkstream::CodeAudioBlock(std::vector<int16_t>(160, 6), mkstream::AudioCoding::kG711Mu)},
             0);
  const auto& s = w.stream();
  const auto* video = s.bytes.data();
  const int video_size = static_cast<int>(s.chunks[0].size);
  // A single chunk must come with exactly the length its head gives; one byte less is refused. 23
  // bytes fail too, as the 24-byte head itself is incomplete.
  EXPECT_EQ(h.manager->InputChunk(1, video, video_size - 1), kFramedLength);
  EXPECT_EQ(h.manager->InputChunk(1, video, 23), kFramedLength);
  EXPECT_EQ(h.manager->InputChunk(2, video, video_size), kOk);
  auto frames = h.factory.Last()->Drain();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].identifier, 2u) << "the kind number is the identifier word";
  EXPECT_EQ(frames[0].time_stamp, 0x100000002ull);
  // One wake for one accepted chunk: the two refused calls above posted nothing.
  EXPECT_EQ(h.factory.records.back()->Posts(kMsgDataArrived), 1);

  const auto* audio = s.bytes.data() + s.chunks[1].offset;
  const int audio_size = static_cast<int>(s.chunks[1].size);
  // Audio lengths must match the head as well, so one byte too many is refused, and so are 7
  // bytes, fewer than the 8-byte audio head.
  EXPECT_EQ(h.manager->InputChunk(4, audio, audio_size + 1), kFramedLength);
  EXPECT_EQ(h.manager->InputChunk(4, audio, 7), kFramedLength);
  EXPECT_EQ(h.manager->InputChunk(4, audio, audio_size), kOk);
  EXPECT_EQ(h.factory.records.back()->audio.size(), 2u) << "sound need not be open for single chunks";
  // Kinds 3 and 9 are answered with kOk without a length check, even with a null pointer and
  // length 0.
  EXPECT_EQ(h.manager->InputChunk(3, audio, 1), kOk);
  EXPECT_EQ(h.manager->InputChunk(9, nullptr, 0), kOk);

  const uint8_t frame[5] = {0, 0, 0, 1, 0x65};
  // Camera frames carry no chunk head: the bytes are queued as they are and the stamp is an
  // argument.
  EXPECT_EQ(h.manager->InputCameraFrame(1, frame, 5, 77), kOk);
  frames = h.factory.Last()->Drain();
  ASSERT_EQ(frames.size(), 1u);
  // The first byte of this word is the number 0, not the character '0', so it differs from the
  // word read from a "01dc" chunk.
  EXPECT_EQ(frames[0].identifier, IdentifierWord(0, '1', 'd', 'c'));
  EXPECT_EQ(frames[0].bytes, std::vector<uint8_t>(frame, frame + 5));
  // Kind 4 is passed on as audio with the caller's stamp unchanged; no 6600 is added as in the raw
  // feed.
  EXPECT_EQ(h.manager->InputCameraFrame(4, frame, 5, 78), kOk);
  EXPECT_EQ(h.factory.records.back()->audio.back().kind, 4);
  EXPECT_EQ(h.factory.records.back()->audio.back().time_stamp, 78u);
  EXPECT_EQ(h.manager->InputCameraFrame(2, frame, 5, 78), kNotServed);
}

TEST(StreamDecoderManager, SoundAndVolume) {
  {
    Harness h;  // audio-service model: success
    EXPECT_EQ(h.manager->OpenSound(0), kFailed) << "no player";
    // Setting the volume requires open sound, so this fails even before the missing player
    // matters.
    EXPECT_EQ(h.manager->SetVolume(0, 1000), kNotOpen);
    ASSERT_EQ(h.Start(), kOk);
    EXPECT_EQ(h.manager->CloseSound(0), kNotOpen);
    EXPECT_EQ(h.manager->OpenSound(0), kOk);
    EXPECT_EQ(h.manager->OpenSound(0), kAlreadyRunning);
    EXPECT_EQ(h.manager->SetVolume(17, 1000), kBadArgument);
    // As with starting, 16 reduces to 0, the channel whose sound is open, while 17 is refused.
    EXPECT_EQ(h.manager->SetVolume(16, 2000), kOk);
    auto& record = *h.factory.records.back();
    EXPECT_EQ(record.sound_opens, 1);
    ASSERT_FALSE(record.posts.empty());
    // The volume reaches a running player as a posted message with the level as its parameter, not
    // as a direct call.
    EXPECT_EQ(record.posts.back(), (std::pair<uint32_t, intptr_t>{kMsgVolume, 2000}));
    EXPECT_EQ(h.manager->SetMute(0, 1), kOk);
    EXPECT_EQ(record.mute, 1);
    // Channel 1 has no player yet, so there is nothing to mute.
    EXPECT_EQ(h.manager->SetMute(1, 1), kFailed);
    EXPECT_EQ(h.manager->CloseSound(0), kOk);
    EXPECT_EQ(record.sound_closes, 1);
    // The stored volume reaches players started later.
    ASSERT_EQ(h.Start(1), kOk);
    EXPECT_EQ(h.factory.records.back()->volume, 2000);
    // Stopping a channel with sound open closes it on the current player.
    EXPECT_EQ(h.manager->OpenSound(1), kOk);
    EXPECT_EQ(h.manager->StopChannel(1), kOk);
    // Stopping closes sound by posting a message to the player, whereas CloseSound above raised
    // the player's own close count.
    EXPECT_EQ(h.factory.records.back()->Posts(kMsgCloseSound), 1);
    EXPECT_FALSE(h.manager->sound_open());
  }
  {
    Harness h(0x01000203, 0);  // neither 0x01000206 nor audio service: reports 0x80F00002 but opens
    ASSERT_EQ(h.Start(), kOk);
    EXPECT_EQ(h.manager->OpenSound(0), kNotServed);
    // For this model the result code does not tell whether sound is open; sound_open() does.
    EXPECT_TRUE(h.manager->sound_open());
    EXPECT_EQ(h.factory.records.back()->sound_opens, 1);
  }
  {
    Harness h(kLibraryAudioModel, 0);
    ASSERT_EQ(h.Start(), kOk);
    EXPECT_EQ(h.manager->OpenSound(0), kOk);
  }
}

TEST(StreamDecoderManager, TextBrightnessContrastAndShowInfoRouting) {
  {
    Harness h;
    EXPECT_EQ(h.manager->SetText(3, 1, nullptr, 0, 0), kFailed);
    // With no player started there is no one to tell, which has its own code, distinct from the
    // failure seen when a player refuses.
    EXPECT_EQ(h.manager->SetShowInfo(1), kNothingToDo);
    ASSERT_EQ(h.Start(3), kOk);
    const unsigned char text[] = "Gate";
    EXPECT_EQ(h.manager->SetText(19, 1, text, 0, 0), kOk);  // 19 reduces to 3
    EXPECT_EQ(h.factory.records.back()->text, "Gate");
    EXPECT_EQ(h.manager->SetText(0, 1, text, 0, 0), kFailed);
    EXPECT_EQ(h.manager->SetBrightness(3, 60), kFailed) << "answers 0x80FF0000 although applied";
    EXPECT_EQ(h.factory.records.back()->brightness, 60u);
    EXPECT_EQ(h.manager->SetContrast(3, 12), kFailed);
    EXPECT_EQ(h.factory.records.back()->contrast, 12);
  }
  for (uint32_t type : {0x01030606u, 0x01030607u}) {
    Harness h(0x01000103, type);  // slot 0 serves every channel
    ASSERT_EQ(h.Start(0), kOk);
    const unsigned char text[] = "All";
    // Channel 9 was never started. For this model and these two type codes its text goes to the
    // player in slot 0.
    EXPECT_EQ(h.manager->SetText(9, 1, text, 0, 0), kOk);
    EXPECT_EQ(h.factory.records.back()->text, "All");
  }
  {
    Harness h(0x01000202, 0x02026201);
    ASSERT_EQ(h.Start(0), kOk);
    ASSERT_EQ(h.Start(1), kOk);
    EXPECT_EQ(h.manager->SetShowInfo(1), kOk);
    EXPECT_EQ(h.factory.records[0]->show_info, 1);
    EXPECT_EQ(h.factory.records[1]->show_info, 1);
    // Show-info goes to both started players, and a refusal by one of them makes the whole call
    // fail.
    h.factory.live[1]->show_info_result = kNotServed;
    EXPECT_EQ(h.manager->SetShowInfo(0), kFailed);
  }
}

TEST(StreamDecoderManager, DecodedPictureCallbackRouting) {
  Harness h;
  EXPECT_EQ(h.manager->RouteDecodedPictureCallback(nullptr, 2, nullptr, nullptr), kBadArgument);
  ASSERT_EQ(h.Start(2), kOk);
  // Slot 0 has no player, so the refusal holds whether or not 16 is reduced to 0.
  EXPECT_EQ(h.manager->RouteDecodedPictureCallback(nullptr, 16, nullptr, nullptr), kBadArgument);
  int user = 0;
  EXPECT_EQ(h.manager->RouteDecodedPictureCallback(reinterpret_cast<void*>(5), 2, nullptr, &user), kOk);
  EXPECT_EQ(h.factory.records.back()->picture_callback.channel, 2);
  EXPECT_EQ(h.factory.records.back()->picture_callback.user, &user);
  EXPECT_EQ(h.factory.records.back()->picture_callback.decoder, reinterpret_cast<void*>(5));
}

TEST(StreamDecoderManager, WakeTimerReplacesTheWakeOnFeed) {
  Harness h;
  ASSERT_EQ(h.Start(0), kOk);
  ASSERT_EQ(h.Start(1), kOk);
  mkstream::StreamOptions o;
  o.pad_video = false;
  mkstream::StreamWriter w(o);
  w.AddVideo({std::vector<uint8_t>(10, 1), true}, 1);
  const auto& c = w.stream().bytes;
  const int size = static_cast<int>(w.stream().chunks[0].size);
  ASSERT_EQ(h.manager->InputChunk(1, c.data(), size), kOk);
  // The wake goes to the player started last, which also received the chunk.
  EXPECT_EQ(h.factory.records[1]->Posts(kMsgDataArrived), 1);

  // An interval of 0 is refused and leaves no timer behind.
  EXPECT_EQ(h.manager->SetWakeTimer(0), kTimer);
  EXPECT_FALSE(h.manager->WakeTimerRunning());
  ASSERT_EQ(h.manager->SetWakeTimer(10), kOk);
  EXPECT_TRUE(h.manager->WakeTimerRunning());
  const int before = h.factory.records[1]->Posts(kMsgDataArrived);
  // Both players of slots 0..3 are woken by the timer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The wait ends as soon as both players have three more wakes. The deadline only turns a dead
  // timer into a failed check instead of a hang.
  while ((h.factory.records[0]->Posts(kMsgDataArrived) < 3 || h.factory.records[1]->Posts(kMsgDataArrived) < before + 3) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Nothing was ever fed to this player after the second start, so its wakes can only come from
  // the timer.
  EXPECT_GE(h.factory.records[0]->Posts(kMsgDataArrived), 3);
  ASSERT_EQ(h.manager->StopChannel(0), kOk);  // kills the timer
  EXPECT_FALSE(h.manager->WakeTimerRunning());
  // The interval is so long that no tick should fall between the two counts below, so a change
  // could only come from the feed.
  ASSERT_EQ(h.manager->SetWakeTimer(1000000), kOk);
  // A fed chunk no longer posts.
  const int now = h.factory.records[1]->Posts(kMsgDataArrived);
  ASSERT_EQ(h.manager->InputChunk(1, c.data(), size), kOk);
  EXPECT_EQ(h.factory.records[1]->Posts(kMsgDataArrived), now);
}

TEST(StreamDecoderManager, FileDrivenFeedDoesNotWake) {
  Harness h;
  ASSERT_EQ(h.Start(0), kOk);
  h.manager->SetFileDriven(true);
  const uint8_t frame[4] = {1, 2, 3, 4};
  // The frame is queued as usual; only the wake message is left out in file-driven mode.
  ASSERT_EQ(h.manager->InputCameraFrame(1, frame, 4, 1), kOk);
  EXPECT_EQ(h.factory.records[0]->Posts(kMsgDataArrived), 0);
  EXPECT_EQ(h.factory.Last()->Queue().Count(), 1);
}

// Feeding on one thread while another starts and stops channels: no chunk
// reaches a deleted player (AddressSanitizer watches). Channels are started
// 30 times or more (every other one stopped again) while the stream is fed
// five times over; each of the first 30 starts waits for a piece fed since
// the one before, so that the two overlap however the threads are scheduled.
TEST(StreamDecoderManager, FeedingWhileChannelsStartAndStop) {
  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kG711Mu;
  const auto s = mkstream::MakeLiveStream({D1Video().begin(), D1Video().begin() + 30}, Sine(), o);
  constexpr std::size_t kPiece = 1000;
  // Rounded up so that a short last piece counts: 2500 bytes make 3 pieces.
  const long pieces_per_pass = static_cast<long>((s.bytes.size() + kPiece - 1) / kPiece);
  Harness h;
  ASSERT_EQ(h.Start(0), kOk);
  std::atomic<bool> done{false};
  std::atomic<long> fed{0};
  std::thread feeder([&] {
    // At the end of the stream the offset returns to 0, so feeding goes on until done is set. The
    // flag is read between pieces, never during a call.
    for (std::size_t at = 0; !done; at = at + kPiece < s.bytes.size() ? at + kPiece : 0) {
      const int n = static_cast<int>(std::min(kPiece, s.bytes.size() - at));
      const int32_t r = h.manager->InputRaw(s.bytes.data() + at, n);
      EXPECT_TRUE(r == kOk || r == kInputFull) << r;
      // Counted after InputRaw returns, so a change seen by the other thread means a whole piece
      // has gone through since.
      ++fed;
    }
  });
  int starts = 0;
  // Both conditions must be met before the loop ends. After the first 30 starts it no longer waits
  // for the feeder and restarts channels as fast as it can.
  for (long seen = 0; starts < 30 || fed.load() < 5 * pieces_per_pass; ++starts) {
    if (starts < 30) {
      while (fed.load() == seen) std::this_thread::yield();
      seen = fed.load();
    }
    // These checks must not be ASSERTs: returning early would destroy a thread that is still
    // joinable, which terminates the program.
    EXPECT_EQ(h.manager->StartChannel(starts % 3, kWindow, 0), kOk);
    h.manager->OpenSound(starts % 3);
    // Odd rounds stop what they just started: round 1 stops channel 1, round 3 channel 0, round 5
    // channel 2. Feeding thus also meets moments when the current slot is empty.
    if (starts % 2) {
      EXPECT_EQ(h.manager->StopChannel(starts % 3), kOk);
    }
  }
  // Must come before the join, as the feeder has no other way out of its loop.
  done = true;
  feeder.join();
}

}  // namespace
}  // namespace viruzudo
