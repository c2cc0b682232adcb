// Recorded files played through the exports with the real channel players,
// as the program plays them: pictures shown in a memory sink and compared
// with what ffmpeg decodes from the same pictures; the status records; seeks,
// single steps, rates and the backward direction; a growing file appended by
// a second process, with a pause in the download; closing at any moment; the
// file exports' answers and what each handle keeps for itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "display/memory_sink.h"
#include "display/sink_registry.h"
#include "file_player_fixture.h"
#include "media_reference.h"
#include "support/child_process.h"
#include "viruzudo/channel_player.h"
#include "viruzudo/file_player.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/media_decoder_handle.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using namespace viruzudo::test;
using platform::display::MemorySink;
using platform::display::Picture;
using platform::display::SinkRegistry;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRateByPlayerModel = 0x01000207;  // audio service, rate applied by the players
constexpr uint32_t kIntervalModel = 0x01000203;      // rate and direction by the pacing interval

const std::string& Dir() {
  static const std::string dir = palomer::test::ScratchDir("file_playback");
  return dir;
}

// ffmpeg's per-picture MD5s of the fixture; recorded files repeat its 100
// pictures, each repetition from a key frame, so picture i decodes as i % 100.
const std::vector<std::string>& Reference() {
  static const auto md5s = test::FfmpegFrameMd5s(palomer::test::Fixture("h264_352x288"));
  return md5s;
}
std::set<std::string> KeyFrameMd5s() {
  std::set<std::string> keys;
  for (std::size_t i = 0; i < SmallVideo().size(); ++i)
    if (SmallVideo()[i].key) keys.insert(Reference()[i]);
  return keys;
}
// The index in the fixture of a picture's MD5, or -1.
int ReferenceIndex(const std::string& md5) {
  const auto& r = Reference();
  const auto it = std::find(r.begin(), r.end(), md5);
  return it == r.end() ? -1 : static_cast<int>(it - r.begin());
}

// A memory sink registered for the test's life: the MD5 of every picture
// and when it came.
struct Window {
  // Keeps no copies: the observer takes what the test needs.
  std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>(platform::display::kTakesYuy2, 0);
  QZ_MEDIA_WINDOW handle = nullptr;
  mutable std::mutex lock;
  std::vector<std::string> md5s;
  std::vector<Clock::time_point> times;
  std::vector<bool> repeated;  // handed again unchanged
  Window() {
    sink->SetObserver([this](const Picture& p) {
      const std::string m = test::PlanesMd5(p);
      std::lock_guard<std::mutex> g(lock);
      md5s.push_back(m);
      times.push_back(Clock::now());
      repeated.push_back(p.repeated);
    });
    handle = SinkRegistry::Get().Register(sink);
  }
  ~Window() { SinkRegistry::Get().Unregister(handle); }
  std::size_t count() const {
    std::lock_guard<std::mutex> g(lock);
    return md5s.size();
  }
  std::vector<std::string> Md5s(std::size_t from = 0) const {
    std::lock_guard<std::mutex> g(lock);
    return {md5s.begin() + static_cast<long>(std::min(from, md5s.size())), md5s.end()};
  }
  std::vector<bool> Repeated(std::size_t from = 0) const {
    std::lock_guard<std::mutex> g(lock);
    return {repeated.begin() + static_cast<long>(std::min(from, repeated.size())), repeated.end()};
  }
  std::string Last() const {
    std::lock_guard<std::mutex> g(lock);
    return md5s.empty() ? "" : md5s.back();
  }
  // Waits until a picture shown after the first `from` is shown twice in a
  // row (a paused player shows its picture again when the window asks for it,
  // as it does here each time it looks; playing, each picture differs from
  // the one before) and is not `unlike`; that picture, or "" on time-out.
  std::string WaitStill(std::size_t from, const std::string& unlike = "",
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    std::string still;
    Eventually(
        [&] {
          QZ_DVR_MEDIA_RefreshVideoSink(handle);
          std::lock_guard<std::mutex> g(lock);
          const std::size_t n = md5s.size();
          if (n < from + 2 || md5s[n - 1] != md5s[n - 2] || md5s[n - 1] == unlike) return false;
          still = md5s[n - 1];
          return true;
        },
        limit);
    return still;
  }
  // Pictures shown again while paused or stalled count once.
  std::vector<std::string> Distinct(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (const auto& m : Md5s(from))
      if (out.empty() || out.back() != m) out.push_back(m);
    return out;
  }
};

struct FileDecoder {
  void* d = nullptr;
  StatusLog log;
  FileDecoder(const std::string& path, const char* growing = nullptr) {
    d = QZ_DVR_MEDIA_OpenFileDecoderRP3(path.c_str(), growing, 0);
    if (d) QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(d, &log, &StatusLog::Callback);
  }
  ~FileDecoder() {
    if (d) QZ_DVR_MEDIA_CloseDecoder(d);
  }
  int Start(QZ_MEDIA_WINDOW window, int mode = 0) {
    const int channel = 0;
    return QZ_DVR_MEDIA_StartPlay(d, &window, 1, &channel, 1, mode);
  }
};

// Each picture follows the one before it in the fixture's order.
void ExpectConsecutive(const std::vector<std::string>& md5s, std::size_t first_index) {
  for (std::size_t i = 0; i < md5s.size(); ++i)
    ASSERT_EQ(md5s[i], Reference()[(first_index + i) % Reference().size()]) << "picture " << i;
}

// Normal-speed playback drops and repeats nothing: a 60-second file plays to
// its end, every
// picture from the first key frame shown once, with the status records.
TEST(FilePlayback, SixtySecondFileShowsEveryPictureOnceAtNormalSpeed) {
  const RecordedFile f = MakeRecordedFile(Dir(), "sixty.264", NewLayout(kRateByPlayerModel), 1500);
  ASSERT_EQ(Reference().size(), 100u);
  Window window;
  FileDecoder dec(f.path);
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(dec.d, 1), 0);
  ASSERT_TRUE(dec.log.WaitFor(QZ_DVR_MEDIA_PLAY_END, 300s));
  ASSERT_TRUE(Eventually([&] { return window.count() >= 1500; }, 30s)) << window.count();
  std::this_thread::sleep_for(300ms);
  const auto md5s = window.Md5s();
  ASSERT_EQ(md5s.size(), 1500u);
  ExpectConsecutive(md5s, 0);
  const auto span = window.times.back() - window.times.front();
  EXPECT_GT(span, 55s) << "faster than the recording";
  EXPECT_LT(span, 180s) << "far slower than the recording";

  std::vector<StatusLog::Entry> direct, queued;
  for (const auto& e : dec.log.Entries())
    (e.thread == std::this_thread::get_id() ? direct : queued).push_back(e);
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[0].code, QZ_DVR_MEDIA_PLAY_START_TIME);
  EXPECT_EQ(direct[1].code, QZ_DVR_MEDIA_PLAY_END_TIME);
  ASSERT_GE(queued.size(), 4u);
  EXPECT_EQ(queued[0].code, QZ_DVR_MEDIA_PLAY_FILE_LENGTH);
  EXPECT_EQ(queued[0].value, f.Size());
  EXPECT_EQ(queued[1].code, QZ_DVR_MEDIA_PLAY_START);
  std::size_t i = 2;
  for (int32_t last = 0; i < queued.size() && queued[i].code == QZ_DVR_MEDIA_PLAY_POS; ++i) {
    EXPECT_GT(queued[i].value, last);
    last = queued[i].value;
  }
  ASSERT_LT(i, queued.size());
  EXPECT_EQ(queued[i - 1].value, f.Size());
  EXPECT_EQ(queued[i].code, QZ_DVR_MEDIA_PLAY_END);
  for (; i < queued.size(); ++i) EXPECT_EQ(queued[i].code, QZ_DVR_MEDIA_PLAY_END);
}

// Seeking and stepping land on the right pictures: a seek by position shows
// the first key frame at or after the
// target; single steps forward show the next pictures, back the key frames.
TEST(FilePlayback, SeeksAndSingleStepsShowTheExpectedPictures) {
  const RecordedFile f = MakeRecordedFile(Dir(), "seek_steps.264", NewLayout(kRateByPlayerModel), 400);
  const auto keys = f.Keys();
  // The reference comes from ffmpeg: made before playing, so a slow ffmpeg
  // cannot let the file play to its end before the pause.
  const auto key_md5s = KeyFrameMd5s();
  Window window;
  FileDecoder dec(f.path);
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0);
  ASSERT_TRUE(window.sink->WaitFor(10, 30s));

  // Seek one byte past key frame 6: playback goes on from key frame 7. A
  // picture the player took before the seek may still be shown.
  const std::size_t before = window.count();
  ASSERT_EQ(QZ_DVR_MEDIA_PCSetPos(dec.d, static_cast<int>(keys[6]->offset) + 1, nullptr, 0, 0), 0);
  const std::size_t returned = window.count();
  ASSERT_TRUE(window.sink->WaitFor(static_cast<int>(returned) + 12, 60s));
  auto after = window.Md5s(before);
  const std::string target = Reference()[keys[7]->access_unit % 100];
  const auto landed = std::find(after.begin(), after.end(), target);
  ASSERT_NE(landed, after.end());
  EXPECT_LE(landed - after.begin(), static_cast<long>(returned - before) + 2) << "pictures after the seek";
  ExpectConsecutive({after.begin(), landed}, ReferenceIndex(after.front()));
  ExpectConsecutive({landed, after.end()}, keys[7]->access_unit);

  // Pause, then three steps forward: each shows the next picture.
  std::size_t from = window.count();
  ASSERT_EQ(QZ_DVR_MEDIA_PCPause(dec.d, 1), 0);
  int index = ReferenceIndex(window.WaitStill(from));
  ASSERT_GE(index, 0) << "the paused picture";
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(QZ_DVR_MEDIA_PCNextFrame(dec.d), 0);
    index = (index + 1) % 100;
    EXPECT_TRUE(Eventually([&] { return window.Last() == Reference()[static_cast<std::size_t>(index)]; }, 30s))
        << "step " << step;
  }
  // Steps back show key frames.
  for (int step = 0; step < 2; ++step) {
    const std::string shown = window.Last();
    from = window.count();
    ASSERT_EQ(QZ_DVR_MEDIA_PCPrevFrame(dec.d), 0);
    const std::string stepped = window.WaitStill(from, shown);
    ASSERT_FALSE(stepped.empty()) << "back step " << step;
    EXPECT_TRUE(key_md5s.count(stepped)) << "back step " << step;
  }
  // Resuming plays on.
  const std::size_t paused_at = window.Distinct().size();
  ASSERT_EQ(QZ_DVR_MEDIA_PCPause(dec.d, 0), 0);
  EXPECT_TRUE(Eventually([&] { return window.Distinct().size() > paused_at + 10; }, 30s));
  // Rates on this model are the players' own: the call answers 1.
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(dec.d, 2), 1);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(dec.d, 0), 1);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(dec.d, 5), QZ_MEDIA_E_NOT_SERVED);
}

// A seek to the start that comes while the player is still showing the
// file's last picture: the times of that picture, taken before the seek, are
// not kept. The player follows the sound after a seek; had it kept them, it
// would wait for the sound to reach the end of the file, while the sound fed
// from the start runs out, as the reader feeds no more while the player holds
// its frames, and no picture would come again.
TEST(FilePlayback, ASeekToTheStartWhileTheLastPictureIsShownPlaysOnFromTheStart) {
  constexpr int kPictures = 50;
  const RecordedFile f = MakeRecordedFile(Dir(), "seek_at_end.264", NewLayout(kRateByPlayerModel), kPictures);
  Window window;
  std::mutex gate_lock;
  std::condition_variable gate;
  int shown = 0;
  bool hold = true, held = false;
  window.sink->SetObserver([&](const Picture&) {
    std::unique_lock<std::mutex> g(gate_lock);
    if (++shown != kPictures) return;
    held = true;
    gate.notify_all();
    gate.wait(g, [&] { return !hold; });
  });
  FileDecoder dec(f.path);
  const auto release = [&] {
    {
      std::lock_guard<std::mutex> g(gate_lock);
      hold = false;
    }
    gate.notify_all();
  };
  // Whatever fails, the player's thread goes on before the decoder closes.
  const std::unique_ptr<void, std::function<void(void*)>> released(&gate, [&](void*) { release(); });
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(dec.d, 1), 0);
  {
    std::unique_lock<std::mutex> g(gate_lock);
    ASSERT_TRUE(gate.wait_for(g, 60s, [&] { return held; }));
  }
  // The player's thread is inside showing the last picture; the file ended.
  ASSERT_TRUE(dec.log.WaitFor(QZ_DVR_MEDIA_PLAY_END, 30s));
  ASSERT_EQ(QZ_DVR_MEDIA_PCSetPos(dec.d, 0, nullptr, 0, 0), 0);
  release();
  EXPECT_TRUE(window.sink->WaitFor(2 * kPictures - 10, 30s))
      << "pictures after the seek: " << window.sink->count() - kPictures;
}

// A paused player shows its picture again only when asked, and then without
// converting it again: the window asking for it gets it marked repeated; new
// on-screen text and a step each give a freshly converted picture; resuming
// plays on.
TEST(FilePlayback, PausedPlayerShowsItsPictureAgainOnlyWhenAskedAndUnconverted) {
  const RecordedFile f = MakeRecordedFile(Dir(), "paused_again.264", NewLayout(kRateByPlayerModel), 400);
  Window window;
  FileDecoder dec(f.path);
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0);
  ASSERT_TRUE(window.sink->WaitFor(5, 30s));
  ASSERT_EQ(QZ_DVR_MEDIA_PCPause(dec.d, 1), 0);
  // The paused player shows its last picture once more, handed again.
  const std::string still = window.WaitStill(0);
  ASSERT_FALSE(still.empty());
  EXPECT_TRUE(window.Repeated().back());
  auto asked = [&] {
    const std::size_t from = window.count();
    EXPECT_EQ(QZ_DVR_MEDIA_RefreshVideoSink(window.handle), 0);
    EXPECT_TRUE(window.sink->WaitFor(static_cast<int>(from) + 1, 30s));
    return from;
  };
  std::size_t from = asked();
  EXPECT_EQ(window.Md5s(from).front(), still);
  EXPECT_TRUE(window.Repeated(from).front()) << "not converted again";

  // Text while paused: drawn on a picture converted again (the sink takes
  // packed pixels: the text is in those), which is then handed again.
  const unsigned char text[] = "PAUSED";
  from = window.count();
  ASSERT_EQ(QZ_DVR_MEDIA_SetOsd(dec.d, 0, 1, text, 0, 0), 0);
  // A repeat already on its way may come first: the text's picture is the
  // first one converted again.
  EXPECT_TRUE(Eventually(
      [&] {
        const auto r = window.Repeated(from);
        return std::find(r.begin(), r.end(), false) != r.end();
      },
      30s));
  from = asked();
  EXPECT_TRUE(window.Repeated(from).front());

  // A step shows the next picture, converted.
  const int index = ReferenceIndex(still);
  ASSERT_GE(index, 0);
  from = window.count();
  ASSERT_EQ(QZ_DVR_MEDIA_PCNextFrame(dec.d), 0);
  const std::string next = Reference()[static_cast<std::size_t>((index + 1) % 100)];
  ASSERT_TRUE(Eventually([&] { return window.Last() == next; }, 30s));
  const auto md5s = window.Md5s(from);
  const auto repeated = window.Repeated(from);
  const auto first_next = std::find(md5s.begin(), md5s.end(), next) - md5s.begin();
  EXPECT_FALSE(repeated[static_cast<std::size_t>(first_next)]);

  const std::size_t paused_at = window.Distinct().size();
  ASSERT_EQ(QZ_DVR_MEDIA_PCPause(dec.d, 0), 0);
  EXPECT_TRUE(Eventually([&] { return window.Distinct().size() > paused_at + 10; }, 30s));
}

// Backwards, one key frame per tick, each earlier than the one before.
TEST(FilePlayback, BackwardDirectionShowsKeyFrames) {
  const RecordedFile f = MakeRecordedFile(Dir(), "backward.264", NewLayout(kIntervalModel), 600);
  const auto key_md5s = KeyFrameMd5s();  // before playing, as above
  Window window;
  FileDecoder dec(f.path);
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0);
  ASSERT_TRUE(window.sink->WaitFor(10, 30s));
  // From near the end, back one key frame (100 KB or more) per tick.
  ASSERT_EQ(QZ_DVR_MEDIA_PCSetPos(dec.d, -1000, nullptr, 0, 2), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetDirection(dec.d, 3), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(dec.d, 3), 0);  // every 125 ms
  // Pictures already queued may still be shown until the first tick; from
  // the first key frame on, only key frames.
  const std::size_t from = window.count();
  auto from_first_key = [&] {
    const auto shown = window.Distinct(from);
    const auto first = std::find_if(shown.begin(), shown.end(), [&](const auto& m) { return key_md5s.count(m); });
    return std::vector<std::string>(first, shown.end());
  };
  EXPECT_TRUE(Eventually([&] { return from_first_key().size() >= 4; }, 60s));
  const auto keys_shown = from_first_key();
  for (const auto& m : keys_shown) EXPECT_TRUE(key_md5s.count(m)) << m;
}

// Playing a file still being written: a second process appends a recording
// at the recording's own
// pace and, halfway, stops for 3 seconds once playback has caught up with it
// (on a busy machine the players may run behind the recording's pace, so the
// download holds until they have played all it wrote). Playback waits for
// 20480 bytes, reports the wait and the stall, shows nothing new while
// stalled, resumes once enough data came and shows every picture in order.
TEST(FilePlayback, GrowingFileFromASecondProcessStallsAndResumes) {
  const RecordedFile f = MakeRecordedFile(Dir(), "growing_source.264", NewLayout(kRateByPlayerModel), 750);
  const std::string path = Dir() + "/growing.264", release = Dir() + "/growing.release";
  ::unlink(release.c_str());
  const long long rate = f.Size() / 30;  // the recording's own pace: 30 s
  const int64_t hold_at = f.Size() / 2;
  palomer::test::ChildProcess writer;
  ASSERT_TRUE(writer.Start({GROWING_WRITER, f.path, path, std::to_string(rate), "300", std::to_string(hold_at),
                            release}));
  struct stat made {};
  ASSERT_TRUE(Eventually([&] { return ::stat(path.c_str(), &made) == 0; }, 60s)) << "the writer creates the file";

  Window window;
  FileDecoder dec(path, "device.264");
  ASSERT_NE(dec.d, nullptr);
  ASSERT_EQ(dec.Start(window.handle), 0) << "kept until the data arrives";
  ASSERT_EQ(QZ_DVR_MEDIA_SetFileLengthRP3(dec.d, static_cast<int>(f.Size()), "device.264", 0), 0);
  ASSERT_TRUE(dec.log.WaitFor(QZ_DVR_MEDIA_PLAY_START, 60s));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 20479);

  // The download holds; playback plays what came and stalls for good: its
  // last stall record says stalled, and what is on disk is too little past
  // its read position for it to resume by itself.
  const auto held = writer.ReadLine(120s);
  ASSERT_TRUE(held && held->rfind("held ", 0) == 0) << held.value_or("(nothing)");
  const int64_t written = std::stoll(held->substr(5));
  EXPECT_GE(written, hold_at);
  ASSERT_TRUE(dec.log.WaitUntil(
      [&](const std::vector<StatusLog::Entry>& entries) {
        int64_t read_to = -1, stall = -1;
        for (const auto& e : entries) {
          if (e.code == QZ_DVR_MEDIA_PLAY_POS) read_to = e.value;
          if (e.code == QZ_DVR_MEDIA_PLAY_STALL) stall = e.value;
        }
        return stall == 0 && read_to > 0 && written - read_to < FilePlayer::kThreadResumeGrowth;
      },
      240s));
  FilePlayer* player = DecoderHandleTable::Get().Find(dec.d)->file.get();
  ASSERT_TRUE(Eventually([&] { return player->stalled(); }, 10s)) << "the players are paused";
  const std::size_t shown_at_stall = window.Distinct().size();
  std::this_thread::sleep_for(3s);
  EXPECT_LE(window.Distinct().size(), shown_at_stall + 1) << "pictures went on while stalled";
  EXPECT_EQ(dec.log.Count(QZ_DVR_MEDIA_PLAY_END), 0);

  // The download goes on: playback resumes and plays to the end.
  auto resumes = [](const std::vector<StatusLog::Entry>& entries) {
    return std::count_if(entries.begin(), entries.end(), [](const StatusLog::Entry& e) {
      return e.code == QZ_DVR_MEDIA_PLAY_STALL && e.value == 1;
    });
  };
  const auto resumed_before = resumes(dec.log.Entries());
  ASSERT_TRUE(std::ofstream(release).good());
  EXPECT_TRUE(dec.log.WaitUntil([&](const auto& entries) { return resumes(entries) > resumed_before; }, 120s));
  ASSERT_TRUE(dec.log.WaitFor(QZ_DVR_MEDIA_PLAY_END, 300s));
  EXPECT_EQ(writer.ReadLine(60s).value_or(""), "written");
  EXPECT_EQ(writer.Wait(30s), 0);
  std::this_thread::sleep_for(300ms);

  // Every picture in order, up to the growing file's end less its margin.
  const auto shown = window.Distinct();
  ASSERT_GT(shown.size(), 600u);
  ExpectConsecutive(shown, 0);
  const auto video = f.Video();
  EXPECT_GE(static_cast<int64_t>(video[shown.size() - 1]->offset), f.Size() - 51200 - 100000);
  // Codes in their order: the wait before the first stall, the start before
  // it, the end last.
  const auto codes = dec.log.Codes();
  const auto stall = std::find(codes.begin(), codes.end(), QZ_DVR_MEDIA_PLAY_STALL);
  ASSERT_NE(stall, codes.end());
  EXPECT_LT(std::find(codes.begin(), codes.end(), QZ_DVR_MEDIA_PLAY_START), stall);
  EXPECT_LT(std::find(codes.begin(), codes.end(), QZ_DVR_MEDIA_PLAY_WAIT_DATA), stall);
  EXPECT_EQ(codes.back(), QZ_DVR_MEDIA_PLAY_END);
}

// Closing while a second process writes, at random moments, also before any
// data arrived: clean under AddressSanitizer, and quick.
TEST(FilePlayback, ClosingAGrowingFileAtAnyMomentIsClean) {
  const RecordedFile f = MakeRecordedFile(Dir(), "close_source.264", NewLayout(kRateByPlayerModel), 300);
  std::mt19937 random(8);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::string path = Dir() + "/close_growing.264";
    palomer::test::ChildProcess writer;
    const int delay = round % 3 == 0 ? 1000 : 0;  // some rounds close before any data
    ASSERT_TRUE(writer.Start({GROWING_WRITER, f.path, path, std::to_string(f.Size() / 4), std::to_string(delay)}));
    std::this_thread::sleep_for(50ms);
    Window window;
    auto* dec = new FileDecoder(path, "device.264");
    ASSERT_NE(dec->d, nullptr);
    dec->Start(window.handle);
    QZ_DVR_MEDIA_SetFileLengthRP3(dec->d, static_cast<int>(f.Size()), "device.264", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 2500));
    if (round % 2) QZ_DVR_MEDIA_StopPlay(dec->d, 0);
    const auto before = Clock::now();
    delete dec;
    EXPECT_LT(Clock::now() - before, 10s) << "closing waits for nothing that may not come";
  }
}

TEST(FileExports, AnswersByHandleKind) {
  const RecordedFile f = MakeRecordedFile(Dir(), "exports.264", NewLayout(kRateByPlayerModel), 50);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenFileDecoderRP3(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenFileDecoderRP3("x.2", nullptr, 0), nullptr);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenFileDecoderRP3((Dir() + "/missing.264").c_str(), nullptr, 0), nullptr);
  const std::string junk = Dir() + "/junk.264";
  ASSERT_TRUE(mkstream::WriteFile(junk, std::vector<uint8_t>(2048, 0x33)));
  EXPECT_EQ(QZ_DVR_MEDIA_OpenFileDecoderRP3(junk.c_str(), nullptr, 0), nullptr);

  void* file = QZ_DVR_MEDIA_OpenFileDecoderRP3(f.path.c_str(), nullptr, 0);
  ASSERT_NE(file, nullptr);
  void* live = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 0, 0);
  ASSERT_NE(live, nullptr);
  StatusLog log;
  EXPECT_EQ(QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(live, &log, &StatusLog::Callback), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(QZ_DVR_MEDIA_RegistDrawFunCallback(live, 0, nullptr, nullptr), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(QZ_DVR_MEDIA_SetFileLengthRP3(live, 100000, "x.264", 0), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCPause(live, 1), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCNextFrame(live), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetPos(live, 0, nullptr, 0, 0), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(file, 0, "abc", 3), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_SetMute(file, 0, 1), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetDirection(file, 4), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetFrameInterval(file, 1), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetFrameInterval(file, 20001), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(file, 5), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetPos(file, 0, nullptr, 3, 0), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetPos(file, 0, nullptr, 2, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetPos(file, -1, nullptr, 0, 0), QZ_MEDIA_E_SEEK_NEGATIVE);
  EXPECT_EQ(QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(file, &log, &StatusLog::Callback), 0);
  int channel = 0;
  Window window;
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(file, &window.handle, 1, &channel, 0, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(file, &window.handle, 1, &channel, 17, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  // Before the first picture, a snapshot has nothing to give.
  unsigned char rgb[16];
  unsigned w = 9, h = 9;
  EXPECT_EQ(QZ_DVR_MEDIA_CaptureVideoImage(file, 0, rgb, &w, &h, 0), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(file, &window.handle, 1, &channel, 1, 0), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_SetShowInfo(file, 1), 1);
  EXPECT_EQ(QZ_DVR_MEDIA_StopPlay(file, 0), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(file), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(live), 0);
}

// What a growing file's controls leave for its data is kept per handle: one
// pane's pause and position never reach another.
TEST(FileExports, TwoGrowingFilesKeepTheirOwnSavedValues) {
  const RecordedFile f = MakeRecordedFile(Dir(), "two_source.264", NewLayout(kRateByPlayerModel), 300);
  const std::string a = Dir() + "/pane_a.264", b = Dir() + "/pane_b.264";
  ASSERT_TRUE(mkstream::WriteFile(a, {}));
  ASSERT_TRUE(mkstream::WriteFile(b, {}));
  Window wa, wb;
  FileDecoder da(a, "a.264"), db(b, "b.264");
  ASSERT_NE(da.d, nullptr);
  ASSERT_NE(db.d, nullptr);
  ASSERT_EQ(da.Start(wa.handle), 0);
  ASSERT_EQ(db.Start(wb.handle), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_PCPause(da.d, 1), QZ_MEDIA_E_NOT_SERVED) << "no data yet; kept for later";
  const auto keys = f.Keys();
  EXPECT_NE(QZ_DVR_MEDIA_PCSetPos(db.d, static_cast<int>(keys[8]->offset), nullptr, 0, 0), 0);
  ASSERT_EQ(QZ_DVR_MEDIA_SetFileLengthRP3(da.d, static_cast<int>(f.Size()), "a.264", 0), 0);
  ASSERT_EQ(QZ_DVR_MEDIA_SetFileLengthRP3(db.d, static_cast<int>(f.Size()), "b.264", 0), 0);
  ASSERT_TRUE(mkstream::WriteFile(a, f.stream.bytes));
  ASSERT_TRUE(mkstream::WriteFile(b, f.stream.bytes));
  ASSERT_TRUE(wa.sink->WaitFor(1, 20s));
  ASSERT_TRUE(wb.sink->WaitFor(10, 20s));
  std::this_thread::sleep_for(500ms);
  // Pane A: paused after one step, from the start: it stays on that picture.
  const auto a_shown = wa.Distinct();
  EXPECT_EQ(a_shown.front(), Reference()[0]);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(wa.Distinct().size(), a_shown.size()) << "pane A is paused";
  // Pane B: playing from key frame 8.
  const auto b_shown = wb.Distinct();
  EXPECT_EQ(b_shown.front(), Reference()[keys[8]->access_unit % 100]);
  ExpectConsecutive(b_shown, keys[8]->access_unit);
}

// The audio option is the handle's own: opening another handle with another
// option changes nothing for the first one's players.
TEST(FileExports, AudioOptionIsKeptPerHandle) {
  Window window;
  void* first = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 0, 1);
  void* second = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int channel = 0;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(first, &window.handle, 1, &channel, 1, 1), 0);
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(second, &window.handle, 1, &channel, 1, 1), 0);
  auto depth = [](void* d) {
    int target = -1;
    DecoderHandleTable::Get().Find(d)->live->ForEachPlayer(
        [&](int, ChannelPlayerInput& p) { target = static_cast<ChannelPlayer&>(p).target_depth(); });
    return target;
  };
  EXPECT_TRUE(Eventually([&] { return depth(first) == 15; }, 5s)) << "option 1: 15 frames";
  EXPECT_TRUE(Eventually([&] { return depth(second) == 5; }, 5s)) << "option 0: 5 frames";
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(first), 0);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(second), 0);
}

}  // namespace
}  // namespace viruzudo
