// The file player with stand-in channel players (no threads, real frame
// queues that the tests empty): pacing to the end with the status records,
// the tail of a file, rates and direction, pause and steps, the three seeks,
// sound by channel mask, stop, growing files and files over 2 GiB.
#include "viruzudo/file_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "file_player_fixture.h"
#include "viruzudo/media_library_context.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/recording/stream_chunk.h"

namespace viruzudo {
namespace {

using namespace viruzudo::test;
using Kind = mkstream::WrittenChunk::Kind;

const std::string& Dir() {
  static const std::string dir = palomer::test::ScratchDir("file_player");
  return dir;
}

constexpr uint32_t kReaderThreadModel = 0x01000203;  // H.264 group, rate by interval
constexpr uint32_t kTickModel = 0x01000104;          // chunked, paced by the timer
constexpr uint32_t kRateByPlayerModel = 0x01000207;

struct Harness {
  ControlledFactory factory;
  StatusLog log;
  std::unique_ptr<FilePlayer> player;
  int window = 0;

  Harness() { player = std::make_unique<FilePlayer>(factory.Make()); }
  int32_t Open(const std::string& path) {
    const int32_t status = player->Open(path.c_str());
    player->SetPlayStatusCallback(&log, &StatusLog::Callback);
    return status;
  }
  int32_t Start(int mode = 3) { return player->Start({&window, nullptr, nullptr, nullptr}, mode); }
};

// Empties the stand-in's queue until `until` holds, collecting the frames
// (the stand-in plays nothing: the test takes the frames instead).
std::vector<test::Frame> Consume(Harness& h, const std::function<bool()>& until,
                                 std::chrono::seconds limit = 60s) {
  std::vector<test::Frame> frames;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!until() && std::chrono::steady_clock::now() < end) {
    if (ControlledPlayer* p = h.factory.Last()) {
      auto got = p->Drain();
      frames.insert(frames.end(), got.begin(), got.end());
    }
    std::this_thread::sleep_for(2ms);
  }
  if (ControlledPlayer* p = h.factory.Last()) {
    auto got = p->Drain();
    frames.insert(frames.end(), got.begin(), got.end());
  }
  return frames;
}

// The video chunks of the file from its first key frame, as the queue should receive them.
void ExpectWholeVideo(const RecordedFile& f, const std::vector<test::Frame>& frames) {
  const auto video = f.Video();
  ASSERT_EQ(frames.size(), video.size());
  for (std::size_t i = 0; i < video.size(); ++i) {
    // The chunk as queued: head, extra head and picture, without the padding.
    const std::size_t length = kVideoHeadSize + video[i]->extra_size + video[i]->payload_size;
    ASSERT_EQ(frames[i].time_stamp, video[i]->time_stamp) << i;
    ASSERT_EQ(frames[i].bytes.size(), length) << i;
    ASSERT_TRUE(
        std::equal(frames[i].bytes.begin(), frames[i].bytes.end(), f.stream.bytes.begin() + video[i]->offset))
        << i;
  }
}

TEST(FilePlayer, PlaysToTheEndWithTheStatusRecords) {
  for (uint32_t model : {kReaderThreadModel, kTickModel}) {
    SCOPED_TRACE(model);
    const RecordedFile f = MakeRecordedFile(Dir(), "whole.264", NewLayout(model), 300);
    Harness h;
    ASSERT_EQ(h.Open(f.path), kOk);
    EXPECT_TRUE(h.player->opened());
    EXPECT_EQ(h.Start(), kOk);
    EXPECT_EQ(h.Start(), kAlreadyRunning);
    const auto frames = Consume(h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) > 0; });
    ExpectWholeVideo(f, frames);

    // The two times come at once on the thread that starts playback; the
    // other records through the notifier, in order. The first key frame was
    // reported at open, before the callback was given.
    std::vector<StatusLog::Entry> direct, entries;
    for (const auto& e : h.log.Entries()) {
      if (e.thread == std::this_thread::get_id())
        direct.push_back(e);
      else if (e.code != QZ_DVR_MEDIA_PLAY_FIRST_CHUNK)
        entries.push_back(e);
    }
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0].code, QZ_DVR_MEDIA_PLAY_START_TIME);
    EXPECT_EQ(direct[1].code, QZ_DVR_MEDIA_PLAY_END_TIME);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, QZ_DVR_MEDIA_PLAY_FILE_LENGTH);
    EXPECT_EQ(entries[0].value, f.Size());
    std::size_t i = 1;
    EXPECT_EQ(entries[i].code, QZ_DVR_MEDIA_PLAY_START);
    // Then positions, rising to the file's length, and the end.
    int32_t last = 0;
    for (++i; i < entries.size() && entries[i].code == QZ_DVR_MEDIA_PLAY_POS; ++i) {
      EXPECT_GT(entries[i].value, last);
      last = entries[i].value;
    }
    EXPECT_EQ(last, f.Size());
    ASSERT_LT(i, entries.size());
    EXPECT_EQ(entries[i].code, QZ_DVR_MEDIA_PLAY_END);
    // The end is reported again while playback stays there.
    EXPECT_TRUE(Eventually([&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) >= 2; }, 5s));
  }
}

TEST(FilePlayer, OpenReportsChannelsAndTheFirstKeyFrame) {
  // The first key frame after noise: the index step finds it.
  mkstream::StreamWriter w;
  w.WriteHeader(NewLayout(kReaderThreadModel));
  const std::vector<uint8_t> noise(3000, 0x5A);
  w.AddVideo(SmallVideo()[1], 1000, 1);  // an inter frame before any key frame
  w.AddRaw(noise);
  for (std::size_t i = 0; i < 30; ++i) w.AddVideo(SmallVideo()[i], 2000 + i * 40000, i);
  const mkstream::Stream s = w.Take();
  const std::string path = Dir() + "/noise_first.264";
  ASSERT_TRUE(mkstream::WriteFile(path, s.bytes));
  int64_t first_key = -1;
  for (const auto& c : s.chunks)
    if (c.kind == Kind::kKeyVideo && first_key < 0) first_key = static_cast<int64_t>(c.offset);

  Harness h;
  h.player->SetPlayStatusCallback(&h.log, &StatusLog::Callback);
  ASSERT_EQ(h.player->Open(path.c_str()), kOk);
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_CHANNELS, 5s));
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_FIRST_CHUNK, 5s, first_key));
  EXPECT_EQ(h.player->position(), first_key);
}

TEST(FilePlayer, RefusesWhatCannotBePlayed) {
  Harness h;
  EXPECT_EQ(h.player->Open("abc"), kNameShort);
  EXPECT_EQ(h.player->Open("/no/such/file.264"), kFileOpen);
  const std::string junk = Dir() + "/junk.264";
  ASSERT_TRUE(mkstream::WriteFile(junk, std::vector<uint8_t>(4096, 0x11)));
  EXPECT_EQ(h.player->Open(junk.c_str()), kNotServed) << "model 0";
  EXPECT_FALSE(h.player->opened());
  // Controls without a model.
  EXPECT_EQ(h.player->Pause(1), kNotServed);
  EXPECT_EQ(h.player->SetRate(1), kNotServed);
  EXPECT_EQ(h.player->SetDirection(3), kNotServed);
  EXPECT_EQ(h.player->SetFrameInterval(1), kBadArgument);
  EXPECT_EQ(h.Start(), kFailed);
}

// A last chunk shorter than the demultiplexer's parse threshold still reaches the player.
TEST(FilePlayer, DeliversAShortLastChunk) {
  mkstream::StreamOptions o;
  o.pad_video = false;
  o.key_frame_info = false;
  mkstream::StreamWriter w(o);
  w.WriteHeader(NewLayout(kReaderThreadModel));
  for (std::size_t i = 0; i < 25; ++i) w.AddVideo(SmallVideo()[i], 1000 + i * 40000, i);
  // Zeros up to where the reader thread's blocks end (it reads 25600 bytes at
  // a time from the first key frame), so the short chunk comes alone.
  const std::size_t at = w.stream().bytes.size() - 512;
  w.AddRaw(std::vector<uint8_t>(FilePlayer::kThreadBlock - at % FilePlayer::kThreadBlock, 0));
  mkstream::AccessUnit tiny = SmallVideo()[25];
  tiny.bytes.resize(20);
  tiny.key = false;
  w.AddVideo(tiny, 1000 + 25 * 40000, 25);
  RecordedFile f;
  f.stream = w.Take();
  f.path = Dir() + "/short_tail.264";
  ASSERT_TRUE(mkstream::WriteFile(f.path, f.stream.bytes));
  ASSERT_LT(f.stream.chunks.back().size, 100u);

  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.Start(), kOk);
  const auto frames = Consume(h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) > 0; });
  ExpectWholeVideo(f, frames);
}

TEST(FilePlayer, RatesAndDirectionByInterval) {
  const RecordedFile f = MakeRecordedFile(Dir(), "rates.264", NewLayout(0x01000202, 1), 30);  // 80 ms frames
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.player->normal_interval(), 80);
  struct Case {
    int rate, direction;
    int32_t status;
    int interval;  // after the call (a refused rate keeps the one of rate 0)
    bool fast;
  } cases[] = {
      {0, 2, kOk, 80, false},     {1, 2, kOk, 500, true},        {2, 2, kOk, 333, true},
      {3, 2, kOk, 250, true},     {4, 2, kOk, 200, true},        {-1, 2, kOk, 160, false},
      {-2, 2, kOk, 320, false},   {-3, 2, kOk, 640, false},      {-4, 2, kOk, 1280, false},
      {5, 2, kFailed, 80, false}, {0, 3, kOk, 1000, false},      {2, 3, kOk, 250, false},
      {4, 3, kOk, 62, false},     {-1, 3, kFailed, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " direction " << c.direction);
    ASSERT_EQ(h.player->SetRate(0), kOk);
    ASSERT_EQ(h.player->SetDirection(c.direction), kOk);
    EXPECT_EQ(h.player->SetRate(c.rate), c.status);
    EXPECT_EQ(h.player->current_interval(), c.interval);
    EXPECT_EQ(h.player->direction(), c.direction);
    if (c.direction == 2) {
      EXPECT_EQ(h.player->fast(), c.fast);
    }
  }
  EXPECT_EQ(h.player->SetFrameInterval(55), kOk);
  EXPECT_EQ(h.player->current_interval(), 55);
  EXPECT_EQ(h.player->SetFrameInterval(20001), kBadArgument);
}

TEST(FilePlayer, RatesApplyInThePlayersOfTheirModels) {
  const RecordedFile f = MakeRecordedFile(Dir(), "rate_players.264", NewLayout(kRateByPlayerModel), 30);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.Start(), kOk);
  auto controls = h.factory.LastControls();
  EXPECT_EQ(h.player->SetRate(2), FilePlayer::kRateByPlayers);
  EXPECT_EQ(controls->Count("file audio 1"), 1);
  EXPECT_EQ(controls->Count("rate 2"), 1);
  EXPECT_FALSE(h.player->fast());
  EXPECT_EQ(h.player->current_interval(), 40) << "the pacing keeps its interval";
  EXPECT_EQ(h.player->SetRate(4), FilePlayer::kRateByPlayers);
  EXPECT_TRUE(h.player->fast());
  EXPECT_EQ(h.player->SetRate(0), FilePlayer::kRateByPlayers);
  EXPECT_EQ(controls->Count("file audio 0"), 1);
  EXPECT_EQ(h.player->SetDirection(3), FilePlayer::kRateByPlayers);
  EXPECT_TRUE(h.player->fast());
}

TEST(FilePlayer, PauseAndResumeAfterSteps) {
  const RecordedFile f = MakeRecordedFile(Dir(), "pause.264", NewLayout(kTickModel), 100);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.Start(), kOk);
  auto controls = h.factory.LastControls();
  auto record = h.factory.records.back();
  // Paused, the pacing timer has nothing to do and rests; resumed, its ticks
  // feed the players again.
  ASSERT_EQ(h.player->Pause(1), kOk);
  ASSERT_TRUE(Eventually([&] { return h.player->pacing_timer_resting(); }));
  int fed = record->Posts(kMsgDataArrived);
  ASSERT_EQ(h.player->Pause(0), kOk);
  EXPECT_TRUE(Eventually([&] { return record->Posts(kMsgDataArrived) > fed + 2; }));
  EXPECT_FALSE(h.player->pacing_timer_resting());

  ASSERT_EQ(h.player->Pause(1), kOk);
  EXPECT_EQ(h.player->saved_pause(), 1);
  EXPECT_EQ(controls->Count("pause 1"), 2);
  ASSERT_EQ(h.player->NextFrame(), kOk);
  EXPECT_EQ(h.player->step_state(), 1);
  EXPECT_EQ(controls->Count("file audio 2"), 1);
  EXPECT_EQ(controls->Count("step 1"), 1);
  EXPECT_GE(record->Posts(kMsgCloseSound), 1);
  // Paused ticks have nothing to tell the players: they show their picture
  // again on their own.
  EXPECT_EQ(record->Posts(kMsgWakePaused), 0);
  // Resuming after steps puts the rate back, opens the sound and tells the
  // players; the ticks feed them again.
  fed = record->Posts(kMsgDataArrived);
  ASSERT_EQ(h.player->Pause(0), kOk);
  EXPECT_TRUE(Eventually([&] { return record->Posts(kMsgDataArrived) > fed + 2; }));
  EXPECT_EQ(h.player->step_state(), 0);
  EXPECT_EQ(controls->Count("pause 0"), 2);
  EXPECT_EQ(record->Posts(kMsgPauseEnded), 1);
  EXPECT_GE(record->sound_opens, 1);
  EXPECT_EQ(h.player->current_interval(), h.player->normal_interval());
}

// Stepping: forwards the players get the next frames from the file; backwards
// one key frame at a time, each the nearest before 100 KB behind the last.
TEST(FilePlayer, StepsForwardAndBackward) {
  const RecordedFile f = MakeRecordedFile(Dir(), "steps.264", NewLayout(kReaderThreadModel), 300);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.player->SeekBytes(f.Size() / 2, 0), kOk);  // before start: nothing is fed yet
  ASSERT_EQ(h.Start(), kOk);
  ControlledPlayer* p = h.factory.Last();
  ASSERT_TRUE(Eventually([&] { return p->Queue().Count() > 0; }));
  ASSERT_EQ(h.player->Pause(1), kOk);
  std::this_thread::sleep_for(100ms);  // a reading round under way ends
  p->Drain();                          // what the reader thread fed before the pause

  const auto keys = f.Keys();
  // Forwards with an empty queue: a full buffer from the first key frame ahead.
  const int64_t at = h.player->position();
  ASSERT_EQ(h.player->NextFrame(), kOk);
  auto frames = p->Drain();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().bytes[1], '0') << "starts at a key frame";
  const auto first =
      std::find_if(keys.begin(), keys.end(), [&](auto* k) { return int64_t(k->offset) >= at; });
  ASSERT_NE(first, keys.end());
  EXPECT_EQ(frames.front().time_stamp, (*first)->time_stamp);

  // Backwards: each step feeds one key frame, earlier each time.
  uint64_t previous = UINT64_MAX;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(h.player->PrevFrame(), kOk);
    EXPECT_EQ(h.player->step_state(), 2);
    const int64_t pos = h.player->position();
    const auto key =
        std::find_if(keys.begin(), keys.end(), [&](auto* k) { return int64_t(k->offset) == pos; });
    ASSERT_NE(key, keys.end()) << "stands on a key frame";
    frames = p->Drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].time_stamp, (*key)->time_stamp);
    EXPECT_LT(frames[0].time_stamp, previous);
    previous = frames[0].time_stamp;
  }
  EXPECT_EQ(h.factory.LastControls()->Count("step 0"), 3) << "no audio lock backwards";
}

TEST(FilePlayer, BackwardDirectionStepsOnEveryTick) {
  const RecordedFile f = MakeRecordedFile(Dir(), "backward.264", NewLayout(kTickModel), 300);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.player->SeekBytes(0, 2), kOk);
  ASSERT_EQ(h.Start(), kOk);
  ASSERT_EQ(h.player->SetDirection(3), kOk);
  ASSERT_EQ(h.player->SetRate(4), kOk);  // every 62 ms
  EXPECT_EQ(h.player->current_interval(), 62);
  ControlledPlayer* p = h.factory.Last();
  std::vector<uint64_t> shown;
  ASSERT_TRUE(Eventually([&] {
    for (const auto& fr : p->Drain()) shown.push_back(fr.time_stamp);
    return shown.size() >= 3;
  }));
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]) << i;
}

TEST(FilePlayer, SeekByPositionLandsOnTheNextKeyFrame) {
  const RecordedFile f = MakeRecordedFile(Dir(), "seek.264", NewLayout(kReaderThreadModel), 300);
  const auto keys = f.Keys();
  ASSERT_GE(keys.size(), 12u);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  struct Case {
    const char* name;
    int64_t value;
    int origin;
    int32_t status;
    int64_t lands;  // -1: not checked
  } cases[] = {
      {"on a key frame", int64_t(keys[5]->offset), 0, kOk, int64_t(keys[5]->offset)},
      {"one byte after", int64_t(keys[5]->offset) + 1, 0, kOk, int64_t(keys[6]->offset)},
      {"between", int64_t(keys[8]->offset) - 100, 0, kOk, int64_t(keys[8]->offset)},
      {"from the end", -(f.Size() - int64_t(keys[10]->offset) + 5), 2, kOk, int64_t(keys[10]->offset)},
      {"negative", -1, 0, kSeekNegative, -1},
      {"beyond", f.Size() + 1, 0, kFailed, -1},
      {"zero from here", 0, 1, kNothingToDo, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.player->SeekBytes(c.value, c.origin), c.status);
    if (c.lands >= 0) {
      EXPECT_EQ(h.player->position(), c.lands);
    }
    if (c.status != kOk) {
      EXPECT_EQ(h.player->saved_position(), c.value);
    }
  }
  // Playing from a seek: the first frame queued is that key frame.
  ASSERT_EQ(h.Start(), kOk);
  ControlledPlayer* p = h.factory.Last();
  ASSERT_EQ(h.player->SeekBytes(int64_t(keys[3]->offset) + 7, 0), kOk);
  EXPECT_GE(h.factory.LastControls()->Count("flush"), 1);
  std::vector<test::Frame> frames;
  ASSERT_TRUE(Eventually([&] {
    auto got = p->Drain();
    frames.insert(frames.end(), got.begin(), got.end());
    return !frames.empty();
  }));
  EXPECT_EQ(frames.front().time_stamp, keys[4]->time_stamp);
}

TEST(FilePlayer, SeekByChunksAndByTime) {
  const RecordedFile f = MakeRecordedFile(Dir(), "seek_chunks.264", NewLayout(kReaderThreadModel), 60);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  const auto video = f.Video();
  EXPECT_EQ(h.player->SeekChunks(10, 0), kOk);
  EXPECT_EQ(h.player->position(), int64_t(video[9]->offset + video[9]->size));
  EXPECT_EQ(h.player->SeekChunks(1000, 0), kFailed);
  EXPECT_EQ(h.player->SeekTime(nullptr), kBadArgument);
  const uint8_t t[6] = {24, 3, 15, 10, 20, 31};
  EXPECT_EQ(h.player->SeekTime(t), kFailed) << "this model has no clock-time seek";

  // An old-layout file of 0x01000202: seek by clock time.
  mkstream::HeaderOptions old;
  old.layout = mkstream::HeaderLayout::kOld;
  ASSERT_TRUE(mkstream::SetModel(old, 0x01000202));
  old.start = {24, 3, 15, 10, 20, 30};
  old.end = {24, 3, 15, 10, 20, 34};
  old.channels = {{1, 0, 2}};
  const RecordedFile o = MakeRecordedFile(Dir(), "seek_time.264", old, 100);
  Harness h2;
  ASSERT_EQ(h2.Open(o.path), kOk);
  EXPECT_EQ(h2.player->SeekTime(t), kOk);
  const uint8_t before[6] = {24, 3, 15, 10, 20, 29};
  EXPECT_EQ(h2.player->SeekTime(before), kFailed);
}

TEST(FilePlayer, SoundFollowsTheChannelMask) {
  // Two streams in one file: the channel scan finds channels 0 and 1.
  mkstream::StreamWriter w;
  w.WriteHeader(NewLayout(kReaderThreadModel));
  for (std::size_t i = 0; i < 50; ++i) {
    mkstream::StreamOptions o;
    o.stream_number = static_cast<int>(i % 2);
    mkstream::StreamWriter one(o);
    one.AddVideo(SmallVideo()[i], 1000 + i * 40000, i);
    w.AddRaw(one.stream().bytes);
  }
  const std::string path = Dir() + "/two_channels.264";
  ASSERT_TRUE(mkstream::WriteFile(path, w.Take().bytes));
  Harness h;
  ASSERT_EQ(h.Open(path), kOk);
  ASSERT_EQ(h.player->channel_mask(), 3);
  // Before the players exist: wanted, and opened when the channel starts.
  EXPECT_EQ(h.player->OpenSound(2), kFailed);
  int second_window = 0;
  ASSERT_EQ(h.player->Start({&h.window, &second_window, nullptr, nullptr}, 3), kOk);
  ASSERT_EQ(h.factory.records.size(), 2u);
  // Started from the highest channel down: the last started, which gets
  // the data, is channel 0's.
  auto& first = *h.factory.records[1];
  auto& second = *h.factory.records[0];
  ASSERT_EQ(first.channel, 0);
  ASSERT_EQ(second.channel, 1);
  EXPECT_EQ(second.sound_opens, 1) << "the channel asked for (bit 1) gets the sound";
  EXPECT_EQ(first.sound_opens, 0);
  EXPECT_EQ(first.show_info, 1);
  EXPECT_EQ(h.player->CloseSound(2), kOk);
  EXPECT_EQ(second.sound_closes, 1);
  EXPECT_EQ(first.sound_closes, 0);
  // Asked once the players exist: channel 0 (mask 0 names channel 0 too).
  EXPECT_EQ(h.player->OpenSound(0), kNotServed) << "opened; models outside the audio service answer so";
  EXPECT_EQ(first.sound_opens, 1);
  EXPECT_EQ(h.player->SetVolume(2, 1234), kOk);
  EXPECT_EQ(second.Posts(kMsgVolume), 1);
}

// A single-channel encoder's file that names its second stream: the one
// player, on channel 0, gets every picture, and the reader feeds it only as
// it takes them (a reader that looked at the mask's players alone saw no
// queue at all, read the whole file ahead into that player and, on a
// growing file, ran into the end of the data and paused playback again at
// once after every stall).
TEST(FilePlayer, ASecondStreamFileIsFedToItsOnePlayerAsItTakesThePictures) {
  constexpr uint32_t kSingleChannelModel = 0x01000205;
  mkstream::StreamOptions second;
  second.stream_number = 1;
  const RecordedFile f =
      MakeRecordedFile(Dir(), "second_stream.264", NewLayout(kSingleChannelModel), 300, second);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  ASSERT_EQ(h.player->channel_mask(), 2);
  ASSERT_EQ(h.Start(), kOk);
  ASSERT_EQ(h.factory.records.size(), 1u);
  EXPECT_EQ(h.factory.records[0]->channel, 0);
  ControlledPlayer* player = h.factory.Last();
  ASSERT_NE(player, nullptr);
  // Nobody takes the pictures: the reader stops once the player holds more
  // than it should, far from the end.
  ASSERT_TRUE(Eventually([&] { return player->Queue().Count() > FilePlayer::kThreadPlayerFull; }));
  EXPECT_FALSE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_END, 500ms));
  EXPECT_LT(player->Queue().Count(), 50);
  EXPECT_LT(h.player->position(), f.Size() / 2);
  // Taken, they come one after the other to the end.
  const auto frames = Consume(h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) > 0; });
  ExpectWholeVideo(f, frames);
}

TEST(FilePlayer, StopReportsNothingAndStaysClosed) {
  const RecordedFile f = MakeRecordedFile(Dir(), "stop.264", NewLayout(kReaderThreadModel), 100);
  Harness h;
  ASSERT_EQ(h.Open(f.path), kOk);
  EXPECT_EQ(h.player->Stop(), kOk) << "not playing";
  ASSERT_EQ(h.Start(), kOk);
  ASSERT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_POS, 5s));
  EXPECT_EQ(h.player->Stop(), kOk);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(h.log.Count(QZ_DVR_MEDIA_PLAY_END), 0);
  EXPECT_TRUE(h.factory.records.back()->destroyed);
  EXPECT_FALSE(h.player->playing());
  EXPECT_EQ(h.Start(), kFailed);
}

// A growing file written by a thread of the test: nothing before 20480
// bytes, then playback from the saved windows; a lagging download stalls
// playback and 0.3 MB more resumes it.
TEST(FilePlayer, GrowingFileWaitsStallsAndResumes) {
  const RecordedFile f = MakeRecordedFile(Dir(), "source.264", NewLayout(kReaderThreadModel), 1500);
  ASSERT_GT(f.Size(), 2 * 1048576);
  const std::string path = Dir() + "/growing.264";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  int64_t written = 0;
  auto append = [&](int64_t upto) {
    out.write(reinterpret_cast<const char*>(f.stream.bytes.data() + written), upto - written);
    out.flush();
    written = upto;
  };
  append(0);

  Harness h;
  ASSERT_EQ(h.player->SetGrowing(3, "device-file.264", 3), kOk);
  ASSERT_EQ(h.Open(path), kOk);
  EXPECT_FALSE(h.player->opened());
  EXPECT_EQ(h.Start(), kOk) << "the windows wait for the data";
  ASSERT_EQ(h.player->SetGrowing(f.Size(), "device-file.264", 3), kOk);
  EXPECT_TRUE(h.player->growing_thread_active());
  EXPECT_EQ(h.player->SetGrowing(99, "ignored.264", 3), kOk);
  append(20000);
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(h.player->opened()) << "20000 bytes are not enough";
  append(600000);
  ASSERT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_START, 5s));
  // The start and end times are delivered at once, on the starting thread;
  // the other records come queued, the channels first.
  const auto entries = h.log.Entries();
  const auto first_queued = std::find_if(entries.begin(), entries.end(), [](const StatusLog::Entry& e) {
    return e.code != QZ_DVR_MEDIA_PLAY_START_TIME && e.code != QZ_DVR_MEDIA_PLAY_END_TIME;
  });
  ASSERT_NE(first_queued, entries.end());
  EXPECT_EQ(first_queued->code, QZ_DVR_MEDIA_PLAY_CHANNELS);
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_FILE_LENGTH, 10s, f.Size()));
  // The data runs out: wait, then stall.
  auto frames = Consume(
      h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_STALL) > 0; }, 20s);
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_WAIT_DATA, 10s));
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_STALL, 10s, 0));
  // The record is queued before the pause: it may come first.
  EXPECT_TRUE(Eventually([&] { return h.player->paused() && h.player->stalled(); }));
  // 0.3 x 1048576 bytes past the last read are not enough; one byte more resumes.
  const int64_t read_to = h.player->position();
  EXPECT_EQ(read_to, 600000);
  append(read_to + 314572);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_STALL, 1ms, 1));
  EXPECT_TRUE(h.player->stalled());
  append(read_to + 314573);
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_STALL, 5s, 1));
  append(f.Size());
  auto rest = Consume(
      h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) > 0; }, 60s);
  frames.insert(frames.end(), rest.begin(), rest.end());
  EXPECT_FALSE(h.player->paused());
  // Every frame up to the growing file's announced end less its margin.
  const auto video = f.Video();
  ASSERT_FALSE(frames.empty());
  for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].time_stamp, video[i]->time_stamp) << i;
  EXPECT_GE(int64_t(video[frames.size() - 1]->offset),
            f.Size() - RecordedFileReader::kGrowingMargin - 200000);
}

TEST(FilePlayer, GrowingFileAppliesWhatWasSavedBeforeItsData) {
  const RecordedFile f = MakeRecordedFile(Dir(), "saved_source.264", NewLayout(kReaderThreadModel), 300);
  const std::string path = Dir() + "/saved_growing.264";
  ASSERT_TRUE(mkstream::WriteFile(path, {}));
  Harness h;
  ASSERT_EQ(h.player->SetGrowing(3, "dev.264", 3), kOk);
  ASSERT_EQ(h.Open(path), kOk);
  h.player->SetPlayStatusCallback(&h.log, &StatusLog::Callback);
  ASSERT_EQ(h.Start(), kOk);
  EXPECT_EQ(h.player->SeekBytes(f.Size() / 2, 0), kFailed);  // no data yet: kept for later
  h.player->SavePause(1);
  ASSERT_EQ(h.player->SetGrowing(f.Size(), "dev.264", 3), kOk);
  ASSERT_TRUE(mkstream::WriteFile(path, f.stream.bytes));
  ASSERT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_START, 5s));
  ASSERT_TRUE(Eventually([&] { return !h.player->growing_thread_active(); }));
  EXPECT_TRUE(h.player->paused());
  EXPECT_EQ(h.player->step_state(), 1);
  const auto keys = f.Keys();
  ControlledPlayer* p = h.factory.Last();
  auto frames = p->Drain();
  ASSERT_FALSE(frames.empty());
  EXPECT_GE(frames.front().time_stamp, (*std::find_if(keys.begin(), keys.end(), [&](auto* k) {
                                         return int64_t(k->offset) >= f.Size() / 2;
                                       }))->time_stamp);
}

TEST(FilePlayer, ClosingAtAnyMomentIsClean) {
  const RecordedFile f = MakeRecordedFile(Dir(), "close_source.264", NewLayout(kReaderThreadModel), 200);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string path = Dir() + "/close_growing.264";
    ASSERT_TRUE(mkstream::WriteFile(path, {}));
    Harness h;
    ASSERT_EQ(h.player->SetGrowing(3, "dev.264", 3), kOk);
    ASSERT_EQ(h.Open(path), kOk);
    ASSERT_EQ(h.Start(), kOk);
    ASSERT_EQ(h.player->SetGrowing(f.Size(), "dev.264", 3), kOk);
    if (round % 3 != 0) {
      ASSERT_TRUE(mkstream::WriteFile(path, f.stream.bytes));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 37 % 300));
    if (round % 2) h.player->Stop();
    h.player.reset();
  }
}

// Over 2 GiB: a sparse file with pictures at both ends plays from a seek near
// its end, with positions reported as the largest 32-bit value.
TEST(FilePlayer, FilesOverTwoGibibytesSeekAndPlay) {
  const RecordedFile head = MakeRecordedFile(Dir(), "big_head.264", NewLayout(kReaderThreadModel), 30);
  mkstream::StreamOptions tail_options;
  tail_options.first_time_stamp = 1800000000000000;
  mkstream::StreamWriter tail_writer(tail_options);
  for (std::size_t i = 0; i < 60; ++i) tail_writer.AddVideo(SmallVideo()[i], 1800000000000000 + i * 40000, i);
  const mkstream::Stream tail = tail_writer.Take();
  const int64_t hole_end = int64_t{5} << 29;  // 2.5 GiB
  const std::string path = Dir() + "/big.264";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.stream.bytes.data()), head.Size());
  }
  ASSERT_EQ(::truncate(path.c_str(), hole_end), 0);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(tail.bytes.data()),
              static_cast<std::streamsize>(tail.bytes.size()));
  }
  const int64_t size = hole_end + static_cast<int64_t>(tail.bytes.size());
  Harness h;
  ASSERT_EQ(h.Open(path), kOk);
  ASSERT_EQ(h.player->SeekBytes(-(static_cast<int64_t>(tail.bytes.size()) + 1000), 2), kOk);
  EXPECT_EQ(h.player->position(), hole_end) << "the first key frame after the hole";
  ASSERT_EQ(h.Start(), kOk);
  const auto frames = Consume(h, [&] { return h.log.Count(QZ_DVR_MEDIA_PLAY_END) > 0; });
  ASSERT_EQ(frames.size(), 60u);
  EXPECT_EQ(frames.front().time_stamp, 1800000000000000u);
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_FILE_LENGTH, 1s, INT32_MAX));
  EXPECT_TRUE(h.log.WaitFor(QZ_DVR_MEDIA_PLAY_POS, 1s, INT32_MAX));
  EXPECT_GT(size, int64_t{INT32_MAX});
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace viruzudo
