// Playback by time against the simulated DVR.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "mkstream_source.h"
#include "support/fixtures.h"
#include "call_log.h"
#include "sim_fixture.h"
#include "worker_threads.h"

namespace vorevi::test {
namespace {

// Plays recordings back by time from a simulated DVR and checks the stream given to a callback and
// the request bytes sent to the device. PlayBackByTime opens a session with its own thread, and
// delivery begins once SetPlayBackDataCallBack names a receiver. PlaybackRecorder logs each
// delivery: one call of kind 5 with the 512-byte header, calls of kind 0 with data, and kind 255
// with a null pointer when the device ends the stream. A stop by the caller brings no 255. Tests
// wait on the recorder or the simulator before they compare.
struct PlaybackCall {
  QZ_DVR_NET_PLAYBACK_HANDLE playback;
  int kind;
  std::vector<std::uint8_t> bytes;
  bool null_bytes;
};

class PlaybackRecorder : public CallLog<PlaybackCall> {
 public:
  // Copies the bytes during the call, so the log does not depend on how long the library keeps its
  // buffer. null_bytes tells a null pointer from an empty buffer, which would look alike in the
  // copy.
  static void Callback(QZ_DVR_NET_PLAYBACK_HANDLE playback, int kind, const char* bytes,
                       int length, void* user) {
    PlaybackCall call{playback, kind, {}, bytes == nullptr};
    if (bytes != nullptr) call.bytes.assign(bytes, bytes + length);
    static_cast<PlaybackRecorder*>(user)->Add(std::move(call));
  }
  // Looks at the last call alone, so an end notice with anything after it does not count as the
  // end.
  bool WaitForEnd(std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [](const std::vector<PlaybackCall>& c) { return !c.empty() && c.back().kind == 255; },
        timeout);
  }
  // Counts bytes and not calls, because the split of a stream into calls varies. The header, kind
  // 5, is left out.
  bool WaitForData(std::size_t n, std::chrono::milliseconds timeout) const {
    return WaitUntil([n](const std::vector<PlaybackCall>& c) { return Data(c) >= n; }, timeout);
  }
  std::size_t data() const { return Data(calls()); }
  // Calls for another handle than `expect`.
  int bad() const {
    // While `expect` is null the result is 0, whatever handles came in.
    const auto all = calls();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const PlaybackCall& c) {
      return expect != nullptr && c.playback != expect;
    }));
  }
  // The header, then the data, joined.
  std::vector<std::uint8_t> Joined() const {
    std::vector<std::uint8_t> all;
    // The end notice has no bytes and adds nothing, so the result can be compared directly with
    // the recording.
    for (const auto& c : calls()) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
  }

  QZ_DVR_NET_PLAYBACK_HANDLE expect = nullptr;

 private:
  // Takes the log as a parameter, so that data() and the wait in WaitForData count in the same
  // way.
  static std::size_t Data(const std::vector<PlaybackCall>& calls) {
    std::size_t n = 0;
    for (const auto& c : calls)
      if (c.kind == 0) n += c.bytes.size();
    return n;
  }
};

// The default day is the day of the recording made by SimWithRecording, in May 2024.
QZ_DVR_NET_TIME_S Time(int hour, int minute, int second, int day = 6) {
  return {2024, 5, day, hour, minute, second};
}

class VoreviPlayback : public SimTest {
 protected:
  // A simulator with a recording of `seconds` on channel 2, 6 May 2024
  // from 10:00:00.
  dvrsim::DvrSim& SimWithRecording(int seconds, bool pace) {
    dvrsim::DvrSimConfig config = MediaConfig();
    // Tests that need a session still running pass true with 60 s of recording; those that read to
    // the end pass false with a few seconds.
    config.pace = pace;
    auto& sim = StartSim(config);
    // Static, so the fixture files are loaded once per process and shared by the tests that
    // follow.
    static std::shared_ptr<dvrsim::LiveMedia> media = dvrsim::LoadLiveMedia(
        palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k"));
    // Kept in the fixture because its bytes are what the recorder should end up with.
    recording_ = dvrsim::MakeRecording(*media, 2, 24, 5, 6, {10, 0, 0}, seconds);
    sim.recordings().Add(recording_);
    return sim;
  }
  // A session on the device `h` for channel 2 from 10:00:00 to 10:01:00,
  // delivering to `recorder_`.
  QZ_DVR_NET_PLAYBACK_HANDLE Play(QZ_DVR_NET_HANDLE h) {
    // The span may be longer than the recording: the stream then ends where the recording does.
    const QZ_DVR_NET_TIME_S start = Time(10, 0, 0), end = Time(10, 1, 0);
    QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) {
      // recorder_ belongs to the fixture, so it outlives the test body even if an ASSERT leaves
      // the test while the session is still delivering.
      EXPECT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, PlaybackRecorder::Callback, &recorder_), 0);
    }
    return p;
  }
  dvrsim::Recording recording_;
  PlaybackRecorder recorder_;
};

TEST_F(VoreviPlayback, OpenRequestAndTheWholeSpanInOrder) {
  auto& sim = SimWithRecording(4, false);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const QZ_DVR_NET_TIME_S start = Time(10, 0, 0);
  QZ_DVR_NET_TIME_S end = Time(10, 0, 59);
  // A day unlike the start's, so that it would show up in the request if it were sent.
  end.day = 9;  // the end's date is not sent
  QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
  ASSERT_NE(p, nullptr);
  PlaybackRecorder recorder;
  recorder.expect = p;
  ASSERT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, PlaybackRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(recorder.WaitForEnd(30s));

  const auto calls = recorder.calls();
  // The least a complete stream can have here: header, one piece of data, end notice. It also
  // keeps front() and back() below from being the same call.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().kind, 5);
  EXPECT_EQ(calls.front().bytes.size(), 512u);
  for (std::size_t i = 1; i + 1 < calls.size(); ++i) ASSERT_EQ(calls[i].kind, 0);
  EXPECT_EQ(calls.back().kind, 255);
  EXPECT_TRUE(calls.back().null_bytes);
  EXPECT_EQ(recorder.bad(), 0);
  // The header is the start of the recording itself, so header and data joined must equal the
  // recording byte for byte.
  EXPECT_TRUE(recorder.Joined() == recording_.bytes);

  const auto requests = sim.Requests(29);
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0].bytes;
  // The identifier is chosen by the library, so it is read out of bytes 8 to 11, big-endian, and
  // used in the expected request. The first byte is widened before its shift, since 24 places
  // could overflow an int.
  const std::uint32_t id = static_cast<std::uint32_t>(r[8]) << 24 | r[9] << 16 | r[10] << 8 | r[11];
  EXPECT_GT(id, 0u);
  EXPECT_LT(id, 100000u);
  std::vector<std::uint8_t> expected;
  AppendBe(expected, 1);
  AppendBe(expected, 29);
  AppendBe(expected, id);
  AppendBe(expected, 0);
  // 88 is the 20 bytes of these five header words plus the 17 body words below, 68 bytes.
  AppendBe(expected, 88);
  // After the channel and the flags comes one date, 2024, 5, 6, then the start time 10, 0, 0 and
  // the end time 10, 0, 59. The day 9 appears nowhere.
  for (std::uint32_t w : {1u, 68u, 2u, 0u, 0u, 0u, 2u, 0u, 2024u, 5u, 6u, 10u, 0u, 0u, 10u, 0u, 59u})
    AppendBe(expected, w);
  // The request has a fixed size of 500 bytes, filled up with zeros.
  expected.resize(500, 0);
  EXPECT_EQ(r, expected);
  const auto sessions = sim.playbacks().Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // The device files the session under the identifier from the request; later controls name it by
  // the same number.
  EXPECT_EQ(sessions[0].id, id);

  // The ended session stays until it is stopped; controls are refused.
  EXPECT_EQ(QZ_DVR_NET_PlayBackControl(p, 3, 0, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
  EXPECT_EQ(ThreadsNamed("vv-playback"), 0);
  // The first stop gave the handle up, so the second is an argument error.
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), QZ_DVR_NET_E_ARGUMENT);
}

// One scripted stream of `total` bytes, cut at the offsets in `cuts`, and the calls it should lead
// to.
struct PieceCase {
  const char* name;
  std::size_t total;
  std::vector<std::size_t> cuts;
  std::vector<std::pair<int, std::size_t>> calls;  // kind, length
};

TEST_F(VoreviPlayback, HeaderIsDeliveredWholeWhateverThePieces) {
  // In the first case the pieces are 300 and 400 bytes: the header takes 300 and 212, and the
  // remaining 188 come as data. A stream of exactly 512 bytes gives no empty data call. In the
  // last case the pieces 100, 100, 100, 211 and 1 make up the header and 388 bytes follow.
  const PieceCase cases[] = {
      {"300 then 400", 700, {300}, {{5, 512}, {0, 188}, {255, 0}}},
      {"exactly 512", 512, {}, {{5, 512}, {255, 0}}},
      {"1000 at once", 1000, {}, {{5, 512}, {0, 488}, {255, 0}}},
      {"512 in five pieces, then data", 900, {100, 200, 300, 511, 512}, {{5, 512}, {0, 388}, {255, 0}}},
  };
  auto& sim = SimWithRecording(2, false);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    dvrsim::StreamScript script;
    // Seeded with the length, so each case has its own bytes and gets the same ones on every run.
    script.bytes = RandomBytes(c.total, static_cast<std::uint32_t>(c.total));
    script.split_at = c.cuts;
    // The pause of 50 ms keeps the pieces apart, so that they are not joined into one read on the
    // way.
    script.piece_pause = std::chrono::microseconds(50000);
    // Set before the open, because the stream starts as soon as the device has accepted the
    // session.
    sim.ScriptStream(script);
    const QZ_DVR_NET_TIME_S start = Time(10, 0, 0), end = Time(10, 0, 1);
    QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
    ASSERT_NE(p, nullptr);
    PlaybackRecorder recorder;
    ASSERT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, PlaybackRecorder::Callback, &recorder), 0);
    ASSERT_TRUE(recorder.WaitForEnd(10s));
    std::vector<std::pair<int, std::size_t>> got;
    for (const auto& call : recorder.calls()) got.emplace_back(call.kind, call.bytes.size());
    // Exact in number as well as in size: a header given in parts, or an extra empty call, would
    // fail.
    EXPECT_EQ(got, c.calls);
    EXPECT_TRUE(recorder.Joined() == *script.bytes);
    EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
  }
}

TEST_F(VoreviPlayback, NothingIsLostBeforeTheCallbackIsSet) {
  auto& sim = SimWithRecording(4, false);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const QZ_DVR_NET_TIME_S start = Time(10, 0, 0), end = Time(10, 1, 0);
  QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
  ASSERT_NE(p, nullptr);
  // The device has sent the whole span before the callback is set.
  ASSERT_TRUE(sim.WaitUntil(
      [&] {
        const auto sessions = sim.playbacks().Sessions();
        // The list is empty until the device has taken the request, so it is tested before at(0).
        return !sessions.empty() && sessions.at(0).ended;
      },
      60s));
  PlaybackRecorder recorder;
  // If the session had dropped what came in without a receiver, the header or the first data would
  // be missing from Joined().
  ASSERT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, PlaybackRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(recorder.WaitForEnd(30s));
  EXPECT_TRUE(recorder.Joined() == recording_.bytes);
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
}

TEST_F(VoreviPlayback, SixteenSessionsWithDistinctIdentifiersAndNoSeventeenth) {
  // Sent at recording pace, 60 s of video keep the earlier sessions alive while the later ones are
  // opened.
  auto& sim = SimWithRecording(60, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const QZ_DVR_NET_TIME_S start = Time(10, 0, 0), end = Time(10, 1, 0);
  std::vector<QZ_DVR_NET_PLAYBACK_HANDLE> sessions;
  for (int i = 0; i < 16; ++i) {
    QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
    ASSERT_NE(p, nullptr) << i;
    sessions.push_back(p);
  }
  // The limit is 16 sessions at once, and the refusal is a null handle.
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0), nullptr);
  EXPECT_EQ(sim.Requests(29).size(), 16u);  // the 17th never reached the device
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.playbacks().Sessions().size() == 16; }, 5s));
  // A set drops duplicates, so 16 entries mean that no two sessions share an identifier.
  std::set<std::uint32_t> ids;
  for (const auto& s : sim.playbacks().Sessions()) ids.insert(s.id);
  EXPECT_EQ(ids.size(), 16u);
  EXPECT_EQ(ThreadsNamed("vv-playback"), 16);

  // A freed slot takes a new session.
  ASSERT_EQ(QZ_DVR_NET_StopPlayBack(sessions.back()), 0);
  sessions.pop_back();
  QZ_DVR_NET_PLAYBACK_HANDLE again = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
  ASSERT_NE(again, nullptr);
  sessions.push_back(again);

  // Closing the device ends every session.
  Forget(h);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_EQ(ThreadsNamed("vv-playback"), 0);
  // The close also ended the playback handles, the reopened one among them: a late stop is an
  // argument error.
  for (auto p : sessions) EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviPlayback, RefusedOpens) {
  auto& sim = SimWithRecording(2, false);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const QZ_DVR_NET_TIME_S start = Time(10, 0, 0), end = Time(10, 1, 0);
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 16, &start, &end, 0), nullptr);
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, -1, &start, &end, 0), nullptr);
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, nullptr, &end, 0), nullptr);
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, &start, nullptr, 0), nullptr);
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(nullptr, 2, &start, &end, 0), nullptr);
  // The bad channels 16 and -1, the null times and the null handle are refused before anything is
  // sent.
  EXPECT_TRUE(sim.Requests(29).empty());
  // No recording in the span: the device refuses.
  const QZ_DVR_NET_TIME_S early = Time(3, 0, 0), early_end = Time(3, 10, 0);
  // The recording starts at 10:00:00, so nothing lies between 3:00 and 3:10. This request does
  // reach the device, and its refusal also comes back as a null handle.
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, &early, &early_end, 0), nullptr);
  // An open reply cut short, and one without its last 4 bytes.
  sim.ScriptReply(29, dvrsim::CloseAfter(6));
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0), nullptr);
  sim.ScriptReply(29, dvrsim::CloseAfter(8));
  EXPECT_EQ(QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0), nullptr);
  // A failed open leaves no thread behind, whether the device refused it or the reply was cut
  // short.
  EXPECT_EQ(ThreadsNamed("vv-playback"), 0);
  // A reply in pieces is read whole, and no stream byte with it.
  sim.ScriptReply(29, dvrsim::SplitAt({3, 9}));
  QZ_DVR_NET_PLAYBACK_HANDLE p = QZ_DVR_NET_PlayBackByTime(h, 2, &start, &end, 0);
  // The reply is 12 bytes long, as 8 were all but the last 4, and the cuts at 3 and 9 fall inside
  // it. Taking one byte too many would shift the header and spoil the comparison below.
  ASSERT_NE(p, nullptr);
  PlaybackRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, PlaybackRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(recorder.WaitForEnd(30s));
  EXPECT_TRUE(recorder.Joined() == recording_.bytes);
  EXPECT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(p, nullptr, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SetPlayBackDataCallBack(nullptr, PlaybackRecorder::Callback, nullptr),
            QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
  // A device handle is not a playback handle.
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(h), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(nullptr), QZ_DVR_NET_E_ARGUMENT);
}

// The control body: action code, channel, identifier, speed value, 20 (all
// big-endian), behind the identifier in place of the sequence word.
std::vector<std::uint8_t> ControlRequest(std::uint32_t id, std::uint32_t code, std::uint32_t speed) {
  std::vector<std::uint8_t> out;
  // 40 is the 20 header bytes plus the five body words. The identifier stands in the header and
  // again in the body, and the 2 is the channel that Play() opens.
  for (std::uint32_t w : {1u, 30u, id, 0u, 40u, code, 2u, id, speed, 20u}) AppendBe(out, w);
  out.resize(500, 0);
  return out;
}

TEST_F(VoreviPlayback, ControlCodesAndSpeedCountersAreByteExact) {
  auto& sim = SimWithRecording(60, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  QZ_DVR_NET_PLAYBACK_HANDLE p = Play(h);
  ASSERT_NE(p, nullptr);
  const std::uint32_t id = sim.playbacks().Sessions().at(0).id;

  struct Step {
    int action;
    std::uint32_t code, speed;
  };
  // Action 5 counts 1 to 5 and then starts again at 1; action 21 has a counter of its own. Actions
  // 3 and 4 both send code 4. The last step still gives 3 for action 21, so neither the resume nor
  // actions 3, 5 and 6 touched its counter.
  const Step steps[] = {
      {5, 5, 1}, {5, 5, 2}, {5, 5, 3}, {5, 5, 4}, {5, 5, 5}, {5, 5, 1}, {5, 5, 2}, {5, 5, 3},
      {7, 8, 0},                                   // normal speed resets both counters
      {21, 7, 1}, {21, 7, 2}, {5, 5, 1},           // the counters are apart
      {4, 4, 0}, {5, 5, 1},                        // resume resets the fast counter
      {6, 6, 0}, {3, 4, 0}, {4, 4, 0}, {21, 7, 3},
  };
  // The four 9s appear in none of the expected requests: these arguments do not reach the wire for
  // the actions listed.
  for (const Step& s : steps) ASSERT_EQ(QZ_DVR_NET_PlayBackControl(p, s.action, 9, 9, 9, 9), 0);
  EXPECT_EQ(QZ_DVR_NET_PlayBackControl(p, 99, 0, 0, 0, 0), QZ_DVR_NET_E_PLAYBACK_ACTION);
  EXPECT_EQ(QZ_DVR_NET_PlayBackControl(p, 0, 0, 0, 0, 0), QZ_DVR_NET_E_PLAYBACK_ACTION);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(30).size() == std::size(steps); }, 5s));
  // Gives a surplus request time to arrive, such as one from the two refused actions, before the
  // exact count.
  std::this_thread::sleep_for(100ms);
  const auto requests = sim.Requests(30);
  ASSERT_EQ(requests.size(), std::size(steps));
  // Each on a fresh connection, in order.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].bytes, ControlRequest(id, steps[i].code, steps[i].speed));
  }
  // The device refuses: 0x80010008, the counter stays.
  sim.ScriptReply(30, dvrsim::Overwrite(4, 1));
  // The device's status 1 is not passed on; the caller sees E_RECEIVE.
  EXPECT_EQ(QZ_DVR_NET_PlayBackControl(p, 21, 0, 0, 0, 0), QZ_DVR_NET_E_RECEIVE);
  ASSERT_EQ(QZ_DVR_NET_PlayBackControl(p, 21, 0, 0, 0, 0), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(30).size() == std::size(steps) + 2; }, 5s));
  // The counter stood at 3. The refused call did not advance it, so the repeat sends 4 and not 5.
  EXPECT_EQ(sim.Requests(30).back().bytes, ControlRequest(id, 7, 4));
  EXPECT_EQ(QZ_DVR_NET_PlayBackControl(nullptr, 3, 0, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
}

TEST_F(VoreviPlayback, PauseSendsKeepAlivesAndResumeGoesOn) {
  auto& sim = SimWithRecording(60, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  QZ_DVR_NET_PLAYBACK_HANDLE p = Play(h);
  ASSERT_NE(p, nullptr);
  PlaybackRecorder& recorder = recorder_;
  // Shows that the stream is flowing, so that the pause interrupts a running playback.
  ASSERT_TRUE(recorder.WaitForData(20000, 10s));
  // Nothing has come from the client on the stream connection so far, so the bytes found after the
  // pause are keep-alives.
  EXPECT_TRUE(sim.playbacks().Sessions().at(0).from_client.empty());

  ASSERT_EQ(QZ_DVR_NET_PlayBackControl(p, 3, 0, 0, 0, 0), 0);
  // The device stops sending; the next round of the playback thread sends
  // the first keep-alive.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.playbacks().Sessions().at(0).from_client.size() >= 8; },
                            15s));
  // One copy of the session, so the flag and the bytes checked below belong to the same moment.
  const auto paused = sim.playbacks().Sessions().at(0);
  EXPECT_TRUE(paused.paused);
  // A keep-alive is 8 zero bytes. More than one may have been sent by now, hence the remainder and
  // not a fixed size.
  EXPECT_EQ(paused.from_client.size() % 8, 0u);
  EXPECT_EQ(paused.from_client, std::vector<std::uint8_t>(paused.from_client.size(), 0));

  // Taken before the resume, so that data arriving right after it is counted.
  const std::size_t before = recorder.data();
  ASSERT_EQ(QZ_DVR_NET_PlayBackControl(p, 4, 0, 0, 0, 0), 0);
  EXPECT_TRUE(recorder.WaitForData(before + 20000, 60s));
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
  EXPECT_EQ(ThreadsNamed("vv-playback"), 0);
  const std::size_t calls = recorder.calls().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.calls().size(), calls);  // nothing after the stop, no end notice
  // Kind 255 reports that the device ended the stream, and here the caller did.
  EXPECT_NE(recorder.calls().back().kind, 255);
}

TEST_F(VoreviPlayback, StopWhilePausedEndsThePlayback) {
  auto& sim = SimWithRecording(60, true);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  QZ_DVR_NET_PLAYBACK_HANDLE p = Play(h);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(QZ_DVR_NET_PlayBackControl(p, 3, 0, 0, 0, 0), 0);
  // Without this wait the stop could come before the device has paused, and the paused state would
  // go untested.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.playbacks().Sessions().at(0).paused; }, 60s));
  // A hang guard only: the stop wakes the thread out of its pause.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_StopPlayBack(p), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  // Read without a wait: StopPlayBack returns after the session's thread has ended.
  EXPECT_EQ(ThreadsNamed("vv-playback"), 0);
}

}  // namespace
}  // namespace vorevi::test
