// Talk: the microphone captured through SDL's disk driver (a tone read from
// SDL_DISKAUDIOFILEIN) gives 20 ms frames in the talk framing that decode to
// the tone through the library's ADPCM path; the device's talk audio cut
// into any pieces reaches the talk decoder whole; the talk exports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "mkstream.h"
#include "support/fixtures.h"
#include "support/pcm_signals.h"
#include "viruzudo/ima_adpcm.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/talk_session.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using palomer::test::SnrDb;
using palomer::test::Tone;
using Clock = std::chrono::steady_clock;

struct Frame {
  std::vector<uint8_t> bytes;
  uint64_t time_stamp;
  Clock::time_point arrived;
};

struct FrameLog {
  std::mutex lock;
  std::condition_variable more;
  std::vector<Frame> frames;

  static void Callback(void* user, const char* frame, int length, uint32_t low, uint32_t high) {
    auto* log = static_cast<FrameLog*>(user);
    const auto* p = reinterpret_cast<const uint8_t*>(frame);
    std::lock_guard<std::mutex> g(log->lock);
    log->frames.push_back({{p, p + length}, (uint64_t{high} << 32) | low, Clock::now()});
    log->more.notify_all();
  }
  bool WaitFor(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(lock);
    return more.wait_for(g, limit, [&] { return frames.size() >= n; });
  }
  std::vector<Frame> Take() {
    std::lock_guard<std::mutex> g(lock);
    return frames;
  }
};

// SDL's disk driver reads the microphone from this file.
void FeedMicrophone(const std::string& name, const std::vector<int16_t>& pcm) {
  const std::string path = palomer::test::ScratchDir("talk_" + name) + "/microphone.raw";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  ::setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
}

const QZ_DVR_MEDIA_TALK_ATTR_S kAttr{0, 0, 0, 0, 1, 0};

TEST(TalkCapture, FrameLengthsArePaddedToEightBytes) {
  const struct {
    int coded, frame;
  } cases[] = {{36, 48}, {40, 48}, {84, 96}, {1, 16}, {0, 8}};
  for (const auto& c : cases) EXPECT_EQ(TalkCapture::FrameLength(c.coded), c.frame) << c.coded;
}

TEST(TalkCapture, ASecondOfToneGivesFiftyFramesThatDecodeToIt) {
  const std::vector<int16_t> tone = Tone(8000, 1000, 10000);
  FeedMicrophone("tone", tone);
  FrameLog log;
  void* talk = QZ_DVR_MEDIA_OpenTalk(&kAttr, &FrameLog::Callback, 1, &log);
  ASSERT_NE(talk, nullptr);
  const bool got = log.WaitFor(50, 10s);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseTalk(talk), kOk);
  ASSERT_TRUE(got);
  std::vector<Frame> frames = log.Take();
  frames.resize(50);

  std::vector<int16_t> decoded;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t>& f = frames[i].bytes;
    EXPECT_EQ(frames[i].time_stamp, 20 * i);
    ASSERT_EQ(f.size(), 96u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "03wb");
    const int n = f[4] | (f[5] << 8);
    EXPECT_EQ(n, 84);
    EXPECT_EQ(f[6] | (f[7] << 8), n) << "total = block size";
    for (std::size_t k = 8 + n; k < f.size(); ++k) EXPECT_EQ(f[k], 0) << "padding";
    // The block as a device stream carries it under coding digit 3.
    int16_t pcm[200];
    ASSERT_EQ(DecodeAdpcmBlock(f.data() + 8, n, pcm), 161u);
    decoded.insert(decoded.end(), pcm, pcm + 160);
  }
  EXPECT_GT(SnrDb(tone, decoded), 17.0);
  // Paced by the device: the fiftieth frame about a second after the first.
  const auto span = frames.back().arrived - frames.front().arrived;
  EXPECT_GT(span, 600ms);
  EXPECT_LT(span, 5s);
}

TEST(TalkCapture, CloseStopsTheCallbacks) {
  FeedMicrophone("close", Tone(16000, 500, 5000));
  for (int round = 0; round < 5; ++round) {
    FrameLog log;
    void* talk = QZ_DVR_MEDIA_OpenTalk(&kAttr, &FrameLog::Callback, 1, &log);
    ASSERT_NE(talk, nullptr);
    if (round % 2) log.WaitFor(2, 2s);
    const auto before = Clock::now();
    ASSERT_EQ(QZ_DVR_MEDIA_CloseTalk(talk), kOk);
    EXPECT_LT(Clock::now() - before, 5s) << "a stop waits briefly for the capture thread";
    const std::size_t at_close = log.Take().size();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(log.Take().size(), at_close);
  }
}

TEST(TalkExports, RefuseBadArguments) {
  FrameLog log;
  EXPECT_EQ(QZ_DVR_MEDIA_OpenTalk(nullptr, &FrameLog::Callback, 1, &log), nullptr);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenTalk(&kAttr, nullptr, 1, &log), nullptr);
  QZ_DVR_MEDIA_TALK_ATTR_S attr = kAttr;
  attr.index = 16;
  EXPECT_EQ(QZ_DVR_MEDIA_OpenTalk(&attr, &FrameLog::Callback, 1, &log), nullptr);
  attr.index = -1;
  EXPECT_EQ(QZ_DVR_MEDIA_OpenTalk(&attr, &FrameLog::Callback, 1, &log), nullptr);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseTalk(nullptr), kBadArgument);
  EXPECT_EQ(QZ_DVR_MEDIA_InputTalkData(nullptr, "x", 1, 0, 0), kBadArgument);
  int not_a_handle = 0;
  EXPECT_EQ(QZ_DVR_MEDIA_CloseTalk(&not_a_handle), kBadArgument);
  EXPECT_EQ(QZ_DVR_MEDIA_InputTalkData(&not_a_handle, "x", 1, 0, 0), kBadArgument);
  QZ_DVR_MEDIA_TalkPlay(nullptr);
  QZ_DVR_MEDIA_TalkPlay(&not_a_handle);

  void* talk = QZ_DVR_MEDIA_OpenTalk(&kAttr, &FrameLog::Callback, 1, &log);
  ASSERT_NE(talk, nullptr);
  QZ_DVR_MEDIA_TalkPlay(talk);
  EXPECT_EQ(QZ_DVR_MEDIA_InputTalkData(talk, nullptr, 10, 0, 0), kOk);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseTalk(talk), kOk);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseTalk(talk), kBadArgument) << "closed already";
}

// The talk decoder stand-in: every block it gets.
struct Block {
  std::vector<uint8_t> bytes;
  int kind;
  uint64_t time_stamp;
};

class RecordingTalkDecoder : public TalkDecoder {
 public:
  explicit RecordingTalkDecoder(std::vector<Block>* blocks) : blocks_(blocks) {}
  void Input(const uint8_t* block, int length, int kind, uint64_t time_stamp) override {
    blocks_->push_back({{block, block + length}, kind, time_stamp});
  }

 private:
  std::vector<Block>* blocks_;
};

struct ReceivingSession {
  std::vector<Block> blocks;
  int kind = -1, mode = -1;
  FrameLog log;
  TalkSession session{[this](int k, int m) {
    kind = k;
    mode = m;
    return std::make_unique<RecordingTalkDecoder>(&blocks);
  }};
  ReceivingSession() {
    FeedMicrophone("receive", {});
    EXPECT_EQ(session.Open(kAttr, &FrameLog::Callback, 7, &log), kOk);
  }
  int32_t Input(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to, uint64_t ts = 0) {
    return session.Input(bytes.data() + from, static_cast<int>(to - from), ts);
  }
};

// Talk audio from a device: G.711 chunks of the stream generator, two blocks
// to some of them, noise between some.
struct TalkStream {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> blocks;
};

TalkStream MakeTalkStream(int chunks) {
  const auto pcm = mkstream::DecodeG711(palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k")), false);
  mkstream::StreamWriter w;
  TalkStream t;
  std::size_t at = 0;
  for (int i = 0; i < chunks; ++i) {
    std::vector<std::vector<uint8_t>> blocks;
    for (int b = 0; b < 1 + i % 2; ++b, at += 160)
      blocks.push_back(mkstream::CodeAudioBlock(std::span(pcm).subspan(at % (pcm.size() - 160), 160),
                                                mkstream::AudioCoding::kG711Mu));
    w.AddAudio(blocks, at);
    t.blocks.insert(t.blocks.end(), blocks.begin(), blocks.end());
    if (i % 5 == 3) w.AddRaw(std::vector<uint8_t>{0x11, 0x22, 0x33, 'w', 'b', 0x44});
  }
  t.bytes = w.Take().bytes;
  return t;
}

TEST(TalkSession, InputCutAnywhereReachesTheDecoderWhole) {
  const TalkStream t = MakeTalkStream(40);
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    ReceivingSession r;
    EXPECT_EQ(r.kind, 7);
    EXPECT_EQ(r.mode, 1);
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < t.bytes.size();) {
      const std::size_t piece = std::min<std::size_t>(t.bytes.size() - at, 1 + random() % 700);
      ASSERT_EQ(r.Input(t.bytes, at, at + piece, at), kOk);
      at += piece;
    }
    ASSERT_EQ(r.blocks.size(), t.blocks.size());
    for (std::size_t i = 0; i < t.blocks.size(); ++i) {
      EXPECT_EQ(r.blocks[i].bytes, t.blocks[i]) << i;
      EXPECT_EQ(r.blocks[i].kind, TalkSession::kTalkAudioKind);
    }
  }
}

TEST(TalkSession, ACutChunkWaitsForItsRest) {
  const TalkStream t = MakeTalkStream(2);
  const std::size_t second = 8 + t.blocks[0].size();  // the second chunk starts here
  ReceivingSession r;
  ASSERT_EQ(r.Input(t.bytes, 0, second + 5, 111), kOk);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].time_stamp, 111u);
  EXPECT_EQ(r.session.carried(), 5u);
  ASSERT_EQ(r.Input(t.bytes, second + 5, t.bytes.size(), 222), kOk);
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[1].bytes, t.blocks[1]);
  EXPECT_EQ(r.blocks[2].bytes, t.blocks[2]);
  EXPECT_EQ(r.blocks[2].time_stamp, 222u) << "the time of the input that completed it";
  EXPECT_EQ(r.session.carried(), 0u);
}

TEST(TalkSession, OddInputs) {
  ReceivingSession r;
  // 131072 bytes or more are ignored; one byte less is taken.
  std::vector<uint8_t> big(131072, 0);
  ASSERT_EQ(r.Input(big, 0, big.size()), kOk);
  EXPECT_EQ(r.session.carried(), 0u);
  const TalkStream t = MakeTalkStream(1);
  std::copy(t.bytes.begin(), t.bytes.end(), big.end() - 1 - static_cast<long>(t.bytes.size()));
  ASSERT_EQ(r.Input(big, 0, big.size() - 1), kOk);
  EXPECT_EQ(r.blocks.size(), 1u);
  // No chunk at all: the last 9 bytes are kept (a chunk may begin there).
  ASSERT_EQ(r.Input(big, 0, 1000), kOk);
  EXPECT_EQ(r.session.carried(), 9u);
  // A one-block chunk written with total 0 is taken once its block is here;
  // a block size of 0 gives nothing.
  std::vector<uint8_t> zero_total = {'0', '5', 'w', 'b', 4, 0, 0, 0, 1, 2};
  ASSERT_EQ(r.Input(zero_total, 0, zero_total.size()), kOk);
  EXPECT_EQ(r.blocks.size(), 1u);
  zero_total = {3, 4};
  ASSERT_EQ(r.Input(zero_total, 0, zero_total.size()), kOk);
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[1].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  const std::vector<uint8_t> empty_blocks = {'0', '5', 'w', 'b', 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(r.Input(empty_blocks, 0, empty_blocks.size()), kOk);
  EXPECT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.session.Input(nullptr, 5, 0), kOk);
  EXPECT_EQ(r.session.Input(big.data(), -1, 0), kOk);
  r.session.Close();
  EXPECT_EQ(r.session.Input(t.bytes.data(), static_cast<int>(t.bytes.size()), 0), kOk);
  EXPECT_EQ(r.blocks.size(), 2u) << "closed: nothing decoded";
}

}  // namespace
}  // namespace viruzudo
