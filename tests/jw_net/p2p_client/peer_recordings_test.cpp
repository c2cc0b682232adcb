// Recording calendar, file search, download and playback of peer-to-peer
// logins: the search answer and its records frame, the first-frame total
// of transfers, the channel numbers, the stop commands and how the workers
// react to each code of the peer-to-peer service.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <thread>

#include "camera_fixture.h"
#include "p2p_client/peer_session.h"
#include "peer_camera_fixture.h"
#include "recording_helpers.h"
#include "wire.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kDownloadNumber = kCameraChannels + 6;
constexpr uint32_t kFirstPlaybackNumber = kCameraChannels + 2;

class PeerRecordingsTest : public PeerCameraTest {
 protected:
  int Download(const std::string& name, Received* received) {
    EXPECT_EQ(JW_NET_SetFileDataCallBackVMS(login_, received, OnFileData), 0);
    JW_NET_CLIP_REQ_S request{};
    std::snprintf(request.file_name, sizeof request.file_name, "%s", name.c_str());
    return JW_NET_VodDownloadClipVMS(login_, request);
  }
  // Sends transfers of this file slowly, in 16 KiB frames 20 ms apart.
  void PaceTransfers(const std::string& name, std::size_t size) {
    sim_.AddRecording(File(name, 2, 10, 1, 1, size));
    ipcsim::Script paced;
    paced.data_chunk = 16 * 1024;
    paced.data_chunk_delay_ms = 20;
    sim_.SetScript(JW_NET_CMD_CLIP_DOWNLOAD, paced);
    sim_.SetScript(JW_NET_CMD_PLAYBACK, paced);
  }
  std::vector<uint32_t> OpenedNumbers() {
    std::vector<uint32_t> out;
    for (const auto& o : endpoint_->agent()->Opens()) out.push_back(o.number);
    return out;
  }
};

TEST_F(PeerRecordingsTest, CalendarAndSearch) {
  Connected();
  sim_.AddRecording(File("ch01_a.264", 1, 10, 1, 1, 4000));
  sim_.AddRecording(File("ch01_b.264", 3, 11, 1, 2, 5000));
  sim_.AddRecording(File("ch02_c.264", 3, 12, 2, 1, 6000));
  uint32_t mask = 0;
  ASSERT_EQ(JW_NET_GetVideoFileCalendar(login_, JW_NET_CALENDAR_REQ_S{13, 5, {}}, &mask), 0);
  EXPECT_EQ(mask, 0x5u);

  JW_NET_FILE_LIST_S list{-1, nullptr};
  ASSERT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), 0);
  EXPECT_EQ(list.count, 0);
  const auto span = WholeDay(2013, 5, 3, 3, 3);
  ASSERT_EQ(JW_NET_SearchAVFileList(login_, span, &list), 0);
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.records[0].file_name, "ch01_b.264");
  EXPECT_STREQ(list.records[1].file_name, "ch02_c.264");
  EXPECT_EQ(list.records[1].file_size, 6000u);
  // The request: type 0xFF000003 with the 24 bytes of the span.
  const auto searches = IoctrlsOfType(0xFF000003);
  ASSERT_EQ(searches.size(), 2u);
  std::vector<uint8_t> span_bytes(24);
  std::memcpy(span_bytes.data(), &span.channel, 4);
  std::memcpy(span_bytes.data() + 4, &span.start, 7);
  std::memcpy(span_bytes.data() + 11, &span.end, 7);
  std::memcpy(span_bytes.data() + 20, &span.type, 4);
  EXPECT_EQ(searches[1].data, CommandFrame(JW_NET_CMD_SEARCH, "admin", "admin", span_bytes));
  EXPECT_EQ(searches[1].number, 0u);
  EXPECT_EQ(JW_NET_FreeAVFileList(login_, &list), 0);
  EXPECT_EQ(list.count, 0);
}

TEST_F(PeerRecordingsTest, SearchAnswersThatDoNotFit) {
  Connected();
  sim_.AddRecording(File("ch01_a.264", 2, 10));
  sim_.AddRecording(File("ch01_b.264", 2, 11));
  JW_NET_FILE_LIST_S list{};
  // A count above the records that came: the records count.
  ipcsim::Script lying;
  lying.times = 1;
  std::vector<uint8_t> payload = Words({10});
  for (const char* name : {"x.264", "y.264"}) {
    const auto record = ipcsim::FileRecord(File(name, 2, 10));
    payload.insert(payload.end(), record.begin(), record.end());
  }
  lying.payload = payload;
  sim_.SetScript(JW_NET_CMD_SEARCH, lying);
  ASSERT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), 0);
  EXPECT_EQ(list.count, 2);
  // An answer that is not the header and the count alone.
  ipcsim::Script whole;
  whole.times = 1;
  whole.raw_reply = ipcsim::BuildReply(JW_NET_CMD_SEARCH, 0, ipcsim::SearchReply({}));
  whole.raw_reply->resize(100);
  sim_.SetScript(JW_NET_CMD_SEARCH, whole);
  EXPECT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), JW_NET_ERR_FAILED);
  EXPECT_EQ(list.count, 0);
  // A refused search.
  ipcsim::Script refused;
  refused.times = 1;
  refused.result = 1;
  sim_.SetScript(JW_NET_CMD_SEARCH, refused);
  EXPECT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), JW_NET_ERR_FAILED);
  // And a good one again.
  ASSERT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), 0);
  EXPECT_EQ(list.count, 2);
}

TEST_F(PeerRecordingsTest, RecordsOfASearchThatGaveUpAreNotTakenForTheNext) {
  Connected();
  sim_.AddRecording(File("day2.264", 2, 10));
  sim_.AddRecording(File("day3_a.264", 3, 10));
  sim_.AddRecording(File("day3_b.264", 3, 11));
  // The first search's answer and records come long after it gave up.
  ipcsim::Script late;
  late.times = 1;
  late.delay_ms = 3000;
  sim_.SetScript(JW_NET_CMD_SEARCH, late);
  ASSERT_EQ(JW_NET_SetTimeout(login_, 5000, 200), 0);
  JW_NET_FILE_LIST_S list{};
  EXPECT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 2), &list), JW_NET_ERR_FAILED);
  // The camera answers in order: once the calendar's answer is here, the
  // late answer and records have come before it.
  ASSERT_EQ(JW_NET_SetTimeout(login_, 5000, 10000), 0);
  uint32_t mask = 0;
  ASSERT_EQ(JW_NET_GetVideoFileCalendar(login_, JW_NET_CALENDAR_REQ_S{13, 5, {}}, &mask), 0);
  EXPECT_EQ(mask, 0x6u);
  ASSERT_EQ(JW_NET_SearchAVFileList(login_, WholeDay(2013, 5, 3), &list), 0);
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.records[0].file_name, "day3_a.264");
  EXPECT_STREQ(list.records[1].file_name, "day3_b.264");
}

TEST_F(PeerRecordingsTest, DownloadGivesTheFileWithItsTotalThenTheEndBlock) {
  struct Case {
    const char* what;
    bool total_alone;
    std::size_t size;
    std::vector<int> blocks;
  };
  const Case cases[] = {
      {"total in the first frame", false, 150000, {65528, 65536, 18936, -1}},
      {"total in a frame of its own", true, 150000, {65536, 65536, 18928, -1}},
      {"an empty file", false, 0, {-1}},
  };
  Connected();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::P2pBehaviour b;
    b.transfer_frame = 65536;
    b.total_frame_alone = c.total_alone;
    endpoint_->SetBehaviour(b);
    const std::string name = std::string("clip_") + std::to_string(c.size) + (c.total_alone ? "a" : "b") + ".264";
    const auto file = File(name, 2, 10, 1, 1, c.size);
    sim_.AddRecording(file);
    Received got;
    ASSERT_EQ(Download(name, &got), 0);
    ASSERT_TRUE(got.WaitForEnd());
    EXPECT_EQ(got.Blocks(), c.blocks);
    EXPECT_EQ(got.bytes, file.stream);
    for (std::size_t i = 0; i + 1 < got.totals.size(); ++i)
      EXPECT_EQ(got.totals[i], std::make_pair(static_cast<uint32_t>(c.size), 0u));
    EXPECT_EQ(got.totals.back(), std::make_pair(static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)));
    // The download stays marked running until it is stopped.
    EXPECT_EQ(Download(name, &got), JW_NET_ERR_BUSY);
    EXPECT_EQ(JW_NET_StopDownLoadVideoFile(login_), 0);
  }
  // One download channel, number N + 6, opened once; the request carried the 144 bytes.
  const auto opened = OpenedNumbers();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), kDownloadNumber), 1);
  const auto requests = IoctrlsOfType(0xFF000006);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].number, kDownloadNumber);
  EXPECT_EQ(requests[0].data.size(), 88u + 144u);
  const auto stops = IoctrlsOfType(0xFF000007);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[0].number, kDownloadNumber);
  EXPECT_EQ(stops[0].data.size(), 88u + 16u);
}

TEST_F(PeerRecordingsTest, SecondDownloadIsRefusedAsBusyAndAStopEndsWithoutEndBlock) {
  Connected();
  PaceTransfers("slow.264", 400000);
  Received got;
  ASSERT_EQ(Download("slow.264", &got), 0);
  ASSERT_TRUE(got.WaitFor(2));
  Received other;
  EXPECT_EQ(Download("slow.264", &other), JW_NET_ERR_BUSY);
  EXPECT_EQ(IoctrlsOfType(0xFF000006).size(), 1u);
  EXPECT_EQ(JW_NET_StopDownLoadVideoFile(login_), 0);
  EXPECT_EQ(IoctrlsOfType(0xFF000007).size(), 1u);
  const auto blocks = other.Blocks();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(other.Blocks(), blocks);  // nothing after the stop, no end block
  for (int b : blocks) EXPECT_NE(b, -1);
  EXPECT_TRUE(got.Blocks().empty() || got.Blocks().back() != -1);
}

// How the download worker meets each end of its channel.
TEST_F(PeerRecordingsTest, DownloadEndsTable) {
  struct Case {
    const char* what;
    std::function<void(ipcsim::P2pEndpoint&)> fault;
  };
  const Case cases[] = {
      {"the camera closes the channel (-20015)",
       [](ipcsim::P2pEndpoint& e) { e.WithChannel(kDownloadNumber, [](p2p::DeviceChannel& c) { c.Close(); }); }},
      {"a frame lost (-20014)",
       [](ipcsim::P2pEndpoint& e) {
         e.WithChannel(kDownloadNumber, [](p2p::DeviceChannel& c) { c.SendLost(p2p::kVideoFlag); });
       }},
      {"the session drops (-20016)", [](ipcsim::P2pEndpoint& e) { e.agent()->DropSessions(); }},
  };
  StartCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LogIn(&login_), 0);
    PaceTransfers("slow.264", 400000);
    Received got;
    ASSERT_EQ(Download("slow.264", &got), 0);
    ASSERT_TRUE(got.WaitFor(2));
    c.fault(*endpoint_);
    ASSERT_TRUE(got.WaitForEnd());
    EXPECT_LT(got.bytes.size(), 400000u);
    EXPECT_EQ(JW_NET_Logout(login_), 0);
    login_ = nullptr;
  }
}

TEST_F(PeerRecordingsTest, IncompleteFramesAreSkippedAndTheDownloadGoesOn) {
  Connected();
  PaceTransfers("slow.264", 100000);
  Received got;
  ASSERT_EQ(Download("slow.264", &got), 0);
  ASSERT_TRUE(got.WaitFor(1));
  // A frame marked incomplete and one larger than the worker's buffer.
  endpoint_->WithChannel(kDownloadNumber, [](p2p::DeviceChannel& c) {
    const std::vector<uint8_t> bytes(300000, 7);
    c.SendFrame(false, p2p::FrameInfo{}, bytes.data(), 100, true, p2p::kFrameIncomplete);
    c.SendFrame(false, p2p::FrameInfo{}, bytes.data(), bytes.size(), true);
  });
  ASSERT_TRUE(got.WaitForEnd());
  EXPECT_EQ(got.bytes, File("slow.264", 2, 10, 1, 1, 100000).stream);
}

TEST_F(PeerRecordingsTest, PlaybackSlots) {
  Connected();
  PaceTransfers("slow.264", 400000);
  const auto span = WholeDay(2013, 5, 2);
  Received got[4];
  JW_NET_PLAYBACK handles[4] = {};
  for (int s = 0; s < 4; ++s) {
    ASSERT_EQ(JW_NET_PlayBackByTime(&handles[s], login_, span), 0) << s;
    ASSERT_NE(handles[s], nullptr);
    uint32_t marker = 0;
    std::memcpy(&marker, handles[s], 4);
    EXPECT_EQ(marker, 4444u);
    EXPECT_EQ(JW_NET_SetPlayBackDataCallBack(handles[s], &got[s], OnPlayback), 0);
  }
  JW_NET_PLAYBACK fifth = reinterpret_cast<JW_NET_PLAYBACK>(0x1);
  EXPECT_EQ(JW_NET_PlayBackByTime(&fifth, login_, span), JW_NET_ERR_FAILED);
  EXPECT_EQ(fifth, nullptr);
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(got[s].WaitFor(2)) << s;
    std::lock_guard lock(got[s].mutex);
    EXPECT_EQ(got[s].handles[0], handles[s]);
  }
  // Each slot on its own channel, numbers N + 2 .. N + 5.
  std::vector<uint32_t> numbers;
  for (const auto& r : IoctrlsOfType(0xFF000008)) numbers.push_back(r.number);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint32_t>{kFirstPlaybackNumber, kFirstPlaybackNumber + 1, kFirstPlaybackNumber + 2,
                                            kFirstPlaybackNumber + 3}));
  // Stopping one frees its slot for the next playback, on the same channel.
  ASSERT_EQ(JW_NET_StopPlayBack(handles[2]), 0);
  const auto stops = IoctrlsOfType(0xFF000009);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].data.size(), 88u + 16u);
  JW_NET_PLAYBACK again = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&again, login_, span), 0);
  EXPECT_EQ(again, handles[2]);
  const auto opened = OpenedNumbers();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), stops[0].number), 1);
  for (auto* h : handles) EXPECT_EQ(JW_NET_StopPlayBack(h), 0);
  EXPECT_EQ(JW_NET_StopPlayBack(nullptr), JW_NET_ERR_HANDLE);
}

TEST_F(PeerRecordingsTest, PlaybackDataWaitsForItsCallbackAndEndsWithoutAnEndCall) {
  Connected();
  const auto file = File("short.264", 2, 10, 1, 1, 150000);
  sim_.AddRecording(file);
  JW_NET_PLAYBACK playback = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login_, WholeDay(2013, 5, 2)), 0);
  std::this_thread::sleep_for(200ms);  // the data is there before the callback
  Received got;
  ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &got, OnPlayback), 0);
  ASSERT_TRUE(endpoint_->WaitUntil([&] {
    std::lock_guard lock(got.mutex);
    return got.bytes.size() == file.stream.size();
  }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(got.bytes, file.stream);
  for (int b : got.Blocks()) EXPECT_GT(b, 0);  // no end call on peer-to-peer playbacks
  // The slot stays taken until its stop.
  auto* peer = Inner()->peer.get();
  EXPECT_TRUE(peer->slot(0).transfer.running());
  EXPECT_EQ(JW_NET_StopPlayBack(playback), 0);
  EXPECT_FALSE(peer->slot(0).transfer.running());
}

struct SelfStop {
  std::atomic<int> calls{0};
  std::atomic<bool> stopped{false};  // its stop call has returned
};

int StopFromCallback(JW_NET_PLAYBACK handle, int, const char*, int, void* user) {
  auto* self = static_cast<SelfStop*>(user);
  if (++self->calls == 1) {
    EXPECT_EQ(JW_NET_StopPlayBack(handle), 0);
    self->stopped = true;
  }
  return 0;
}

TEST_F(PeerRecordingsTest, APlaybackStoppedFromItsOwnCallback) {
  Connected();
  PaceTransfers("slow.264", 400000);
  JW_NET_PLAYBACK playback = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login_, WholeDay(2013, 5, 2)), 0);
  SelfStop self;
  ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &self, StopFromCallback), 0);
  // The stop is under way once the device has it; the slot is free once the
  // callback's stop call has returned.
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return IoctrlsOfType(0xFF000009).size() == 1; }));
  ASSERT_TRUE(endpoint_->WaitUntil([&] { return self.stopped.load(); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(self.calls.load(), 1);
  // The slot starts again from another thread.
  JW_NET_PLAYBACK again = nullptr;
  EXPECT_EQ(JW_NET_PlayBackByTime(&again, login_, WholeDay(2013, 5, 2)), 0);
  EXPECT_EQ(again, playback);
}

// Two playbacks whose callbacks, both under way, stop each other: neither
// stop waits for the other's callback, so both return, and no call starts
// on a playback once its stop returned.
struct CrossStop {
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  int returned = 0;
  JW_NET_PLAYBACK other[2] = {};
  int stops[2] = {1, 1};
  bool stopped[2] = {};
  int late_calls = 0;
};

struct CrossStopSide {
  CrossStop* shared;
  int index;
};

int StopTheOtherFromCallback(JW_NET_PLAYBACK, int, const char*, int, void* user) {
  auto* side = static_cast<CrossStopSide*>(user);
  CrossStop& c = *side->shared;
  {
    std::unique_lock lock(c.mutex);
    if (c.stopped[side->index]) ++c.late_calls;
    if (c.stops[side->index] != 1) return 0;  // its stop is done already
    c.stops[side->index] = 2;
    ++c.arrived;
    c.cv.notify_all();
    c.cv.wait_for(lock, 10s, [&] { return c.arrived == 2; });
  }
  const int st = JW_NET_StopPlayBack(c.other[side->index]);
  std::lock_guard lock(c.mutex);
  c.stops[side->index] = st;
  c.stopped[1 - side->index] = true;
  ++c.returned;
  c.cv.notify_all();
  return 0;
}

TEST_F(PeerRecordingsTest, PlaybacksStoppingEachOtherFromTheirCallbacks) {
  Connected();
  PaceTransfers("slow.264", 400000);
  CrossStop shared;
  CrossStopSide sides[2] = {{&shared, 0}, {&shared, 1}};
  JW_NET_PLAYBACK handles[2] = {};
  for (auto& h : handles) ASSERT_EQ(JW_NET_PlayBackByTime(&h, login_, WholeDay(2013, 5, 2)), 0);
  shared.other[0] = handles[1];
  shared.other[1] = handles[0];
  for (int i = 0; i < 2; ++i) ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(handles[i], &sides[i], StopTheOtherFromCallback), 0);
  std::unique_lock lock(shared.mutex);
  if (!shared.cv.wait_for(lock, 20s, [&] { return shared.returned == 2; })) {
    // The workers are stuck in each other's stop: nothing can end them.
    ADD_FAILURE() << "the stops did not return";
    std::fflush(stdout);
    std::abort();
  }
  EXPECT_EQ(shared.stops[0], 0);
  EXPECT_EQ(shared.stops[1], 0);
  lock.unlock();
  std::this_thread::sleep_for(100ms);
  lock.lock();
  EXPECT_EQ(shared.late_calls, 0);
}

}  // namespace
}  // namespace palomer::test
