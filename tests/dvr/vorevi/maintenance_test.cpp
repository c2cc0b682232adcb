// PTZ, the configuration block, shutdown, disk format and firmware upgrade
// against the simulated DVR.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "call_log.h"
#include "sim_fixture.h"
#include "support/fixtures.h"
#include "worker_threads.h"

namespace vorevi::test {
namespace {

// Runs the library's PTZ, configuration, shutdown, format and upgrade calls against a simulated
// DVR and compares return codes, recorded request bytes and progress notices. The library gets
// ProgressRecorder::Callback plus a recorder pointer, and the recorder logs a Notice per call.
// Format and upgrade go on working after their call has returned, so tests wait on the recorder,
// on the simulator or on the count of named worker threads before they check a result. A scripted
// reply has to be set before the call it is meant for.
struct Notice {
  int code;
  int value;
  std::chrono::steady_clock::time_point at;
};

// The time is taken inside the callback, so the gap between two notices measures the task's own
// pacing and not when the test thread woke up.
class ProgressRecorder : public CallLog<Notice> {
 public:
  // Static, because the library takes a plain function pointer. The cast is unchecked, so the user
  // pointer registered with it has to be a ProgressRecorder.
  static void Callback(void* user, int code, int value) {
    static_cast<ProgressRecorder*>(user)->Add({code, value, std::chrono::steady_clock::now()});
  }
  std::vector<Notice> notices() const { return calls(); }
  // Drops the times, so that a whole run can be compared with a literal list, order and count
  // included.
  std::vector<std::pair<int, int>> pairs() const {
    std::vector<std::pair<int, int>> out;
    for (const Notice& n : calls()) out.emplace_back(n.code, n.value);
    return out;
  }
};

std::string WriteFile(const std::string& dir, const std::string& name,
                      const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before its path is handed to the library. An existing file of that name is
  // replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

class VoreviMaintenance : public SimTest {
 protected:
  // A device open on the simulator whose `task` reports to `recorder`.
  QZ_DVR_NET_HANDLE OpenWatched(int task, ProgressRecorder& recorder) {
    QZ_DVR_NET_HANDLE h = OpenEx();
    if (h != nullptr) {
      // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
      // compile in a function that returns a handle.
      EXPECT_EQ(QZ_DVR_NET_SetProgressCallBack(h, task, ProgressRecorder::Callback, &recorder), 0);
    }
    return h;
  }
};

TEST_F(VoreviMaintenance, PtzActionBody) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const int record[4] = {21, 5, 0, 0};
  ASSERT_EQ(QZ_DVR_NET_PZTAction(h, record, 3, 0), 0);
  // The wait comes before Requests(24)[0] is indexed, as a return of 0 does not say that the
  // simulator has logged the request yet.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(24).size() == 1; }, 5s));
  std::vector<std::uint8_t> body;
  // The third argument, 3, leads the body, then come 21 and 5 from the record. The other five
  // words are zero, which makes eight little-endian words, the 32 bytes named below.
  for (std::uint32_t w : {3u, 21u, 5u, 0u, 0u, 0u, 0u, 0u}) AppendLe(body, w);
  const auto r = sim.Requests(24)[0];
  // The sequence number is taken from the captured request itself, so this compares everything but
  // its value.
  EXPECT_EQ(r.bytes, ExpectedRequest(24, 32, SequenceOf(r), body));
  EXPECT_EQ(QZ_DVR_NET_PZTAction(h, nullptr, 3, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_PZTAction(nullptr, record, 3, 0), QZ_DVR_NET_E_ARGUMENT);
  sim.Stop();
  // The handle and the record are still good here, so the error comes from the connection and not
  // from the argument check.
  EXPECT_EQ(QZ_DVR_NET_PZTAction(h, record, 3, 0), QZ_DVR_NET_E_CONNECT);
}

TEST_F(VoreviMaintenance, ConfigurationBlockReadInPieces) {
  auto& sim = StartSim();
  const std::vector<std::uint8_t> block = RandomBytes(65536, 21);
  sim.maintenance().SetConfigBlock(block);
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // Offset 5 cuts the status word that starts at byte 4, and offset 30 cuts the length word that
  // ends at byte 31. The other cuts fall inside the block. Code that took one receive for a whole
  // field would fail.
  sim.ScriptReply(14, dvrsim::SplitAt({5, 30, 1000, 40000, 65000}));
  QZ_DVR_NET_CONFIG_BLOCK_S record{};
  ASSERT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), 0);
  // Fatal, because the comparison below reads 65536 bytes through record.bytes and would run past
  // a shorter buffer.
  ASSERT_EQ(record.length, 65536);
  EXPECT_TRUE(std::equal(block.begin(), block.end(),
                         reinterpret_cast<const std::uint8_t*>(record.bytes)));
  const auto r = sim.Requests(14)[0];
  EXPECT_EQ(r.bytes, ExpectedRequest(14, 0, SequenceOf(r), {}));

  // An empty block.
  sim.maintenance().SetConfigBlock({});
  // A value the call has to overwrite: without it, a 0 left from elsewhere could pass for the
  // empty block's length.
  record.length = 99;
  ASSERT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), 0);
  EXPECT_EQ(record.length, 0);
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, nullptr), QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviMaintenance, ConfigurationBlockReadThatStallsOrFails) {
  auto& sim = StartSim();
  sim.maintenance().SetConfigBlock(RandomBytes(65536, 22));
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // A good read first: its bytes stay valid through the failures below.
  QZ_DVR_NET_CONFIG_BLOCK_S record{};
  ASSERT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), 0);
  // This copies the length and the pointer but not the bytes behind it. good_bytes therefore keeps
  // the contents apart, so that a later change inside the same buffer would show.
  const QZ_DVR_NET_CONFIG_BLOCK_S good = record;
  const auto* const good_start = reinterpret_cast<const std::uint8_t*>(good.bytes);
  const std::vector<std::uint8_t> good_bytes(good_start, good_start + good.length);

  dvrsim::ReplyScript stall;
  // 20000 bytes are more than the reply's header, so the length has arrived and the read fails in
  // the middle of the block.
  stall.stall_after = 20000;
  sim.ScriptReply(14, stall);
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), QZ_DVR_NET_E_RECEIVE);
  EXPECT_EQ(record.length, good.length);
  // EXPECT_EQ on two char pointers compares the addresses: the failed read must not have put
  // another buffer into the record.
  EXPECT_EQ(record.bytes, good.bytes);

  sim.ScriptReply(14, dvrsim::CloseAfter(40000));
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), QZ_DVR_NET_E_RECEIVE);
  // The device's error: the record stays as it was.
  sim.ScriptReply(14, dvrsim::Overwrite(4, 7));
  // The device's own status, 7, is passed through as the return value, unlike the transport
  // failures around it, which become E_RECEIVE.
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), 7);
  // A length that is negative, and a reply too short to hold it.
  sim.ScriptReply(14, dvrsim::Overwrite(31, 0x80));
  // The length is little-endian, so byte 31 is its top byte: 65536, 0x00010000, turns into
  // 0x80010000, which is negative as an int.
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), QZ_DVR_NET_E_RECEIVE);
  sim.ScriptReply(14, dvrsim::ReplaceWith({8, 0, 0, 0, 0, 0, 0, 0}));
  // Bytes 4 to 7 are zero, so the status reads as success, and the reply ends long before the
  // length word.
  EXPECT_EQ(QZ_DVR_NET_GetAllConfigParaEx(h, &record), QZ_DVR_NET_E_RECEIVE);
  EXPECT_EQ(record.length, good.length);
  EXPECT_EQ(record.bytes, good.bytes);
  // After five failed reads the buffer of the good one still holds the same contents, not just the
  // same address.
  EXPECT_TRUE(std::equal(good_bytes.begin(), good_bytes.end(),
                         reinterpret_cast<const std::uint8_t*>(record.bytes)));
}

TEST_F(VoreviMaintenance, ConfigurationBlockWrite) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  std::vector<std::uint8_t> block = RandomBytes(65536, 23);
  // The two 7s sit in fields other than the length and the pointer. The expected body has zeros
  // ahead of the length, so a 7 sent on the wire would fail the comparison.
  QZ_DVR_NET_CONFIG_BLOCK_S record{7, 65536, 7, reinterpret_cast<char*>(block.data())};
  ASSERT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, &record), 0);
  EXPECT_EQ(sim.maintenance().ConfigBlock(), block);
  // Twenty zero bytes and the little-endian length make the 24-byte body. The block itself is not
  // part of the recorded request; it is checked through ConfigBlock().
  std::vector<std::uint8_t> body(20, 0);
  AppendLe(body, 65536);
  const auto r = sim.Requests(15)[0];
  EXPECT_EQ(r.bytes, ExpectedRequest(15, 24, SequenceOf(r), body));

  // The device refuses the request, or the block.
  sim.ScriptReply(15, dvrsim::Overwrite(4, 4));
  EXPECT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, &record), 4);
  // A write gets two replies, one to the request and one to the block. The empty script lets the
  // first through unchanged, so that the status 5 lands on the second.
  sim.ScriptReply(15, {}, 1);
  sim.ScriptReply(15, dvrsim::Overwrite(4, 5));
  EXPECT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, &record), 5);

  record.length = -1;
  EXPECT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, &record), QZ_DVR_NET_E_ARGUMENT);
  // A positive length leaves the null pointer as the one thing wrong with the record.
  record.length = 10;
  record.bytes = nullptr;
  EXPECT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, &record), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SetAllConfigParaEx(h, nullptr), QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviMaintenance, Shutdown) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(QZ_DVR_NET_ShutDownMachine(h, 2), 0);
  std::vector<std::uint8_t> body;
  // The argument 2 and a zero word, both big-endian, whereas the PTZ and configuration bodies are
  // little-endian.
  AppendBe(body, 2);
  AppendBe(body, 0);
  const auto r = sim.Requests(18)[0];
  EXPECT_EQ(r.bytes, ExpectedRequest(18, 8, SequenceOf(r), body));
  // The answer in pieces is read whole; 3 bytes and a close are too few.
  sim.ScriptReply(18, dvrsim::SplitAt({1, 2, 3}));
  EXPECT_EQ(QZ_DVR_NET_ShutDownMachine(h, 1), 0);
  sim.ScriptReply(18, dvrsim::CloseAfter(3));
  // A cut answer is E_CONNECT for a shutdown, while the configuration read reports a cut reply as
  // E_RECEIVE.
  EXPECT_EQ(QZ_DVR_NET_ShutDownMachine(h, 1), QZ_DVR_NET_E_CONNECT);
}

TEST_F(VoreviMaintenance, FormatProgressUntilTheEnd) {
  auto& sim = StartSim();
  // One state per poll: each 8 means still formatting and gives notice 0x10100015, and the 1 ends
  // the run with 0x10100012. With the start notice 0x10100011 that makes four notices.
  sim.maintenance().SetFormatStates({8, 8, 1});
  ProgressRecorder recorder;
  QZ_DVR_NET_HANDLE h = OpenWatched(QZ_DVR_NET_TASK_FORMAT, recorder);
  ASSERT_NE(h, nullptr);
  const int params[2] = {1, 2};
  ASSERT_EQ(QZ_DVR_NET_FormatHdd(h, params), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(20).size() == 1; }, 5s));
  // While it runs a second format is refused and sends nothing.
  EXPECT_EQ(QZ_DVR_NET_FormatHdd(h, params), QZ_DVR_NET_E_FORMAT_RUNNING);
  // The run needs about 5 s: 3 s to the first poll and 1 s to each of the next two. The rest of
  // the 20 s is slack.
  ASSERT_TRUE(recorder.WaitFor(4, 20s));
  const std::vector<std::pair<int, int>> expected = {
      {0x10000030, 0x10100011}, {0x10000030, 0x10100015}, {0x10000030, 0x10100015},
      {0x10000030, 0x10100012}};
  EXPECT_EQ(recorder.pairs(), expected);
  // The gaps have lower bounds alone, set a little under the nominal times, so a slow machine does
  // not fail the test.
  const auto notices = recorder.notices();
  EXPECT_GE(notices[1].at - notices[0].at, 2500ms);  // the first poll after 3 s
  EXPECT_GE(notices[2].at - notices[1].at, 800ms);   // then every second
  const auto requests = sim.Requests(20);
  // One start and three polls. The refused second format would have made a fifth request.
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::vector<std::uint8_t> body;
    // 283 starts the format and 284 asks for its state; the second word is 8 in both. The params 1
    // and 2 appear in neither body.
    AppendBe(body, i == 0 ? 283 : 284);
    AppendBe(body, 8);
    EXPECT_EQ(requests[i].bytes, ExpectedRequest(20, 8, SequenceOf(requests[i]), body));
  }
  // Finished: a new format may start.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The final notice can arrive while the worker is still ending. Starting again too early would
  // return E_FORMAT_RUNNING.
  while (ThreadsNamed("vv-format") != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  sim.ScriptReply(20, dvrsim::CloseAfter(2));
  // The call still returns 0 although its answer is cut after 2 bytes: the worker reads the answer
  // and reports the failure as a notice.
  ASSERT_EQ(QZ_DVR_NET_FormatHdd(h, params), 0);
  ASSERT_TRUE(recorder.WaitFor(5, 10s));
  EXPECT_EQ(recorder.pairs().back(), std::make_pair(0x10000030, 0x10100001));  // no answer
  EXPECT_EQ(QZ_DVR_NET_FormatHdd(h, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SetProgressCallBack(h, 7, ProgressRecorder::Callback, &recorder),
            QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviMaintenance, FormatAnswersInPiecesAreReadWhole) {
  auto& sim = StartSim();
  // State 0x108: its first byte alone would read as 8 (format going on).
  sim.maintenance().SetFormatStates({0x108});
  ProgressRecorder recorder;
  QZ_DVR_NET_HANDLE h = OpenWatched(QZ_DVR_NET_TASK_FORMAT, recorder);
  ASSERT_NE(h, nullptr);
  // The first cut leaves the byte 08 of 0x108 alone in a piece, which is just the value that means
  // going on.
  sim.ScriptReply(20, dvrsim::SplitAt({1, 2}), 2);  // the start answer and the first poll's
  const int params[2] = {0, 0};
  ASSERT_EQ(QZ_DVR_NET_FormatHdd(h, params), 0);
  ASSERT_TRUE(recorder.WaitFor(2, 60s));
  // The format has ended; a misread state would have polled again.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (ThreadsNamed("vv-format") != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  // With the worker gone no further poll can come, so the counts below are final.
  ASSERT_EQ(ThreadsNamed("vv-format"), 0);
  const std::vector<std::pair<int, int>> expected = {{0x10000030, 0x10100011},
                                                     {0x10000030, 0x101000FF}};
  // 0x108 is neither 8 nor 1. It ends the format with 0x101000FF.
  EXPECT_EQ(recorder.pairs(), expected);
  EXPECT_EQ(sim.Requests(20).size(), 2u);
}

TEST_F(VoreviMaintenance, UpgradeSendsTheFirstPieceTwiceAndReportsEachStep) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const std::string dir = palomer::test::ScratchDir("vorevi_maintenance");
  // Two full pieces of 10240 bytes make 20480, so 25000 leaves a short last piece of 4520.
  const std::vector<std::uint8_t> firmware = RandomBytes(25000, 31);
  const std::string path = WriteFile(dir, "firmware.bin", firmware);
  ProgressRecorder recorder;
  // Registered before the upgrade starts, or the first notice could be missed.
  ASSERT_EQ(QZ_DVR_NET_SetProgressCallBack(h, QZ_DVR_NET_TASK_UPGRADE,
                                           ProgressRecorder::Callback, &recorder),
            0);
  ASSERT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, path.c_str()), 0);
  ASSERT_TRUE(recorder.WaitFor(4, 10s));
  // The notices tell what the library has sent. The simulator may still be reading the last piece,
  // so its own complete flag is awaited too.
  ASSERT_TRUE(sim.WaitUntil([&] {
    const auto u = sim.maintenance().Upgrades();
    return !u.empty() && u[0].complete;
  }, 10s));
  const auto upgrade = sim.maintenance().Upgrades()[0];
  EXPECT_EQ(upgrade.device_file, "/stm1/net_romfs.dvr");
  EXPECT_EQ(upgrade.size, 25000u);
  EXPECT_TRUE(upgrade.first_piece == std::vector<std::uint8_t>(firmware.begin(), firmware.begin() + 1024));
  EXPECT_TRUE(upgrade.file == firmware);
  // The device path fills a 128-byte field and the big-endian file size adds 4 bytes, which gives
  // 132.
  std::vector<std::uint8_t> body = Padded("/stm1/net_romfs.dvr", 128);
  AppendBe(body, 25000);
  const auto r = sim.Requests(8)[0];
  EXPECT_EQ(r.bytes, ExpectedRequest(8, 132, SequenceOf(r), body));
  // The first 1024 bytes alone, then the file from its start in pieces of
  // 10240, 10240 and 4520 bytes.
  const std::vector<std::pair<int, int>> progress = {
      {0x20000011, 25000}, {0x10000043, 10240}, {0x10000043, 20480}, {0x10000043, 25000}};
  // The second number is the running total, not the size of the piece. The extra 1024 bytes are
  // not counted: the last total is 25000, not 26024.
  EXPECT_EQ(recorder.pairs(), progress);
  // The device settles for 12 s, then the upgrade is reported done.
  ASSERT_TRUE(recorder.WaitFor(5, 20s));
  EXPECT_EQ(recorder.pairs().back(), std::make_pair(0x10000042, 25000));
  // Index 3 is the notice for the last piece and index 4 the completion, so the gap is the
  // settling time, with 1 s of slack.
  EXPECT_GE(recorder.notices()[4].at - recorder.notices()[3].at, 11s);
}

TEST_F(VoreviMaintenance, UpgradeRefusals) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const std::string dir = palomer::test::ScratchDir("vorevi_maintenance");
  ProgressRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_SetProgressCallBack(h, QZ_DVR_NET_TASK_UPGRADE,
                                           ProgressRecorder::Callback, &recorder),
            0);
  EXPECT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, (dir + "/missing.bin").c_str()),
            QZ_DVR_NET_E_UPGRADE_FILE);
  EXPECT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_UpdateFiletoDvr(nullptr, "x"), QZ_DVR_NET_E_ARGUMENT);
  // A readable file whose path is longer than 255 characters.
  const std::string long_path = WriteFile(dir, std::string(250, 'f'), RandomBytes(10, 1));
  ASSERT_GT(long_path.size(), 255u);
  EXPECT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, long_path.c_str()), QZ_DVR_NET_E_ARGUMENT);
  // None of the four refused calls above sent an upgrade request.
  EXPECT_TRUE(sim.Requests(8).empty());

  // A file below 1024 bytes ends after the request was accepted.
  const std::string small = WriteFile(dir, "small.bin", RandomBytes(1000, 32));
  ASSERT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, small.c_str()), 0);
  ASSERT_TRUE(recorder.WaitFor(2, 10s));
  // Both notices carry the file size, 1000. The start is reported first, because the size is found
  // too small after the device has accepted.
  EXPECT_EQ(recorder.pairs(),
            (std::vector<std::pair<int, int>>{{0x20000011, 1000}, {0x10100001, 1000}}));
  EXPECT_EQ(sim.Requests(8).size(), 1u);

  // The device refuses the request: its code, value 0.
  const std::string file = WriteFile(dir, "refused.bin", RandomBytes(5000, 33));
  sim.ScriptReply(8, dvrsim::Overwrite(4, 12));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int rc = 0;
  // The worker of the small file may still be ending, so E_UPGRADE_RUNNING is retried until the
  // deadline and other results leave the loop.
  while ((rc = QZ_DVR_NET_UpdateFiletoDvr(h, file.c_str())) == QZ_DVR_NET_E_UPGRADE_RUNNING &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(recorder.WaitFor(4, 10s));
  // Notices 0 and 1 belong to the small file, so index 3 is the second notice of this run.
  EXPECT_EQ(recorder.pairs()[3], std::make_pair(12, 0));
}

TEST_F(VoreviMaintenance, CloseDeviceDuringAnUpgradeEndsItBeforeItSettles) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const std::string dir = palomer::test::ScratchDir("vorevi_maintenance");
  // 300000 bytes go out in 30 pieces and 12 s of settling follow, so the upgrade is still busy
  // when the second call is made.
  const std::string path = WriteFile(dir, "firmware.bin", RandomBytes(300000, 34));
  ProgressRecorder recorder;
  ASSERT_EQ(QZ_DVR_NET_SetProgressCallBack(h, QZ_DVR_NET_TASK_UPGRADE,
                                           ProgressRecorder::Callback, &recorder),
            0);
  ASSERT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, path.c_str()), 0);
  EXPECT_EQ(QZ_DVR_NET_UpdateFiletoDvr(h, path.c_str()), QZ_DVR_NET_E_UPGRADE_RUNNING);
  // Sent, and settling for 12 s.
  ASSERT_TRUE(sim.WaitUntil([&] {
    const auto u = sim.maintenance().Upgrades();
    return !u.empty() && u[0].complete;
  }, 20s));
  // The test closes the handle itself, so the fixture lets go of it first.
  Forget(h);
  // A hang guard only; that the close cut the settling short shows in the
  // missing completion notice below.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  // Read without a wait: Close_Device returns after the worker has ended.
  EXPECT_EQ(ThreadsNamed("vv-upgrade"), 0);
  const std::size_t notices = recorder.notices().size();
  // This pause catches a straggling notice. It is far shorter than the settling time, so a worker
  // still settling would show in the thread count above instead.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.notices().size(), notices);  // no notice after the close
  EXPECT_NE(recorder.pairs().back().first, 0x10000042);
}

TEST_F(VoreviMaintenance, CloseDeviceWhileAFormatPolls) {
  auto& sim = StartSim();
  // A hundred answers of 8 keep the format polling for well over a minute, so the close is sure to
  // meet a running worker.
  sim.maintenance().SetFormatStates(std::vector<std::uint32_t>(100, 8));
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  const int params[2] = {0, 0};
  ASSERT_EQ(QZ_DVR_NET_FormatHdd(h, params), 0);
  // At least one, not exactly one: polls may have joined the start request by now. No callback is
  // registered here, and the format runs all the same.
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(20).size() >= 1; }, 5s));
  Forget(h);
  // A hang guard only: the polls left would take 100 s.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  EXPECT_EQ(ThreadsNamed("vv-format"), 0);
}

}  // namespace
}  // namespace vorevi::test
