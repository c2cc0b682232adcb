// Recording calendar, file search, playback by time and clip download
// against the camera simulator, with recordings in the recorded-stream
// format made by the stream generator.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "login.h"
#include "mkstream.h"
#include "recorded_stream.h"
#include "recording_helpers.h"
#include "support/fixtures.h"
#include "support/threads.h"

namespace palomer::test {
namespace {

bool WaitForThreadCount(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ThreadCount() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class RecordingsTest : public CameraTest {
 protected:
  // A recording in the recorded-stream format of the NVR model.
  ipcsim::RecordedFile RecordedStreamFile(const std::string& name) {
    const auto video = mkstream::ReadAccessUnits(Fixture("h264_352x288"));
    EXPECT_FALSE(video.empty());
    const auto pcm = mkstream::DecodeG711(ReadFileBytes(Fixture("g711u_8k")), false);
    ipcsim::RecordedFile f = File(name, 2, 10);
    ipcsim::RecordStream(f, video, pcm);
    return f;
  }
  // A recording the simulator sends slowly, in 64 KiB pieces.
  void AddPacedRecording(const std::string& name, std::size_t size, int delay_ms) {
    sim_.AddRecording(File(name, 2, 10, 1, 1, size));
    ipcsim::Script paced;
    paced.data_chunk = 64 * 1024;
    paced.data_chunk_delay_ms = delay_ms;
    sim_.SetScript(JW_NET_CMD_CLIP_DOWNLOAD, paced);
    sim_.SetScript(JW_NET_CMD_PLAYBACK, paced);
  }
  // Sets the file-data callback and asks for the named file.
  int StartDownload(JW_NET_LOGIN login, const std::string& name, Received* received) {
    EXPECT_EQ(JW_NET_SetFileDataCallBackVMS(login, received, OnFileData), 0);
    JW_NET_CLIP_REQ_S request{};
    std::snprintf(request.file_name, sizeof request.file_name, "%s", name.c_str());
    return JW_NET_VodDownloadClipVMS(login, request);
  }
  // The simulator's threads are all idle again.
  int IdleThreadCount() {
    EXPECT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ThreadCount();
  }
};

TEST_F(RecordingsTest, CalendarGivesTheDaysWithRecordings) {
  JW_NET_LOGIN login = LogIn();
  sim_.AddRecording(File("a.264", 1, 10));
  sim_.AddRecording(File("b.264", 3, 11));
  sim_.AddRecording(File("c.264", 3, 12));
  struct Case {
    uint8_t year, month;
    uint32_t mask;
  };
  for (const Case c : {Case{13, 5, 0x5}, Case{13, 6, 0}, Case{14, 5, 0}}) {
    SCOPED_TRACE(c.month);
    JW_NET_CALENDAR_REQ_S request{c.year, c.month, {}};
    uint32_t mask = 0xFFFFFFFF;
    EXPECT_EQ(JW_NET_GetVideoFileCalendar(login, request, &mask), 0);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(CommandsWith(JW_NET_CMD_CALENDAR).back().request.payload,
              (std::vector<uint8_t>{c.year, c.month, 0, 0, 0, 0, 0}));
  }
  ipcsim::Script refuse;
  refuse.result = 1;
  sim_.SetScript(JW_NET_CMD_CALENDAR, refuse);
  uint32_t mask = 0xFFFFFFFF;
  EXPECT_EQ(JW_NET_GetVideoFileCalendar(login, JW_NET_CALENDAR_REQ_S{13, 5, {}}, &mask), JW_NET_ERR_COMMAND);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(JW_NET_GetVideoFileCalendar(login, JW_NET_CALENDAR_REQ_S{13, 5, {}}, nullptr),
            JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_GetVideoFileCalendar(nullptr, JW_NET_CALENDAR_REQ_S{13, 5, {}}, &mask), JW_NET_ERR_FAILED);
}

TEST_F(RecordingsTest, SearchGivesTheRecordsTheDeviceSent) {
  JW_NET_LOGIN login = LogIn();
  JW_NET_FILE_LIST_S list{-1, nullptr};
  // Nothing recorded yet: an empty list.
  EXPECT_EQ(JW_NET_SearchAVFileList(login, WholeDay(2013, 5, 2), &list), 0);
  EXPECT_EQ(list.count, 0);

  sim_.AddRecording(File("ch01_a.264", 2, 10, 1, 1, 4000));
  sim_.AddRecording(File("ch01_b.264", 2, 11, 1, 2, 5000));
  sim_.AddRecording(File("ch02_c.264", 2, 12, 2, 1, 6000));
  sim_.AddRecording(File("ch01_other_day.264", 3, 10));
  ASSERT_EQ(JW_NET_SearchAVFileList(login, WholeDay(2013, 5, 2, 3, 3), &list), 0);
  ASSERT_EQ(list.count, 3);
  const char* names[] = {"ch01_a.264", "ch01_b.264", "ch02_c.264"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const JW_NET_FILE_INFO_S& r = list.records[i];
    EXPECT_STREQ(r.file_name, names[i]);
    EXPECT_EQ(r.file_size, 4000u + 1000u * static_cast<unsigned>(i));
    EXPECT_EQ(r.record_type, i == 1 ? 2u : 1u);
    EXPECT_EQ(r.channel_mask, i == 2 ? 2u : 1u);
    EXPECT_EQ(r.start_hour, 10u + static_cast<unsigned>(i));
    EXPECT_EQ(r.end_hour, 10u + static_cast<unsigned>(i));
    EXPECT_EQ(r.end_minute, 30u);
  }
  // The request went out as the 24 bytes of the time span.
  const JW_NET_TIME_SPAN_S span = Span(1, {13, 5, 2, 0, 10, 0, 0}, {13, 5, 2, 0, 10, 30, 0}, 1);
  ASSERT_EQ(JW_NET_SearchAVFileList(login, span, &list), 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(
      CommandsWith(JW_NET_CMD_SEARCH).back().request.payload,
      (std::vector<uint8_t>{1, 0, 0, 0, 13, 5, 2, 0, 10, 0, 0, 13, 5, 2, 0, 10, 30, 0, 0, 0, 1, 0, 0, 0}));

  EXPECT_EQ(JW_NET_FreeAVFileList(login, &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.records, nullptr);
  EXPECT_EQ(JW_NET_FreeAVFileList(nullptr, &list), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_SearchAVFileList(login, span, nullptr), JW_NET_ERR_ARGUMENT);
}

TEST_F(RecordingsTest, SearchCountIsKeptToTheRecordsReceived) {
  JW_NET_LOGIN login = LogIn();
  auto reply = [](uint32_t count, int records, std::size_t extra = 0) {
    std::vector<uint8_t> p = Words({count});
    for (int i = 0; i < records; ++i) {
      std::vector<uint8_t> rec(176, 0);
      rec[16] = static_cast<uint8_t>('a' + i);
      p.insert(p.end(), rec.begin(), rec.end());
    }
    p.resize(p.size() + extra, 0x33);
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    int count;
  };
  const Case cases[] = {
      {"count says 10, three came", reply(10, 3), 3},
      {"count says 2, three came", reply(2, 3), 2},
      {"a record cut short does not count", reply(3, 2, 100), 2},
      {"a negative count", reply(0xFFFFFFFF, 3), 0},
      {"no count word", {1, 2}, 0},
      {"an empty payload", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipcsim::Script s;
    s.payload = c.payload;
    sim_.SetScript(JW_NET_CMD_SEARCH, s);
    JW_NET_FILE_LIST_S list{-1, nullptr};
    ASSERT_EQ(JW_NET_SearchAVFileList(login, WholeDay(2013, 5, 2), &list), 0);
    EXPECT_EQ(list.count, c.count);
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.records[i].file_name[0], 'a' + i);
  }
}

TEST_F(RecordingsTest, LargeSearchRepliesAreAccepted) {
  JW_NET_LOGIN login = LogIn();
  for (int i = 0; i < 500; ++i) {
    auto f = File("f" + std::to_string(i) + ".264", 2, i % 24, 1, 1, 10);
    sim_.AddRecording(std::move(f));
  }
  JW_NET_FILE_LIST_S list{};
  ASSERT_EQ(JW_NET_SearchAVFileList(login, WholeDay(2013, 5, 2), &list), 0);
  EXPECT_EQ(list.count, 500);  // 88000 bytes, far above the 4095 of other replies
  EXPECT_STREQ(list.records[499].file_name, "f499.264");
}

TEST_F(RecordingsTest, PlaybackDeliversTheRecordedStreamThenTheEndCall) {
  JW_NET_LOGIN login = LogIn();
  const ipcsim::RecordedFile file = RecordedStreamFile("ch01_20130502100000.264");
  ASSERT_GT(file.stream.size(), 102400u);
  sim_.AddRecording(file);
  JW_NET_PLAYBACK playback = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login, WholeDay(2013, 5, 2)), 0);
  ASSERT_NE(playback, nullptr);
  Received received;
  ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &received, OnPlayback), 0);
  ASSERT_TRUE(received.WaitForEnd());
  EXPECT_EQ(received.bytes, file.stream);
  const auto blocks = received.Blocks();
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), -1), 1);
  for (int b : blocks) EXPECT_LE(b, 102400);
  for (void* h : received.handles) EXPECT_EQ(h, playback);
  EXPECT_EQ(JW_NET_StopPlayBack(playback), 0);
  EXPECT_EQ(JW_NET_StopPlayBack(playback), JW_NET_ERR_HANDLE);
}

TEST_F(RecordingsTest, PlaybackOfAnnouncedTotalComesInBlocks) {
  JW_NET_LOGIN login = LogIn();
  sim_.AddRecording(File("x.264", 2, 10, 1, 1, 250000));
  JW_NET_PLAYBACK playback = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login, WholeDay(2013, 5, 2)), 0);
  Received received;
  ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &received, OnPlayback), 0);
  ASSERT_TRUE(received.WaitForEnd());
  EXPECT_EQ(received.Blocks(), (std::vector<int>{102400, 102400, 45200, -1}));
  EXPECT_EQ(JW_NET_StopPlayBack(playback), 0);
}

TEST_F(RecordingsTest, DownloadDeliversTheFileThenTheEndBlock) {
  JW_NET_LOGIN login = LogIn();
  const ipcsim::RecordedFile file = RecordedStreamFile("ch01_20130502100000.264");
  sim_.AddRecording(file);
  Received received;
  ASSERT_EQ(StartDownload(login, file.name, &received), 0);
  ASSERT_TRUE(received.WaitForEnd());
  EXPECT_EQ(received.bytes, file.stream);
  std::vector<uint8_t> expect_request(144, 0);
  std::memcpy(expect_request.data(), file.name.data(), file.name.size());
  EXPECT_EQ(CommandsWith(JW_NET_CMD_CLIP_DOWNLOAD)[0].request.payload, expect_request);
  std::lock_guard lock(received.mutex);
  ASSERT_GE(received.totals.size(), 2u);
  for (std::size_t i = 0; i + 1 < received.totals.size(); ++i)
    EXPECT_EQ(received.totals[i], std::make_pair(static_cast<uint32_t>(file.stream.size()), 0u));
  // The end block: length -1, total low -3, total high -1.
  EXPECT_EQ(received.blocks.back(), -1);
  EXPECT_EQ(received.totals.back(), std::make_pair(static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)));
}

TEST_F(RecordingsTest, StopMidTransferGivesNoEndAndLeavesNoThread) {
  JW_NET_LOGIN login = LogIn();
  AddPacedRecording("big.264", 8 * 1024 * 1024, 20);
  const int idle = IdleThreadCount();

  {
    SCOPED_TRACE("download");
    Received received;
    ASSERT_EQ(StartDownload(login, "big.264", &received), 0);
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(JW_NET_StopDownLoadVideoFile(login), 0);
    const auto blocks = received.Blocks();
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), -1), 0);
    EXPECT_LT(received.bytes.size(), 8u * 1024 * 1024);
    EXPECT_FALSE(jwnet::LoginFromHandle(login)->download.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(received.Blocks().size(), blocks.size());  // nothing after the stop
    EXPECT_TRUE(WaitForThreadCount(idle));
  }
  {
    SCOPED_TRACE("playback");
    JW_NET_PLAYBACK playback = nullptr;
    ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login, WholeDay(2013, 5, 2)), 0);
    Received received;
    ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &received, OnPlayback), 0);
    ASSERT_TRUE(received.WaitFor(1));
    EXPECT_EQ(JW_NET_SetPlayBackDataCallBack(playback, nullptr, nullptr), 0);
    const auto blocks = received.Blocks();
    EXPECT_EQ(JW_NET_StopPlayBack(playback), 0);
    EXPECT_EQ(received.Blocks(), blocks);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), -1), 0);
    EXPECT_TRUE(WaitForThreadCount(idle));
  }
}

TEST_F(RecordingsTest, ASecondDownloadWhileOneRunsIsRefusedAsBusy) {
  JW_NET_LOGIN login = LogIn();
  AddPacedRecording("one.264", 2 * 1024 * 1024, 5);
  sim_.AddRecording(File("two.264", 2, 11, 1, 1, 1000));
  Received received;
  ASSERT_EQ(StartDownload(login, "one.264", &received), 0);
  JW_NET_CLIP_REQ_S two{};
  std::snprintf(two.file_name, sizeof two.file_name, "two.264");
  EXPECT_EQ(JW_NET_VodDownloadClipVMS(login, two), JW_NET_ERR_BUSY);
  EXPECT_EQ(JW_NET_ERR_BUSY, static_cast<int>(0x80020001u));  // the DVR library's value for the same case
  // A configuration call in the middle does not disturb the download.
  std::vector<uint8_t> record(JW_NET_DEVICE_INFO_SIZE);
  unsigned int size = JW_NET_DEVICE_INFO_SIZE;
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, record.data(), &size), 0);
  ASSERT_TRUE(received.WaitForEnd());
  EXPECT_EQ(received.bytes.size(), 2u * 1024 * 1024);
  EXPECT_EQ(CommandsWith(JW_NET_CMD_CLIP_DOWNLOAD).size(), 1u);
  // Once it ended, the next one starts.
  Received again;
  ASSERT_EQ(StartDownload(login, "two.264", &again), 0);
  ASSERT_TRUE(again.WaitForEnd());
  EXPECT_EQ(again.bytes.size(), 1000u);
}

TEST_F(RecordingsTest, ABrokenConnectionEndsTheTransferWithItsEndCall) {
  JW_NET_LOGIN login = LogIn();
  sim_.AddRecording(File("cut.264", 2, 10, 1, 1, 300000));
  ipcsim::Script cut;
  cut.data_close_after = 150000;
  sim_.SetScript(JW_NET_CMD_CLIP_DOWNLOAD, cut);
  sim_.SetScript(JW_NET_CMD_PLAYBACK, cut);

  Received download;
  ASSERT_EQ(StartDownload(login, "cut.264", &download), 0);
  ASSERT_TRUE(download.WaitForEnd());
  EXPECT_EQ(download.bytes.size(), 150000u);

  JW_NET_PLAYBACK playback = nullptr;
  ASSERT_EQ(JW_NET_PlayBackByTime(&playback, login, WholeDay(2013, 5, 2)), 0);
  Received played;
  ASSERT_EQ(JW_NET_SetPlayBackDataCallBack(playback, &played, OnPlayback), 0);
  ASSERT_TRUE(played.WaitForEnd());
  EXPECT_EQ(played.bytes.size(), 150000u);
  EXPECT_EQ(JW_NET_StopPlayBack(playback), 0);
}

TEST_F(RecordingsTest, RefusedTransfersAndBadArguments) {
  JW_NET_LOGIN login = LogIn();
  JW_NET_PLAYBACK playback = reinterpret_cast<JW_NET_PLAYBACK>(0x1);
  EXPECT_EQ(JW_NET_PlayBackByTime(&playback, login, WholeDay(2013, 5, 2)), JW_NET_ERR_COMMAND);
  EXPECT_EQ(playback, nullptr);
  EXPECT_EQ(JW_NET_PlayBackByTime(nullptr, login, WholeDay(2013, 5, 2)), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_PlayBackByTime(&playback, nullptr, WholeDay(2013, 5, 2)), JW_NET_ERR_FAILED);
  JW_NET_CLIP_REQ_S request{};
  std::snprintf(request.file_name, sizeof request.file_name, "missing.264");
  EXPECT_EQ(JW_NET_VodDownloadClipVMS(login, request), JW_NET_ERR_COMMAND);
  EXPECT_FALSE(jwnet::LoginFromHandle(login)->download.running());
  EXPECT_EQ(JW_NET_VodDownloadClipVMS(nullptr, request), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_SetFileDataCallBackVMS(nullptr, nullptr, nullptr), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_StopDownLoadVideoFile(nullptr), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_StopDownLoadVideoFile(login), 0);  // nothing running: still fine
  EXPECT_EQ(JW_NET_StopPlayBack(nullptr), JW_NET_ERR_HANDLE);
  EXPECT_EQ(JW_NET_SetPlayBackDataCallBack(nullptr, nullptr, nullptr), JW_NET_ERR_HANDLE);
}

TEST_F(RecordingsTest, LogoutStopsADownloadStillRunning) {
  JW_NET_LOGIN login = LogIn();
  AddPacedRecording("big.264", 4 * 1024 * 1024, 20);
  const int idle = IdleThreadCount();
  Received received;
  ASSERT_EQ(StartDownload(login, "big.264", &received), 0);
  ASSERT_TRUE(received.WaitFor(1));
  EXPECT_EQ(JW_NET_Logout(login), 0);
  login_ = nullptr;
  const auto blocks = received.Blocks();
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), -1), 0);
  EXPECT_TRUE(WaitForThreadCount(idle));
}

}  // namespace
}  // namespace palomer::test
