// Live streams against the simulated DVR: the bytes reach the callback
// unchanged however they are cut, start and stop rules, loss reports, stream
// sound and key-frame requests, and teardown under load.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "XJ_VorEvi.h"
#include "sim_fixture.h"
#include "support/dark_port.h"

namespace vorevi::test {
namespace {

using VoreviLive = SimTest;

dvrsim::StreamScript ScriptedStream(std::vector<std::uint8_t> bytes, std::size_t max_piece,
                                    std::uint32_t seed) {
  dvrsim::StreamScript s;
  s.bytes = std::move(bytes);
  s.max_piece = max_piece;
  s.seed = seed;
  return s;
}

dvrsim::StreamScript EndAfter(std::size_t n, dvrsim::StreamEnd end) {
  dvrsim::StreamScript s;
  s.end_after = n;
  s.end = end;
  return s;
}

int Start(QZ_DVR_NET_HANDLE h, int channel, int word_b = 0) {
  return QZ_DVR_NET_StartRealAV(h, 0, channel, 0, 0, 1, word_b, "admin", "admin");
}

// After a loss the slot stays taken until a stop; the stop ends the
// channel's thread, so no second report follows; started anew, the channel
// streams.
void ExpectRestartAfterLoss(QZ_DVR_NET_HANDLE h, int channel, const LiveRecorder& rec) {
  // Lost but not stopped: the slot is still taken.
  EXPECT_EQ(Start(h, channel), QZ_DVR_NET_E_STREAM_OPEN);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, channel), 0);
  // The stop has ended the channel's thread: no second report can follow.
  EXPECT_EQ(rec.losses(), 1);
  EXPECT_EQ(rec.bad_calls(), 0);
  LiveRecorder again;
  QZ_DVR_NET_SetRealDataCallBack(h, channel, &again, LiveRecorder::Callback);
  ASSERT_EQ(Start(h, channel), 0);
  EXPECT_TRUE(again.WaitForBytes(10000, 60s));
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, channel), 0);
  EXPECT_EQ(again.losses(), 0);
}

TEST_F(VoreviLive, BytesReachTheCallbackUnchangedHoweverTheyAreCut) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto stream = RandomBytes(150000 + random() % 100000, seed);
    // The reply in two pieces, the stream in pieces of 1 to 16384 bytes.
    sim.ScriptReply(3, dvrsim::SplitAt({1 + random() % 15}));
    sim.ScriptStream(ScriptedStream(stream, 1 + random() % 16384, seed));
    LiveRecorder rec;
    rec.expect_device = h;
    rec.expect_channel = 2;
    ASSERT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, 2, &rec, LiveRecorder::Callback), 0);
    ASSERT_EQ(Start(h, 2), 0);
    ASSERT_TRUE(rec.WaitForBytes(stream.size(), 60s));
    EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 2), 0);
    EXPECT_EQ(rec.bytes(), stream);
    EXPECT_EQ(rec.bad_calls(), 0);
    EXPECT_EQ(rec.losses(), 0);
  }
}

TEST_F(VoreviLive, GeneratedStreamArrivesAsTheDeviceSentIt) {
  auto& sim = StartSim({}, /*with_media=*/true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  LiveRecorder rec;
  ASSERT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, 1, &rec, LiveRecorder::Callback), 0);
  ASSERT_EQ(Start(h, 1), 0);
  // Paced in real time: about a second of video.
  ASSERT_TRUE(rec.WaitForBytes(40000, 60s));
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 1), 0);
  const auto got = rec.bytes();
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 5s));
  const auto sent = sim.LiveStreams().at(0).sent;
  ASSERT_GE(sent.size(), got.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
  // The 512-byte stream header, then a key frame of stream 1.
  ASSERT_GT(got.size(), 520u);
  EXPECT_EQ(std::string(got.begin() + 512, got.begin() + 520), "10dcH264");
}

TEST_F(VoreviLive, StartRequestIsByteExact) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(QZ_DVR_NET_StartRealAV(h, 0, 3, 0, 0, 1, 1, "admin", "admin"), 0);
  const auto requests = sim.Requests(3);
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::uint8_t> body;
  AppendBe(body, 1);
  AppendBe(body, 16);
  AppendBe(body, 1u << 3);
  AppendBe(body, 1);
  AppendBe(body, 1);
  for (const auto& field : {Padded("admin", 32), Padded("admin", 32)})
    body.insert(body.end(), field.begin(), field.end());
  EXPECT_EQ(requests[0].bytes, ExpectedRequest(3, 84, SequenceOf(requests[0]), body));
  EXPECT_EQ(sim.ReceivedBytes(requests[0].connection).size(), 500u);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 3), 0);
  // Credentials of 32 characters do not fit the request.
  EXPECT_EQ(QZ_DVR_NET_StartRealAV(h, 0, 3, 0, 0, 1, 0, std::string(32, 'a').c_str(), "admin"),
            QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviLive, SecondStartIsRefusedAndTheFirstStreamGoesOn) {
  StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  LiveRecorder rec;
  QZ_DVR_NET_SetRealDataCallBack(h, 0, &rec, LiveRecorder::Callback);
  ASSERT_EQ(Start(h, 0), 0);
  EXPECT_EQ(Start(h, 0), QZ_DVR_NET_E_STREAM_OPEN);
  const std::size_t before = rec.size();
  EXPECT_TRUE(rec.WaitForBytes(before + 10000, 60s));
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), 0);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), QZ_DVR_NET_E_NO_STREAM);
}

TEST_F(VoreviLive, RefusedAndFailedStartsLeaveTheSlotFree) {
  auto& sim = StartSim();  // four channels
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Start(h, 5), QZ_DVR_NET_E_STREAM_REFUSED);  // the device refuses with error 5
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 5), QZ_DVR_NET_E_NO_STREAM);
  sim.ScriptReply(3, dvrsim::ReplaceWith({8, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(Start(h, 1), 7);  // another error code passes through
  sim.ScriptReply(3, dvrsim::CloseAfter(4));
  EXPECT_EQ(Start(h, 1), QZ_DVR_NET_E_RECEIVE);
  std::vector<std::uint8_t> big(8, 0);
  big[0] = 0xF4;  // 500 bytes announced
  big[1] = 0x01;
  sim.ScriptReply(3, dvrsim::ReplaceWith(big));
  EXPECT_EQ(Start(h, 1), QZ_DVR_NET_E_RECEIVE);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 1), QZ_DVR_NET_E_NO_STREAM);
  EXPECT_EQ(Start(h, 1), 0);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 1), 0);
  // A user the device does not know: its error code.
  EXPECT_EQ(QZ_DVR_NET_StartRealAV(h, 0, 1, 0, 0, 1, 0, "guest", "admin"), 1);
}

// The device's reply may come in any number of pieces: each byte on its own
// still starts the stream, and the stream bytes behind the reply reach the
// callback.
TEST_F(VoreviLive, ReplyInManyPiecesStartsTheStream) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  for (std::size_t pieces : {4u, 5u, 16u}) {
    SCOPED_TRACE(pieces);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < pieces; ++at) cuts.push_back(at * 16 / pieces);
    auto script = dvrsim::SplitAt(cuts);
    script.split_pause = 5ms;
    sim.ScriptReply(3, script);
    const auto stream = RandomBytes(4096, static_cast<std::uint32_t>(pieces));
    sim.ScriptStream(ScriptedStream(stream, 0, 1));
    LiveRecorder rec;
    ASSERT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, 2, &rec, LiveRecorder::Callback), 0);
    ASSERT_EQ(Start(h, 2), 0);
    ASSERT_TRUE(rec.WaitForBytes(stream.size(), 60s));
    EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 2), 0);
    EXPECT_EQ(rec.bytes(), stream);
  }
}

TEST_F(VoreviLive, ClosedStreamIsReportedOnceAndCanBeRestarted) {
  auto& sim = StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  LiveRecorder rec;
  QZ_DVR_NET_SetRealDataCallBack(h, 2, &rec, LiveRecorder::Callback);
  sim.ScriptStream(EndAfter(30000, dvrsim::StreamEnd::kClose));
  ASSERT_EQ(Start(h, 2), 0);
  ASSERT_TRUE(rec.WaitForLoss(60s));
  EXPECT_EQ(rec.size(), 30000u);
  ExpectRestartAfterLoss(h, 2, rec);
}

TEST_F(VoreviLive, SilenceIsALossAfterFiveSecondsExceptForTheExemptModel) {
  dvrsim::DvrSimConfig exempt;
  exempt.type = 33;
  exempt.sub_type = 8;  // model 0x01000509
  auto& normal_sim = StartSim({}, true);
  auto& exempt_sim = StartSim(exempt, true);
  QZ_DVR_NET_HANDLE normal = OpenEx(nullptr, &normal_sim);
  QZ_DVR_NET_HANDLE quiet = OpenEx(nullptr, &exempt_sim);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(quiet, nullptr);
  LiveRecorder normal_rec, quiet_rec;
  QZ_DVR_NET_SetRealDataCallBack(normal, 0, &normal_rec, LiveRecorder::Callback);
  QZ_DVR_NET_SetRealDataCallBack(quiet, 0, &quiet_rec, LiveRecorder::Callback);
  normal_sim.ScriptStream(EndAfter(20000, dvrsim::StreamEnd::kSilent));
  exempt_sim.ScriptStream(EndAfter(20000, dvrsim::StreamEnd::kSilent));
  ASSERT_EQ(Start(normal, 0), 0);
  ASSERT_EQ(Start(quiet, 0), 0);
  ASSERT_TRUE(normal_rec.WaitForLoss(15s));
  const auto silence = normal_rec.lost_at() - normal_rec.last_data();
  EXPECT_GE(silence, 5000ms);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(normal_rec.losses(), 1);
  EXPECT_EQ(quiet_rec.losses(), 0);
  EXPECT_EQ(quiet_rec.size(), 20000u);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(normal, 0), 0);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(quiet, 0), 0);
  // Stop, then start again.
  ASSERT_EQ(Start(normal, 0), 0);
  EXPECT_TRUE(normal_rec.WaitForBytes(30000, 60s));
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(normal, 0), 0);
}

// A connection that keeps bringing bytes but no whole picture is lost as a
// silent one is: a stream that trickles one byte a second, and noise. The
// channel then starts again as after any loss.
TEST_F(VoreviLive, BytesThatMakeNoPictureAreALossAsSilenceIs) {
  struct Case {
    const char* name;
    dvrsim::StreamScript script;
  };
  dvrsim::StreamScript trickle;
  trickle.bytes_per_second = 1;
  dvrsim::StreamScript noise;
  noise.noise = true;
  noise.bytes_per_second = 64000;
  noise.seed = 11;
  auto& sim = StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  for (const Case& c : {Case{"trickle", trickle}, Case{"noise", noise}}) {
    SCOPED_TRACE(c.name);
    LiveRecorder rec;
    rec.expect_device = h;
    rec.expect_channel = 1;
    QZ_DVR_NET_SetRealDataCallBack(h, 1, &rec, LiveRecorder::Callback);
    sim.ScriptStream(c.script);
    ASSERT_EQ(Start(h, 1), 0);
    ASSERT_TRUE(rec.WaitForLoss(60s));
    EXPECT_GT(rec.size(), 0u);  // bytes came all along
    ExpectRestartAfterLoss(h, 1, rec);
  }
}

TEST_F(VoreviLive, ModelsOutsideTheListGetNoDataButAClosedStreamIsLost) {
  dvrsim::DvrSimConfig config;
  config.type = 21;
  config.sub_type = 22;  // the caller's codes are kept
  auto& sim = StartSim(config, true);
  struct Case {
    int model;
    bool delivers;
  };
  for (const Case c : {Case{0x01000206, false}, Case{0x01000401, true}}) {
    SCOPED_TRACE(c.model);
    int model = c.model;
    QZ_DVR_NET_HANDLE h = OpenEx(nullptr, &sim, &model);
    ASSERT_NE(h, nullptr);
    LiveRecorder rec;
    QZ_DVR_NET_SetRealDataCallBack(h, 0, &rec, LiveRecorder::Callback);
    sim.ScriptStream(EndAfter(20000, dvrsim::StreamEnd::kClose));
    ASSERT_EQ(Start(h, 0), 0);
    ASSERT_TRUE(rec.WaitForLoss(5s));
    EXPECT_EQ(rec.size(), c.delivers ? 20000u : 0u);
    EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), 0);
  }
}

TEST_F(VoreviLive, CallbackSetWhileStreamingTakesEffect) {
  auto& sim = StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Start(h, 0), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.LiveStreams().at(0).sent_count > 10000; }, 5s));
  LiveRecorder rec;
  EXPECT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, 0, &rec, LiveRecorder::Callback), 0);
  EXPECT_TRUE(rec.WaitForBytes(10000, 60s));
  EXPECT_EQ(QZ_DVR_NET_SetRealDataCallBack(h, 0, nullptr, nullptr), 0);
  std::this_thread::sleep_for(200ms);
  const int calls = rec.calls();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rec.calls(), calls);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), 0);
}

struct InsideCallback {
  std::atomic<int> stop_result{1};
  std::atomic<int> close_result{1};
  std::atomic<bool> done{false};      // the first call has begun
  std::atomic<bool> finished{false};  // ...and has both results
  static void Callback(QZ_DVR_NET_HANDLE device, int channel, int, const char*, int, void* user) {
    auto* self = static_cast<InsideCallback*>(user);
    if (self->done.exchange(true)) return;
    self->stop_result = QZ_DVR_NET_StopRealAV(device, channel);
    self->close_result = QZ_DVR_NET_Close_Device(device);
    self->finished = true;
  }
};

TEST_F(VoreviLive, StopAndCloseFromTheChannelsOwnCallbackAreRefused) {
  StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  InsideCallback inside;
  QZ_DVR_NET_SetRealDataCallBack(h, 0, &inside, InsideCallback::Callback);
  ASSERT_EQ(Start(h, 0), 0);
  for (int i = 0; i < 2000 && !inside.finished; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(inside.finished);
  EXPECT_EQ(inside.stop_result, QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(inside.close_result, QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), 0);
}

TEST_F(VoreviLive, StreamSoundAndKeyFrameRequests) {
  auto& sim = StartSim({}, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(h, 1), QZ_DVR_NET_E_SOUND_NO_STREAM);
  EXPECT_EQ(QZ_DVR_NET_CloseStreamSound(h, 1), QZ_DVR_NET_E_SOUND_NO_STREAM);
  EXPECT_TRUE(sim.Requests(26).empty());

  ASSERT_EQ(Start(h, 1), 0);
  const std::uint64_t live_connection = sim.Requests(3).at(0).connection;
  EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(h, 1), 0);
  EXPECT_EQ(QZ_DVR_NET_CloseStreamSound(h, 1), 0);
  const auto sound = sim.Requests(26);
  ASSERT_EQ(sound.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // The two words of the live reply as received, then 0 (on) or 1 (off).
    std::vector<std::uint8_t> body;
    AppendLe(body, static_cast<std::uint32_t>(live_connection));
    AppendLe(body, 1);
    AppendLe(body, static_cast<std::uint32_t>(i));
    EXPECT_EQ(sound[i].bytes, ExpectedRequest(26, 64, SequenceOf(sound[i]), body));
    EXPECT_NE(sound[i].connection, live_connection);
  }
  sim.ScriptReply(26, dvrsim::ReplaceWith({8, 0, 0, 0, 6, 0, 0, 0}));
  EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(h, 1), 6);

  const int record[2] = {5, -1};
  EXPECT_EQ(QZ_DVR_NET_RequestIFrame(h, record), 0);
  const auto key = sim.Requests(33);
  ASSERT_EQ(key.size(), 1u);
  std::vector<std::uint8_t> key_body;
  AppendLe(key_body, 5);
  AppendLe(key_body, 0xFFFFFFFFu);
  EXPECT_EQ(key[0].bytes, ExpectedRequest(33, 64, SequenceOf(key[0]), key_body));
  sim.ScriptReply(33, dvrsim::ReplaceWith({8, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(QZ_DVR_NET_RequestIFrame(h, record), QZ_DVR_NET_E_RECEIVE);
  sim.ScriptReply(33, dvrsim::SplitAt({3}));
  EXPECT_EQ(QZ_DVR_NET_RequestIFrame(h, record), 0);

  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 1), 0);
  EXPECT_EQ(QZ_DVR_NET_OpenStreamSound(h, 1), QZ_DVR_NET_E_SOUND_NO_STREAM);
}

TEST_F(VoreviLive, CloseDeviceWhileSixteenChannelsStreamFromFourThreads) {
  dvrsim::DvrSimConfig config;
  config.channels = 16;
  config.pace = false;
  config.log_streams = false;
  auto& sim = StartSim(config, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  std::vector<LiveRecorder> recs(16);
  for (int ch = 0; ch < 16; ++ch) {
    recs[ch].expect_device = h;
    recs[ch].expect_channel = ch;
    recs[ch].keep_bytes = false;
    QZ_DVR_NET_SetRealDataCallBack(h, ch, &recs[ch], LiveRecorder::Callback);
  }
  std::vector<std::thread> starters;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    starters.emplace_back([&, t] {
      for (int ch = t; ch < 16; ch += 4)
        if (Start(h, ch) != 0) ++failures;
    });
  for (auto& t : starters) t.join();
  EXPECT_EQ(failures, 0);
  for (auto& r : recs) EXPECT_TRUE(r.WaitForBytes(200000, 60s));
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), QZ_DVR_NET_OK);
  Forget(h);
  std::vector<int> calls;
  for (auto& r : recs) calls.push_back(r.calls());
  std::this_thread::sleep_for(300ms);
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_EQ(recs[ch].calls(), calls[ch]) << ch;  // nothing after the close
    EXPECT_EQ(recs[ch].losses(), 0) << ch;
    EXPECT_EQ(recs[ch].bad_calls(), 0) << ch;
  }
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.RunningStreams() == 0; }, 5s));
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), QZ_DVR_NET_E_ARGUMENT);
}

// A device whose network went dark after it was opened: a stream start
// (and an alarm subscription) waits in a connect the device never answers,
// a minute here. A stop of the channel from another thread ends that start
// instead of waiting for it, and so does the device's close for a start
// and a subscription under way: each returns within 5 s, and the calls it
// ended fail.
TEST_F(VoreviLive, StopAndCloseEndAStartUnderWayOnADarkDevice) {
  palomer::test::ScopedConnectTimeout slow("60000");
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const std::uint16_t port = sim.port();
  sim.Stop();
  palomer::test::DarkPort dark(port);
  ASSERT_TRUE(dark.ok());
  const auto took = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::steady_clock::now() - since;
  };

  std::atomic<int> started{0};
  std::thread starter([&] { started = Start(h, 0); });
  ASSERT_TRUE(dark.WaitForConnects(1, 30s));
  auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_StopRealAV(h, 0), QZ_DVR_NET_OK);
  EXPECT_LT(took(since), 5s) << "the stop waited for the start";
  starter.join();
  EXPECT_LT(took(since), 5s) << "the start went on after the stop";
  EXPECT_EQ(started, QZ_DVR_NET_E_CONNECT);

  std::atomic<int> subscribed{0};
  starter = std::thread([&] { started = Start(h, 1); });
  std::thread subscriber([&] { subscribed = QZ_DVR_NET_AlarmReport(h, nullptr, nullptr); });
  ASSERT_TRUE(dark.WaitForConnects(2, 30s));
  since = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), QZ_DVR_NET_OK);
  Forget(h);
  EXPECT_LT(took(since), 5s) << "the close waited for the start or the subscription";
  starter.join();
  subscriber.join();
  EXPECT_LT(took(since), 5s) << "the start or the subscription went on after the close";
  EXPECT_NE(started, QZ_DVR_NET_OK);
  EXPECT_NE(subscribed, QZ_DVR_NET_OK);
}

}  // namespace
}  // namespace vorevi::test
