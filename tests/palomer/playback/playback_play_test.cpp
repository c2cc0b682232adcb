// Playing, capturing, zooming and downloading recordings of the simulated
// DVR through the playback window: the playback request's channel and
// times, the growing local file and the pictures, the play controls, four
// panes with one heard, the zoom window, BMP captures ImageMagick reads, and
// downloads into AVI files ffprobe reads whole (also stopped, stalled, with
// too little space and with unsafe device names), and closing the window in
// the middle of it all. (What a queue that does not come whole says, a file
// cut short included: playback_download_test.)
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/device_manager/index_tree_ctrl.h"
#include "core/live_view/video_surface_sink.h"
#include "playback/dlg_ezoom.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "playback_fixture.h"
#include "recording_files/finishing_files.h"
#include "support/child_process.h"
#include "support/threads.h"
#include "ui/bitmap_slider.h"
#include "ui/file_list_ctrl.h"
#include "ui/pro_slider_ctrl.h"
#include "ui/style_button.h"
#include "ui/video_static.h"

namespace palomer::playback::test {
namespace {

namespace fs = std::filesystem;
using palomer::test::RunCommand;

constexpr std::uint32_t kPlaybackCommand = 29;
constexpr std::size_t kBody = 20;

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

using PlaybackPlay = PlaybackWindowTest;

TEST_F(PlaybackPlay, PlaysTheSpanInALocalFileWithThePlayControls) {
  StartDvr();
  AddRecording(0, 6, {9, 0, 0}, 4);
  // Channel 2: a recording that overlaps the one before it on its channel.
  AddRecording(1, 6, {10, 0, 0}, 300);
  AddRecording(1, 6, {10, 4, 30}, 60);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 3u);
  ASSERT_TRUE(PlayRow(2));
  // The start moved to the end of the earlier recording of its channel, and
  // the row shows it.
  EXPECT_EQ(Files()->List()->topLevelItem(2)->text(CDlgFileList::kColTime), "10:05:00-10:05:30");
  auto requests = Requests(kPlaybackCommand);
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests.back().bytes;
  EXPECT_EQ(Be32(r, kBody + 24), 1u) << "channel index";
  EXPECT_EQ(Be32(r, kBody + 32) % 2000, 24u);
  EXPECT_EQ(Be32(r, kBody + 36), 5u);
  EXPECT_EQ(Be32(r, kBody + 40), 6u);
  EXPECT_EQ(Be32(r, kBody + 44), 10u);
  EXPECT_EQ(Be32(r, kBody + 48), 5u);
  EXPECT_EQ(Be32(r, kBody + 52), 0u);
  EXPECT_EQ(Be32(r, kBody + 56), 10u);
  EXPECT_EQ(Be32(r, kBody + 60), 5u);
  EXPECT_EQ(Be32(r, kBody + 64), 30u);
  Control()->StopAll();
  Settle();

  // The long recording: the local file grows under the recording's name,
  // pictures show, the row is marked and the log has the line.
  ASSERT_TRUE(PlayRow(1));
  PlayPane& pane = CurrentPane();
  const std::string local = DownloadFolder() + *LocalNameOf(Files()->Rows()[1]);
  EXPECT_EQ(pane.local_path, local);
  ASSERT_TRUE(WaitFor([&] { return SizeOf(local) > 100000; }));
  ASSERT_TRUE(WaitForPictures(0));
  EXPECT_EQ(Files()->PlayingRow(), 1);
  EXPECT_EQ(Control()->FindPlayingFile(Files()->Rows()[1].name), 0);
  std::ifstream log(data_ + "log.txt");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("IDS_PLAYBACK"), std::string::npos);
  EXPECT_NE(all.find("Operator7"), std::string::npos);
  // A double click on the playing row changes nothing.
  Files()->PlaySelected();
  Settle();
  EXPECT_EQ(Requests(kPlaybackCommand).size(), 2u);

  EXPECT_EQ(Control()->StatusText(), "1x");
  Control()->OnPause();
  EXPECT_EQ(Control()->StatusText(), "IDS_BTNPAUSE");
  Control()->OnPlay();
  EXPECT_EQ(Control()->StatusText(), "1x");
  for (int i = 0; i < 5; ++i) Control()->OnFaster();
  EXPECT_EQ(pane.rate, 4);
  EXPECT_EQ(Control()->StatusText(), "16x");
  Control()->OnPlay();
  Control()->OnSlower();
  EXPECT_EQ(Control()->StatusText(), "x/2");
  Control()->OnNextFrame();
  EXPECT_EQ(Control()->StatusText(), "IDS_BTNNEXTFRAME");
  Control()->OnFaster();  // leaves single frames
  EXPECT_EQ(Control()->StatusText(), "2x");
  EXPECT_FALSE(pane.paused);
  Control()->OnPlay();

  // A seek never goes past what has arrived.
  Control()->PositionSlider()->setValue(900);
  Control()->OnSeek();
  const int sought = Control()->PositionSlider()->value();
  EXPECT_LT(sought, 900);
  EXPECT_LE(sought, PerMille(pane.received.load(), pane.file_length));
  EXPECT_EQ(pane.position.load(), sought);

  // Stop ends the device's session, then the local file goes.
  Control()->OnStop();
  EXPECT_FALSE(pane.Active());
  EXPECT_FALSE(fs::exists(local));
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->playbacks().Running() == 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(Control()->StatusText(), "");
}

TEST_F(PlaybackPlay, PlayAfterTheEndStartsAgainAtTheBeginning) {
  StartDvr({.pace = false});
  AddRecording(2, 6, {10, 0, 0}, 2);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_TRUE(PlayRow(0));
  PlayPane& pane = CurrentPane();
  ASSERT_TRUE(WaitFor([&] { return pane.ended.load(); }));
  EXPECT_TRUE(pane.device_ended.load());
  Control()->OnPlay();
  EXPECT_FALSE(pane.ended.load());
  EXPECT_EQ(pane.position.load(), 0);
  EXPECT_EQ(Control()->PositionSlider()->value(), 0);
  const long before = window_->Panes()->Pane(0)->Sink()->Delivered();
  EXPECT_TRUE(WaitForPictures(0, before + 3)) << "pictures come again from the start";
}

TEST_F(PlaybackPlay, FourPanesOneHeardAndClosingStopsEverything) {
  StartDvr();
  for (int ch = 0; ch < 4; ++ch) AddRecording(ch, 6, {10, 0, 0}, 300);
  AddRecording(0, 6, {11, 0, 0}, 60);
  // Threads of the process, less those that stay once something started
  // them: the media library's release worker and Qt's D-Bus connection live
  // as long as the process, Qt's pooled worker threads end after 30 s idle.
  const auto threads = [] {
    return palomer::test::ThreadCount() - palomer::test::ThreadsNamed("vz-release") -
           palomer::test::ThreadsNamed("QDBusConnection") - palomer::test::ThreadsNamed("Thread (pooled)");
  };
  ConnectEntry();
  const int before = threads();
  ShowWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 5u);
  CDlgPlaybackOutput* panes = window_->Panes();
  std::vector<std::string> locals;
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(panes->Pane(i)->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(Control()->CurrentPane(), i);
    ASSERT_TRUE(PlayRow(i)) << i;
    locals.push_back(CurrentPane().local_path);
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForPictures(i)) << i;
  auto heard = [&] {
    std::vector<int> on;
    for (int i = 0; i < 4; ++i)
      if (Control()->Pane(i).sound) on.push_back(i);
    return on;
  };
  EXPECT_EQ(heard(), std::vector<int>{3});
  QTest::mouseClick(panes->Pane(1)->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(heard(), std::vector<int>{1});
  // A double click shows the pane alone, and again the grid.
  QTest::mouseDClick(panes->Pane(2)->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(panes->SingleView());
  EXPECT_EQ(panes->CurrentPane(), 2);
  EXPECT_TRUE(panes->Pane(2)->isVisible());
  EXPECT_FALSE(panes->Pane(0)->isVisible());
  EXPECT_EQ(heard(), std::vector<int>{2});
  QTest::mouseDClick(panes->Pane(2)->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(panes->SingleView());
  EXPECT_TRUE(panes->Pane(0)->isVisible());
  EXPECT_TRUE(panes->Pane(2)->Highlighted());

  // A download runs beside them (the device stalls part-way).
  dvrsim::StreamScript stall;
  stall.end_after = 200000;
  stall.end = dvrsim::StreamEnd::kSilent;
  dvr_->ScriptStream(stall);
  Files()->SetChecked(4, true);
  Files()->OnDownload();
  const std::string avi = DownloadFolder() + DownloadFileName(*LocalNameOf(Files()->Rows()[4]));
  ASSERT_TRUE(WaitFor([&] { return Control()->Downloading() && SizeOf(avi + ".download") > 0; }))
      << "a download under its temporary name";
  // A device change is refused while it runs.
  window_->Tree()->setCurrentItem(window_->Tree()->topLevelItem(0));
  Settle();
  EXPECT_TRUE(SawMessage("IDS_PBBUSY"));
  EXPECT_NE(window_->Source(), nullptr);

  window_->close();
  window_.reset();
  // No thread the window started is left (the players' own threads end
  // just after their close returns).
  EXPECT_TRUE(WaitFor([&] { return threads() <= before; })) << threads() << " threads, " << before << " before";
  for (const std::string& l : locals) EXPECT_FALSE(fs::exists(l)) << l;
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->playbacks().Running() == 0; }, std::chrono::seconds(10)));
  // The download's file is finished after the window has gone.
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(std::chrono::seconds(60)));
  const auto files = FilesIn(DownloadFolder());
  EXPECT_EQ(files, std::vector<std::string>{fs::path(PartialFileName(avi)).filename().string()});
  EXPECT_GT(ProbeFrames(PartialFileName(avi)), 0);
}

TEST_F(PlaybackPlay, CaptureWritesTheWholePictureAndZoomShowsTheDraggedRegion) {
  StartDvr({.video = "h264_704x576"});
  AddRecording(0, 6, {10, 0, 0}, 300);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_TRUE(PlayRow(0));
  ASSERT_TRUE(WaitForPictures(0));
  const QString path = Control()->OnCapture();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(SawMessage("IDS_STRSAVESUCCESS"));
  EXPECT_NE(path.indexOf("/IP_127.0.0.1/Capture/01/"), -1) << path.toStdString();
  EXPECT_EQ(SizeOf(path.toStdString()), 1216566u);
  std::string out;
  ASSERT_EQ(RunCommand({"identify", "-format", "%w %h", path.toStdString()}, &out), 0) << out;
  EXPECT_EQ(out, "704 576");

  // Zoom: a click or a purely horizontal drag opens nothing; a drag does.
  Control()->OnEZoom();
  ASSERT_TRUE(EZoomMode());
  Drag(0, QPoint(20, 20), QPoint(20, 20));
  EXPECT_FALSE(Control()->ZoomTimer()->isActive());
  Drag(0, QPoint(20, 20), QPoint(120, 20));
  EXPECT_FALSE(Control()->ZoomTimer()->isActive());
  Drag(0, QPoint(20, 20), QPoint(120, 100));
  ASSERT_TRUE(Control()->ZoomTimer()->isActive());
  ASSERT_TRUE(WaitFor([&] { return Control()->ZoomWindow() && Control()->ZoomWindow()->isVisible(); }));
  CDlgEZoom* zoom = Control()->ZoomWindow();
  EXPECT_EQ(zoom->size(), QSize(CDlgEZoom::kWidth, CDlgEZoom::kHeight));
  EXPECT_EQ(zoom->Picture().size(), QSize(704, 576));
  const QSize pane = window_->Panes()->Pane(0)->size();
  const QPoint from = window_->Panes()->Pane(0)->SelectionStart();
  EXPECT_NEAR(zoom->ZoomRect().left(), static_cast<double>(from.x()) / pane.width(), 1e-6);
  EXPECT_FALSE(zoom->SourceRect().isEmpty());
  zoom->close();
  EXPECT_FALSE(EZoomMode());
}

TEST_F(PlaybackPlay, DownloadsCheckedRowsIntoAviFilesOneAfterTheOther) {
  StartDvr({.pace = false});
  AddRecording(0, 6, {10, 0, 0}, 3);
  AddRecording(1, 6, {10, 0, 0}, 3, 0, "../x.264");
  AddRecording(2, 6, {10, 0, 0}, 3, 0, "/a/b/c.264");
  AddRecording(3, 6, {11, 0, 0}, 3);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 4u);
  // The first file comes in pieces with pauses, so that its progress shows.
  dvrsim::StreamScript slow;
  slow.max_piece = 8192;
  slow.piece_pause = std::chrono::milliseconds(15);
  dvr_->ScriptStream(slow);
  for (int i = 0; i < 3; ++i) Files()->SetChecked(i, true);
  Files()->OnDownload();
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRSTOP");
  EXPECT_TRUE(Files()->IsDownloading());
  // The bar moves up while the first file arrives.
  std::vector<int> bar;
  const std::string first = DownloadFolder() + "R240506_100000_0.avi";
  ASSERT_TRUE(WaitFor([&] {
    const int pos = Control()->DownloadBar()->GetPos();
    if (bar.empty() || bar.back() != pos) bar.push_back(pos);
    return fs::exists(first);
  }, std::chrono::seconds(60)));
  std::vector<int> between;
  for (int pos : bar)
    if (pos > 0 && pos < 1000) between.push_back(pos);
  EXPECT_GE(between.size(), 3u) << ::testing::PrintToString(bar);
  EXPECT_TRUE(std::is_sorted(between.begin(), between.end())) << ::testing::PrintToString(bar);
  ASSERT_TRUE(WaitFor([&] { return SawMessage("IDS_DOWNRESULT"); }, std::chrono::seconds(60)));
  EXPECT_EQ(messages_.back(), "IDS_DOWNRESULT\nIDS_DOWN_FILE_COMPLETE\nIDS_DOWN_FILE_COMPLETE\nIDS_DOWN_FILE_COMPLETE")
      << "every file came whole";
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRDOWNLOAD");
  EXPECT_FALSE(Files()->IsDownloading());
  EXPECT_EQ(Control()->DownloadBar()->GetPos(), 1000);
  const auto names = FilesIn(DownloadFolder());
  EXPECT_EQ(names, (std::vector<std::string>{"R240506_100000_0.avi", "c.avi", "x.avi"}));
  for (const std::string& n : names) EXPECT_GT(ProbeFrames(DownloadFolder() + n), 50) << n;
  EXPECT_FALSE(fs::exists(data_ + "download/IP_127.0.0.1/x.avi"));
  EXPECT_FALSE(fs::exists("/a/b/c.avi"));
}

TEST_F(PlaybackPlay, AStoppedDownloadLeavesAValidPartialFile) {
  StartDvr({.pace = false});
  AddRecording(0, 6, {10, 0, 0}, 4);
  AddRecording(1, 6, {10, 0, 0}, 4);
  OpenWindow();
  SelectDevice();
  SearchDay(6);

  // The operator stops a download the device stalls.
  dvrsim::StreamScript stall;
  stall.end_after = 150000;
  stall.end = dvrsim::StreamEnd::kSilent;
  dvr_->ScriptStream(stall);
  Files()->SetChecked(1, true);
  Files()->OnDownload();
  const std::string second = DownloadFolder() + *LocalNameOf(Files()->Rows()[1]);
  const std::string second_avi = DownloadFolder() + DownloadFileName(*LocalNameOf(Files()->Rows()[1]));
  ASSERT_TRUE(WaitFor([&] { return SizeOf(second_avi + ".download") > 0; }));
  Files()->OnDownload();  // the button says Stop
  Settle();
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRDOWNLOAD");
  EXPECT_FALSE(Control()->Downloading());
  // The stop handed the file on to be finished.
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(std::chrono::seconds(60)));
  EXPECT_FALSE(fs::exists(second_avi));
  EXPECT_FALSE(fs::exists(second_avi + ".download"));
  EXPECT_GT(ProbeFrames(PartialFileName(second_avi)), 0);
  (void)second;

  // Too little free space: refused before anything is written, and the
  // box at the end of the queue says so.
  operator_->Drives().SetMeasure([](const std::string&) { return DiskSpace{1000, 1u << 30}; });
  const auto before = FilesIn(DownloadFolder());
  messages_.clear();
  Files()->OnDownload();
  ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
  Settle();
  EXPECT_EQ(messages_, std::vector<QString>{"IDS_DOWNRESULT_INCOMPLETE\nIDS_DOWN_FILE_NOTSTARTED"});
  EXPECT_FALSE(Files()->IsDownloading());
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRDOWNLOAD");
  EXPECT_EQ(FilesIn(DownloadFolder()), before);
}

}  // namespace
}  // namespace palomer::playback::test
