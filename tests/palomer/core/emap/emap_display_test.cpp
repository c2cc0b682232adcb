// The electronic map's display window and the marks' live-video windows in
// the main window, against the DVR and camera simulators: showing and
// hiding, the scene tree and map, the tooltip, clearing the tables, and a
// mark's window playing over its own session with snapshot and recording.
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "recording_files/avi_header.h"
#include "recording_files/avi_probe.h"
#include "recording_files/finishing_files.h"
#include "core/alarms/notice_dlg.h"
#include "base_services/ado_interface.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/emap/display_map.h"
#include "core/emap/emap_show_main.h"
#include "core/emap/emap_tables.h"
#include "core/emap/map_video_window.h"
#include "core/emap/scene_tree.h"
#include "core/live_view/video_surface_sink.h"
#include "core/emap/emap_services.h"
#include "base_services/le_bytes.h"
#include "core/local_setup/local_setup_services.h"
#include "frame/main_window/main_window.h"
#include "core/record_drives/record_drives.h"
#include "core/users/app_context.h"
#include "devices/device_session.h"
#include "base_services/drive_space.h"
#include "emap_fixture.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "ui/menu_resources.h"
#include "ui/video_static.h"

namespace palomer::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The files below `folder` once the recordings' finishes under way are
// done (a recording's stop returns before its files are finished).
std::vector<fs::path> FilesBelow(const std::string& folder) {
  EXPECT_TRUE(recording_files::FinishingFiles::WaitAll(1min)) << "a recording file was never finished";
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

std::vector<std::string> Texts(const MessageRecorder& m) {
  std::vector<std::string> out;
  for (const auto& r : m.seen) out.push_back(r.text.toStdString());
  return out;
}

std::uint32_t BigEndianWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

class EMapDisplay : public EMapTest {
 protected:
  MapMarkWindow* MarkWindow(const _EmapChnlInfo* mark) { return Display()->Map()->MarkWindowOf(mark); }
  void DoubleClickMark(const _EmapChnlInfo* mark) {
    MapMarkWindow* w = MarkWindow(mark);
    ASSERT_NE(w, nullptr);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  }
  // Scene "Hall" with one mark of the channel at (300, 200), the display
  // shown and the mark double-clicked: the mark's video window.
  CVideo* OpenMark(int channel_key, const char* name, _EmapChnlInfo** mark = nullptr) {
    _SceneInfo* hall = AddScene("Hall");
    _EmapChnlInfo* m = AddMark(hall, channel_key, 300, 200, name);
    if (mark) *mark = m;
    ShowDisplay();
    DoubleClickMark(m);
    CVideo* w = VideoOf(m);
    EXPECT_NE(w, nullptr);
    return w;
  }
};

TEST_F(EMapDisplay, WithoutTheMapRightNothingOpens) {
  OpenMainWindow(0x3FF & ~0x8);
  dlg_->OnShowEMap();
  EXPECT_EQ(Display(), nullptr);
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()});
  // The editor's command asks for the same right.
  messages_.seen.clear();
  dlg_->Map().OnEditEMap();
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()});
}

TEST_F(EMapDisplay, TheCommandMakesShowsAndHidesItAndClosingOnlyHides) {
  OpenMainWindow();
  _SceneInfo* a = AddScene("Hall");
  AddScene("Yard");
  dlg_->OnShowEMap();
  EMapShowMain* display = Display();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->isVisible());
  // Showing selects the first root, which shows its scene.
  ASSERT_EQ(display->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(display->Tree()->currentItem(), display->Tree()->topLevelItem(0));
  EXPECT_EQ(display->Map()->ShownScene(), a);
  EXPECT_EQ(display->EditButton()->text(), En("IDS_SHOWEDITMAP"));
  EXPECT_EQ(display->ClearButton()->text(), En("IDS_CLERRDB_BT"));

  dlg_->OnShowEMap();
  EXPECT_EQ(Display(), display);
  EXPECT_FALSE(display->isVisible());
  EXPECT_EQ(display->Map()->ShownScene(), nullptr);  // hiding empties the map
  dlg_->OnShowEMap();
  EXPECT_TRUE(display->isVisible());

  // Enter and Esc do nothing; the close button only hides.
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
    QTest::keyClick(display, static_cast<Qt::Key>(key));
    EXPECT_TRUE(display->isVisible());
  }
  display->close();
  EXPECT_FALSE(display->isVisible());
  EXPECT_EQ(Display(), display);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(EMapDisplay, TheTreeAndMapFollowTheIndexAndTheTooltipNamesTheMark) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* hall = AddScene("Hall");
  _SceneInfo* room = AddScene("Room", hall, 400, 300);
  _EmapChnlInfo* door = AddMark(hall, DvrChannelKey(0), 100, 50, "Door");
  _EmapChnlInfo* gate = AddMark(hall, DvrChannelKey(1), 300, 200, "Gate");
  _EmapChnlInfo* desk = AddMark(room, DvrChannelKey(2), 10, 20, "Desk");
  // A child whose parent is gone is kept but not shown.
  auto orphan = std::make_unique<_SceneInfo>();
  orphan->KEY = 77;
  orphan->TYPE = 1;
  orphan->INDEX_KEY = 55;
  orphan->picture = Index().scenes.front()->picture;
  Index().scenes.push_back(std::move(orphan));

  EMapShowMain* display = ShowDisplay();
  CIndexTreeCtrl_EE* tree = display->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 3);  // child scene first, then the marks
  EXPECT_EQ(SceneTreeBase::SceneOf(root->child(0)), room);
  EXPECT_EQ(SceneTreeBase::MarkOf(root->child(1)), door);
  EXPECT_EQ(SceneTreeBase::MarkOf(root->child(2)), gate);
  EXPECT_EQ(SceneTreeBase::MarkOf(root->child(0)->child(0)), desk);
  EXPECT_EQ(SceneTreeBase::ItemImage(root), SceneTreeBase::kSceneImage);
  EXPECT_EQ(SceneTreeBase::ItemImage(root->child(1)), SceneTreeBase::kMarkImage);

  Dlg4EMapDisplay* map = display->Map();
  EXPECT_EQ(map->Picture()->size(), QSize(1200, 900));
  ASSERT_EQ(map->MarkWindows().size(), 2u);
  EXPECT_EQ(MarkWindow(door)->geometry(), QRect(100, 50, 24, 24));
  EXPECT_EQ(MarkWindow(gate)->pos(), QPoint(300, 200));
  // The first mark is highlighted until another is chosen.
  EXPECT_TRUE(MarkWindow(door)->IsHighlighted());
  tree->setCurrentItem(root->child(2));
  EXPECT_TRUE(MarkWindow(gate)->IsHighlighted());
  EXPECT_FALSE(MarkWindow(door)->IsHighlighted());

  // Clicking a mark selects its tree item.
  tree->setCurrentItem(root);
  QTest::mouseClick(MarkWindow(door), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  EXPECT_EQ(tree->currentItem(), root->child(1));
  EXPECT_TRUE(MarkWindow(door)->IsHighlighted());

  // The tooltip names the mark under the pointer.
  QTest::mouseMove(MarkWindow(gate), QPoint(3, 3));
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), MarkWindow(gate)->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(MarkWindow(gate), &move);
  EXPECT_EQ(map->Tooltip().Text(), QStringLiteral("Gate"));
  EXPECT_EQ(map->Tooltip().Title(), En("IDS_TOOLTIPS"));

  // A child scene shows its own picture and marks; marks cannot be dragged here.
  tree->setCurrentItem(root->child(0));
  EXPECT_EQ(map->ShownScene(), room);
  ASSERT_EQ(map->MarkWindows().size(), 1u);
  QTest::mousePress(MarkWindow(desk), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QTest::mouseMove(MarkWindow(desk), QPoint(40, 40));
  QTest::mouseRelease(MarkWindow(desk), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  EXPECT_EQ(desk->X_POS, 10);
  EXPECT_EQ(desk->Y_POS, 20);
}

TEST_F(EMapDisplay, ClearingTheTablesAsksAndYesEmptiesTablesViewAndVideoWindows) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* hall = AddScene("Hall");
  _EmapChnlInfo* door = AddMark(hall, DvrChannelKey(0), 100, 50, "Door");
  ASSERT_TRUE(SaveSceneTable(dlg_->App().Database(), Index()));
  ASSERT_TRUE(SaveMarkTable(dlg_->App().Database(), Index()));
  EMapShowMain* display = ShowDisplay();
  DoubleClickMark(door);
  ASSERT_TRUE(WaitForMapPictures(VideoOf(door)));

  messages_.answers.push_back(ui::kIdNo);
  display->OnClearTables();
  ASSERT_EQ(messages_.seen.size(), 1u);
  EXPECT_EQ(messages_.seen[0].text, En("IDS_CLEARDB_REMINDER"));
  EXPECT_EQ(messages_.seen[0].buttons, ui::kMbYesNo);
  EXPECT_EQ(Index().scenes.size(), 1u);
  EXPECT_EQ(display->Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(display->Map()->MarkWindows().size(), 1u);

  messages_.answers.push_back(ui::kIdYes);
  display->OnClearTables();
  // The tables empty off the window's thread.
  ASSERT_NO_FATAL_FAILURE(FinishSaves());
  EXPECT_TRUE(Index().scenes.empty());
  EXPECT_TRUE(Index().marks.empty());
  EXPECT_TRUE(Index().videos.empty());
  EXPECT_EQ(display->Tree()->topLevelItemCount(), 0);
  EXPECT_TRUE(display->Map()->MarkWindows().empty());
  EXPECT_EQ(display->Map()->ShownScene(), nullptr);
  // The mark's video window ended its stream with it.
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->RunningStreams() == 0; }, 15s));
  QSqlQuery q(dlg_->App().Database()->GetConnection());
  for (const char* table : {"SceneInfo", "EmapChnlInfo"}) {
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << table;
  }
}

TEST_F(EMapDisplay, AMarkPlaysInItsOwnWindowBesideItOverASessionOfItsOwn) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  Channel(DvrChannelKey(1))->stream = 0;  // main stream in the device tree
  _EmapChnlInfo* gate = nullptr;
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate", &gate);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate"));
  // Kept above the map: a click on the map does not bury it.
  ASSERT_NE(w->windowHandle(), nullptr);
  EXPECT_EQ(w->windowHandle()->transientParent(), Display()->window()->windowHandle());
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(w->pos(), CVideo::Placement(300, 200, screen).topLeft());
  EXPECT_EQ(w->Surface()->geometry(), QRect(0, 0, 330, 270));
  ASSERT_TRUE(WaitForMapPictures(w));
  EXPECT_EQ(w->Channel(), 1);
  EXPECT_EQ(w->SessionKind(), CVideo::kDvr);
  // Its own session: the device entry stays unconnected.
  EXPECT_EQ(Device(kDvrId)->session, nullptr);
  // The map asks for the sub-stream words whatever the channel's choice.
  auto requests = dvr_->Requests(3);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(BigEndianWord(requests[0].bytes, 20 + 12), 1u);
  EXPECT_EQ(BigEndianWord(requests[0].bytes, 20 + 16), 0u);

  // A second open changes nothing.
  const std::size_t logins = dvr_->Requests().size();
  DoubleClickMark(gate);
  EXPECT_EQ(VideoOf(gate), w);
  EXPECT_EQ(dvr_->Requests(3).size(), 1u);
  EXPECT_EQ(dvr_->Requests().size(), logins);
  EXPECT_EQ(dvr_->RunningStreams(), 1);

  // Closing ends the stream and the session and hides the window.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->Session(), nullptr);
  EXPECT_FALSE(w->IsOpen());
  EXPECT_TRUE(dvr_->WaitUntil([&] { return dvr_->RunningStreams() == 0; }, 15s));

  // Opened again it plays beside its mark, wherever it was moved.
  w->move(5, 5);
  const long before = w->Sink()->Delivered();
  Display()->OpenMapVideo(gate);
  EXPECT_EQ(VideoOf(gate), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->pos(), CVideo::Placement(300, 200, screen).topLeft());
  ASSERT_TRUE(WaitForMapPictures(w, before + 3));
  EXPECT_EQ(dvr_->Requests(3).size(), 2u);
}

TEST_F(EMapDisplay, ThePlacementIsCutAtTheScreenEdges) {
  const QRect r = CVideo::Placement(1200, 700, QSize(1280, 1024));
  EXPECT_EQ(r.right() + 1, 1280);
  EXPECT_EQ(r.width(), 330);
  EXPECT_EQ(r.left(), 950);
  EXPECT_EQ(r.height(), 270 + CVideo::kMenuBarHeight);
  EXPECT_EQ(r.bottom() + 1, 1024);
  EXPECT_EQ(CVideo::Placement(10, 20, QSize(1280, 1024)).topLeft(), QPoint(270, 122));
}

TEST_F(EMapDisplay, SnapshotAndOneRecordingFileFromAMapWindow) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _EmapChnlInfo* gate = nullptr;
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate", &gate);
  ASSERT_TRUE(WaitForMapPictures(w));

  // The menu: snapshot and start recording.
  auto menu = w->BuildContextMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), En("IDS_BTN_CAPTURE"));
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  EXPECT_FALSE(menu->actions()[2]->isEnabled());

  w->OnCommand(CVideo::kCmdSnapshot);
  const auto shots = FilesBelow(dlg_->GetCapturePath().toStdString());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].parent_path().filename(), "ch_02");
  EXPECT_EQ(shots[0].parent_path().parent_path().filename(), "IP_127.0.0.1");
  EXPECT_EQ(shots[0].filename().string().size(), 18u);
  std::string out;
  ASSERT_EQ(RunCommand({"identify", "-format", "%w %h", shots[0].string()}, &out), 0) << out;
  EXPECT_EQ(out, "352 288");
  EXPECT_EQ(ReadFileBytes(shots[0].string()).size(), 54u + 352u * 288u * 3u);
  ASSERT_EQ(messages_.seen.size(), 1u);
  EXPECT_EQ(messages_.seen[0].text,
            En("IDS_MSGSAVESUCCESS") + "\r\n" + En("IDS_STRSAVESUCCESS") + ": " + QString::fromStdString(shots[0].string()));

  const auto sent_before = dvr_->StreamTimeSent(1);
  w->OnCommand(CVideo::kCmdStartRecord);
  EXPECT_TRUE(w->IsRecording());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate   R"));
  menu = w->BuildContextMenu();
  EXPECT_FALSE(menu->actions()[1]->isEnabled());
  EXPECT_TRUE(menu->actions()[2]->isEnabled());
  // Ten seconds of stream go into the file.
  ASSERT_TRUE(WaitFor([&] { return dvr_->StreamTimeSent(1) - sent_before >= 10s; }, 40s));
  const std::string path = w->RecordFilePath();
  w->OnCommand(CVideo::kCmdStopRecord);
  EXPECT_FALSE(w->IsRecording());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate"));

  const auto files = FilesBelow(dlg_->GetRecordPath().toStdString());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].string(), path);
  // <record>/IP_127.0.0.1/YYYYMM/ch02/ch00000000000002-YYMMDD-hhmmss.avi
  EXPECT_EQ(files[0].parent_path().filename(), "ch02");
  EXPECT_EQ(files[0].parent_path().parent_path().filename().string().size(), 6u);
  EXPECT_EQ(files[0].filename().string().substr(0, 17), "ch00000000000002-");
  EXPECT_EQ(files[0].extension(), ".avi");
  const auto streams = recording_files::test::ProbeStreams(files[0].string());
  const auto* video = recording_files::test::FindStream(streams, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->fields.at("codec_name"), "h264");
  EXPECT_GE(std::stoi(video->fields.at("nb_read_packets")), 200);
}

// A mark window's recording on a drive that fills up waits with the live
// view's: its file ends finished, its "R" goes, and when the drive has room
// again it records on into a new file.
TEST_F(EMapDisplay, AMarkWindowsRecordingWaitsForRoomOnItsDriveAndGoesOn) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  std::atomic<std::uint64_t> free{std::uint64_t{50} << 30};
  app_->Drives().SetMeasure([&free](const std::string&) {
    DiskSpace space;
    space.total = std::uint64_t{100} << 30;
    space.free = free;
    return space;
  });
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate");
  ASSERT_TRUE(WaitForMapPictures(w));
  w->OnCommand(CVideo::kCmdStartRecord);
  ASSERT_TRUE(w->IsRecording());
  DeviceSession* session = w->Session();
  const std::string first = w->RecordFilePath();
  ASSERT_FALSE(first.empty());
  // A recording that ends before its first picture leaves no file: each one
  // here ends only once a picture reached its file, past the header.
  const auto began = [](const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && size > recording_files::kHeaderSize;
  };
  ASSERT_TRUE(WaitFor([&] { return began(first); }, 30s));

  free = 1 << 20;  // below the floor
  ASSERT_TRUE(WaitFor([&] { return session->IsRecordingPaused(1); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return w->windowTitle() == QStringLiteral("Gate"); }, 5s)) << w->windowTitle().toStdString();
  EXPECT_TRUE(w->IsRecording()) << "still wanted";
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(first + ".indx"); }, 30s)) << "the file was finished";

  free = std::uint64_t{50} << 30;
  ASSERT_TRUE(WaitFor([&] { return !session->IsRecordingPaused(1); }, 10s));
  EXPECT_TRUE(WaitFor([&] { return w->windowTitle() == QStringLiteral("Gate   R"); }, 5s));
  const std::string second = w->RecordFilePath();
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  ASSERT_TRUE(WaitFor([&] { return began(second); }, 30s));
  w->OnCommand(CVideo::kCmdStopRecord);
  EXPECT_EQ(FilesBelow(dlg_->GetRecordPath().toStdString()).size(), 2u);
}

// The files the recycling may not touch include the one a mark window
// writes, as they include those of the live view, while it records and no
// longer once it stopped.
TEST_F(EMapDisplay, AMarkWindowsRecordingIsAFileInUse) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate");
  ASSERT_TRUE(WaitForMapPictures(w));
  w->OnCommand(CVideo::kCmdStartRecord);
  ASSERT_TRUE(w->IsRecording());
  const std::string file = w->RecordFilePath();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(dlg_->RecordDrives().RecordingFilesInUse(), std::set<std::string>{file});
  w->OnCommand(CVideo::kCmdStopRecord);
  EXPECT_TRUE(dlg_->RecordDrives().RecordingFilesInUse().empty());
}

// A recording that cannot make its file: the mark window names the folder
// and the system's reason in its message and in one log.txt line, and
// records nothing. The record folder is a plain file (found before the
// session tries), or a plain file stands where the device's folder below it
// goes (found after the session could not start).
// A mark window asks the program's one measure of the drive, as the live
// view does: a drive the program measures below the recordings' floor gets
// no file from it either.
TEST_F(EMapDisplay, AMarkWindowMakesNoFileOnADriveTheProgramMeasuresFull) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  const std::string scratch = ScratchDir("emap_record_full");
  const std::string record = scratch + "/record/";
  le::SetText(dlg_->LocalSetup().LocalPaths().record, record);
  app_->Drives().SetMeasure([](const std::string&) { return DiskSpace{1'000'000, 40'000'000}; });
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate");
  ASSERT_TRUE(WaitForMapPictures(w));
  messages_.seen.clear();
  w->OnCommand(CVideo::kCmdStartRecord);
  EXPECT_FALSE(w->IsRecording());
  ASSERT_EQ(messages_.seen.size(), 1u);
  const QString message = messages_.seen[0].text;
  EXPECT_TRUE(message.startsWith(En("IDS_RECORD_CANNOT_CREATE") + "\n" + QString::fromStdString(record)))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
  EXPECT_TRUE(FilesBelow(scratch).empty()) << "no recording file is made";
}

TEST_F(EMapDisplay, AMarkWindowThatCannotMakeItsFileSaysWhereAndWhy) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  const std::string scratch = ScratchDir("emap_record_blocked");
  const struct {
    const char* name;
    std::string record;   // the record folder
    std::string blocker;  // the plain file in the way
    std::string folder;   // the folder the message names, or its beginning
  } cases[] = {
      {"the record folder", scratch + "/a-file/record/", scratch + "/a-file", scratch + "/a-file/record/"},
      {"the device's folder", scratch + "/record/", scratch + "/record/IP_127.0.0.1",
       scratch + "/record/IP_127.0.0.1/"},
  };
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate");
  ASSERT_TRUE(WaitForMapPictures(w));
  const QString text = En("IDS_RECORD_CANNOT_CREATE");
  for (const auto& c : cases) {
    fs::create_directories(fs::path(c.blocker).parent_path());
    std::ofstream(c.blocker) << "not a folder";
    le::SetText(dlg_->LocalSetup().LocalPaths().record, c.record);
    const std::vector<fs::path> before = FilesBelow(scratch);
    messages_.seen.clear();
    w->OnCommand(CVideo::kCmdStartRecord);
    EXPECT_FALSE(w->IsRecording()) << c.name;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate")) << c.name;
    ASSERT_EQ(messages_.seen.size(), 1u) << c.name;
    const QString message = messages_.seen[0].text;
    EXPECT_TRUE(message.startsWith(text + "\n" + QString::fromStdString(c.folder))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << message.toStdString();
    EXPECT_EQ(message.count('\n'), 1) << message.toStdString();
    const std::string logged =
        "[" + text.toStdString() + "]{" + message.section('\n', 1).toStdString() + "}";
    int lines = 0;
    for (const std::string& line : LogLines()) lines += line.find(logged) != std::string::npos;
    EXPECT_EQ(lines, 1) << logged;
    EXPECT_EQ(FilesBelow(scratch), before) << "no recording file is made: " << c.name;
    fs::remove(c.blocker);
  }
}

TEST_F(EMapDisplay, ADvrWithoutTheRecordingBitRecordsNothing) {
  StartDvr({0x1});  // PTZ only
  WriteDeviceList("Area");
  OpenMainWindow();
  _EmapChnlInfo* gate = nullptr;
  CVideo* w = OpenMark(DvrChannelKey(0), "Gate", &gate);
  ASSERT_TRUE(WaitForMapPictures(w));
  w->OnCommand(CVideo::kCmdStartRecord);
  EXPECT_FALSE(w->IsRecording());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate"));
  EXPECT_TRUE(FilesBelow(dlg_->GetRecordPath().toStdString()).empty());
}

TEST_F(EMapDisplay, ACameraMarkPlaysStreamKindOneAndNeedsTheCameraRightToRecord) {
  std::array<std::uint8_t, 15> rights{};
  rights.fill(1);
  rights[3] = 0;  // no snapshot and recording right
  StartCamera(&rights);
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* hall = AddScene("Hall");
  _EmapChnlInfo* cam = AddMark(hall, CameraChannelKey(0), 40, 40, "Cam");
  ShowDisplay();
  DoubleClickMark(cam);
  CVideo* w = VideoOf(cam);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitForMapPictures(w));
  EXPECT_EQ(w->SessionKind(), CVideo::kCamera);
  const auto sessions = camera_->live().Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_NE(sessions[0].request.find("/livestream/12?"), std::string::npos) << sessions[0].request;

  w->OnCommand(CVideo::kCmdSnapshot);
  w->OnCommand(CVideo::kCmdStartRecord);
  EXPECT_FALSE(w->IsRecording());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Cam"));
  EXPECT_EQ(Texts(messages_), std::vector<std::string>(2, En("IDS_MSGPERMISSIONDENIED").toStdString()));
  EXPECT_TRUE(FilesBelow(dlg_->GetCapturePath().toStdString()).empty());
  EXPECT_TRUE(FilesBelow(dlg_->GetRecordPath().toStdString()).empty());

  // Closing ends the camera's stream.
  w->close();
  EXPECT_TRUE(WaitFor([&] { return camera_->live().Sessions().back().ended; }));
  EXPECT_EQ(w->Session(), nullptr);
}

TEST_F(EMapDisplay, ACameraMarkRecordsWithTheRight) {
  StartCamera();
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* hall = AddScene("Hall");
  _EmapChnlInfo* cam = AddMark(hall, CameraChannelKey(0), 40, 40, "Cam");
  ShowDisplay();
  DoubleClickMark(cam);
  CVideo* w = VideoOf(cam);
  ASSERT_TRUE(WaitForMapPictures(w));
  w->OnCommand(CVideo::kCmdStartRecord);
  ASSERT_TRUE(w->IsRecording());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Cam   R"));
  const std::string path = w->RecordFilePath();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(WaitFor([&] { return camera_->live().Sessions().back().video_sent > 60; }));
  w->OnCommand(CVideo::kCmdStopRecord);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Cam"));
  const auto streams = recording_files::test::ProbeStreams(path);
  EXPECT_NE(recording_files::test::FindStream(streams, "video"), nullptr);
}

TEST_F(EMapDisplay, AnUnreachableDeviceGivesANoticeAndNoWindow) {
  StartDvr();
  WriteDeviceList("Area");
  dvr_->Stop();  // nothing answers on its ports now
  OpenMainWindow();
  _EmapChnlInfo* gate = nullptr;
  CVideo* w = OpenMark(DvrChannelKey(0), "Gate", &gate);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible());
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  const QStringList lines = dlg_->NoticeWindow()->Lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(En("IDS_DEVICE") + "DVR(127.0.0.1) " + En("IDS_CONNECT_REFUSED")))
      << lines[0].toStdString();
}

TEST_F(EMapDisplay, ACameraReportingMoreChannelsThanItMayHaveSaysSoAndOpensNoWindow) {
  StartCamera();
  std::vector<std::uint8_t> info(372, 0);
  info[368] = 17;  // the device information's channel count
  ipcsim::Script seventeen;
  seventeen.payload = info;
  camera_->SetScript(0x10000001, seventeen);
  WriteDeviceList("Area");
  OpenMainWindow();
  CVideo* w = OpenMark(CameraChannelKey(0), "Cam");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible());
  ASSERT_NE(dlg_->NoticeWindow(), nullptr);
  const QStringList lines = dlg_->NoticeWindow()->Lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(En("IDS_DEVICE") + "Camera(127.0.0.1) " +
                                En("IDS_CONNECT_TOO_MANY_CHANNELS").replace("%d", "17")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains("17 channels")) << lines[0].toStdString();
}

TEST_F(EMapDisplay, AMarkWhoseChannelIsGoneOpensAnEmptyWindowWithoutMenu) {
  OpenMainWindow();
  _EmapChnlInfo* ghost = nullptr;
  CVideo* w = OpenMark(999, "Ghost", &ghost);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(w->BuildContextMenu(), nullptr);
}

TEST_F(EMapDisplay, ADvrTakingOnlyTheScrambledPasswordConnectsOnTheRetry) {
  StartDvr();
  dvr_->Configure([](dvrsim::DvrSimConfig& c) { c.password_scrambled_only = true; });
  WriteDeviceList("Area");
  OpenMainWindow();
  _SceneInfo* hall = AddScene("Hall");
  _EmapChnlInfo* gate = AddMark(hall, DvrChannelKey(2), 300, 200, "Gate");
  ShowDisplay();
  DoubleClickMark(gate);
  ASSERT_TRUE(WaitForMapPictures(VideoOf(gate)));
}

TEST_F(EMapDisplay, ConnectingTitlesAndDisconnectingHidesTheMapWindowsOfItsChannels) {
  StartDvr();
  WriteDeviceList("Area");
  OpenMainWindow();
  _EmapChnlInfo* gate = nullptr;
  CVideo* w = OpenMark(DvrChannelKey(1), "Gate", &gate);
  ASSERT_TRUE(WaitForMapPictures(w));

  w->setWindowTitle(QStringLiteral("something else"));
  CDoubleClkTreeCtrl* tree = dlg_->Directory().DeviceTree();
  ASSERT_NE(tree, nullptr);
  tree->setCurrentItem(tree->FindItem(kItemDevice, kDvrId));
  dlg_->Preview().OnTreeCommand(palomer::LivePreview::kCmdConnectMainStream);
  ASSERT_NE(Device(kDvrId)->session, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Gate"));

  dlg_->Sessions().DisconnectDeviceEntry(*Device(kDvrId));
  EXPECT_FALSE(w->isVisible());
  // Its own channel keeps playing while hidden.
  EXPECT_TRUE(w->IsOpen());
  EXPECT_EQ(dvr_->RunningStreams(), 1);
}

TEST_F(EMapDisplay, TheMarkMenuOffersLiveVideoAndPlaybackWhichNeedsItsRight) {
  OpenMainWindow(0x3FF & ~0x4);
  _SceneInfo* hall = AddScene("Hall");
  _EmapChnlInfo* ghost = AddMark(hall, 999, 300, 200, "Ghost");
  ShowDisplay();
  auto* mark = dynamic_cast<MapMarkChnlDisplay*>(MarkWindow(ghost));
  ASSERT_NE(mark, nullptr);
  auto menu = mark->BuildContextMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), En("IDS_STRREPLAY_MAP"));
  EXPECT_EQ(ui::MenuItemId(menu->actions()[0]), MapMarkChnlDisplay::kCmdLiveVideo);
  EXPECT_EQ(menu->actions()[1]->text(), En("IDS_REALPLAY_MAP"));
  EXPECT_EQ(ui::MenuItemId(menu->actions()[1]), MapMarkChnlDisplay::kCmdPlayback);
  mark->OnCommand(MapMarkChnlDisplay::kCmdPlayback);
  EXPECT_EQ(Texts(messages_), std::vector<std::string>{En("IDS_NOAUTH").toStdString()});
  mark->OnCommand(MapMarkChnlDisplay::kCmdLiveVideo);
  ASSERT_NE(VideoOf(ghost), nullptr);
  EXPECT_TRUE(VideoOf(ghost)->isVisible());
}

}  // namespace
}  // namespace palomer::test
