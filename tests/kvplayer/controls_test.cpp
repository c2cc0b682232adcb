// The player's own controls: the skinned button (mask regions, draw modes,
// check boxes and radio groups, the pushed look), the tab base, the video
// pane and the flat right-click menu, with a gallery of their looks kept
// under the build folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "fake_engine.h"
#include "owner_tab_ctrl.h"
#include "player_dlg.h"
#include "player_texts.h"
#include "skin_button.h"
#include "ui/resource_images.h"
#include "video_host_wnd.h"
#include "video_pane.h"

namespace kvplayer::test {
namespace {

// Checks the controls by what they draw and how they react. Small one-colour pictures are
// registered under numeric ids, the controls load them by id, and the tests grab a widget into an
// image and compare single pixels with the known colours. Input is made up of synthetic mouse,
// key, enter and leave events, and results that travel as posted events are read after the event
// queue has run. Some grabs are also written to disk as pictures for people to look at; those
// files are not compared with anything.
QImage Solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The picture goes in as PNG data although it is filed under the bitmap type. PNG loses nothing,
// so the exact colour comparisons in the tests hold. The registry is a single shared instance, so
// an id stays registered for later tests too.
void Register(int id, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  palomer::ui::ResourceImages::Instance().Register(id, palomer::ui::kBitmapType, bytes);
}

// The folder comes from PALOMER_SCREENSHOT_DIR, or the temporary folder when that is not set. The
// result of the save is ignored, so a folder that cannot be written does not fail a test.
void Keep(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("PALOMER_SCREENSHOT_DIR", QDir::tempPath()) + QStringLiteral("/kvplayer");
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).toRgb(); }

// Several passes are made because handling one event can post another; a single pass might leave
// the later one in the queue.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Test pictures: 9000 red, 9001 green, 9002 blue, 9003 grey (8 x 8 each);
// masks: 9010 all white, 9011 all black, 9012 a white diagonal (10 x 10).
class SkinButtonTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests must treat these pictures as
  // read-only.
  static void SetUpTestSuite() {
    Register(9000, Solid({8, 8}, Qt::red));
    Register(9001, Solid({8, 8}, Qt::green));
    Register(9002, Solid({8, 8}, Qt::blue));
    Register(9003, Solid({8, 8}, Qt::gray));
    Register(9010, Solid({10, 10}, Qt::white));
    Register(9011, Solid({10, 10}, Qt::black));
    QImage diagonal = Solid({10, 10}, Qt::black);
    for (int i = 0; i < 10; ++i) diagonal.setPixel(i, i, qRgb(255, 255, 255));
    Register(9012, diagonal);
  }
  // Parent of the buttons. The buttons are locals of the test bodies, so they are destroyed before
  // this member and it never deletes them itself.
  QWidget host;
  void SetUp() override {
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

TEST_F(SkinButtonTest, MaskRegionsRunRowByRow) {
  const QImage all_white = palomer::ui::LoadBitmapResource(9010);
  const QImage no_white = palomer::ui::LoadBitmapResource(9011);
  const QImage diagonal = palomer::ui::LoadBitmapResource(9012);
  // White is the transparent colour here, so a fully white mask yields no runs at all.
  EXPECT_TRUE(CxSkinButton::MaskRuns(all_white, qRgb(255, 255, 255)).empty());
  // Two regions are equal when their exclusive-or is empty, so a mask without white must give the
  // full 10 x 10 area.
  EXPECT_TRUE(CxSkinButton::RegionFromMask(no_white, qRgb(255, 255, 255)).xored(QRegion(0, 0, 10, 10)).isEmpty());
  // A white diagonal leaves one run per row beside it: the run of row 0 is
  // columns 1..9, of row 9 columns 0..8; never into the next row.
  const std::vector<QRect> runs = CxSkinButton::MaskRuns(diagonal, qRgb(255, 255, 255));
  int per_row[10] = {};
  for (const QRect& r : runs) {
    EXPECT_EQ(r.height(), 1);
    ++per_row[r.y()];
  }
  // QRect takes x, y, width and height: the white pixel of row 0 is at column 0, which leaves 9
  // pixels from column 1. In the last row it is at column 9, so the run starts at column 0.
  EXPECT_EQ(runs.front(), QRect(1, 0, 9, 1));
  EXPECT_EQ(runs.back(), QRect(0, 9, 9, 1));
  for (int y = 1; y < 9; ++y) EXPECT_EQ(per_row[y], 2) << y;  // left and right of the white pixel
  EXPECT_EQ(per_row[0], 1);
  EXPECT_EQ(per_row[9], 1);

  // Mode 0 with a mask takes the mask's size and its region.
  CxSkinButton button(&host);
  // The size differs from the 10 x 10 mask on purpose, so that the checks below can see the button
  // shrink while its position stays.
  button.setGeometry(5, 5, 40, 30);
  button.SetSkin(9000, 9001, 9002, 0, 0, 9012, 0, 0, 0);
  EXPECT_EQ(button.size(), QSize(10, 10));
  EXPECT_EQ(button.pos(), QPoint(5, 5));
  // Point (3, 3) lies on the white diagonal and is cut out; its neighbour (4, 3) is black in the
  // mask and belongs to the button.
  EXPECT_FALSE(button.MaskRegion().contains(QPoint(3, 3)));
  EXPECT_TRUE(button.MaskRegion().contains(QPoint(4, 3)));
  // Modes 1 and 2 take the whole button.
  button.resize(40, 30);
  button.SetSkin(9000, 9001, 9002, 0, 0, 9012, 1, 0, 0);
  EXPECT_EQ(button.size(), QSize(40, 30));
  EXPECT_TRUE(button.MaskRegion().xored(QRegion(0, 0, 40, 30)).isEmpty());
}

TEST_F(SkinButtonTest, DrawModesPlaceThePicture) {
  CxSkinButton button(&host);
  button.setGeometry(0, 0, 20, 12);
  button.show();
  QEvent leave(QEvent::Leave);  // wherever the pointer is, not over the button
  QCoreApplication::sendEvent(&button, &leave);
  // Pairs of the mode passed in and the mode expected back. Values outside 0..2 go to the nearest
  // end: 5 becomes 2 and -3 becomes 0.
  const struct {
    int given, mode;
  } modes[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-3, 0}};
  for (const auto& m : modes) {
    button.SetSkin(9000, 9001, 9002, 0, 0, 0, m.given, 0, 0);
    EXPECT_EQ(button.DrawMode(), m.mode);
    const QImage look = button.grab().toImage();
    Keep(look, QStringLiteral("skin_button_mode_%1").arg(m.given));
    // Mode 0: the 8 x 8 picture at its size, the face colour beyond it;
    // modes 1 and 2 cover the whole button.
    EXPECT_EQ(Pixel(look, 2, 2), QColor(Qt::red));
    const bool covered = m.mode != 0;
    // The point (15, 10) is inside the 20 x 12 button but outside the 8 x 8 picture, so it is red
    // only when the picture has been stretched or repeated over the button.
    EXPECT_EQ(Pixel(look, 15, 10) == QColor(Qt::red), covered) << m.given;
  }
  // Focus margin below 0 becomes 0; a disabled picture of 0 is the normal one.
  button.SetSkin(9000, 9001, 9002, 0, 0, 0, 1, 0, -4);
  EXPECT_EQ(button.FocusMargin(), 0);
  button.setEnabled(false);
  EXPECT_EQ(Pixel(button.grab().toImage(), 10, 6), QColor(Qt::red));
}

TEST_F(SkinButtonTest, PushedLookFollowsTheHeldPointer) {
  CxSkinButton button(&host);
  button.setGeometry(10, 10, 20, 12);
  button.SetSkin(9000, 9001, 9002, 0, 0, 0, 1, 0, 0);
  button.show();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button.Pushed());
  EXPECT_EQ(Pixel(button.grab().toImage(), 5, 5), QColor(Qt::green));
  // In a move event the changed button is none while the held buttons still include the left one.
  // The point (60, 60) is outside the 20 x 12 button, so this is a drag off the button without a
  // release.
  QMouseEvent off(QEvent::MouseMove, QPointF(60, 60), button.mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&button, &off);
  EXPECT_FALSE(button.Pushed());
  QMouseEvent on(QEvent::MouseMove, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                 Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&button, &on);
  EXPECT_TRUE(button.Pushed());
  // Leaving and coming back changes only the look; the click is counted at the release, and only
  // once.
  EXPECT_EQ(clicks, 0);
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button.Pushed());
  EXPECT_EQ(clicks, 1);
  // Hovering shows the over picture.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.Hovering());
  EXPECT_EQ(Pixel(button.grab().toImage(), 5, 5), QColor(Qt::blue));
}

TEST_F(SkinButtonTest, CheckBoxesToggleAndRadioButtonsClearTheirGroup) {
  CxSkinButton check(&host, CxSkinButton::kCheckBox);
  CxSkinButton push(&host);
  CxSkinButton a(&host, CxSkinButton::kRadioButton), b(&host, CxSkinButton::kRadioButton),
      c(&host, CxSkinButton::kRadioButton), other(&host, CxSkinButton::kRadioButton);
  // The other three radio buttons keep their default group, so only this one is out of their reach
  // although it has the same parent.
  other.SetGroup(1);
  for (CxSkinButton* button : {&check, &push, &a, &b, &c, &other}) {
    button->resize(20, 12);
    button->SetSkin(9000, 9001, 9002, 0, 0, 0, 1, 0, 0);
    // A button under the real pointer would draw its over picture and spoil the pixel checks, so
    // each one is told that the pointer has left.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
  }
  push.SetCheck(1);
  EXPECT_EQ(push.GetCheck(), 0);  // push buttons are never checked
  check.click();
  EXPECT_EQ(check.GetCheck(), 1);
  EXPECT_EQ(Pixel(check.grab().toImage(), 4, 4), QColor(Qt::green));  // checked: the down picture
  check.click();
  EXPECT_EQ(check.GetCheck(), 0);
  check.setFocus();
  // The keyboard must toggle the box just as a click does: it was cleared by the second click, so
  // the space key checks it again.
  QTest::keyClick(&check, Qt::Key_Space);
  EXPECT_EQ(check.GetCheck(), 1);

  other.SetCheck(1);
  a.SetCheck(1);
  // Clicking b has to clear a, its group mate, but not the button in group 1, which was checked
  // first to make that visible.
  b.click();
  EXPECT_EQ(a.GetCheck(), 0);
  EXPECT_EQ(b.GetCheck(), 1);
  EXPECT_EQ(other.GetCheck(), 1);  // another group
  // Setting the check from code clears the group as a click does. The queue is run before reading,
  // so a clear that was posted would have arrived.
  c.SetCheck(1);
  Settle();
  EXPECT_EQ(b.GetCheck(), 0);
  EXPECT_EQ(c.GetCheck(), 1);
  // This is the message that takes the check off a single button; sent directly, it works at once.
  c.SendMessage(CxSkinButton::kClearCheckMessage);
  EXPECT_EQ(c.GetCheck(), 0);
}

// Records the drawing operations in the order the tab control calls them.
class RecordingTab : public COwnerTabCtrl {
 public:
  using COwnerTabCtrl::COwnerTabCtrl;
  QStringList order;

 protected:
  // None of the three overrides calls the base class, so nothing is drawn and only the order is
  // noted. A star marks the selected item, as in "item 1*".
  void DrawItem(const DrawItemStruct& d) override { order << QStringLiteral("item %1%2").arg(d.itemId).arg(d.selected ? "*" : ""); }
  void DrawMainBorder(const DrawItemStruct&) override { order << QStringLiteral("main"); }
  void DrawItemBorder(const DrawItemStruct& d) override { order << QStringLiteral("border %1").arg(d.itemId); }
};

TEST(OwnerTabCtrl, PaintsInOrderAndRefusesUnknownStyles) {
  RecordingTab tab(0);
  tab.resize(300, 100);
  // A refused style must leave the current one in place, which the check for style 0 confirms.
  EXPECT_FALSE(tab.SetPaintStyle(3));
  EXPECT_FALSE(tab.SetPaintStyle(-1));
  EXPECT_EQ(tab.PaintStyle(), 0);
  EXPECT_TRUE(tab.SetPaintStyle(2));
  tab.grab();
  EXPECT_EQ(tab.order, QStringList({"main"}));  // no tabs: the main border only
  tab.InsertItem(0, "one");
  tab.InsertItem(1, "two");
  tab.InsertItem(2, "three");
  tab.SetCurSel(1);
  // Drops whatever was recorded while the tabs were being added, so that the list holds a single
  // painting.
  tab.order.clear();
  tab.grab();
  // The unselected tabs are painted from last to first and the selected one at the end, so it lies
  // on top of its neighbours. Each border comes before its own item.
  EXPECT_EQ(tab.order, QStringList({"main", "border 2", "item 2", "border 0", "item 0", "border 1", "item 1*"}));
  // Styles 0 and 1 leave the drawing to the system.
  tab.SetPaintStyle(1);
  tab.order.clear();
  tab.grab();
  EXPECT_TRUE(tab.order.isEmpty());
}

// Counts the two pane notifications as they reach the host and then passes every event on, so
// normal widget handling goes on unchanged.
class PaneHostRecorder : public QWidget {
 public:
  int selchanges = 0, dblclicks = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == PaneEventType(kWmPaneSelChange)) ++selchanges;
    if (e->type() == PaneEventType(kWmPaneDblClk)) ++dblclicks;
    return QWidget::event(e);
  }
};

TEST(VideoPane, SelectsPostsDoubleClicksAndSwallowsEscape) {
  PaneHostRecorder host;
  host.resize(200, 150);
  host.show();
  CPaneLayout layout;
  QWidget* pane = nullptr;
  EXPECT_EQ(layout.GetPaneWnd(0, &pane), -1);  // no layout yet
  EXPECT_EQ(layout.Select(0), -1);
  // Layout 0 with a host is the only combination accepted in this test; another number or a
  // missing host gives -1, and the pane calls still have nothing to work on.
  EXPECT_EQ(layout.SetLayout(1, &host), -1);
  EXPECT_EQ(layout.SetLayout(0, nullptr), -1);
  ASSERT_EQ(layout.SetLayout(0, &host), 0);
  ASSERT_EQ(layout.GetPaneWnd(0, &pane), 0);
  EXPECT_EQ(layout.GetPaneWnd(1, &pane), -1);
  // A margin of 3 pixels is left on each side: 200 - 6 = 194 and 150 - 6 = 144.
  EXPECT_EQ(pane->geometry(), QRect(3, 3, 194, 144));
  int selected = -1;
  EXPECT_EQ(layout.GetSelected(nullptr), -1);
  ASSERT_EQ(layout.GetSelected(&selected), 0);
  EXPECT_EQ(selected, 0);
  // One pane: a click never changes the selection.
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(pane, Qt::RightButton, {}, QPoint(10, 10));
  QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(10, 10));
  // The double click reaches the host as a posted event, so the counters are read only after the
  // queue has run.
  Settle();
  EXPECT_EQ(host.selchanges, 0);
  EXPECT_EQ(host.dblclicks, 1);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // True means the key has been used up and goes no further; Enter is let through.
  EXPECT_TRUE(layout.PreTranslate(&escape));
  EXPECT_FALSE(layout.PreTranslate(&enter));
}

TEST(PlayerMenu, ItemsInOrderDrawnFlat) {
  ResetFake();
  CPlayerDlg dlg(FakeEngineCalls());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QStringList texts;
  QList<int> commands;
  QImage look;
  QRect first, second;
  // Everything is collected while the menu is open, because the menu and its actions may be gone
  // once the call has returned. Closing it at the end lets ShowContextMenu finish without a user.
  CVideoHostWnd::SetMenuShownHook([&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      texts << a->text();
      commands << a->data().toInt();
    }
    // Makes the first item the highlighted one before the grab, so that one picture shows both an
    // active and an inactive item.
    menu->setActiveAction(menu->actions().at(0));
    first = menu->actionGeometry(menu->actions().at(0));
    second = menu->actionGeometry(menu->actions().at(1));
    look = menu->grab().toImage();
    menu->close();
  });
  dlg.VideoHost()->ShowContextMenu(dlg.mapToGlobal(QPoint(100, 100)));
  // The hook refers to local variables of this test, so it must be removed before they go out of
  // scope.
  CVideoHostWnd::SetMenuShownHook({});
  EXPECT_EQ(texts, QStringList({GetUiText("IDS_TIP_OPEN"), GetUiText("IDS_TIP_SYSTEM"),
                                GetUiText("IDS_MENU_FULLSCREEN"), GetUiText("IDS_TIP_LANGUAGE")}));
  EXPECT_EQ(texts.at(3), QStringLiteral("Chinese"));
  EXPECT_EQ(commands, QList<int>({32771, 32773, 32772, 32774}));
  ASSERT_FALSE(look.isNull());
  Keep(look, QStringLiteral("menu_english"));
  EXPECT_EQ(first.height(), 20);
  EXPECT_GE(first.width(), 62);
  // The selected item: a dark edge round a teal face; the others dark.
  EXPECT_EQ(Pixel(look, first.left(), first.top()), QColor(27, 27, 27));
  // Four pixels in and three down is past the dark edge, on the face of the item. The same offset
  // in the second item gives the plain dark colour.
  EXPECT_EQ(Pixel(look, first.left() + 4, first.top() + 3), QColor(28, 94, 106));
  EXPECT_EQ(Pixel(look, second.left() + 4, second.top() + 3), QColor(27, 27, 27));
  // The menu's commands reach the window.
  dlg.VideoHost()->OnCommand(CVideoHostWnd::kCmdFullScreen);
  EXPECT_TRUE(dlg.IsFullScreen());
  dlg.VideoHost()->OnCommand(CVideoHostWnd::kCmdFullScreen);
  EXPECT_FALSE(dlg.IsFullScreen());
}

TEST(PlayerGallery, WindowLooks) {
  ResetFake();
  CPlayerDlg dlg(FakeEngineCalls());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QImage idle = dlg.grab().toImage();
  Keep(idle, QStringLiteral("window_idle"));
  // The logo in the middle of the black video area.
  const QRect logo = dlg.Control(CPlayerDlg::kIdLogo)->geometry();
  // Counts the pixels in the logo's rectangle that are not black. A lower bound is enough to show
  // that the logo was drawn, without tying the test to its exact picture.
  int lit = 0;
  for (int y = logo.top(); y <= logo.bottom(); ++y)
    for (int x = logo.left(); x <= logo.right(); ++x) lit += Pixel(idle, x, y) != QColor(Qt::black);
  EXPECT_GT(lit, 300);
  EXPECT_EQ(Pixel(idle, 40, 100), QColor(Qt::black));
  dlg.resize(340, 308);
  Keep(dlg.grab().toImage(), QStringLiteral("window_small"));
}

}  // namespace
}  // namespace kvplayer::test
