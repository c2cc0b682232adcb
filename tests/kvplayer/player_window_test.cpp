// The player window against the scripted engine: layout and what a picture
// repaints, raw files, speed steps, play and pause by state, volume and
// seeking, drops, open errors, state reports, keys and the exit sequence.
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <functional>
#include <map>

#include "player_fixture.h"
#include "ui/video_static.h"
#include "video_host_wnd.h"
#include "video_pane.h"

namespace kvplayer::test {
namespace {

// Drives the player window through clicks, keys, commands and sent events, then checks the widgets
// and the calls recorded by the scripted engine. A table of rectangle formulas serves the layout
// test at several window sizes and in full screen, and an event filter counts repaints. The
// scripted engine is shared global state: a test sets its answers first, often clears its call
// list, and only then acts, so the list holds that action alone. Engine reports reach the window
// through the event loop, so checks that depend on them come after Settle or Until, while checks
// made straight after a command see only what the command itself did.
struct Expected {
  int id;
  // Takes the client width and height and gives the rectangle in window coordinates, so one row
  // serves every size tested.
  std::function<QRect(int w, int h)> at;
  bool shown;  // in the normal window
};

// Where each control belongs for a client area of w x h.
const std::vector<Expected>& Layout() {
  // Built once and shared by all callers. The video area loses 12 pixels of width and 78 of
  // height, the 24 rows on top and 54 at the bottom: a 642 x 556 window leaves 630 x 478. The host
  // and the video area must have the same rectangle. Halves are whole-number divisions, so an odd
  // width rounds down.
  static const std::vector<Expected> table = {
      {CPlayerDlg::kIdTitle, [](int w, int) { return QRect(6, 7, w - 30, 22); }, true},
      {CPlayerDlg::kIdTopLeft, [](int, int) { return QRect(0, 0, 6, 24); }, true},
      {CPlayerDlg::kIdTopRight, [](int w, int) { return QRect(w - 6, 0, 6, 24); }, true},
      {CPlayerDlg::kIdStrip, [](int w, int h) { return QRect(0, h - 30, w, 5); }, true},
      {CPlayerDlg::kIdTopBar, [](int w, int) { return QRect(6, 0, w - 12, 24); }, true},
      {CPlayerDlg::kIdBottomBar, [](int w, int h) { return QRect(73, h - 54, w - 150, 54); }, true},
      {CPlayerDlg::kIdBottomLeftEdge, [](int, int h) { return QRect(0, h - 54, 4, 54); }, true},
      {CPlayerDlg::kIdBottomRightEdge, [](int w, int h) { return QRect(w - 5, h - 54, 5, 54); }, true},
      {CPlayerDlg::kIdBottomLeft, [](int, int h) { return QRect(4, h - 54, 69, 54); }, true},
      {CPlayerDlg::kIdBottomRight, [](int w, int h) { return QRect(w - 77, h - 54, 72, 54); }, true},
      {CPlayerDlg::kIdLeftEdge, [](int, int h) { return QRect(0, 24, 3, h - 24); }, true},
      {CPlayerDlg::kIdRightEdge, [](int w, int h) { return QRect(w - 3, 24, 3, h - 24); }, true},
      {CPlayerDlg::kIdLogo, [](int w, int h) { return QRect(w / 2 - 53, h / 2 - 20, 106, 26); }, true},
      {CPlayerDlg::kIdVideoHost, [](int w, int h) { return QRect(6, 24, w - 12, h - 78); }, true},
      {CPlayerDlg::kIdVideo, [](int w, int h) { return QRect(6, 24, w - 12, h - 78); }, true},
      {CPlayerDlg::kIdClose, [](int w, int) { return QRect(w - 20, 8, 10, 10); }, true},
      {CPlayerDlg::kIdMaximise, [](int w, int) { return QRect(w - 37, 8, 10, 10); }, true},
      {CPlayerDlg::kIdMinimise, [](int w, int) { return QRect(w - 54, 8, 10, 10); }, true},
      {CPlayerDlg::kIdPlay, [](int w, int h) { return QRect(w / 2 - 35, h - 38, 32, 32); }, true},
      {CPlayerDlg::kIdSlow, [](int w, int h) { return QRect(w / 2 - 97, h - 38, 24, 32); }, true},
      {CPlayerDlg::kIdFast, [](int w, int h) { return QRect(w / 2 + 35, h - 38, 24, 32); }, true},
      {CPlayerDlg::kIdStep, [](int w, int h) { return QRect(w / 2 + 4, h - 38, 24, 32); }, true},
      {CPlayerDlg::kIdStop, [](int w, int h) { return QRect(w / 2 - 66, h - 38, 24, 32); }, true},
      {CPlayerDlg::kIdSnapshot, [](int, int h) { return QRect(54, h - 35, 24, 24); }, true},
      {CPlayerDlg::kIdOpen, [](int, int h) { return QRect(6, h - 35, 24, 24); }, true},
      {CPlayerDlg::kIdSpeed, [](int w, int h) { return QRect(w - 135, h - 30, 24, 24); }, true},
      {CPlayerDlg::kIdMute, [](int w, int h) { return QRect(w - 103, h - 35, 24, 24); }, true},
      {CPlayerDlg::kIdSettings, [](int, int h) { return QRect(30, h - 35, 24, 24); }, true},
      {CPlayerDlg::kIdVolume, [](int w, int h) { return QRect(w - 74, h - 30, 55, 13); }, true},
      {CPlayerDlg::kIdProgress, [](int w, int h) { return QRect(73, h - 51, w - 150, 11); }, true},
      {CPlayerDlg::kIdTimeStart, [](int, int h) { return QRect(16, h - 51, 60, 11); }, true},
      {CPlayerDlg::kIdTimeEnd, [](int w, int h) { return QRect(w - 67, h - 51, 60, 11); }, true},
  };
  return table;
}

using PlayerWindow = PlayerFixture;

// Checks the opening size before any resize, then every row of the table at that size and at 340 x
// 308, the smallest size a corner drag reaches.
TEST_F(PlayerWindow, ControlsSitWhereTheLayoutPutsThemAtEverySize) {
  EXPECT_EQ(dlg->size(), QSize(642, 556));
  for (const QSize size : {QSize(642, 556), QSize(340, 308)}) {
    dlg->resize(size);
    Settle();
    for (const Expected& e : Layout()) {
      SCOPED_TRACE(testing::Message() << "control " << e.id << " at " << size.width() << "x" << size.height());
      QWidget* c = dlg->Control(e.id);
      // Ends the test on an id without a control, because the next lines use the pointer.
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->geometry(), e.at(size.width(), size.height()));
      EXPECT_EQ(c->isVisible(), e.shown);
    }
    // The next and previous buttons have no row in the table, so they are checked apart from it.
    EXPECT_FALSE(dlg->Control(CPlayerDlg::kIdNext)->isVisible());
    EXPECT_FALSE(dlg->Control(CPlayerDlg::kIdNext)->isEnabled());
    EXPECT_FALSE(dlg->Control(CPlayerDlg::kIdPrev)->isEnabled());
  }
  // Full screen: only the video area and its host, over the whole screen,
  // the window 10 pixels larger each way; back to the window afterwards.
  const QRect before = dlg->geometry();
  // Taken before the switch, from the screen the window is on; the full-screen rectangles below
  // are measured against it.
  const QRect d = dlg->screen()->geometry();
  dlg->ToggleFullScreen();
  Settle();
  // The window keeps the screen's top left corner, so the 10 extra pixels lie beyond the right and
  // bottom edges, while the video area below is exactly as large as the screen.
  EXPECT_EQ(dlg->geometry(), QRect(d.left(), d.top(), d.width() + 10, d.height() + 10));
  for (const Expected& e : Layout()) {
    SCOPED_TRACE(testing::Message() << "full screen, control " << e.id);
    const bool video = e.id == CPlayerDlg::kIdVideo || e.id == CPlayerDlg::kIdVideoHost;
    EXPECT_EQ(dlg->Control(e.id)->isVisible(), video);
    if (video) {
      EXPECT_EQ(dlg->Control(e.id)->geometry(), QRect(0, 0, d.width(), d.height()));
    }
  }
  dlg->ToggleFullScreen();
  Settle();
  // The way back must restore the exact position and size, and the next line the visibility of
  // each control, not only of those that full screen keeps.
  EXPECT_EQ(dlg->geometry(), before);
  for (const Expected& e : Layout()) EXPECT_EQ(dlg->Control(e.id)->isVisible(), e.shown) << e.id;
}

// Counts the paint events of every widget of a window.
class PaintCounter : public QObject {
 public:
  // Watches the children, at any depth, that exist at this moment; the window itself and widgets
  // made later are not counted. Qt drops the filters when the counter is destroyed.
  explicit PaintCounter(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  // Reading a widget with [] adds it with a count of 0, so an entry here does not prove that the
  // widget was painted.
  std::map<QObject*, int> paints;

 protected:
  // Returns false so that each event still reaches its widget; returning true would swallow the
  // paint and change what is being measured.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

TEST_F(PlayerWindow, APictureShownRepaintsTheVideoAreaAlone) {
  // The title reaches into the video area's first rows; a picture there must
  // not repaint the title's text, nor anything else, 25 times a second. (The
  // logo above the video area goes with the first picture.)
  const QRect title = dlg->Control(CPlayerDlg::kIdTitle)->geometry();
  // Without an overlap the test would prove nothing. At the opening size the title covers rows 7
  // to 28 and the video area begins at row 24, so they share five rows.
  ASSERT_TRUE(title.intersects(dlg->VideoArea()->geometry()));
  dlg->Control(CPlayerDlg::kIdLogo)->hide();
  Settle();
  // Made only after the logo is hidden and the events have run, so the repaints caused by hiding
  // it are not counted.
  PaintCounter counter(dlg.get());
  QImage picture(dlg->VideoArea()->size(), QImage::Format_RGB32);
  for (int i = 0; i < 3; ++i) {
    // Red goes 0, 40, 80, so each picture differs from the one before.
    picture.fill(QColor(40 * i, 80, 120));
    const int before = counter.paints[dlg->VideoArea()];
    dlg->VideoArea()->ShowPicture(picture);
    // Waits for each picture's own paint before showing the next; otherwise Qt could merge several
    // updates into one paint event.
    ASSERT_TRUE(Until([&] { return counter.paints[dlg->VideoArea()] > before; }));
  }
  Settle();
  // A count of 0 is allowed because looking up the video area's count above may have created its
  // entry.
  for (const auto& [widget, count] : counter.paints)
    EXPECT_TRUE(widget == dlg->VideoArea() || count == 0)
        << widget->metaObject()->className() << " at " << static_cast<QWidget*>(widget)->x() << ","
        << static_cast<QWidget*>(widget)->y() << " painted " << count;
}

// The three numbers are deliberately uneven: 5000 seconds must appear as they stand in 01:02:5000,
// with no carry into the minutes, while the raw stream's end label reads 4, which is 5000 / 1024
// rounded down.
TEST_F(PlayerWindow, RawStreamsAreKnownByTheirExactEnding) {
  Fake().file_attr.hours = 1;
  Fake().file_attr.minutes = 2;
  Fake().file_attr.seconds = 5000;
  // The ending must match as a whole: hH264 and H264X contain a raw ending but do not count. Upper
  // and lower case h both do, and a name without a dot, such as 264, is taken as the ending
  // itself.
  const struct {
    const char* path;
    bool raw;
  } cases[] = {
      {"/v/a.264", true},    {"/v/a.h264", true},    {"/v/a.H264", true},   {"264", true},
      {"/v/a.H264X", false}, {"/v/a.Avi", false},    {"/v/a.hH264", false}, {"/v/a.avi", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The open before left the engine playing; state 0 makes each path start from the same point.
    Fake().state = 0;
    Open(QString::fromLatin1(c.path));
    // Of the five words checked, only this one depends on the kind of file; the other four are the
    // same for both.
    EXPECT_EQ(Fake().media_set.words[0], c.raw ? 4u : 0u);
    EXPECT_EQ(Fake().media_set.words[1], 1280u);
    EXPECT_EQ(Fake().media_set.words[2], 2048u);
    EXPECT_EQ(Fake().media_set.words[3], 5120000u);
    EXPECT_EQ(Fake().media_set.words[4], 30u);
    EXPECT_EQ(dlg->IsRawStream(), c.raw);
    EXPECT_EQ(Text(CPlayerDlg::kIdTimeStart), c.raw ? QStringLiteral("KBytes: 0 ") : QStringLiteral("00:00:00"));
    EXPECT_EQ(Text(CPlayerDlg::kIdTimeEnd), c.raw ? QStringLiteral("4") : QStringLiteral("01:02:5000"));
    EXPECT_EQ(Text(CPlayerDlg::kIdTitle), QString::fromLatin1(c.path));
  }
}

TEST_F(PlayerWindow, SpeedStepsFollowTheEngineAndPlayReturnsToNormal) {
  Open();
  ASSERT_EQ(Fake().state, 3u);
  QStringList labels;
  // Four presses for three steps: the fourth leaves the label at 8X, yet the engine is still
  // asked, hence four Fast calls.
  for (int i = 0; i < 4; ++i) {
    dlg->OnCommand(CPlayerDlg::kIdFast);
    labels << Text(CPlayerDlg::kIdSpeed);
  }
  EXPECT_EQ(labels, QStringList({"2X", "4X", "8X", "8X"}));
  EXPECT_EQ(Fake().Count("Fast"), 4);
  labels.clear();
  // Three slow steps undo the three that took effect, 8X to 4X to 2X to a blank label; a fourth
  // that had been counted would leave 2X here.
  for (int i = 0; i < 3; ++i) {
    dlg->OnCommand(CPlayerDlg::kIdSlow);
    labels << Text(CPlayerDlg::kIdSpeed);
  }
  EXPECT_EQ(labels, QStringList({"4X", "2X", " "}));
  dlg->OnCommand(CPlayerDlg::kIdSlow);  // at normal: the engine is asked, nothing changes
  EXPECT_EQ(Fake().Count("Slow"), 4);
  EXPECT_EQ(Text(CPlayerDlg::kIdSpeed), QStringLiteral(" "));

  // Paused after two fast steps: play resumes at normal speed.
  dlg->OnCommand(CPlayerDlg::kIdFast);
  dlg->OnCommand(CPlayerDlg::kIdFast);
  dlg->OnCommand(CPlayerDlg::kIdPlay);  // pause
  ASSERT_EQ(Fake().state, 2u);
  Fake().calls.clear();
  dlg->OnCommand(CPlayerDlg::kIdPlay);
  // Play comes first, then one Slow for each step held: 4X is two steps, so two calls.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Play", "Slow", "Slow"}));
  EXPECT_EQ(dlg->SpeedStep(), 0);
  EXPECT_EQ(Text(CPlayerDlg::kIdSpeed), QStringLiteral(" "));

  // An engine that refuses to slow down: play stops asking at once.
  dlg->OnCommand(CPlayerDlg::kIdFast);
  dlg->OnCommand(CPlayerDlg::kIdFast);
  dlg->OnCommand(CPlayerDlg::kIdPlay);  // pause
  // With Slow refused, the two held steps bring one call instead of two, and the window still
  // resets its own step to 0 and blanks the label. Going on until the step count fell would never
  // end if each refusal left it unchanged.
  Fake().slow_result = -1;
  Fake().calls.clear();
  dlg->OnCommand(CPlayerDlg::kIdPlay);
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Play", "Slow"}));
  EXPECT_EQ(dlg->SpeedStep(), 0);
  EXPECT_EQ(Text(CPlayerDlg::kIdSpeed), QStringLiteral(" "));

  // A refused fast step changes nothing.
  Fake().fast_result = -1;
  dlg->OnCommand(CPlayerDlg::kIdFast);
  EXPECT_EQ(dlg->SpeedStep(), 0);
}

// The file is opened first because state 4 opens it again from the start: the old one is closed,
// the media attributes and drawing window are set anew, and then it plays. States 0 and 1 must not
// reach the engine at all.
TEST_F(PlayerWindow, PlayOrPauseActsByTheEngineState) {
  Open();
  const struct {
    uint32_t state;
    std::vector<std::string> calls;
    const char* tip;  // nullptr: unchanged
  } cases[] = {
      {0, {}, nullptr},
      {1, {}, nullptr},
      {2, {"Play"}, "Play"},
      {3, {"Pause"}, "Pause"},
      {4, {"CloseFile", "GetMediaAttr", "SetMediaAttr 0", "SetDrawWnd", "OpenFile", "GetFileAttr", "Play"}, nullptr},
      {5, {"Play"}, "Play"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Fake().state = c.state;
    Fake().calls.clear();
    // A marker text, so that a tip left alone can be told from one set again to the same word.
    dlg->Button(CPlayerDlg::kIdPlay)->setToolTip(QStringLiteral("before"));
    dlg->Button(CPlayerDlg::kIdPlay)->click();
    // No events are run between the click and these checks, so the tip is the one the click itself
    // set, not one from a later state report.
    EXPECT_EQ(Fake().calls, c.calls);
    EXPECT_EQ(Tip(CPlayerDlg::kIdPlay), c.tip ? QString::fromLatin1(c.tip) : QStringLiteral("before"));
  }
  // Single frames only while a file plays, pauses or steps.
  for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u}) {
    Fake().state = state;
    Fake().calls.clear();
    dlg->OnCommand(CPlayerDlg::kIdStep);
    // The whole chain of comparisons is the condition of the ?: operator, so 2, 3 and 5 expect one
    // call and 0, 1 and 4 expect none.
    EXPECT_EQ(Fake().Count("OneByOne"), state == 2 || state == 3 || state == 5 ? 1 : 0) << state;
  }
}

TEST_F(PlayerWindow, VolumeAndSeekActOnReleaseOnly) {
  CBitmapSlider* volume = dlg->Slider(CPlayerDlg::kIdVolume);
  EXPECT_EQ(volume->GetPos(), 100);  // 65535 / 65535 from the engine
  // A press changes the position; only the release sets the volume.
  const QPoint half(volume->ThumbCentre(50), volume->height() / 2);
  QTest::mousePress(volume, Qt::LeftButton, {}, half);
  Settle();
  // The exact value depends on how pixels map to positions, so only a fall from 100 is required
  // here, and the expected volume below is worked out from the position reached.
  EXPECT_LT(volume->GetPos(), 100);
  EXPECT_TRUE(Fake().CallsNamed("SetVolume").empty());
  QTest::mouseRelease(volume, Qt::LeftButton, {}, half);
  Settle();
  // Position 0 to 100 scaled to 0 to 65535 in whole numbers, the same for both channels. At 50
  // that is 3276750 / 100, cut to 32767.
  const uint32_t v = static_cast<uint32_t>(volume->GetPos()) * 65535 / 100;
  EXPECT_EQ(Fake().CallsNamed("SetVolume"),
            (std::vector<std::string>{"SetVolume " + std::to_string(v) + " " + std::to_string(v)}));
  volume->SetPos(50);
  // Sends the slider's signal by hand, without the mouse, so the position is exactly 50 and the
  // result can be written out as a number.
  emit volume->moved(CPlayerDlg::kIdVolume, 50);
  Settle();
  EXPECT_EQ(Fake().CallsNamed("SetVolume").back(), "SetVolume 32767 32767");

  // Seeking: not before the file can be positioned.
  CBitmapSlider* progress = dlg->Slider(CPlayerDlg::kIdProgress);
  EXPECT_FALSE(progress->IsEnabled());
  Open();
  // Enabled is not the same as seekable: this file enables the slider, but releasing the thumb
  // must still send no seek.
  EXPECT_TRUE(progress->IsEnabled());
  const QPoint at(progress->ThumbCentre(40), progress->height() / 2);
  QTest::mousePress(progress, Qt::LeftButton, {}, at);
  QTest::mouseRelease(progress, Qt::LeftButton, {}, at);
  Settle();
  EXPECT_TRUE(Fake().CallsNamed("SetPlayPos").empty());  // not seekable

  // The file's attributes are fetched while it is opened, so the file has to be opened again for
  // this to count.
  Fake().file_attr.seekable = 1;
  Fake().state = 0;
  Open();
  progress->SetPos(0);
  // Unlike both the 0 just set and the 60 about to be pressed, so a reading that moved the held
  // thumb would show.
  Fake().position = 10;
  const QPoint later(progress->ThumbCentre(60), progress->height() / 2);
  QTest::mousePress(progress, Qt::LeftButton, {}, later);
  Settle();
  EXPECT_TRUE(dlg->Dragging());
  const int held = progress->GetPos();
  EXPECT_NEAR(held, 60, 3);
  // While the thumb is held the position display leaves it alone.
  Fake().Report(3);
  Settle();
  ASSERT_TRUE(dlg->PositionTimerRunning());
  // Leaves time for position readings while the thumb is held; the timer was just checked to be
  // running, so an unmoved thumb is not due to a stopped timer.
  QTest::qWait(250);
  EXPECT_EQ(progress->GetPos(), held);
  EXPECT_TRUE(Fake().CallsNamed("SetPlayPos").empty());
  QTest::mouseRelease(progress, Qt::LeftButton, {}, later);
  Settle();
  // The position sent is the one the thumb was held at, and it is sent once.
  EXPECT_EQ(Fake().CallsNamed("SetPlayPos"), (std::vector<std::string>{"SetPlayPos " + std::to_string(held)}));
  EXPECT_FALSE(dlg->Dragging());
  EXPECT_TRUE(Until([&] { return progress->GetPos() == 10; }));  // the timer's next reading
}

TEST_F(PlayerWindow, PositionReadingsRepaintTheBarOnlyWhenItMoves) {
  CBitmapSlider* progress = dlg->Slider(CPlayerDlg::kIdProgress);
  Open();
  Fake().position = 10;
  Fake().Report(3);
  // Lets the move to 10 be shown before counting starts, so its repaint is not taken for one
  // caused by an unchanged reading.
  ASSERT_TRUE(Until([&] { return progress->GetPos() == 10; }));
  Settle();
  PaintCounter counter(dlg.get());
  const int reads = Fake().position_reads;
  // Counts readings rather than time, so the check holds on a slow machine too: three readings of
  // the same 10 must paint nothing.
  ASSERT_TRUE(Until([&] { return Fake().position_reads >= reads + 3; }));
  Settle();
  EXPECT_EQ(counter.paints[progress], 0);
  Fake().position = 11;
  ASSERT_TRUE(Until([&] { return counter.paints[progress] > 0; }));
  EXPECT_EQ(progress->GetPos(), 11);
}

// The engine's volumes are set before the window is made because its constructor reads them. The
// arithmetic matters: halving first gives 32767, and 32767 * 100 / 65535 cut to a whole number is
// 49, not the 50 expected.
TEST(PlayerVolume, StartsAtTheMeanOfBothChannels) {
  ResetFake();
  Fake().volume_left = 65535;
  Fake().volume_right = 0;
  CPlayerDlg dlg(FakeEngineCalls());
  EXPECT_EQ(dlg.Slider(CPlayerDlg::kIdVolume)->GetPos(), 50);
}

TEST_F(PlayerWindow, OfDroppedFilesTheLastOpens) {
  // The events keep only a pointer to this, so it must outlive both of them.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/v/one.avi"), QUrl::fromLocalFile("/v/two.avi"),
                QUrl::fromLocalFile("/v/three.avi")});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &drop);
  Settle();
  // One open in all: the first two files are passed over, not opened and then replaced.
  EXPECT_EQ(Fake().Count("OpenFile"), 1);
  EXPECT_EQ(Fake().opened, "/v/three.avi");
  EXPECT_EQ(dlg->CurrentFile(), QStringLiteral("/v/three.avi"));
}

TEST_F(PlayerWindow, RefusedOpensShowTheirBoxesInOrder) {
  // The first code brings its own box and then the general one, the second only its own, and the
  // third only the general one. The codes are unsigned here and cast to int, as the engine's
  // result is signed.
  const struct {
    uint32_t result;
    QStringList boxes;
  } cases[] = {
      {0xA1888017u, {"Cann't Open File.\r\n|Info", "Open file Failed.\r\n|Info"}},
      {0xA188801Bu, {"The stream not support.\r\n|Info"}},
      {0xA1888004u, {"Open file Failed.\r\n|Info"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // The fixture's hook only appends, so boxes from the case before would otherwise stay in the
    // list.
    boxes.clear();
    Fake().state = 0;
    Fake().open_result = static_cast<int>(c.result);
    Open(QStringLiteral("/v/broken.avi"));
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(Text(CPlayerDlg::kIdTitle), QStringLiteral("KvPlayer"));  // kept
    EXPECT_FALSE(dlg->Slider(CPlayerDlg::kIdProgress)->IsEnabled());
    EXPECT_EQ(Text(CPlayerDlg::kIdTimeEnd), QStringLiteral("00:00:00"));
  }
}

TEST_F(PlayerWindow, StateReportsSetTheLookTimerAndSlider) {
  Open();
  CxSkinButton* play = dlg->Button(CPlayerDlg::kIdPlay);
  CBitmapSlider* progress = dlg->Slider(CPlayerDlg::kIdProgress);
  // The label and slider get values that the end of the file must undo; without them the checks
  // after the loop could pass with nothing done.
  dlg->Label(CPlayerDlg::kIdSpeed)->setText(QStringLiteral("4X"));
  progress->SetPos(70);
  // The order matters, since each report acts on the look the one before left. State 0 follows 3
  // and expects the timer still running, and state 4 comes last because the checks after the loop
  // read what it leaves behind.
  const struct {
    uint32_t state;
    int normal_picture;
    const char* tip;
    bool timer;
  } cases[] = {
      {3, 143, "Pause", true}, {2, 146, "Play", false}, {5, 146, "Play", true},
      {3, 143, "Pause", true}, {0, 146, "Play", true},  {4, 146, "Play", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Fake().Report(c.state);
    Settle();
    EXPECT_EQ(play->NormalId(), c.normal_picture);
    EXPECT_EQ(play->toolTip(), QString::fromLatin1(c.tip));
    EXPECT_EQ(dlg->PositionTimerRunning(), c.timer);
  }
  // The end of the file: slider back to 0 and disabled, speed label blank.
  EXPECT_EQ(progress->GetPos(), 0);
  EXPECT_FALSE(progress->IsEnabled());
  EXPECT_EQ(Text(CPlayerDlg::kIdSpeed), QStringLiteral(" "));
  // Another event kind changes nothing.
  Fake().Report(3, 1);
  Settle();
  // A state report of 3 would have shown picture 143.
  EXPECT_EQ(play->NormalId(), 146);
  // A stop that comes when the next file already plays (the one before was
  // stopped and closed for it) leaves the slider to that file.
  Open();
  ASSERT_TRUE(progress->IsEnabled());
  // Calls the registered callback directly, so the report alone says stopped; nothing here sets
  // the engine's own state to match.
  Fake().callback(0, QZ_PLAYER_EVENT_STATE, QZ_PLAYER_STATE_STOPPED, Fake().user);
  Settle();
  EXPECT_TRUE(progress->IsEnabled());
}

TEST_F(PlayerWindow, EscapeAndEnterNeverCloseEscapeLeavesFullScreen) {
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(dlg.get(), key);
    Settle();
    EXPECT_TRUE(dlg->isVisible()) << key;
    // In Qt a rejected dialog has result 0 as well, so it is the visibility check that would
    // notice Escape closing the window; this one would notice an accept.
    EXPECT_EQ(dlg->result(), 0);
  }
  dlg->ToggleFullScreen();
  // Checked without running events: the switch is known to the window as soon as the call returns.
  ASSERT_TRUE(dlg->IsFullScreen());
  QTest::keyClick(dlg.get(), Qt::Key_Return);
  EXPECT_TRUE(dlg->IsFullScreen());
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(dlg->IsFullScreen());
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(PlayerWindow, DoubleClicksOnThePaneAndTheWindowToggleFullScreenAndMaximise) {
  QWidget* pane = nullptr;
  // The double clicks must go to the pane's own window, which receives them in both modes; the
  // same point leads into full screen and out again.
  ASSERT_EQ(dlg->PaneLayout()->GetPaneWnd(0, &pane), 0);
  QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(20, 20));
  Settle();
  EXPECT_TRUE(dlg->IsFullScreen());
  QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(20, 20));
  Settle();
  EXPECT_FALSE(dlg->IsFullScreen());
  // Above the video area: maximise, then restore.
  const QRect normal = dlg->geometry();
  // Row 12 is above the video area, which starts at row 24. The click is sent to the window
  // itself, whatever child lies at that point.
  QTest::mouseDClick(dlg.get(), Qt::LeftButton, {}, QPoint(200, 12));
  Settle();
  EXPECT_TRUE(dlg->IsMaximised());
  // The available area leaves out space the desktop reserves, such as a task bar; full screen uses
  // the whole screen instead.
  EXPECT_EQ(dlg->geometry(), dlg->screen()->availableGeometry());
  dlg->OnCommand(CPlayerDlg::kIdMaximise);
  Settle();
  EXPECT_FALSE(dlg->IsMaximised());
  EXPECT_EQ(dlg->geometry(), normal);
}

TEST_F(PlayerWindow, CornerDragResizesAndStopsAtTheSmallestSize) {
  // Five pixels inside the bottom right corner, (637, 551) at the opening size. Dragging it to
  // (50, 40) asks for far less than the smallest size, so the window must stop at 340 x 308.
  const QPoint corner(dlg->width() - 5, dlg->height() - 5);
  QTest::mousePress(dlg.get(), Qt::LeftButton, {}, corner);
  // A move event names no button as its cause but lists the left one as held, which is what makes
  // it part of a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), dlg->mapToGlobal(QPointF(50, 40)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &move);
  QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, QPoint(50, 40));
  Settle();
  EXPECT_EQ(dlg->size(), QSize(340, 308));
  // The children follow the drag: 340 - 12 = 328 and 308 - 78 = 230.
  EXPECT_EQ(dlg->Control(CPlayerDlg::kIdVideo)->geometry(), QRect(6, 24, 328, 230));
}

// One command does both directions, so each press must flip the engine's setting and the picture
// together: 1 with 235, then 0 with 166.
TEST_F(PlayerWindow, MuteSwitchesTheEngineAndTheLook) {
  dlg->OnCommand(CPlayerDlg::kIdMute);
  EXPECT_EQ(Fake().mute_set, 1);
  EXPECT_EQ(dlg->Button(CPlayerDlg::kIdMute)->NormalId(), 235);
  dlg->OnCommand(CPlayerDlg::kIdMute);
  EXPECT_EQ(Fake().mute_set, 0);
  EXPECT_EQ(dlg->Button(CPlayerDlg::kIdMute)->NormalId(), 166);
}

TEST_F(PlayerWindow, StopClosesAndShowsTheLogoAgain) {
  Open();
  Fake().calls.clear();
  dlg->OnCommand(CPlayerDlg::kIdStop);
  // The file must be stopped before it is closed, and the list is compared whole, so an additional
  // call would fail too.
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Stop", "CloseFile"}));
  EXPECT_TRUE(dlg->Control(CPlayerDlg::kIdLogo)->isVisible());
  EXPECT_FALSE(dlg->Slider(CPlayerDlg::kIdProgress)->IsEnabled());
}

// The window lives in an inner block so that its destructor runs before the check. Stop is sent in
// each case, CloseFile only for states 2 and 3, and Uninitialize comes last.
TEST(PlayerExit, StopsClosesByStateAndReleasesTheEngine) {
  const struct {
    uint32_t state;
    std::vector<std::string> tail;
  } cases[] = {
      {3, {"Stop", "CloseFile", "Uninitialize"}},
      {2, {"Stop", "CloseFile", "Uninitialize"}},
      {0, {"Stop", "Uninitialize"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    ResetFake();
    {
      CPlayerDlg dlg(FakeEngineCalls());
      Fake().state = c.state;
      // Drops the calls made while the window was built, leaving only those of its destructor.
      Fake().calls.clear();
    }
    EXPECT_EQ(Fake().calls, c.tail);
  }
}

}  // namespace
}  // namespace kvplayer::test
