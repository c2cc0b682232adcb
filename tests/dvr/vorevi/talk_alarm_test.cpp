// Alarm reports and talk against the simulated DVR.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "call_log.h"
#include "sim_fixture.h"
#include "worker_threads.h"

namespace vorevi::test {
namespace {

using dvrsim::AlarmMessage;
using dvrsim::MakeAlarmRecord;

// Copies a record into the vector type in which the recorder's calls are compared.
std::vector<std::uint8_t> Bytes(const dvrsim::AlarmRecord& r) { return {r.begin(), r.end()}; }

// The subscription body of a form: short 91 bytes with byte 2, long 96
// bytes with the little-endian word at 4.
std::vector<std::uint8_t> SubscriptionBody(bool short_form, bool start) {
  // All other bytes stay zero, so a start and a stop body differ in one byte only. In the long
  // form, setting byte 4 to 1 makes the little-endian word there 1.
  std::vector<std::uint8_t> body(short_form ? 91 : 96, 0);
  if (short_form)
    body[2] = start ? 1 : 0;
  else
    body[4] = start ? 1 : 0;
  return body;
}

// One device type of the simulator and the message form that the library is expected to use with
// it. The tests run the same steps for both rows.
struct FormCase {
  const char* name;
  std::uint8_t type, sub_type;
  bool short_form;
};
// The type numbers recur in hex in the names: 49 is 0x31 and 22 is 0x16, both in 0x16310001, while
// 150 is 0x96 and 2 is the leading 0x02 of 0x02079602.
const FormCase kForms[] = {{"short form (stream type 0x16310001)", 49, 22, true},
                           {"long form (stream type 0x02079602)", 150, 2, false}};

class VoreviAlarm : public SimTest {
 protected:
  // A simulator of the form's device type, a device open on it and
  // subscribed with `recorder`.
  dvrsim::DvrSim& Subscribed(const FormCase& f, AlarmRecorder& recorder, QZ_DVR_NET_HANDLE* h) {
    // The recorder's address is handed to the library, so the recorder must outlive the
    // subscription. A failed open leaves *h null and is not reported here; the caller has to check
    // it before going on.
    dvrsim::DvrSimConfig config;
    config.type = f.type;
    config.sub_type = f.sub_type;
    auto& sim = StartSim(config);
    *h = OpenEx(nullptr, &sim);
    if (*h != nullptr) {
      EXPECT_EQ(QZ_DVR_NET_AlarmReport(*h, AlarmRecorder::Callback, &recorder), 0);
      // Waits until the simulator has the subscriber, so that a test can push messages as soon as
      // this returns.
      EXPECT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
    }
    return sim;
  }
};

// Checks the exact bytes that start and stop an alarm subscription. Each form gets a simulator of
// its own, so the request and stop counts begin at zero in each round.
TEST_F(VoreviAlarm, SubscriptionAndStopBodiesByForm) {
  for (const FormCase& f : kForms) {
    SCOPED_TRACE(f.name);
    AlarmRecorder recorder;
    QZ_DVR_NET_HANDLE h = nullptr;
    auto& sim = Subscribed(f, recorder, &h);
    ASSERT_NE(h, nullptr);
    const auto start = sim.Requests(4);
    ASSERT_EQ(start.size(), 1u);
    // The sequence word is taken from the request itself, because its value depends on what the
    // process sent earlier. The declared length is 64 for both forms, although the bodies have 91
    // and 96 bytes.
    EXPECT_EQ(start[0].bytes, ExpectedRequest(4, 64, SequenceOf(start[0]),
                                              SubscriptionBody(f.short_form, true)));

    ASSERT_EQ(QZ_DVR_NET_CloseAlarmReport(h), 0);
    EXPECT_EQ(ThreadsNamed("vv-alarm"), 0);  // joined
    ASSERT_TRUE(sim.alarms().WaitForSubscribers(0, 5s));
    // The stop request is logged before the simulator has taken it.
    EXPECT_TRUE(sim.WaitUntil([&] { return sim.alarms().Stops() == 1; }, 5s)) << sim.alarms().Stops();
    const auto both = sim.Requests(4);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[1].connection, both[0].connection);  // a second connection
    EXPECT_EQ(both[1].bytes, ExpectedRequest(4, 64, SequenceOf(both[1]),
                                             SubscriptionBody(f.short_form, false)));
    // Neither starting nor stopping may call the callback by itself.
    EXPECT_EQ(recorder.size(), 0u);
  }
}

// Sends good alarms mixed with a message of another kind and a cut one, and expects the three good
// ones alone, in order. The filler differs per record, so a mix-up shows in the comparison.
TEST_F(VoreviAlarm, OnlyWholeAlarmMessagesReachTheCallback) {
  for (const FormCase& f : kForms) {
    SCOPED_TRACE(f.name);
    AlarmRecorder recorder;
    QZ_DVR_NET_HANDLE h = nullptr;
    auto& sim = Subscribed(f, recorder, &h);
    ASSERT_NE(h, nullptr);

    const auto first = MakeAlarmRecord(0x0001, 0x0000, 0x11);
    const auto second = MakeAlarmRecord(0x8000, 0x0003, 0x22);
    const auto third = MakeAlarmRecord(0x0000, 0x0100, 0x33);
    // Used only in messages that must not arrive; if one did, its record would match none of the
    // expected three.
    const auto other = MakeAlarmRecord(0xFFFF, 0xFFFF, 0x44);
    const std::size_t size = f.short_form ? 91 : 96;

    sim.alarms().Push(AlarmMessage(first, f.short_form));
    // Another kind of message of the right size.
    sim.alarms().Push(AlarmMessage(other, f.short_form, f.short_form ? 160 : 162));
    // A short message: its rest never comes, and it is followed by silence.
    auto cut = AlarmMessage(other, f.short_form);
    // 50 bytes are less than either form's message of 91 or 96, so the client is left holding an
    // unfinished piece.
    cut.resize(50);
    sim.alarms().Push(cut);
    // Shows only that the first alarm got through. The unwanted messages are judged later, by the
    // total number of calls.
    ASSERT_TRUE(recorder.WaitFor(1, 60s));
    // The device is silent for three of the client's 2-second receive waits,
    // so the client has given the piece up however late its thread runs.
    std::this_thread::sleep_for(6s);
    // A message in two pieces, then a whole one in the same write as the
    // first piece of nothing else.
    sim.alarms().Push(AlarmMessage(second, f.short_form), {40});
    sim.alarms().Push(AlarmMessage(third, f.short_form));
    ASSERT_TRUE(recorder.WaitFor(3, 60s));
    // Gives a surplus callback time to show up before the calls are counted.
    std::this_thread::sleep_for(200ms);

    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 3u);
    const dvrsim::AlarmRecord* expected[] = {&first, &second, &third};
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(calls[i].address, "127.0.0.1");
      EXPECT_EQ(calls[i].kind, 1);
      // The callback gets the 88-byte record alone, not the 91 or 96 bytes of the message around
      // it.
      EXPECT_EQ(calls[i].length, 88);
      EXPECT_EQ(calls[i].record, Bytes(*expected[i]));
    }
    // Ties the sizes assumed in this test to what the simulator's message builder really makes.
    EXPECT_EQ(size, AlarmMessage(first, f.short_form).size());
    EXPECT_EQ(QZ_DVR_NET_CloseAlarmReport(h), 0);  // before the recorder goes
  }
}

// Bursts of messages in one stream: alarms, messages of another kind and
// short-form messages padded to 96 bytes, sent cut at every byte. Each
// alarm reaches the callback whole and in order, without waiting for a
// pause; a last alarm sent whole marks the end of each burst.
TEST_F(VoreviAlarm, BurstsCutAtEveryByteArriveWholeAndInOrder) {
  struct Message {
    std::uint16_t kind;
    // A short-form message may be given 96 here, which pads it beyond its own 91 bytes. The client
    // must then find where the next message begins without a fixed step.
    std::size_t size;  // 0: the form's own
  };
  // The rows mix plain and padded sizes and put other kinds between alarms, so that an error in
  // one message's length would spoil those after it.
  const struct {
    const char* name;
    bool short_form;
    std::vector<Message> messages;
  } bursts[] = {
      {"short, padded and plain", true, {{161, 96}, {161, 0}, {161, 96}, {161, 96}}},
      {"short, other kinds between", true, {{161, 0}, {160, 96}, {161, 96}, {162, 0}, {161, 0}}},
      {"long, other kinds between", false, {{161, 0}, {162, 0}, {161, 0}, {161, 0}}},
  };
  for (const FormCase& f : kForms) {
    SCOPED_TRACE(f.name);
    AlarmRecorder recorder;
    QZ_DVR_NET_HANDLE h = nullptr;
    auto& sim = Subscribed(f, recorder, &h);
    ASSERT_NE(h, nullptr);
    // Grows over all bursts of a form, since they share one subscription and one recorder. The
    // short form ends with nine alarms: four and three from its two bursts, plus one closing alarm
    // each.
    std::vector<std::vector<std::uint8_t>> expected;
    // Goes up with each message, skipped kinds included, so that every record in a form's run is
    // different and a lost or swapped one is noticed.
    std::uint8_t filler = 1;
    for (const auto& b : bursts) {
      if (b.short_form != f.short_form) continue;
      SCOPED_TRACE(b.name);
      std::vector<std::uint8_t> wire;
      for (const Message& m : b.messages) {
        const auto record = MakeAlarmRecord(filler, static_cast<std::uint16_t>(filler << 4), filler);
        ++filler;
        const auto bytes = AlarmMessage(record, f.short_form, m.kind, m.size);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        // Only kind 161 is an alarm; the others go onto the wire but must leave no trace in the
        // recorder.
        if (m.kind == 161) expected.push_back(Bytes(record));
      }
      std::vector<std::size_t> every_byte;
      // Cut positions run from 1 to the size less one, so each piece is a single byte. The first
      // burst has 96 + 91 + 96 + 96 = 379 bytes and so 378 cuts.
      for (std::size_t at = 1; at < wire.size(); ++at) every_byte.push_back(at);
      sim.alarms().Push(wire, every_byte, 1ms);
      const auto last = MakeAlarmRecord(0xFFFF, 0, filler++);
      sim.alarms().Push(AlarmMessage(last, f.short_form));
      expected.push_back(Bytes(last));
      // Waiting for the running total also keeps the next burst from starting before this one has
      // been delivered.
      ASSERT_TRUE(recorder.WaitFor(expected.size(), 20s)) << recorder.size() << " of " << expected.size();
    }
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(calls[i].length, 88);
      EXPECT_EQ(calls[i].record, expected[i]);
    }
    EXPECT_EQ(QZ_DVR_NET_CloseAlarmReport(h), 0);  // before the recorder goes
  }
}

// The device drops the alarm connection; the client's thread must end by itself, and the same
// handle must accept a new subscription without a CloseAlarmReport in between.
TEST_F(VoreviAlarm, DeviceClosingEndsTheThreadAndANewSubscriptionWorks) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  AlarmRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, AlarmRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  EXPECT_EQ(ThreadsNamed("vv-alarm"), 1);

  sim.alarms().CloseAll();
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(0, 5s));
  // The simulator losing its subscriber does not mean that the client's thread has finished, so
  // the thread is polled by name until a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ThreadsNamed("vv-alarm") != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ThreadsNamed("vv-alarm"), 0);

  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, AlarmRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  // Both subscriptions reached the device: the second call really connected again instead of only
  // swapping the callback.
  EXPECT_EQ(sim.alarms().Starts(), 2);
  const auto record = MakeAlarmRecord(0x0004, 0);
  sim.alarms().Push(AlarmMessage(record, false));
  ASSERT_TRUE(recorder.WaitFor(1, 5s));
  EXPECT_EQ(recorder.calls()[0].record, Bytes(record));
}

// Subscribing again while a subscription is running must send nothing to the device and only
// redirect later alarms.
TEST_F(VoreviAlarm, SecondSubscriptionOnlyReplacesTheCallback) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  AlarmRecorder first, second;
  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, AlarmRecorder::Callback, &first), 0);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, AlarmRecorder::Callback, &second), 0);
  // Pushed after the second call has returned, so it has to go to the second recorder.
  sim.alarms().Push(AlarmMessage(MakeAlarmRecord(1, 0), false));
  ASSERT_TRUE(second.WaitFor(1, 5s));
  EXPECT_TRUE(first.calls().empty());
  // Still one request and one start, which shows that the running connection was kept.
  EXPECT_EQ(sim.Requests(4).size(), 1u);
  EXPECT_EQ(sim.alarms().Starts(), 1);
}

TEST_F(VoreviAlarm, CancelWithoutSubscriptionAndNullHandles) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // Cancelling with nothing to cancel succeeds and sends no stop request.
  EXPECT_EQ(QZ_DVR_NET_CloseAlarmReport(h), 0);
  EXPECT_TRUE(sim.Requests(4).empty());
  // A null handle is answered with 0 by both calls, unlike the unknown non-null handle below,
  // which gets an argument error.
  EXPECT_EQ(QZ_DVR_NET_AlarmReport(nullptr, AlarmRecorder::Callback, nullptr), 0);
  EXPECT_EQ(QZ_DVR_NET_CloseAlarmReport(nullptr), 0);
  // A handle that was never issued is refused.
  EXPECT_EQ(QZ_DVR_NET_AlarmReport(reinterpret_cast<QZ_DVR_NET_HANDLE>(0x40), nullptr, nullptr),
            QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviAlarm, CloseDeviceEndsTheSubscription) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  AlarmRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_AlarmReport(h, AlarmRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(sim.alarms().WaitForSubscribers(1, 5s));
  // The test closes the device itself, so the handle must leave the fixture's list first.
  Forget(h);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  // Checked right after the close without any waiting: closing the device must not return before
  // the alarm thread is gone.
  EXPECT_EQ(ThreadsNamed("vv-alarm"), 0);
  EXPECT_TRUE(sim.alarms().WaitForSubscribers(0, 5s));
}

// ---- Talk ----------------------------------------------------------------

struct TalkCall {
  // An empty vector alone does not mark the end, because a block of length zero would look the
  // same; the flag below tells them apart.
  std::vector<std::uint8_t> bytes;  // empty for the end notice
  bool end = false;
  // Set when any reserved byte of the block was not zero.
  bool reserved_touched = false;
  std::chrono::steady_clock::time_point at;
};

// Keeps each talk callback as one entry, with a null block standing for the end notice. The totals
// and waits are all worked out from that list, so they cover the recorder's whole life, across
// several talks.
class TalkRecorder : public CallLog<TalkCall> {
 public:
  static void Callback(void* user, QZ_DVR_NET_TALK_DATA_S* block) {
    TalkCall call;
    // Taken on entry, before the copying, so that it is as close as possible to the moment of the
    // call.
    call.at = std::chrono::steady_clock::now();
    call.end = block == nullptr;
    if (block != nullptr) {
      // Copied here so that the log does not depend on the block after the callback returns.
      call.bytes.assign(block->bytes, block->bytes + block->length);
      call.reserved_touched = std::any_of(std::begin(block->reserved), std::end(block->reserved),
                                          [](unsigned char b) { return b != 0; });
    }
    static_cast<TalkRecorder*>(user)->Add(std::move(call));
  }
  std::size_t bytes() const {
    std::size_t n = 0;
    for (const TalkCall& c : calls()) n += c.bytes.size();
    return n;
  }
  // Waits for a total over all calls so far, not for new bytes. A recorder used for a second talk
  // must add what the first one left.
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [n](const std::vector<TalkCall>& calls) {
          std::size_t got = 0;
          for (const TalkCall& c : calls) got += c.bytes.size();
          return got >= n;
        },
        timeout);
  }
  bool WaitForEnd(std::chrono::milliseconds timeout) const {
    return WaitUntil([](const std::vector<TalkCall>& calls) { return Ends(calls) > 0; }, timeout);
  }
  int ends() const { return Ends(calls()); }
  int touched() const {
    const auto all = calls();
    return static_cast<int>(std::count_if(all.begin(), all.end(),
                                          [](const TalkCall& c) { return c.reserved_touched; }));
  }
  // The time of the first end notice, or the clock's zero point if there was none; wait for the
  // end before using it.
  std::chrono::steady_clock::time_point ended_at() const {
    for (const TalkCall& c : calls())
      if (c.end) return c.at;
    return {};
  }

 private:
  static int Ends(const std::vector<TalkCall>& calls) {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [](const TalkCall& c) { return c.end; }));
  }
};

// Six little-endian words: 0, start, 20, 8000, 1, 0.
std::vector<std::uint8_t> TalkBody(bool start) {
  // Six words make 24 bytes. As examples, 20 is written as 14 00 00 00 and 8000, which is 0x1F40,
  // as 40 1F 00 00. ExpectedRequest fills the rest with zeros.
  std::vector<std::uint8_t> body;
  for (std::uint32_t w : {0u, start ? 1u : 0u, 20u, 8000u, 1u, 0u}) AppendLe(body, w);
  return body;
}

class VoreviTalk : public SimTest {};

// Runs a full talk: receiving opens with command 27, sending with 28, audio passes both ways, and
// closing sends the two stop notices in reverse order.
TEST_F(VoreviTalk, BothDirectionsAndTheCloseOrder) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  TalkRecorder recorder;
  // Passing attributes to CloseTalk is what makes it send the stop notices; the next test passes
  // null and sees none.
  const int attributes = 1;
  ASSERT_EQ(QZ_DVR_NET_OpenTalk(h, &attributes, TalkRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(recorder.WaitForBytes(3 * 320, 5s));  // the device's tone
  ASSERT_EQ(QZ_DVR_NET_SendTalkQst(h), 0);
  const std::vector<std::uint8_t> audio = RandomBytes(5000, 7);
  // Five calls of 1000 bytes. The device side must hold them joined, in order and without gaps.
  for (std::size_t at = 0; at < audio.size(); at += 1000)
    ASSERT_EQ(QZ_DVR_NET_SendAudioData(h, reinterpret_cast<const char*>(audio.data() + at), 1000,
                                       0, 0),
              0);
  // The wait accepts 5000 bytes or more, and the exact comparison after it would reveal extra
  // ones.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.maintenance().TalkReceived().size() >= 5000; }, 5s));
  EXPECT_EQ(sim.maintenance().TalkReceived(), audio);

  ASSERT_EQ(QZ_DVR_NET_CloseTalk(h, &attributes), 0);
  EXPECT_EQ(ThreadsNamed("vv-talk"), 0);
  // The stop notices: sending side first, then the receiving side, each on
  // a connection of its own (in the order of their sequence words: the
  // simulator logs connections as they come).
  ASSERT_TRUE(sim.WaitUntil(
      [&] { return sim.Requests(27).size() + sim.Requests(28).size() == 4; }, 5s));
  const auto requests = sim.Requests();
  std::vector<dvrsim::LoggedRequest> talk;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(talk),
               [](const auto& r) { return r.command == 27 || r.command == 28; });
  std::sort(talk.begin(), talk.end(),
            [](const auto& a, const auto& b) { return SequenceOf(a) < SequenceOf(b); });
  ASSERT_EQ(talk.size(), 4u);
  // Expected order: receiving start, sending start, sending stop, receiving stop.
  EXPECT_EQ(talk[0].bytes, ExpectedRequest(27, 64, SequenceOf(talk[0]), TalkBody(true)));
  EXPECT_EQ(talk[1].bytes, ExpectedRequest(28, 64, SequenceOf(talk[1]), TalkBody(true)));
  EXPECT_EQ(talk[2].bytes, ExpectedRequest(28, 64, SequenceOf(talk[2]), TalkBody(false)));
  EXPECT_EQ(talk[3].bytes, ExpectedRequest(27, 64, SequenceOf(talk[3]), TalkBody(false)));
  EXPECT_NE(talk[2].connection, talk[3].connection);

  // Both sides are closed: the device's tone stops, its sending side ends.
  const std::size_t after_close = recorder.bytes();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(recorder.bytes(), after_close);
  EXPECT_EQ(recorder.ends(), 0);  // closed by the caller: no end notice
  EXPECT_EQ(recorder.touched(), 0);
  // The device cannot have sent less tone than the recorder received.
  EXPECT_GE(sim.maintenance().ToneSent(), after_close);
  // After a talk has been closed the error is the send error, not the connect error that a handle
  // gives before its sending side was ever opened.
  EXPECT_EQ(QZ_DVR_NET_SendAudioData(h, "x", 1, 0, 0), QZ_DVR_NET_E_SEND);
}

TEST_F(VoreviTalk, SendingBeforeTheSendingSideIsOpen) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QZ_DVR_NET_SendAudioData(h, "abc", 3, 0, 0), QZ_DVR_NET_E_PROBE_CONNECT);
  TalkRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_OpenTalk(h, nullptr, TalkRecorder::Callback, &recorder), 0);
  // OpenTalk opens only the receiving side. Sending still fails until SendTalkQst has succeeded,
  // and no command 28 is sent on the caller's behalf.
  EXPECT_EQ(QZ_DVR_NET_SendAudioData(h, "abc", 3, 0, 0), QZ_DVR_NET_E_PROBE_CONNECT);
  EXPECT_TRUE(sim.Requests(28).empty());
  EXPECT_TRUE(sim.maintenance().TalkReceived().empty());
  // Null data gives the argument error although the sending side is closed too, so the arguments
  // are checked first.
  EXPECT_EQ(QZ_DVR_NET_SendAudioData(h, nullptr, 3, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  // Without attributes no stop notice goes out, and both sides still close.
  EXPECT_EQ(QZ_DVR_NET_CloseTalk(h, nullptr), 0);
  EXPECT_EQ(ThreadsNamed("vv-talk"), 0);
  EXPECT_TRUE(sim.WaitUntil([&] { return sim.Requests(27).size() == 1; }, 5s));
  // Leaves time for an unwanted stop notice to arrive; the single command 27 must remain the one
  // from the opening.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sim.Requests(27).size(), 1u);
  EXPECT_EQ(sim.Requests(28).size(), 0u);
}

// A device that goes quiet ends the receiving side: the callback gets its data, then exactly one
// null block.
TEST_F(VoreviTalk, SilentDeviceEndsTheReceivingSideWithTheNullBlock) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  dvrsim::StreamScript silent;
  silent.bytes = RandomBytes(640, 3);
  silent.end = dvrsim::StreamEnd::kSilent;
  sim.ScriptStream(silent);
  TalkRecorder recorder;
  // Taken before the call, so the measured time includes the opening and can only be longer than
  // the silence itself.
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_EQ(QZ_DVR_NET_OpenTalk(h, nullptr, TalkRecorder::Callback, &recorder), 0);
  ASSERT_TRUE(recorder.WaitForEnd(60s));
  EXPECT_EQ(recorder.bytes(), 640u);
  // The limit is below the full three seconds, which leaves some room for timing.
  EXPECT_GE(recorder.ended_at() - opened, 2500ms);  // 2 s of silence, then a second
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.ends(), 1);
  // The talk can be opened again afterwards.
  EXPECT_EQ(QZ_DVR_NET_CloseTalk(h, nullptr), 0);
  ASSERT_EQ(QZ_DVR_NET_OpenTalk(h, nullptr, TalkRecorder::Callback, &recorder), 0);
  // The same recorder still counts the first talk's 640 bytes, so this waits for 320 new ones.
  EXPECT_TRUE(recorder.WaitForBytes(640 + 320, 5s));
}

TEST_F(VoreviTalk, DeviceThatRefusesTheSendingSide) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  sim.ScriptReply(28, dvrsim::Overwrite(4, 9));
  // The altered reply must fail the call, but the handle stays usable, as the retry below shows.
  EXPECT_EQ(QZ_DVR_NET_SendTalkQst(h), QZ_DVR_NET_E_RECEIVE);
  // A reply head in two pieces is read whole.
  sim.ScriptReply(28, dvrsim::SplitAt({3}));
  EXPECT_EQ(QZ_DVR_NET_SendTalkQst(h), 0);
  // Closing works with only the sending side open; OpenTalk was never called here.
  EXPECT_EQ(QZ_DVR_NET_CloseTalk(h, nullptr), 0);
}

// Closes the device with both sides open and data arriving, without a CloseTalk before it.
TEST_F(VoreviTalk, CloseDeviceWhileTalking) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  TalkRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_OpenTalk(h, nullptr, TalkRecorder::Callback, &recorder), 0);
  ASSERT_EQ(QZ_DVR_NET_SendTalkQst(h), 0);
  ASSERT_TRUE(recorder.WaitForBytes(320, 5s));
  Forget(h);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_EQ(ThreadsNamed("vv-talk"), 0);
  // Closing the device counts as the caller ending the talk, so no end notice is given, just as
  // with CloseTalk.
  EXPECT_EQ(recorder.ends(), 0);
  (void)sim;
}

}  // namespace
}  // namespace vorevi::test
