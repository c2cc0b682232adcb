// Recording calendar, day search and download against the simulated DVR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "call_log.h"
#include "sim_fixture.h"
#include "worker_threads.h"
#include "support/local_time.h"

namespace vorevi::test {
namespace {

dvrsim::Recording Plain(int channel, std::uint8_t day, dvrsim::ClockOfDay start,
                        dvrsim::ClockOfDay end, std::vector<std::uint8_t> bytes = {},
                        std::uint32_t type = 0) {
  dvrsim::Recording r;
  r.channel = channel;
  r.year = 24;
  r.month = 5;
  r.day = day;
  r.start = start;
  r.end = end;
  r.type = type;
  r.bytes = std::move(bytes);
  return r;
}

QZ_DVR_NET_DATE_S Date(int year, int month) {
  QZ_DVR_NET_DATE_S d{};
  d.bytes[0] = static_cast<unsigned char>(year - 2000);
  d.bytes[1] = static_cast<unsigned char>(month);
  return d;
}

std::uint32_t Le(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class VoreviRecordings : public SimTest {};

TEST_F(VoreviRecordings, CalendarRequestAndDayMask) {
  auto& sim = StartSim();
  sim.recordings().Add(Plain(0, 3, {1, 0, 0}, {2, 0, 0}));
  sim.recordings().Add(Plain(2, 17, {1, 0, 0}, {2, 0, 0}));
  sim.recordings().Add(Plain(1, 31, {1, 0, 0}, {2, 0, 0}));
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  unsigned mask = 0;
  QZ_DVR_NET_DATE_S date = Date(2024, 5);
  date.bytes[2] = 9;  // bytes after the month are not sent
  ASSERT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, date, 0, &mask), 0);
  EXPECT_EQ(mask, (1u << 2) | (1u << 16) | (1u << 30));
  const auto requests = sim.Requests(17);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, ExpectedRequest(17, 4, SequenceOf(requests[0]), {24, 5, 0, 0}));

  mask = 77;
  ASSERT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, Date(2024, 6), 0, &mask), 0);
  EXPECT_EQ(mask, 0u);
  // An error of the device is the result; the mask is left alone.
  sim.ScriptReply(17, dvrsim::Overwrite(4, 6));
  mask = 77;
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, Date(2024, 5), 0, &mask), 6);
  EXPECT_EQ(mask, 77u);
  // A reply without the mask is no empty month.
  sim.ScriptReply(17, dvrsim::ReplaceWith({8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, Date(2024, 5), 0, &mask), QZ_DVR_NET_E_RECEIVE);

  QZ_DVR_NET_DATE_S bad = Date(2024, 5);
  bad.bytes[0] = 100;
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, bad, 0, &mask), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, Date(2024, 13), 0, &mask), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(h, Date(2024, 5), 0, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetVideoFileCalendar(nullptr, Date(2024, 5), 0, &mask),
            QZ_DVR_NET_E_ARGUMENT);
}

TEST_F(VoreviRecordings, SearchRequestAndRecords) {
  auto& sim = StartSim();
  const std::string a = sim.recordings().Add(Plain(0, 2, {10, 0, 0}, {10, 30, 0}, RandomBytes(1000, 1), 1));
  const std::string b = sim.recordings().Add(Plain(3, 2, {9, 15, 5}, {9, 45, 6}, RandomBytes(700, 2)));
  sim.recordings().Add(Plain(1, 2, {11, 0, 0}, {11, 5, 0}));  // channel not asked for
  sim.recordings().Add(Plain(0, 3, {10, 0, 0}, {10, 5, 0}));  // another day
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);

  const struct tm start = palomer::test::DateTime(2024, 5, 2, 0, 0, 0);
  const struct tm end = palomer::test::DateTime(2024, 5, 2, 23, 59, 59);
  QZ_DVR_NET_FILE_LIST_S list{};
  ASSERT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0x9, &start, &end, 0, 0, 1, &list), 0);
  const auto requests = sim.Requests(9);
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::uint8_t> body;
  AppendLe(body, 1);    // file type
  AppendLe(body, 0x9);  // channel word
  for (int v : {24, 5, 2, 0, 0, 0, 23, 59, 59, 0, 0, 0}) body.push_back(static_cast<std::uint8_t>(v));
  EXPECT_EQ(requests[0].bytes, ExpectedRequest(9, 20, SequenceOf(requests[0]), body));

  ASSERT_EQ(list.count, 2);
  // By start time; the records sit at offsets 8 and 156 of the reply.
  const unsigned char* first = list.files[0].bytes;
  const unsigned char* second = list.files[1].bytes;
  EXPECT_EQ(second - first, 148);
  EXPECT_EQ(Le(first), 700u);
  EXPECT_EQ(Le(first + 4), 0u);
  EXPECT_EQ(Le(first + 8), 1u << 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 12)), b);
  EXPECT_EQ(std::vector<int>(first + 140, first + 146), (std::vector<int>{9, 15, 5, 9, 45, 6}));
  EXPECT_EQ(Le(second), 1000u);
  EXPECT_EQ(Le(second + 4), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 12)), a);
  // The program reads the date from the name (characters 17 to 22).
  EXPECT_EQ(a.substr(17, 6), "240502");

  // Motion only (search type 3), and an empty day.
  ASSERT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &start, &end, 0, 0, 3, &list), 0);
  EXPECT_EQ(list.count, 1);
  const struct tm other_day = palomer::test::DateTime(2024, 5, 9, 0, 0, 0);
  ASSERT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &other_day, &end, 0, 0, 1, &list), 0);
  EXPECT_EQ(list.count, 0);

  // The device's error passes through.
  sim.ScriptReply(9, dvrsim::Overwrite(4, 3));
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &start, &end, 0, 0, 1, &list), 3);
  // A reply announcing more than the search buffer, and one cut short.
  sim.ScriptReply(9, dvrsim::ReplaceWith({0, 0, 0x20, 0, 0, 0, 0, 0}));
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &start, &end, 0, 0, 1, &list),
            QZ_DVR_NET_E_RECEIVE);
  sim.ScriptReply(9, dvrsim::CloseAfter(100));
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &start, &end, 0, 0, 1, &list),
            QZ_DVR_NET_E_RECEIVE);

  // Argument checks.
  const struct tm bad_year = palomer::test::DateTime(1999, 5, 2, 0, 0, 0);
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 1, &bad_year, &end, 0, 0, 1, &list),
            QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 1, nullptr, &end, 0, 0, 1, &list),
            QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(h, 1, &start, &end, 0, 0, 1, nullptr),
            QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_SearchAVFileList(nullptr, 1, &start, &end, 0, 0, 1, &list),
            QZ_DVR_NET_E_ARGUMENT);
  // Lists of searches are not released one by one: the call only empties them.
  EXPECT_EQ(QZ_DVR_NET_FreeFileList(&list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(QZ_DVR_NET_FreeFileList(nullptr), 0);
}

TEST_F(VoreviRecordings, SevenThousandRecordsInPieces) {
  auto& sim = StartSim();
  for (int i = 0; i < 7000; ++i) {
    const int second_of_day = i * 12;
    sim.recordings().Add(Plain(i % 4, 20,
                               {static_cast<std::uint8_t>(second_of_day / 3600),
                                static_cast<std::uint8_t>(second_of_day / 60 % 60),
                                static_cast<std::uint8_t>(second_of_day % 60)},
                               {23, 59, 59}));
  }
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  dvrsim::ReplyScript pieces;
  for (std::size_t at = 5; at < 8 + 7000 * 148; at += 65521) pieces.split_at.push_back(at);
  pieces.split_pause = 1ms;
  sim.ScriptReply(9, pieces);
  const struct tm start = palomer::test::DateTime(2024, 5, 20, 0, 0, 0);
  const struct tm end = palomer::test::DateTime(2024, 5, 20, 23, 59, 59);
  QZ_DVR_NET_FILE_LIST_S list{};
  ASSERT_EQ(QZ_DVR_NET_SearchAVFileList(h, 0xFFFF, &start, &end, 0, 0, 1, &list), 0);
  ASSERT_EQ(list.count, 7000);
  for (int i : {0, 1, 4567, 6999}) {
    SCOPED_TRACE(i);
    const unsigned char* r = list.files[i].bytes;
    EXPECT_EQ(Le(r + 8), 1u << (i % 4));
    EXPECT_EQ(r[140] * 3600 + r[141] * 60 + r[142], i * 12);
  }
}

// ---- Download ----------------------------------------------------------------

struct Block {
  int length;
  int tag;
  std::vector<std::uint8_t> bytes;
  bool null_bytes;
  // At the end block: how the download ended, as the library says there.
  int end_status = -1;
  int how = -1;
  int wait_seconds = -1;
};

class DownloadRecorder : public CallLog<Block> {
 public:
  static void Callback(void* user, const QZ_DVR_NET_FILE_DATA_S* block) {
    auto* recorder = static_cast<DownloadRecorder*>(user);
    Block b{block->length, block->tag, {}, block->bytes == nullptr};
    if (block->length > 0) b.bytes.assign(block->bytes, block->bytes + block->length);
    if (block->length < 0 && recorder->device != nullptr)
      b.end_status = QZ_DVR_NET_GetDownloadEnd(recorder->device, &b.how, &b.wait_seconds);
    recorder->Add(std::move(b));
  }
  // The end block as the callback saw it.
  Block End() const {
    for (const Block& b : calls())
      if (b.length == -1) return b;
    return Block{};
  }
  // The device the callback asks how a download ended.
  QZ_DVR_NET_HANDLE device = nullptr;
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
    return WaitUntil(
        [n](const std::vector<Block>& all) {
          std::size_t got = 0;
          for (const Block& b : all) got += b.bytes.size();
          return got >= n;
        },
        timeout);
  }
  bool WaitForEnd(std::chrono::milliseconds timeout) const {
    return WaitUntil([](const std::vector<Block>& all) { return Ends(all) > 0; }, timeout);
  }
  std::vector<std::uint8_t> bytes() const { return Joined(calls()); }
  int ends() const { return Ends(calls()); }
  // Blocks that break the contract: data after the end, lengths outside 1
  // to 102400, an end block other than (-1, -3, no bytes).
  int bad() const {
    int bad = 0, ends = 0;
    for (const Block& b : calls()) {
      if (b.length == -1) {
        ++ends;
        bad += b.tag != -3 || !b.null_bytes;
      } else {
        bad += ends > 0 || b.length <= 0 || b.length > 102400;
      }
    }
    return bad;
  }
  std::vector<int> tags() const {
    std::vector<int> tags;
    for (const Block& b : calls())
      if (b.length > 0) tags.push_back(b.tag);
    return tags;
  }

 private:
  static std::vector<std::uint8_t> Joined(const std::vector<Block>& all) {
    std::vector<std::uint8_t> out;
    for (const Block& b : all) out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    return out;
  }
  static int Ends(const std::vector<Block>& all) {
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [](const Block& b) { return b.length == -1; }));
  }
};

class VoreviDownload : public SimTest {
 protected:
  // A simulator with one recorded file of `size` random bytes, a device open
  // on it with the recorder as its download callback, and the next download
  // sent in pieces of at most `max_piece` bytes, `pause` apart.
  std::string Prepare(std::size_t size, std::size_t max_piece, std::chrono::microseconds pause) {
    sim_ = &StartSim();
    file_ = RandomBytes(size, static_cast<std::uint32_t>(size));
    const std::string name = sim_->recordings().Add(Plain(1, 4, {8, 0, 0}, {8, 30, 0}, file_));
    h_ = OpenEx(nullptr, sim_);
    EXPECT_NE(h_, nullptr);
    recorder_.device = h_;
    EXPECT_EQ(QZ_DVR_NET_SetFileDataCallBackVMS(h_, &recorder_, DownloadRecorder::Callback), 0);
    dvrsim::StreamScript pieces;
    pieces.max_piece = max_piece;
    pieces.piece_pause = pause;
    sim_->ScriptStream(pieces);
    return name;
  }
  // The same with the next download sent as `script` says.
  std::string Prepare(std::size_t size, const dvrsim::StreamScript& script) {
    const std::string name = Prepare(size, 0, {});
    sim_->TakeStreamScript();
    sim_->ScriptStream(script);
    return name;
  }
  dvrsim::DvrSim* sim_ = nullptr;
  std::vector<std::uint8_t> file_;
  QZ_DVR_NET_HANDLE h_ = nullptr;
  DownloadRecorder recorder_;
};


TEST_F(VoreviDownload, ThreeMegabytesInPiecesArriveWholeWithOneEndBlock) {
  const std::string name = Prepare(3 * 1024 * 1024, 70000, {});
  auto& sim = *sim_;
  QZ_DVR_NET_HANDLE h = h_;
  auto& recorder = recorder_;
  const std::vector<std::uint8_t>& file = file_;
  ASSERT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0), 0);
  ASSERT_TRUE(recorder.WaitForEnd(60s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recorder.ends(), 1);
  EXPECT_EQ(recorder.bad(), 0);
  EXPECT_TRUE(recorder.bytes() == file);
  // The tag the device answered with: the file's size.
  for (int tag : recorder.tags()) ASSERT_EQ(tag, static_cast<int>(file.size()));
  EXPECT_EQ(ThreadsNamed("vv-download"), 0);

  std::vector<std::uint8_t> body;
  for (std::uint32_t w : {1u, 0u, 0u, 0u, 0u, 0u}) AppendBe(body, w);
  const auto padded = Padded(name, 128);
  body.insert(body.end(), padded.begin(), padded.end());
  const auto requests = sim.Requests(7);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, ExpectedRequest(7, 152, SequenceOf(requests[0]), body));
  // Stop after the end: nothing runs, 0 at once.
  EXPECT_EQ(QZ_DVR_NET_StopDownLoadVideoFile(h), 0);
}

// A download goes on for as long as bytes keep coming, however slowly or
// with long pauses; it ends early only when the device closes the
// connection or sends nothing for the receive wait (15 s), and the caller
// learns at the end block which of them it was.
TEST_F(VoreviDownload, ItEndsWhenTheDeviceClosesOrFallsSilentForTheWaitAndSaysWhich) {
  constexpr std::size_t kSize = 240 * 1024;
  struct Case {
    const char* what;
    dvrsim::StreamScript script;
    std::size_t arrives;
    int how;
    int wait_seconds;
  };
  dvrsim::StreamScript slow;
  slow.bytes_per_second = 80 * 1024;  // three seconds for the file
  dvrsim::StreamScript gaps;
  gaps.gap_every = kSize / 2;
  gaps.gap = std::chrono::seconds(12);  // shorter than the receive wait
  dvrsim::StreamScript closes;
  closes.end_after = 100000;
  closes.end = dvrsim::StreamEnd::kClose;
  dvrsim::StreamScript silent;
  silent.end_after = 100000;
  silent.end = dvrsim::StreamEnd::kSilent;
  const Case cases[] = {
      {"slow but steady: the whole file, then the device closes", slow, kSize, QZ_DVR_NET_DOWNLOAD_CLOSED, 0},
      {"a pause shorter than the wait", gaps, kSize, QZ_DVR_NET_DOWNLOAD_CLOSED, 0},
      {"the device closes part-way", closes, 100000, QZ_DVR_NET_DOWNLOAD_CLOSED, 0},
      {"the device falls silent part-way", silent, 100000, QZ_DVR_NET_DOWNLOAD_SILENT, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A simulator and a device of its own for each case.
    const std::string name = Prepare(kSize, c.script);
    DownloadRecorder recorder;
    recorder.device = h_;
    ASSERT_EQ(QZ_DVR_NET_SetFileDataCallBackVMS(h_, &recorder, DownloadRecorder::Callback), 0);
    int how = -1, wait_seconds = -1;
    ASSERT_EQ(QZ_DVR_NET_GetDownloadEnd(h_, &how, &wait_seconds), 0);
    EXPECT_EQ(how, QZ_DVR_NET_DOWNLOAD_NONE);
    ASSERT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h_, name.c_str(), 0, 0, 0, 0), 0);
    ASSERT_TRUE(recorder.WaitForEnd(60s));
    EXPECT_EQ(recorder.ends(), 1);
    EXPECT_EQ(recorder.bad(), 0);
    EXPECT_TRUE(recorder.bytes() == std::vector<std::uint8_t>(file_.begin(), file_.begin() + c.arrives))
        << recorder.bytes().size() << " bytes arrived";
    const Block end = recorder.End();
    EXPECT_EQ(end.end_status, 0);
    EXPECT_EQ(end.how, c.how);
    EXPECT_EQ(end.wait_seconds, c.wait_seconds);
    ASSERT_EQ(QZ_DVR_NET_GetDownloadEnd(h_, &how, &wait_seconds), 0);
    EXPECT_EQ(how, c.how);
    // The thread is reaped before the recorder goes.
    EXPECT_EQ(QZ_DVR_NET_StopDownLoadVideoFile(h_), 0);
    EXPECT_EQ(QZ_DVR_NET_SetFileDataCallBackVMS(h_, nullptr, nullptr), 0);
  }
}

TEST_F(VoreviDownload, StopMidFileEndsItAndLeavesNoThread) {
  const std::string name = Prepare(3 * 1024 * 1024, 4096, 5ms);
  auto& sim = *sim_;
  QZ_DVR_NET_HANDLE h = h_;
  auto& recorder = recorder_;
  ASSERT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0), 0);
  ASSERT_TRUE(recorder.WaitForBytes(50000, 10s));
  EXPECT_EQ(ThreadsNamed("vv-download"), 1);
  // A second download while one runs is refused and leaves the first alone.
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0),
            QZ_DVR_NET_E_STREAM_OPEN);
  EXPECT_EQ(sim.Requests(7).size(), 1u);

  EXPECT_EQ(QZ_DVR_NET_StopDownLoadVideoFile(h), 0);
  EXPECT_EQ(ThreadsNamed("vv-download"), 0);
  EXPECT_EQ(recorder.ends(), 1);
  EXPECT_EQ(recorder.bad(), 0);
  EXPECT_EQ(recorder.End().how, QZ_DVR_NET_DOWNLOAD_STOPPED);
  const std::size_t got = recorder.bytes().size();
  EXPECT_LT(got, 3u * 1024 * 1024);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.bytes().size(), got);

  // A new download works after the stop; with the callback removed nothing
  // is delivered.
  ASSERT_EQ(QZ_DVR_NET_SetFileDataCallBackVMS(h, nullptr, nullptr), 0);
  ASSERT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0), 0);
  ASSERT_TRUE(sim.WaitUntil([&] { return sim.Requests(7).size() == 2; }, 5s));
  EXPECT_EQ(QZ_DVR_NET_StopDownLoadVideoFile(h), 0);
  EXPECT_EQ(recorder.ends(), 1);
}

TEST_F(VoreviDownload, RefusalsAndArgumentChecks) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  // An unknown file: the device's error passes through.
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, "/hdd00/none.264", 0, 0, 0, 0), 2);
  // A reply cut short.
  const std::string name = sim.recordings().Add(Plain(0, 4, {8, 0, 0}, {8, 30, 0}, RandomBytes(10, 1)));
  sim.ScriptReply(7, dvrsim::CloseAfter(5));
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0), QZ_DVR_NET_E_RECEIVE);
  EXPECT_EQ(ThreadsNamed("vv-download"), 0);

  const std::string long_name(128, 'a');
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, long_name.c_str(), 0, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, "", 0, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, "x", 4, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, "x", 0, -1, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, "x", 0, 0, 0, -1), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_VodDownloadClipVMS(nullptr, "x", 0, 0, 0, 0), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_StopDownLoadVideoFile(nullptr), QZ_DVR_NET_E_ARGUMENT);
  int how = 0, wait_seconds = 0;
  EXPECT_EQ(QZ_DVR_NET_GetDownloadEnd(nullptr, &how, &wait_seconds), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetDownloadEnd(h, nullptr, &wait_seconds), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetDownloadEnd(h, &how, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(sim.Requests(7).size(), 2u);
}

TEST_F(VoreviDownload, CloseDeviceDuringADownload) {
  const std::string name = Prepare(2 * 1024 * 1024, 2048, 5ms);
  QZ_DVR_NET_HANDLE h = h_;
  auto& recorder = recorder_;
  ASSERT_EQ(QZ_DVR_NET_VodDownloadClipVMS(h, name.c_str(), 0, 0, 0, 0), 0);
  ASSERT_TRUE(recorder.WaitForBytes(10000, 10s));
  Forget(h);
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  EXPECT_EQ(ThreadsNamed("vv-download"), 0);
  EXPECT_EQ(recorder.ends(), 1);
  EXPECT_LT(recorder.bytes().size(), 2u * 1024 * 1024);  // the close cut it short
}

}  // namespace
}  // namespace vorevi::test
